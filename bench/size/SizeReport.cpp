// velkor-size: the size report of the firmware image. Prints the bytes of
// each section of VelkorPei.efi and the sizes of the image, its TE form
// and their FFS files, then checks the TE FFS file, the form platforms put
// into execute-in-place volumes, against its budget (exit 1 when over it)
// and sets it beside the plain build's.
#include <CLI/CLI.hpp>

#include "tools/common/CommandLine.h"
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "formats/CodeView.h"
#include "formats/FileIo.h"
#include "formats/Limits.h"
#include "formats/OutsideText.h"
#include "formats/PeImage.h"

namespace {

using namespace velkor::formats;

std::string sectionFlags(std::uint32_t characteristics) {
  struct Flag {
    std::uint32_t bit;
    const char* name;
  };
  static const Flag kFlags[] = {{0x00000020, "code"},        {0x00000040, "data"},    {0x00000080, "bss"},
                                {0x02000000, "discardable"}, {0x20000000, "execute"}, {0x40000000, "read"},
                                {0x80000000, "write"}};
  std::string text;
  for (const Flag& flag : kFlags) {
    if ((characteristics & flag.bit) == 0) continue;
    if (!text.empty()) text += ",";
    text += flag.name;
  }
  return text;
}

PeHeaders readImage(const std::string& efiPath) {
  const Bytes file = readFileBounded(efiPath, kMaxPeImageBytes);
  try {
    return parsePeImage(file);
  } catch (const FormatError& e) {
    throw FormatError(efiPath + ": " + e.what());
  }
}

void printSections(const std::string& efiPath, const PeHeaders& image) {
  std::printf("%s\n", std::filesystem::path(efiPath).filename().c_str());
  std::printf("  %-10s %8s %8s  %s\n", "section", "memory", "file", "flags");
  std::printf("  %-10s %8s %8u\n", "(headers)", "", image.sizeOfHeaders);
  for (const PeSection& section : image.sections) {
    std::printf("  %-10s %8u %8u  %s\n", section.name.c_str(), section.virtualSize, section.rawSize,
                sectionFlags(section.characteristics).c_str());
  }
}

// What the image's name costs: the CodeView entry in the debug directory
// and the record it points at (the file grows by that, rounded up to the
// file alignment).
struct DebugData {
  std::vector<DebugEntry> entries;
  std::string pdbName;
};

DebugData readDebugData(const std::string& path) {
  const Bytes file = readFileBounded(path, kMaxPeImageBytes);
  try {
    return {debugEntries(file), codeViewName(file).value_or("")};
  } catch (const FormatError& e) {
    throw FormatError(path + ": " + e.what());
  }
}

void printDebugData(const std::string& path, const DebugData& data) {
  std::printf("  %-18s %8zu bytes of debug directory (%zu entries)\n", std::filesystem::path(path).filename().c_str(),
              data.entries.size() * kDebugEntrySize, data.entries.size());
  for (const DebugEntry& entry : data.entries) {
    if (entry.type != kDebugTypeCodeView) continue;
    std::printf("  %-18s %8zu bytes of CodeView entry and record naming %s\n", "", kDebugEntrySize + entry.dataSize,
                data.pdbName.c_str());
  }
}

// The TE FFS file of a plain C build of the same behaviour, without status
// names or GUID and status formatting, as issue 36 weighed the image
// against it: a reference, not a budget.
constexpr std::uintmax_t kPlainBuildTeFfsBytes = 2818;

void printFileSize(const std::string& path, std::uintmax_t size) {
  std::printf("  %-18s %8ju bytes\n", std::filesystem::path(path).filename().c_str(), size);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Reports the sizes of the Velkor firmware image and checks its budget."};
  velkor::tools::addVersionFlag(app, "velkor-size");
  std::string efi, te, ffs, teFfs;
  std::uintmax_t budget = 4480;
  app.add_option("--efi", efi, "PE32 image")->required();
  app.add_option("--te", te, "TE image")->required();
  app.add_option("--ffs", ffs, "FFS file of the PE32 image")->required();
  app.add_option("--te-ffs", teFfs, "FFS file of the TE image (the one the budget is for)")->required();
  app.add_option("--budget", budget, "Most bytes the TE FFS file may take");

  if (auto exit = velkor::tools::parseCommandLine(app, argc, argv, "velkor-size")) return *exit;

  try {
    // Everything is read before anything is printed, so that a refusal
    // leaves stdout empty.
    const PeHeaders image = readImage(efi);
    const std::uintmax_t efiSize = regularFileSize(efi), teSize = regularFileSize(te);
    const std::uintmax_t ffsSize = regularFileSize(ffs), teFfsSize = regularFileSize(teFfs);
    const DebugData efiDebug = readDebugData(efi), teDebug = readDebugData(te);
    printSections(efi, image);
    std::printf("files\n");
    printFileSize(efi, efiSize);
    printFileSize(te, teSize);
    printFileSize(ffs, ffsSize);
    printFileSize(teFfs, teFfsSize);
    std::printf("debug data\n");
    printDebugData(efi, efiDebug);
    printDebugData(te, teDebug);
    std::printf("plain C build: %s is %ju bytes there, this one %.2f times it\n",
                std::filesystem::path(teFfs).filename().c_str(), kPlainBuildTeFfsBytes,
                static_cast<double>(teFfsSize) / static_cast<double>(kPlainBuildTeFfsBytes));
    if (teFfsSize > budget) {
      std::printf("budget: %s is %ju bytes, %ju over its budget of %ju\n",
                  std::filesystem::path(teFfs).filename().c_str(), teFfsSize, teFfsSize - budget, budget);
      return 1;
    }
    std::printf("budget: %s is %ju of %ju bytes, %ju to spare\n", std::filesystem::path(teFfs).filename().c_str(),
                teFfsSize, budget, budget - teFfsSize);
  } catch (const FormatError& e) {
    std::cerr << "velkor-size: error: " << terminalText(e.what()) << "\n";
    return 1;
  }
  return 0;
}
