// velkor-fv: lists the volumes and files of a flash image, and puts PEIM
// FFS files into the PEI volume held in its LZMA-compressed section.
#include <CLI/CLI.hpp>

#include "tools/common/CommandLine.h"
#include <iostream>
#include <string>

#include "formats/FileIo.h"
#include "formats/FormatError.h"
#include "formats/Limits.h"
#include "formats/flash/InfoReport.h"
#include "formats/flash/InsertCommand.h"

int main(int argc, char** argv) {
  using namespace velkor::fv;
  using namespace velkor::formats;
  CLI::App app{"Lists a flash image's firmware volumes and puts PEIM files into its PEI volume."};
  app.set_version_flag("--version", "velkor-fv " VELKOR_VERSION);
  app.require_subcommand(1);

  std::string infoInput;
  CLI::App* info = app.add_subcommand("info", "List volumes, files and free space, nested volumes included.");
  info->add_option("image", infoInput, "Flash image")->required();

  InsertRequest request;
  CLI::App* insert = app.add_subcommand("insert", "Append PEIM FFS files to the PEI volume, writing a new image.");
  insert->add_option("input", request.input, "Flash image to read")->required();
  insert->add_option("output", request.output, "Flash image to write")->required();
  insert->add_option("files", request.files, "PEIM FFS files, placed in this order")->required();
  insert->add_flag("--apriori", request.apriori,
                   "Also list the files, in order, in the PEI volume's a-priori file (dispatched before memory)");

  if (auto exit = velkor::tools::parseCommandLine(app, argc, argv, "velkor-fv")) return *exit;

  try {
    if (info->parsed()) {
      const Bytes image = readFileBounded(infoInput, kMaxFlashImageBytes);
      try {
        std::cout << describeImage(image);
      } catch (const FormatError& e) {
        throw FormatError(infoInput + ": " + e.what());
      }
    }
    if (insert->parsed()) {
      for (const std::string& line : insertPeims(request)) std::cout << line << "\n";
    }
  } catch (const FormatError& e) {
    std::cerr << "velkor-fv: error: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
