// The PE32 loader and the link map: what they refuse, each with one clear
// line, and that relocation puts the image where it runs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "emu/image/ModuleImage.h"
#include "emu/image/ImageError.h"
#include "emu/image/ImageLoader.h"
#include "tests/emu/TinyImage.h"

namespace velkor::test {
namespace {

// Builds tiny PE images in memory, damages or varies them, and compares the complete ImageError
// message that each one provokes, so a change of wording or of a reported offset fails here.
// refusal() reduces a load to a string, while cut() and TempFile supply truncated bytes and real
// files for the path-based loaders. The relocation tests then look at the loaded bytes themselves,
// and the link map tests run against the built firmware image named by the VELKOR_IMAGE macros.
const std::vector<uint8_t> kReturnZero = {0x31, 0xC0, 0xC3};  // xor eax, eax; ret

// An image that loads gives "accepted", which matches no expected message, so the case fails with
// a readable difference. Exceptions other than ImageError pass through to the test framework.
std::string refusal(const std::vector<uint8_t>& bytes) {
  try {
    emu::loadPeImage(bytes);
  } catch (const emu::ImageError& e) {
    return e.what();
  }
  return "accepted";
}

// Works on its own copy, so the caller's image stays whole for the next case.
std::vector<uint8_t> cut(std::vector<uint8_t> bytes, size_t size) {
  bytes.resize(size);
  return bytes;
}

// A file of this process alone, removed again when the object goes.
struct TempFile {
  // The process id keeps test processes running side by side from sharing a file.
  TempFile(const std::string& name, const std::vector<uint8_t>& bytes)
      : path(testing::TempDir() + std::to_string(getpid()) + "-" + name) {
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before a test opens the path.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  ~TempFile() { std::filesystem::remove(path); }
  const std::string path;
};

std::vector<uint8_t> textBytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

TEST(Loader, RefusesWhatItCannotRunWithOneLine) {
  const std::vector<uint8_t> good = buildTinyImage({.code = kReturnZero});
  std::vector<uint8_t> noPeSignature = good;
  // The PE signature sits at 0x40, right after the 64-byte DOS header. memcpy with a length is
  // needed because the signature ends in two null bytes.
  std::memcpy(noPeSignature.data() + 0x40, "NE\0\0", 4);
  // The ends in the messages follow from the layout: 0x40 plus a 4-byte signature, a 20-byte file
  // header and a 0xE0-byte optional header is 0x138. The three code bytes start at 0x200 and so
  // end at 0x203, and a cut to 0x201 leaves just one of them.
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    // In the relocation case, the entry 0xA010 holds type 10 in its top four bits and offset 0x010
    // in the rest, which in the page at 0x1000 gives RVA 0x1010.
    std::string message;
  } cases[] = {
      {"empty file", {}, "not a PE image: no MZ signature"},
      {"text file", textBytes("not an image at all\n"), "not a PE image: no MZ signature"},
      {"cut inside the DOS header", cut(good, 0x20),
       "truncated: the DOS header ends at 0x40, past the end of the 0x20-byte file"},
      {"cut inside the optional header", cut(good, 0x100),
       "truncated: the optional header ends at 0x138, past the end of the 0x100-byte file"},
      {"cut inside the code", cut(good, 0x201),
       "truncated: the data of section .text ends at 0x203, past the end of the 0x201-byte file"},
      {"MZ without a PE signature", noPeSignature, "not a PE image: no PE signature at 0x40"},
      {"x64 image", buildTinyImage({.code = kReturnZero, .machine = 0x8664}),
       "machine 0x8664 (x64), expected 0x014c (i386)"},
      {"PE32+ optional header", buildTinyImage({.code = kReturnZero, .magic = 0x020B}),
       "optional header magic 0x20b (PE32+), expected 0x10b (PE32)"},
      {"DIR64 relocation", buildTinyImage({.code = kReturnZero, .relocations = {0xA010}}),
       "unsupported base relocation type 10 (DIR64) at RVA 0x1010"},
      {"imports", buildTinyImage({.code = kReturnZero, .imports = true}),
       "the image imports from other images, which a PEIM cannot"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal(c.bytes), c.message);
  }
}

TEST(Loader, FileErrorsBeginWithThePath) {
  const std::string missing = testing::TempDir() + "no-such-image.efi";
  const TempFile cutImage("cut-image.efi", cut(buildTinyImage({.code = kReturnZero}), 0x201));
  const std::string& cutFile = cutImage.path;
  for (const auto& [path, message] : {std::pair{missing, missing + ": cannot open the file: No such file or directory"},
                                      std::pair{cutFile, cutFile + ": truncated: the data of section .text ends at "
                                                                   "0x203, past the end of the 0x201-byte file"}}) {
    SCOPED_TRACE(path);
    try {
      emu::loadPeImageFile(path);
      ADD_FAILURE() << "accepted";
    } catch (const emu::ImageError& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
}

// mov eax, [0x1008]; ret; then the 32-bit word 0x1234 at 0x1008. One
// HIGHLOW fixup for the address and one ABSOLUTE padding entry.
TEST(Loader, HighLowRelocationsMoveAbsoluteAddressesWithTheImage) {
  // The operand of the mov starts one byte into the code, so its fixup is 0x3001: type 3
  // (HIGHLOW), offset 1.
  const std::vector<uint8_t> code = {0xA1, 0x08, 0x10, 0x00, 0x00, 0xC3, 0x90, 0x90, 0x34, 0x12, 0x00, 0x00};
  const emu::LoadedImage image = emu::loadPeImage(buildTinyImage({.code = code, .relocations = {0x3001, 0x0000}}));
  // The image is linked at 0, so the move adds 0x00100000 and the operand 0x1008 becomes
  // 0x00101008.
  const std::vector<uint8_t> loaded = image.loadedAt(0x00100000);
  uint32_t address, word;
  // The operand is not aligned to four bytes, so it is copied out instead of read through a
  // uint32_t pointer.
  std::memcpy(&address, loaded.data() + kTinyCodeRva + 1, 4);
  std::memcpy(&word, loaded.data() + kTinyCodeRva + 8, 4);
  EXPECT_EQ(address, 0x00101008u);
  // The data word has no fixup and must come through unchanged.
  EXPECT_EQ(word, 0x1234u);
}

TEST(Loader, ImageWithoutRelocationsRunsOnlyWhereItWasLinked) {
  const emu::LoadedImage image = emu::loadPeImage(buildTinyImage({.code = kReturnZero}));
  // At the linked address nothing has to be patched, so missing relocations do no harm.
  EXPECT_EQ(image.loadedAt(0).size(), image.sizeOfImage);
  try {
    image.loadedAt(0x00100000);
    ADD_FAILURE() << "loaded";
  } catch (const emu::ImageError& e) {
    EXPECT_EQ(std::string(e.what()),
              "the image has no base relocations, so it cannot run at 0x00100000 (linked at 0x00000000)");
  }
}

TEST(LinkMap, ShippedMapNamesTheObserverInTheImagesCode) {
  const emu::ModuleImage image = emu::loadModuleImage(VELKOR_IMAGE_EFI, VELKOR_IMAGE_MAP);
  // An ASSERT, because the lines below dereference the value.
  ASSERT_TRUE(image.observerRva.has_value());
  const emu::PeSection* section = image.pe.sectionAt(*image.observerRva);
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(section->name, ".text");
  // The offset +0x0 shows that the symbol starts exactly at the entry point, not merely somewhere
  // before it.
  EXPECT_EQ(image.describe(image.pe.entryRva), "_ModuleEntryPoint+0x0");
  EXPECT_EQ(image.describe(*image.observerRva), "ObserveDebugText+0x0");
}

TEST(LinkMap, MapOfAnotherImageIsRefused) {
  // Well formed, so it gets as far as the comparison of entry points. With a load address of 0,
  // its Rva+Base of 0x240 is the RVA itself; the test relies on the built image having its entry
  // elsewhere.
  const TempFile staleMap(
      "stale.map", textBytes(" VelkorPei\n\n Preferred load address is 0000000000000000\n\n"
                             "  Address         Publics by Value              Rva+Base               Lib:Object\n\n"
                             " 0001:00000000       __ModuleEntryPoint         0000000000000240     "
                             "VelkorEntry.cpp.obj\n"
                             " 0001:00000900       __Z16ObserveDebugTextPKc   0000000000000b40     "
                             "DebugTextDropped.cpp.obj\n"));
  const TempFile emptyMap("empty.map", {});
  const std::string& stale = staleMap.path;
  const std::string& empty = emptyMap.path;
  const std::string efi = VELKOR_IMAGE_EFI;
  const emu::LoadedImage pe = emu::loadPeImageFile(efi);
  char entry[16];
  // Taken from the image itself, so the expected message still holds when a rebuild moves the
  // entry point.
  std::snprintf(entry, sizeof entry, "0x%x", pe.entryRva);
  for (const auto& [map, message] :
       {std::pair{stale,
                  stale + ": not the map of " + efi + " (entry point 0x240 in the map, " + entry + " in the image)"},
        std::pair{empty, empty + ": not a link map: no preferred load address"}}) {
    SCOPED_TRACE(map);
    try {
      // The image is good in both cases, and the expected messages begin with the path of the map.
      emu::loadModuleImage(efi, map);
      ADD_FAILURE() << "accepted";
    } catch (const emu::ImageError& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
}

}  // namespace
}  // namespace velkor::test
