// velkor-fv: lists the volumes and files of a flash image, as text or
// JSON, and puts PEIM FFS files into the PEI volume held in its
// LZMA-compressed section, replaces them or removes them.
#include <CLI/CLI.hpp>

#include <iostream>
#include <string>
#include <vector>

#include "formats/Guid.h"
#include "tools/common/CommandLine.h"
#include "tools/common/ExitCodes.h"
#include "tools/common/Refusal.h"
#include "tools/velkor-fv/FlashCommands.h"
#include "tools/velkor-fv/FlashListing.h"

namespace {

constexpr const char* kExamples =
    "  velkor-fv info /usr/share/OVMF/OVMF32_CODE_4M.secboot.fd\n"
    "  velkor-fv insert /usr/share/OVMF/OVMF32_CODE_4M.secboot.fd OVMF_VELKOR.fd build/image/VelkorPei.ffs\n"
    "  velkor-fv insert --apriori IN.fd OUT.fd build/image/VelkorPei.ffs other.ffs\n"
    "  velkor-fv replace --in-place OUT.fd OUT.fd build/image/VelkorPei.ffs\n"
    "  velkor-fv remove OUT.fd OTHER.fd E17A1E13-1BCB-44AD-AAF4-C2FD02FE8AE6\n"
    "  velkor-fv info --json OUT.fd\n";

void printJson(const nlohmann::ordered_json& description) {
  std::cout << description.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
}

// The arguments every edit takes: IN, OUT and --in-place.
void addEditArguments(CLI::App* command, velkor::tools::fv::EditRequest& request) {
  command->add_option("input", request.input, "Flash image to read")->required()->type_name("IN");
  command->add_option("output", request.output, "Flash image to write (IN itself only with --in-place)")
      ->required()
      ->type_name("OUT");
  command->add_flag("--in-place", request.inPlace, "Allow OUT to be IN, which is then rewritten");
}

}  // namespace

int main(int argc, char** argv) {
  using namespace velkor::tools::fv;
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

  EditRequest request;
  CLI::App* insert = app.add_subcommand("insert", "Append PEIM FFS files to the PEI volume, writing a new image.");
  addEditArguments(insert, request);
  insert->add_option("files", request.files, "PEIM FFS files, placed in this order")->required()->type_name("FFS");
  insert->add_flag("--apriori", request.apriori,
                   "Also list the files, in order, in the PEI volume's a-priori file (dispatched before memory)");

  EditRequest replacement;
  CLI::App* replace = app.add_subcommand(
      "replace", "Put PEIM FFS files in place of the files of their GUIDs in the PEI volume, writing a new image; "
                 "the a-priori list stays as it is.");
  addEditArguments(replace, replacement);
  replace->add_option("files", replacement.files, "PEIM FFS files, placed in this order")
      ->required()
      ->type_name("FFS");

  EditRequest removal;
  std::vector<std::string> removedNames;
  CLI::App* remove = app.add_subcommand(
      "remove", "Remove PEIM files from the PEI volume and from its a-priori list, writing a new image.");
  addEditArguments(remove, removal);
  remove->add_option("guids", removedNames, "The files' GUIDs")
      ->required()
      ->check(velkor::tools::guidText())
      ->type_name("GUID");

  if (auto exit = velkor::tools::parseCommandLine(app, argc, argv, "velkor-fv")) return *exit;
  for (const std::string& name : removedNames) removal.names.push_back(*velkor::formats::parseGuid(name));

  return velkor::tools::runRefusing("velkor-fv", [&] {
    std::vector<std::string> summary;
    if (info->parsed()) {
      const velkor::formats::FlashImage image = readImage(infoInput);
      if (json) {
        printJson(describeImageJson(image));
      } else {
        std::cout << listImage(image);
      }
    }
    if (insert->parsed()) summary = insertCommand(request);
    if (replace->parsed()) summary = replaceCommand(replacement);
    if (remove->parsed()) summary = removeCommand(removal);
    for (const std::string& line : summary) std::cout << line << "\n";
    return velkor::tools::kExitDone;
  });
}
