// velkor-pack: turns the firmware image into what a platform takes in:
// the TE form, the dependency expression, PEIM FFS files, a firmware
// volume and the binary-module INF. One subcommand per output file.
#include <CLI/CLI.hpp>

#include "tools/common/CommandLine.h"
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "formats/CodeView.h"
#include "formats/FfsFile.h"
#include "formats/FfsLayout.h"
#include "formats/FileIo.h"
#include "formats/Guid.h"
#include "formats/Limits.h"
#include "formats/Sections.h"
#include "formats/TeImage.h"
#include "formats/Volume.h"
#include "tools/pack/BinaryInf.h"
#include "tools/pack/FfsInput.h"
#include "tools/pack/DebugLinkBase.h"

namespace {

using namespace velkor::formats;
using velkor::pack::BinaryInfModule;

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
  // The help text of --block-size repeats this default by hand, so change both together.
  std::uint32_t blockSize = 0x1000;
  std::string output;
};

// The GUID stays text here until writeInf parses it into module.fileGuid, so a bad one gets the
// same message as in the ffs command.
struct InfRequest {
  std::string guid;
  BinaryInfModule module;
  std::string output;
};

// Reads a whole file of at most maxBytes, the caller's limit for that kind of input, and puts
// "cannot read" before the reader's own message.
Bytes readInput(const std::string& path, std::uint64_t maxBytes) {
  try {
    return readFileBounded(path, maxBytes);
  } catch (const FormatError& e) {
    throw FormatError(std::string("cannot read ") + e.what());
  }
}

Guid fileGuid(const std::string& text) {
  if (auto guid = parseGuid(text)) return *guid;
  throw FormatError("'" + printableText(text) + "' is not a GUID (expected xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx)");
}

// The body of a text section, or the option named in the error.
Bytes textBody(const char* option, std::uint16_t buildNumber, const std::string& text, bool version) {
  try {
    // The build number counts for a version body alone; the user-interface caller passes 0, which
    // is ignored.
    return version ? versionBody(buildNumber, text) : userInterfaceBody(text);
  } catch (const FormatError& e) {
    throw FormatError(std::string(option) + ": " + e.what());
  }
}

void writeTe(const std::string& input, const std::string& output) {
  requireDistinctOutput(output, {input});
  const Bytes pe = readInput(input, kMaxPeImageBytes);
  Bytes te;
  try {
    te = convertPeToTe(pe);
  } catch (const FormatError& e) {
    throw FormatError(input + ": " + e.what());
  }
  writeFileAtomic(output, te, [](ByteView written) { parseTeImage(written); });
}

void writeFfs(const FfsRequest& request) {
  const Guid guid = fileGuid(request.guid);
  requireDistinctOutput(request.output, {request.image, request.depex});
  const Bytes image = readInput(request.image, kMaxPeImageBytes);
  const std::uint8_t imageType = velkor::pack::imageSectionType(image, request.image);
  const std::vector<Bytes> sections = {
      makeSection(ffs::kSectionPeiDepex, readInput(request.depex, kMaxPeImageBytes)),
      makeSection(imageType, image),
      makeSection(ffs::kSectionUserInterface, textBody("--ui", 0, request.uiName, false)),
      makeSection(ffs::kSectionVersion, textBody("--module-version", request.buildNumber, request.version, true)),
  };
  const Bytes file = makeFile(guid, ffs::kFileTypePeim, ffs::kFileChecksummed, joinSections(sections), 0x00);
  writeFileAtomic(request.output, file,
                  [&](ByteView written) { velkor::pack::checkFfsFile(written, request.output); });
}

void writeFv(const FvRequest& request) {
  requireDistinctOutput(request.output, {request.files.begin(), request.files.end()});
  std::vector<Bytes> files;
  for (const std::string& path : request.files) {
    files.push_back(readInput(path, kMaxFlashImageBytes));
    velkor::pack::checkFfsFile(files.back(), path);
  }
  const Bytes volume = makeFirmwareVolume(files, request.blockSize);
  writeFileAtomic(request.output, volume, [&](ByteView written) {
    if (readVolume(written, request.output).files.size() != files.size()) {
      throw FormatError(request.output + ": the volume written does not hold every file");
    }
  });
}

void writeCodeView(const std::string& input, const std::string& pdbName, const std::string& output) {
  requireDistinctOutput(output, {input});
  const Bytes pe = readInput(input, kMaxPeImageBytes);
  Bytes named;
  try {
    named = addCodeViewEntry(pe, pdbName);
  } catch (const FormatError& e) {
    throw FormatError(input + ": " + e.what());
  }
  writeFileAtomic(output, named, [](ByteView written) { parsePeImage(written); });
}

// A response file for lld-link holding the /BASE option of the debug link.
void writeDebugBase(const std::string& imagePath, const std::string& trialPath, const std::string& output) {
  // Both images are inputs, so the response file may replace neither of them.
  requireDistinctOutput(output, {imagePath, trialPath});
  const Bytes image = readInput(imagePath, kMaxPeImageBytes);
  const Bytes trial = readInput(trialPath, kMaxPeImageBytes);
  // Room enough for the longest text: 8 characters of "/BASE:0x", 8 hex digits, the newline and
  // the terminator make 18.
  char option[32];
  std::snprintf(option, sizeof option, "/BASE:0x%08X\n", velkor::pack::debugLinkBase(image, trial));
  // The length from strlen leaves the terminator out, so a base of 0x00400000 writes the 17 bytes
  // of "/BASE:0x00400000" and its newline.
  writeFileAtomic(output, Bytes(option, option + std::strlen(option)));
}

// Takes the request by value because it fills in module.fileGuid before the text is made.
void writeInf(InfRequest request) {
  request.module.fileGuid = fileGuid(request.guid);
  const std::string text = velkor::pack::makeBinaryInf(request.module);
  writeFileAtomic(request.output, Bytes(text.begin(), text.end()));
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

  std::string cvInput, cvName, cvOutput;
  CLI::App* codeview = app.add_subcommand("codeview", "Add a CodeView entry naming the image's PDB.");
  codeview->add_option("input", cvInput, "PE32 image")->required();
  codeview->add_option("--pdb-name", cvName, "PDB file name the entry gives")->required();
  codeview->add_option("-o,--output", cvOutput, "PE32 image to write")->required();

  std::string baseImage, baseTrial, baseOutput;
  CLI::App* debugBase =
      app.add_subcommand("debug-base", "Write the /BASE option that links the debug copy at the image's addresses.");
  debugBase->add_option("--image", baseImage, "The image, linked without debug information")->required();
  debugBase->add_option("--trial", baseTrial, "The same link with DWARF, at the image's base")->required();
  debugBase->add_option("-o,--output", baseOutput, "Response file to write")->required();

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
                                                  "expected a subcommand: te, codeview, debug-base, depex, ffs, fv or inf")) {
    return *exit;
  }

  try {
    if (te->parsed()) writeTe(teInput, teOutput);
    if (codeview->parsed()) writeCodeView(cvInput, cvName, cvOutput);
    if (debugBase->parsed()) writeDebugBase(baseImage, baseTrial, baseOutput);
    if (depex->parsed()) writeFileAtomic(depexOutput, kDepexTrue);
    if (ffs->parsed()) writeFfs(ffsRequest);
    if (fv->parsed()) writeFv(fvRequest);
    if (inf->parsed()) writeInf(infRequest);
  } catch (const FormatError& e) {
    std::cerr << "velkor-pack: error: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
