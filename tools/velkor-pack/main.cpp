// velkor-pack: turns the firmware image into what a platform takes in:
// the TE form, the dependency expression, PEIM FFS files, a firmware
// volume and the binary-module INF. One subcommand per output file.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "formats/CodeView.h"
#include "formats/Depex.h"
#include "formats/FfsCheck.h"
#include "formats/FfsFile.h"
#include "formats/FfsLayout.h"
#include "formats/FileIo.h"
#include "formats/FileKind.h"
#include "formats/Guid.h"
#include "formats/Limits.h"
#include "formats/RunnableImage.h"
#include "formats/Sections.h"
#include "formats/TeImage.h"
#include "formats/Volume.h"
#include "tools/velkor-pack/BinaryInf.h"
#include "tools/velkor-pack/DebugLinkBase.h"
#include "tools/velkor-pack/ImageInput.h"
#include "tools/common/CommandLine.h"
#include "tools/common/ExitCodes.h"
#include "tools/common/Refusal.h"

namespace {

using namespace velkor::formats;
using velkor::tools::pack::BinaryInfModule;

struct FfsRequest {
  std::string guid;
  std::string image;
  std::string alignAs;  // the PE32 image whose section alignment a TE image keeps
  std::string depex;
  std::optional<std::string> uiName;   // no user-interface section without it
  std::optional<std::string> version;  // no version section without it
  std::uint16_t buildNumber = 0;
  bool checksum = false;  // a data checksum, and the attribute saying so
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

Bytes readInput(const std::string& path, std::uint64_t maxBytes) {
  try {
    return readFileBounded(path, maxBytes);
  } catch (const FormatError& e) {
    throw FormatError(std::string("cannot read ") + e.what());
  }
}

// A GUID option's value, which the parser has checked already.
Guid fileGuid(const std::string& text) { return *parseGuid(text); }

// The body of a text section, or the option named in the error.
Bytes textBody(const char* option, std::uint16_t buildNumber, const std::string& text, bool version) {
  try {
    return version ? versionBody(buildNumber, text) : userInterfaceBody(text);
  } catch (const FormatError& e) {
    throw FormatError(std::string(option) + ": " + e.what());
  }
}

// Refuses a file of another kind where a PE32 image is needed (its debug
// copy among them), named for what it is.
void requirePeImage(ByteView bytes, const std::string& source) {
  const std::optional<std::string> found = fileKind(bytes);
  if (found && *found != kind::kPe32Image) throw WrongKindError(source, *found, kind::kPe32Image);
}

void writeTe(const std::string& input, const std::string& output) {
  requireDistinctOutput(output, {input});
  const Bytes pe = readInput(input, kMaxPeImageBytes);
  requirePeImage(pe, input);
  Bytes te;
  try {
    checkRunnableImage(pe);
    te = convertPeToTe(pe);
  } catch (const FormatError& e) {
    throw FormatError(input + ": " + e.what());
  }
  writeFileAtomic(output, te, [](ByteView written) { checkRunnableImage(written); });
}

// The section alignment the image must keep in place: its own, or for a TE
// image, which records none, that of the PE32 image it was made from.
std::uint32_t imageAlignment(const FfsRequest& request, const velkor::tools::pack::ImageSection& image) {
  if (request.alignAs.empty()) {
    if (image.sectionAlignment == 0) {
      throw FormatError(request.image + ": a TE image records no section alignment; give --align-as with its PE32 image");
    }
    return image.sectionAlignment;
  }
  const velkor::tools::pack::ImageSection pe =
      velkor::tools::pack::imageSection(readInput(request.alignAs, kMaxPeImageBytes), request.alignAs);
  if (pe.type != ffs::kSectionPe32) throw FormatError(request.alignAs + ": --align-as takes a PE32 image");
  return pe.sectionAlignment;
}

// The PEIM file as the platform's GenFfs makes it from these sections: its
// image aligned within the file by a pad section where needed, and the
// file declaring the data alignment that keeps it so in a volume.
void writeFfs(const FfsRequest& request) {
  const Guid guid = fileGuid(request.guid);
  requireDistinctOutput(request.output, {request.image, request.depex, request.alignAs});
  const Bytes image = readInput(request.image, kMaxPeImageBytes);
  const velkor::tools::pack::ImageSection form = velkor::tools::pack::imageSection(image, request.image);
  const std::uint32_t alignment = imageAlignment(request, form);
  const Bytes depex = readInput(request.depex, kMaxPeImageBytes);
  checkPeiDepex(depex, request.depex);
  std::vector<Bytes> sections = {
      makeSection(ffs::kSectionPeiDepex, depex),
      makeSection(form.type, image),
  };
  if (request.uiName) {
    sections.push_back(makeSection(ffs::kSectionUserInterface, textBody("--ui", 0, *request.uiName, false)));
  }
  if (request.version) {
    sections.push_back(
        makeSection(ffs::kSectionVersion, textBody("--module-version", request.buildNumber, *request.version, true)));
  }
  const std::uint8_t attributes =
      static_cast<std::uint8_t>((request.checksum ? ffs::kFileChecksummed : 0) | dataAlignmentAttributes(alignment));
  const Bytes file =
      makeFile(guid, ffs::kFileTypePeim, attributes, joinSectionsAligned(sections, 1, form.baseOffset, alignment), 0x00);
  writeFileAtomic(request.output, file,
                  [&](ByteView written) { checkFfsFile(written, request.output); });
}

void writeFv(const FvRequest& request) {
  requireDistinctOutput(request.output, {request.files.begin(), request.files.end()});
  std::vector<Bytes> files;
  std::map<Guid, std::string> names;
  for (const std::string& path : request.files) {
    files.push_back(readInput(path, kMaxFlashImageBytes));
    const FileHeader header = checkFfsFile(files.back(), path);
    // A volume holds one file of each name; pad files have none.
    if (header.type == ffs::kFileTypePad) continue;
    if (const auto first = names.find(header.name); first != names.end()) {
      throw FormatError(path + ": file " + header.name.text() + " is already in the volume, from " + first->second);
    }
    names.emplace(header.name, path);
  }
  const Bytes volume = makeFirmwareVolume(files, request.blockSize);
  writeFileAtomic(request.output, volume, [&](ByteView written) {
    const std::vector<FileHeader> held = readVolume(written, request.output).files;
    // Pad files that align the others' data come between them.
    if (std::count_if(held.begin(), held.end(), [](const FileHeader& f) { return f.type != ffs::kFileTypePad; }) !=
        static_cast<std::ptrdiff_t>(files.size())) {
      throw FormatError(request.output + ": the volume written does not hold every file");
    }
  });
}

void writeCodeView(const std::string& input, const std::string& pdbName, const std::string& output) {
  requireDistinctOutput(output, {input});
  const Bytes pe = readInput(input, kMaxPeImageBytes);
  requirePeImage(pe, input);
  Bytes named;
  try {
    named = addCodeViewEntry(pe, pdbName);
  } catch (const FormatError& e) {
    throw FormatError(input + ": " + e.what());
  }
  writeFileAtomic(output, named, [](ByteView written) { checkRunnableImage(written); });
}

// A response file for lld-link holding the /BASE option of the debug link.
void writeDebugBase(const std::string& imagePath, const std::string& trialPath, const std::string& output) {
  requireDistinctOutput(output, {imagePath, trialPath});
  const Bytes image = readInput(imagePath, kMaxPeImageBytes);
  requirePeImage(image, imagePath);
  const Bytes trial = readInput(trialPath, kMaxPeImageBytes);
  // The trial link carries DWARF: a PE32 image or its debug copy.
  if (const std::optional<std::string> found = fileKind(trial);
      found && *found != kind::kPe32Image && *found != kind::kDebugCopy) {
    throw WrongKindError(trialPath, *found, kind::kPe32Image);
  }
  char option[32];
  std::snprintf(option, sizeof option, "/BASE:0x%08X\n", velkor::tools::pack::debugLinkBase(image, trial));
  writeFileAtomic(output, Bytes(option, option + std::strlen(option)));
}

void writeInf(InfRequest request) {
  request.module.fileGuid = fileGuid(request.guid);
  const std::string text = velkor::tools::pack::makeBinaryInf(request.module);
  writeFileAtomic(request.output, Bytes(text.begin(), text.end()));
}

}  // namespace

// What --help shows after the options: the commands that remake the
// shipped files (the README's velkor-pack section holds all of them).
constexpr const char* kExamples =
    "  velkor-pack te build/image/VelkorPei.efi -o VelkorPei.te\n"
    "  velkor-pack depex -o VelkorPei.depex\n"
    "  velkor-pack ffs --guid E17A1E13-1BCB-44AD-AAF4-C2FD02FE8AE6 --image build/image/VelkorPei.efi \\\n"
    "      --depex VelkorPei.depex --ui VelkorPei --module-version 0.1.0 --checksum -o VelkorPei.ffs\n"
    "  velkor-pack fv VelkorPei.ffs -o VelkorPei.fv\n";

int main(int argc, char** argv) {
  CLI::App app{"Packages the Velkor PEIM image for a firmware volume: TE image, dependency expression, FFS file, "
               "firmware volume, binary-module INF."};
  velkor::tools::addVersionFlag(app, "velkor-pack");
  velkor::tools::describeUsage(app, kExamples);
  app.require_subcommand(1);

  std::string teInput, teOutput;
  CLI::App* te = app.add_subcommand("te", "Convert a PE32 image to TE.");
  te->add_option("input", teInput, "PE32 image")->required()->type_name("PE32");
  te->add_option("-o,--output", teOutput, "TE image to write")->required()->type_name("FILE");

  std::string cvInput, cvName, cvOutput;
  CLI::App* codeview = app.add_subcommand("codeview", "Add a CodeView entry naming the image's PDB.");
  codeview->add_option("input", cvInput, "PE32 image")->required()->type_name("PE32");
  codeview->add_option("--pdb-name", cvName, "PDB file name the entry gives")->required()->type_name("NAME");
  codeview->add_option("-o,--output", cvOutput, "PE32 image to write")->required()->type_name("FILE");

  std::string baseImage, baseTrial, baseOutput;
  CLI::App* debugBase =
      app.add_subcommand("debug-base", "Write the /BASE option that links the debug copy at the image's addresses.");
  debugBase->add_option("--image", baseImage, "The image, linked without debug information")
      ->required()
      ->type_name("PE32");
  debugBase->add_option("--trial", baseTrial, "The same link with DWARF, at the image's base")
      ->required()
      ->type_name("PE32");
  debugBase->add_option("-o,--output", baseOutput, "Response file to write")->required()->type_name("FILE");

  std::string depexOutput;
  CLI::App* depex = app.add_subcommand("depex", "Write the dependency expression TRUE END.");
  depex->add_option("-o,--output", depexOutput, "Dependency file to write")->required()->type_name("FILE");

  FfsRequest ffsRequest;
  CLI::App* ffs = app.add_subcommand(
      "ffs", "Build a PEIM FFS file: the dependency section, the image section, then the user-interface and version "
             "sections when asked for.");
  ffs->add_option("--guid", ffsRequest.guid, "File GUID")
      ->required()
      ->check(velkor::tools::guidText())
      ->type_name("GUID");
  ffs->add_option("--image", ffsRequest.image, "PE32 or TE image")->required()->type_name("IMAGE");
  ffs->add_option("--align-as", ffsRequest.alignAs,
                  "PE32 image whose section alignment the image keeps (needed for a TE image, which records none)")
      ->type_name("IMAGE");
  ffs->add_option("--depex", ffsRequest.depex, "Dependency expression file")->required()->type_name("FILE");
  ffs->add_option("--ui", ffsRequest.uiName, "User-interface name (default: no user-interface section)")
      ->type_name("NAME");
  ffs->add_option("--module-version", ffsRequest.version, "Version text (default: no version section)")
      ->type_name("TEXT");
  ffs->add_option("--build-number", ffsRequest.buildNumber, "Version build number (default 0)")->type_name("NUMBER");
  ffs->add_flag("--checksum", ffsRequest.checksum,
                "Give the file a data checksum and the attribute saying so (default: the fixed 0xAA)");
  ffs->add_option("-o,--output", ffsRequest.output, "FFS file to write")->required()->type_name("FILE");

  FvRequest fvRequest;
  CLI::App* fv = app.add_subcommand("fv", "Build a firmware volume holding FFS files.");
  fv->add_option("files", fvRequest.files, "FFS files")->required()->type_name("FFS");
  fv->add_option("--block-size", fvRequest.blockSize, "Block size in bytes (default 0x1000)")->type_name("BYTES");
  fv->add_option("-o,--output", fvRequest.output, "Firmware volume to write")->required()->type_name("FILE");

  InfRequest infRequest;
  CLI::App* inf = app.add_subcommand("inf", "Write the binary-module INF.");
  inf->add_option("--guid", infRequest.guid, "File GUID")
      ->required()
      ->check(velkor::tools::guidText())
      ->type_name("GUID");
  inf->add_option("--name", infRequest.module.baseName, "Base name")->required()->type_name("NAME");
  inf->add_option("--module-version", infRequest.module.version, "Version text")->required()->type_name("TEXT");
  inf->add_option("--pe32", infRequest.module.pe32File, "PE32 image, relative to the INF")
      ->required()
      ->type_name("FILE");
  inf->add_option("--depex", infRequest.module.depexFile, "Dependency file, relative to the INF")
      ->required()
      ->type_name("FILE");
  inf->add_option("-o,--output", infRequest.output, "INF file to write")->required()->type_name("FILE");

  if (auto exit = velkor::tools::parseCommandLine(app, argc, argv, "velkor-pack")) return *exit;

  return velkor::tools::runRefusing("velkor-pack", [&] {
    if (te->parsed()) writeTe(teInput, teOutput);
    if (codeview->parsed()) writeCodeView(cvInput, cvName, cvOutput);
    if (debugBase->parsed()) writeDebugBase(baseImage, baseTrial, baseOutput);
    if (depex->parsed()) writeFileAtomic(depexOutput, kDepexTrue);
    if (ffs->parsed()) writeFfs(ffsRequest);
    if (fv->parsed()) writeFv(fvRequest);
    if (inf->parsed()) writeInf(infRequest);
    return velkor::tools::kExitDone;
  });
}
