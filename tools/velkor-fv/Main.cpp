// velkor-fv: lists the volumes and files of a flash image, and puts PEIM
// FFS files into the PEI volume held in its LZMA-compressed section.
#include <CLI/CLI.hpp>

#include <iostream>
#include <string>

#include "formats/FileIo.h"
#include "formats/FormatError.h"
#include "formats/Limits.h"
#include "formats/flash/InfoReport.h"
#include "formats/flash/InsertCommand.h"
#include "tools/common/CommandLine.h"
#include "tools/common/ExitCodes.h"

namespace {

constexpr const char* kExamples =
    "  velkor-fv info /usr/share/OVMF/OVMF32_CODE_4M.secboot.fd\n"
    "  velkor-fv insert /usr/share/OVMF/OVMF32_CODE_4M.secboot.fd OVMF_VELKOR.fd build/image/VelkorPei.ffs\n"
    "  velkor-fv insert --apriori IN.fd OUT.fd build/image/VelkorPei.ffs other.ffs\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace velkor::fv;
  using namespace velkor::formats;
  CLI::App app{"Lists a flash image's firmware volumes and puts PEIM files into its PEI volume."};
  velkor::tools::addVersionFlag(app, "velkor-fv");
  velkor::tools::describeUsage(app, kExamples);
  app.require_subcommand(1);

  std::string infoInput;
  CLI::App* info = app.add_subcommand("info", "List volumes, files and free space, nested volumes included.");
  info->add_option("image", infoInput, "Flash image")->required()->type_name("FLASH");

  InsertRequest request;
  CLI::App* insert = app.add_subcommand("insert", "Append PEIM FFS files to the PEI volume, writing a new image.");
  insert->add_option("input", request.input, "Flash image to read")->required()->type_name("IN");
  insert->add_option("output", request.output, "Flash image to write (may be IN)")->required()->type_name("OUT");
  insert->add_option("files", request.files, "PEIM FFS files, placed in this order")->required()->type_name("FFS");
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
    return velkor::tools::kExitRefused;
  }
  return velkor::tools::kExitDone;
}
