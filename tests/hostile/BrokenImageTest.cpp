// Never exit 0 with a broken image: `insert` checks the whole input with
// the parser `info` uses and refuses what `info` would reject, even where
// the fault lies outside what it changes, and it reads its output back;
// no tool packages or inserts an image that the loader refuses; and
// `velkor-sim --firmware` boots no image whose reset path cannot start.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>

#include "formats/FileIo.h"
#include "formats/Limits.h"
#include "tests/hostile/Refusal.h"
#include "tests/hostile/Workbench.h"

namespace velkor::hostile {
namespace {

// Runs info first on each image, to prove that the image really is one info rejects; without that,
// a table entry that had become valid would test nothing. Then insert must refuse it with the
// expected fault.
TEST(NeverExitZeroWithABrokenImage, InsertRefusesEveryImageInfoRejects) {
  const Workbench w;
  // A second volume in the compressed stream, after the PEI volume, whose
  // only file has a bad header checksum.
  Bytes brokenFile = ffsFile(0x11, 0x07, section(0x19, Bytes(16, 0)));
  // Byte 16 is the header checksum that ffsFile has just sealed, so flipping one bit is certain to
  // break the sum.
  brokenFile[16] ^= 0x01;
  Bytes outerOverlap = smallFlash();
  // The header is 0x48 bytes long and the first file starts right after it, so a length of 0x50
  // claims that file's first 8 bytes.
  put(outerOverlap, kOuterVolumeAt + 48, 2, 0x50);
  // Must come after the new length is written, since the sum runs over the length the header
  // states. With the checksum valid again, the overlap is the fault left to find.
  resealVolumeHeader(outerOverlap, kOuterVolumeAt);
  const struct {
    const char* name;
    Bytes image;
    const char* fault;
  } images[] = {
      {"a broken volume beside the PEI volume", smallFlash({.moreVolumeImages = {volume({brokenFile}, 0x1000)}}),
       "bad file header checksum"},
      {"a volume header length overlapping its first file", outerOverlap, "header length 0x50"},
  };
  for (const auto& image : images) {
    const std::string in = w.file("broken.fd", image.image).string();
    const test::ProgramResult info = test::runProgram({kFv, "info", in});
    EXPECT_NE(info.exitCode, 0) << image.name << ": info accepts it:\n" << info.out;
    expectRefusal({.name = image.name,
                   .command = {kFv, "insert", in, w.out().string(), w.peim.string()},
                   .inputs = {in, w.peim},
                   .output = w.out(),
                   .mentions = {in + ": ", image.fault}});
  }
}

// Starts from a fresh image on each call, so the changes of different cases never add up.
Bytes peWith(const std::function<void(Bytes&)>& change) {
  Bytes pe = relocatedPeImage();
  change(pe);
  return pe;
}

// Always writes four bytes, so it suits the 32-bit TE fields, such as the entry point at 8 and the
// relocation directory's RVA at 24.
Bytes teWith(std::size_t at, std::uint64_t value) {
  Bytes te = teImage();
  put(te, at, 4, value);
  return te;
}

// Each fault text is sought in the output of every tool tried on the image, so the tools must word
// a fault alike. Offsets from the optional header are 16 for the entry point, 56 for SizeOfImage
// and 96 + 5 * 8 for the relocation directory. The first case follows section 1's raw data
// pointer, at 20 in its header, and overwrites the page RVA that opens the relocation block there.
const Mutation kRefusedByTheLoader[] = {
    {"a relocation outside the image",
     [] { return peWith([](Bytes& pe) { put(pe, get(pe, sectionHeaderAt(pe, 1) + 20, 4), 4, 0x00FF0000); }); },
     "base relocation at RVA 0xff0000 lies outside the image"},
    {"an entry point outside the image",
     [] { return peWith([](Bytes& pe) { put(pe, optionalHeaderAt(pe) + 16, 4, 0x00FF0000); }); },
     "the entry point 0xff0000 is not in an executable section"},
    {"SizeOfImage 0", [] { return peWith([](Bytes& pe) { put(pe, optionalHeaderAt(pe) + 56, 4, 0); }); },
     "image size 0x0 out of range"},
    {"a section past SizeOfImage",
     [] { return peWith([](Bytes& pe) { put(pe, optionalHeaderAt(pe) + 56, 4, 0x2000); }); },
     "lies outside the 0x2000-byte image"},
    {"a section past SizeOfImage named with ESC, CR, LF and BEL",
     [] {
       return peWith([](Bytes& pe) {
         put(pe, optionalHeaderAt(pe) + 56, 4, 0x2000);
         // Stored little-endian, the name is the bytes 1B 5B 32 4A 0D 0A 07 00, which is ESC,
         // "[2J", CR, LF, BEL and a terminator. The expected text has them escaped, so that the
         // message stays one line and the terminal doesn't act on them.
         put(pe, sectionHeaderAt(pe, 1), 8, 0x00070A0D4A325B1B);
       });
     },
     "section \\x1b[2J\\r\\n\\x07 (RVA 0x2000"},
    {"a relocation directory outside the image",
     [] { return peWith([](Bytes& pe) { put(pe, optionalHeaderAt(pe) + 96 + 5 * 8, 4, 0x00FF0000); }); },
     "the base relocations (RVA 0xff0000"},
    {"a relocation directory outside a TE image",
     [] {
       // teImage leaves the directory's size zero, so the size at 28 is set as well, to the 8
       // bytes of a bare block header, to make the directory non-empty.
       Bytes te = teWith(24, 0x00FF0000);
       put(te, 28, 4, 8);
       return te;
     },
     "the base relocations (RVA 0xff0000"},
    {"a TE entry point outside the image", [] { return teWith(8, 0x00FF0000); },
     "the entry point 0xff0000 is not in an executable section"},
};

// Puts the same bytes to the tools in two forms: bare to the packer and the simulator, and wrapped
// in a PEIM to insert, which must then name the PEIM's file and not the flash image.
TEST(NeverExitZeroWithABrokenImage, NoToolPackagesOrInsertsAnImageTheLoaderRefuses) {
  const Workbench w;
  const std::string out = w.out().string();
  for (const Mutation& m : kRefusedByTheLoader) {
    const Bytes bytes = m.file();
    // A TE image starts with "VZ" and a PE image with "MZ", so the first byte tells them apart.
    const bool te = bytes.at(0) == 'V';
    const std::string image = w.file(te ? "hostile.te" : "hostile.efi", bytes).string();
    const std::string peim = w.file("hostile.ffs", peimHolding(bytes)).string();
    std::vector<Refusal> refusals = {
        {.name = std::string(m.name) + ", pack ffs",
         .command = {kPack, "ffs", "--guid", kFileGuid, "--image", image, "--depex", w.depex.string(), "--ui",
                     "Tiny", "--module-version", "1", "-o", out},
         .mentions = {image + ": "}},
        {.name = std::string(m.name) + ", fv insert",
         .command = {kFv, "insert", w.flash.string(), out, peim},
         .inputs = {w.flash},
         .mentions = {peim + ": "}},
    };
    // Only PE images are put to `pack te` and `sim --image`; a TE image is tried with the other
    // two commands.
    if (!te) {
      refusals.push_back({.name = std::string(m.name) + ", pack te",
                          .command = {kPack, "te", image, "-o", out},
                          .mentions = {image + ": "}});
      refusals.push_back(
          {.name = std::string(m.name) + ", sim --image", .command = {kSim, "--image", image}, .mentions = {image + ": "}});
    }
    // Adds what the refusals have in common. The output path is set even for the simulator, whose
    // command doesn't name it, and the fault goes after the file name already in the list.
    for (Refusal& refusal : refusals) {
      refusal.inputs.push_back(image);
      refusal.output = w.out();
      refusal.mentions.push_back(m.fault);
      expectRefusal(refusal);
    }
  }
}

// The GUID sought is the name ffsFile gives a file with tag 0x01: its bytes 40 41 42 43 print as
// 43424140, as the first field is little-endian, and the tag is the last byte.
TEST(NeverExitZeroWithABrokenImage, WhatInsertWritesInfoReads) {
  const Workbench w;
  const test::ProgramResult insert =
      test::runProgram({kFv, "insert", w.flash.string(), w.out().string(), w.peim.string()});
  ASSERT_EQ(insert.exitCode, 0) << insert.err;
  const test::ProgramResult info = test::runProgram({kFv, "info", w.out().string()});
  EXPECT_EQ(info.exitCode, 0) << info.err;
  EXPECT_NE(info.out.find("43424140-4544-4746-4849-4A4B4C4D4E01"), std::string::npos) << info.out;
}

// Every placement honours the data alignment the file declares: an a-priori
// file declaring 4 KiB, with a PEIM after it so that it cannot grow where it
// is, moved by insert --apriori and by remove; and the checker refuses what
// would miss it, so that each result info takes is one the core can use.
TEST(NeverExitZeroWithABrokenImage, WhatInsertAndRemoveWriteKeepsEachFilesDeclaredAlignment) {
  const Workbench w;
  // In smallFlash the PEI volume's files start at 0x48 with its PEIM; a pad
  // file after it puts the a-priori file's data at the next 4 KiB.
  Bytes apriori = aprioriFile({fileName(0xA0)});
  put(apriori, 19, 1, 0x28);  // data aligned to 4 KiB
  resealFileHeader(apriori, 0);
  const std::size_t padAt = (0x48 + peimFile(0xA0).size() + 7) & ~std::size_t{7};
  std::size_t dataAt = 0x1000;
  while (dataAt < padAt + 2 * 24) dataAt += 0x1000;
  const Bytes pad = ffsFile(0xFF, 0xF0, Bytes(dataAt - padAt - 2 * 24, 0xFF));
  const std::string flash =
      w.file("aligned-apriori.fd", smallFlash({.morePeiFiles = {pad, apriori, peimFile(0x03)}})).string();
  const std::string inserted = (w.folder() / "inserted.fd").string();
  const std::string removed = (w.folder() / "removed.fd").string();
  const test::ProgramResult info = test::runProgram({kFv, "info", "--json", flash});
  ASSERT_EQ(info.exitCode, 0) << info.err;
  const test::ProgramResult insert = test::runProgram({kFv, "insert", "--apriori", flash, inserted, w.peim.string()});
  ASSERT_EQ(insert.exitCode, 0) << insert.err;
  const test::ProgramResult remove =
      test::runProgram({kFv, "remove", inserted, removed, "43424140-4544-4746-4849-4A4B4C4D4E01"});
  ASSERT_EQ(remove.exitCode, 0) << remove.err;
  for (const std::string& image : {inserted, removed}) {
    SCOPED_TRACE(image);
    const test::ProgramResult listing = test::runProgram({kFv, "info", "--json", image});
    ASSERT_EQ(listing.exitCode, 0) << listing.err;
    const nlohmann::json described = nlohmann::json::parse(listing.out);
    int aprioriFiles = 0;
    const std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& value) {
      if (value.is_object() && value.contains("apriori") && value["apriori"].is_array()) {
        ++aprioriFiles;
        EXPECT_EQ(value["data_alignment"], 0x1000);
        const std::size_t dataAt = value["offset"].get<std::size_t>() + 24;
        EXPECT_EQ(dataAt % 0x1000, 0u) << "the a-priori file's data at " << dataAt;
      }
      if (value.is_structured()) {
        for (const auto& item : value) walk(item);
      }
    };
    walk(described);
    EXPECT_EQ(aprioriFiles, 1);
  }
}

Bytes ovmfCode() { return formats::readFileBounded(kOvmfCode, formats::kMaxFlashImageBytes); }

// Debian's image is FVMAIN_COMPACT and then the boot volume (SEC core,
// reset vector) at its end.
Bytes withBootVolume(const std::function<void(Bytes& image, std::size_t bootVolume)>& change) {
  // Works on a fresh copy of the image. The offset below is fixed, so the check for the "_FVH"
  // signature 40 bytes in tells a changed OVMF layout from a real failure. It is an EXPECT because
  // ASSERT can't be used in a function that returns a value.
  Bytes image = ovmfCode();
  const std::size_t bootVolume = 0x348000;
  EXPECT_EQ(get(image, bootVolume + 40, 4), 0x4856465Fu) << "no volume header where the boot volume was";
  change(image, bootVolume);
  return image;
}

// The sizes in the faults follow from Debian's image of 0x37C000 bytes: 0x1000 more makes
// 0x37D000. In the jump case the vector is 90 90 E9 and a 16-bit displacement, which sits 13 bytes
// before the end. The jump ends 5 bytes into the vector, so 0xFFFB, that is -5, leads back to the
// vector's first byte.
const Mutation kResetPathCannotStart[] = {
    {"the boot volume zeroed",
     [] { return withBootVolume([](Bytes& image, std::size_t at) { std::fill(image.begin() + at, image.end(), 0); }); },
     "no volume holds a SEC core file"},
    {"the boot volume cut off",
     [] { return withBootVolume([](Bytes& image, std::size_t at) { image.resize(at); }); },
     "no volume holds a SEC core file"},
    {"4 KiB erased after the boot volume",
     [] { return withBootVolume([](Bytes& image, std::size_t) { image.resize(image.size() + 0x1000, 0xFF); }); },
     "ends at 0x37c000, not at the image's end 0x37d000"},
    {"the reset vector erased",
     [] { return withBootVolume([](Bytes& image, std::size_t) { std::fill(image.end() - 16, image.end(), 0xFF); }); },
     "reset vector (the image's last 16 bytes: ffffffffffffffffffffffffffffffff) is no near jump"},
    {"the reset vector jumping into itself",
     [] { return withBootVolume([](Bytes& image, std::size_t) { put(image, image.size() - 13, 2, 0xFFFB); }); },
     "reset vector (the image's last 16 bytes: 9090e9fbff"},
    {"two images end to end",
     [] {
       Bytes image = ovmfCode();
       image.insert(image.end(), image.begin(), image.end());
       return image;
     },
     "the volumes at 0x348000 and 0x6c4000 each hold a SEC core file: two images end to end"},
};

// Gives --keep the output path, so a simulator that got as far as leaving something there would be
// noticed.
TEST(NeverExitZeroWithABrokenImage, SimBootsNoImageWhoseResetPathCannotStart) {
  const Workbench w;
  for (const Mutation& m : kResetPathCannotStart) {
    const std::string image = w.file("unbootable.fd", m.file()).string();
    expectRefusal({.name = m.name,
                   .command = {kSim, "--firmware", image, "--keep", w.out().string()},
                   .inputs = {image},
                   .output = w.out(),
                   .mentions = {image + ": cannot boot: ", m.fault}});
  }
}

}  // namespace
}  // namespace velkor::hostile
