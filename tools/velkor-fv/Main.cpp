// velkor-fv: lists the volumes and files of a flash image, as text or
// JSON, and puts PEIM FFS files into the PEI volume held in its
// LZMA-compressed section, replaces them or removes them.
#include <CLI/CLI.hpp>

#include <iostream>
#include <string>
#include <vector>

#include "formats/FileIo.h"
#include "formats/FormatError.h"
#include "formats/Guid.h"
#include "formats/Limits.h"
#include "formats/OutsideText.h"
#include "formats/flash/InfoReport.h"
#include "formats/flash/InsertCommand.h"
#include "formats/flash/RemoveCommand.h"
#include "tools/common/CommandLine.h"
#include "tools/common/ExitCodes.h"
#include "tools/common/Refusal.h"

namespace {

// Command line front end with four subcommands: info, insert, replace and remove. Options are
// bound to local variables, which parsing fills in; afterwards the chosen command runs and prints
// its result to standard output. A FormatError from any of them ends in one message on standard
// error and the refusal exit code.
constexpr const char* kExamples =
    "  velkor-fv info /usr/share/OVMF/OVMF32_CODE_4M.secboot.fd\n"
    "  velkor-fv insert /usr/share/OVMF/OVMF32_CODE_4M.secboot.fd OVMF_VELKOR.fd build/image/VelkorPei.ffs\n"
    "  velkor-fv insert --apriori IN.fd OUT.fd build/image/VelkorPei.ffs other.ffs\n"
    "  velkor-fv replace OUT.fd OUT.fd build/image/VelkorPei.ffs\n"
    "  velkor-fv remove OUT.fd OUT.fd E17A1E13-1BCB-44AD-AAF4-C2FD02FE8AE6\n"
    "  velkor-fv info --json OUT.fd\n";

void printJson(const nlohmann::ordered_json& description) {
  // The replace handler substitutes invalid UTF-8 in a string, where the default handler would
  // throw. Output is indented by two spaces, and valid non-ASCII characters are kept as they are.
  std::cout << description.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  using namespace velkor::fv;
  using namespace velkor::formats;
  CLI::App app{"Lists a flash image's firmware volumes, and puts PEIM files into its PEI volume, replaces them or "
               "removes them."};
  velkor::tools::addVersionFlag(app, "velkor-fv");
  velkor::tools::describeUsage(app, kExamples);
  app.require_subcommand(1);

  std::string infoInput;
  bool json = false;
  CLI::App* info = app.add_subcommand("info", "List volumes, files and free space, nested volumes included.");
  info->add_option("image", infoInput, "Flash image")->required()->type_name("FLASH");
  info->add_flag("--json", json, "Print the description as JSON (schema/flash-image.schema.json)");

  InsertRequest request;
  CLI::App* insert = app.add_subcommand("insert", "Append PEIM FFS files to the PEI volume, writing a new image.");
  insert->add_option("input", request.input, "Flash image to read")->required()->type_name("IN");
  insert->add_option("output", request.output, "Flash image to write (may be IN)")->required()->type_name("OUT");
  insert->add_option("files", request.files, "PEIM FFS files, placed in this order")->required()->type_name("FFS");
  insert->add_flag("--apriori", request.apriori,
                   "Also list the files, in order, in the PEI volume's a-priori file (dispatched before memory)");

  InsertRequest replacement;
  replacement.replace = true;
  CLI::App* replace = app.add_subcommand(
      "replace", "Put PEIM FFS files in place of the files of their GUIDs in the PEI volume, writing a new image; "
                 "the a-priori list stays as it is.");
  replace->add_option("input", replacement.input, "Flash image to read")->required()->type_name("IN");
  replace->add_option("output", replacement.output, "Flash image to write (may be IN)")->required()->type_name("OUT");
  replace->add_option("files", replacement.files, "PEIM FFS files, placed in this order")
      ->required()
      ->type_name("FFS");

  RemoveRequest removal;
  std::vector<std::string> removedNames;
  CLI::App* remove = app.add_subcommand(
      "remove", "Remove PEIM files from the PEI volume and from its a-priori list, writing a new image.");
  remove->add_option("input", removal.input, "Flash image to read")->required()->type_name("IN");
  remove->add_option("output", removal.output, "Flash image to write (may be IN)")->required()->type_name("OUT");
  remove->add_option("guids", removedNames, "The files' GUIDs")
      ->required()
      ->check(velkor::tools::guidText())
      ->type_name("GUID");

  if (auto exit = velkor::tools::parseCommandLine(app, argc, argv, "velkor-fv")) return *exit;
  for (const std::string& name : removedNames) removal.names.push_back(*parseGuid(name));

  return velkor::tools::runRefusing("velkor-fv", [&] {
    if (info->parsed()) {
      const Bytes image = readFileBounded(infoInput, kMaxFlashImageBytes);
      requireFlashImage(image, infoInput);
      try {
        if (json) {
          printJson(describeImageJson(image));
        } else {
          std::cout << describeImage(image);
        }
      } catch (const FormatError& e) {
        throw FormatError(infoInput + ": " + e.what());
      }
    }
    if (insert->parsed()) {
      for (const std::string& line : insertPeims(request)) std::cout << line << "\n";
    }
    if (replace->parsed()) {
      for (const std::string& line : insertPeims(replacement)) std::cout << line << "\n";
    }
    if (remove->parsed()) {
      for (const std::string& line : removeFromImage(removal)) std::cout << line << "\n";
    }
    return velkor::tools::kExitDone;
  });
}
