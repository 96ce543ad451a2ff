// velkor-pack: turns the firmware image into what a platform takes in:
// the TE form, the dependency expression, PEIM FFS files, a firmware
// volume and the binary-module INF. One subcommand per output file.
#include <CLI/CLI.hpp>

#include "tools/common/CommandLine.h"
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "tools/pack/BinaryInf.h"
#include "tools/pack/FfsFile.h"
#include "tools/pack/FileIo.h"
#include "tools/pack/FirmwareVolume.h"
#include "tools/pack/PackError.h"
#include "tools/pack/PeImage.h"
#include "tools/pack/TeImage.h"

namespace {

using namespace velkor::pack;

// The PEI dependency expression TRUE END: satisfied from the start.
const Bytes kDepexTrue = {0x06, 0x08};

struct FfsRequest {
  std::string guid;
  std::string image;
  std::string depex;
  std::string uiName;
  std::string version;
  std::uint16_t buildNumber = 0;
  std::string output;
};

struct FvRequest {
  std::vector<std::string> files;
  std::uint32_t blockSize = 0x1000;
  std::string output;
};

struct InfRequest {
  std::string guid;
  BinaryInfModule module;
  std::string output;
};

void writeFfs(const FfsRequest& request) {
  GuidBytes guid = parseGuid(request.guid);
  Bytes image = readFile(request.image);
  SectionType imageType;
  if (looksLikeTeImage(image)) {
    imageType = SectionType::Te;
  } else if (looksLikePeImage(image)) {
    parsePeImage(image);
    imageType = SectionType::Pe32;
  } else {
    throw PackError(request.image + " is neither a PE32 nor a TE image");
  }
  std::vector<Bytes> sections = {
      makeSection(SectionType::PeiDepex, readFile(request.depex)),
      makeSection(imageType, image),
      makeSection(SectionType::UserInterface, userInterfaceBody(request.uiName)),
      makeSection(SectionType::Version, versionBody(request.buildNumber, request.version)),
  };
  writeFile(request.output, makeFfsFile(guid, kFileTypePeim, sections));
}

void writeFv(const FvRequest& request) {
  std::vector<Bytes> files;
  for (const std::string& path : request.files) {
    files.push_back(readFile(path));
    checkFfsFile(files.back(), path);
  }
  writeFile(request.output, makeFirmwareVolume(files, request.blockSize));
}

void writeInf(InfRequest request) {
  request.module.fileGuid = parseGuid(request.guid);
  std::string text = makeBinaryInf(request.module);
  writeFile(request.output, Bytes(text.begin(), text.end()));
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Packages the Velkor PEIM image for a firmware volume."};
  app.set_version_flag("--version", "velkor-pack " VELKOR_VERSION);
  app.require_subcommand(1);

  std::string teInput, teOutput;
  CLI::App* te = app.add_subcommand("te", "Convert a PE32 image to TE.");
  te->add_option("input", teInput, "PE32 image")->required();
  te->add_option("-o,--output", teOutput, "TE image to write")->required();

  std::string depexOutput;
  CLI::App* depex = app.add_subcommand("depex", "Write the dependency expression TRUE END.");
  depex->add_option("-o,--output", depexOutput, "Dependency file to write")->required();

  FfsRequest ffsRequest;
  CLI::App* ffs = app.add_subcommand("ffs", "Build a PEIM FFS file from a PE32 or TE image.");
  ffs->add_option("--guid", ffsRequest.guid, "File GUID")->required();
  ffs->add_option("--image", ffsRequest.image, "PE32 or TE image")->required();
  ffs->add_option("--depex", ffsRequest.depex, "Dependency expression file")->required();
  ffs->add_option("--ui", ffsRequest.uiName, "User-interface name")->required();
  ffs->add_option("--module-version", ffsRequest.version, "Version text")->required();
  ffs->add_option("--build-number", ffsRequest.buildNumber, "Version build number");
  ffs->add_option("-o,--output", ffsRequest.output, "FFS file to write")->required();

  FvRequest fvRequest;
  CLI::App* fv = app.add_subcommand("fv", "Build a firmware volume holding FFS files.");
  fv->add_option("files", fvRequest.files, "FFS files")->required();
  fv->add_option("--block-size", fvRequest.blockSize, "Block size in bytes");
  fv->add_option("-o,--output", fvRequest.output, "Firmware volume to write")->required();

  InfRequest infRequest;
  CLI::App* inf = app.add_subcommand("inf", "Write the binary-module INF.");
  inf->add_option("--guid", infRequest.guid, "File GUID")->required();
  inf->add_option("--name", infRequest.module.baseName, "Base name")->required();
  inf->add_option("--module-version", infRequest.module.version, "Version text")->required();
  inf->add_option("--pe32", infRequest.module.pe32File, "PE32 image, relative to the INF")->required();
  inf->add_option("--te", infRequest.module.teFile, "TE image, relative to the INF");
  inf->add_option("--depex", infRequest.module.depexFile, "Dependency file, relative to the INF")->required();
  inf->add_option("-o,--output", infRequest.output, "INF file to write")->required();

  if (auto exit = velkor::tools::parseCommandLine(app, argc, argv, "velkor-pack",
                                                  "expected a subcommand: te, depex, ffs, fv or inf")) {
    return *exit;
  }

  try {
    if (te->parsed()) writeFile(teOutput, convertPeToTe(readFile(teInput)));
    if (depex->parsed()) writeFile(depexOutput, kDepexTrue);
    if (ffs->parsed()) writeFfs(ffsRequest);
    if (fv->parsed()) writeFv(fvRequest);
    if (inf->parsed()) writeInf(infRequest);
  } catch (const PackError& e) {
    std::cerr << "velkor-pack: error: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
