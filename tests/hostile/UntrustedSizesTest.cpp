// Sizes and offsets from a file are never trusted: each header length,
// offset, claimed size and alignment is checked against its container, and
// against the limits, before anything is allocated for it. Each hostile file
// is the small valid one with one named mutation.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "tests/hostile/FlashRefusal.h"
#include "tests/hostile/Refusal.h"
#include "tests/hostile/Workbench.h"

namespace velkor::hostile {
namespace {

// Builds hostile flash and PE32 images by changing fields of small valid ones, runs the tools on
// them and expects a refusal that names the fault. A mutation carries a function instead of bytes,
// so its file is made only when a test reaches it. Flash mutations go through
// expectInfoAndInsertRefuse, the others through expectRefusal, which checks the message, the
// inputs and the output. Two cases just inside what the tools accept, eight nested volumes and a
// very wide debug image, must succeed, so refusing everything would not pass.
Bytes flashWith(const std::function<void(Bytes&)>& change) {
  Bytes flash = smallFlash();
  change(flash);
  return flash;
}

// Offsets count from the start of the outer volume's header. The checksum is resealed after the
// change, so the refusal has to come from the field itself. For example, (48, 2, 0x50) claims an
// 80-byte header, while a block map of one entry at 56 and its terminator at 64 ends at 72.
Bytes withVolumeField(std::size_t at, std::size_t width, std::uint64_t value) {
  return flashWith([&](Bytes& f) {
    put(f, kOuterVolumeAt + at, width, value);
    resealVolumeHeader(f, kOuterVolumeAt);
  });
}

// The outer file's header field changed and its header checksum made good.
Bytes withFileField(std::size_t at, std::size_t width, std::uint64_t value) {
  // Offsets count from the file header, whose three-byte size sits at 20: (20, 3, 8) claims a file
  // of 8 bytes, less than the 24 its header takes.
  return flashWith([&](Bytes& f) {
    put(f, kOuterFileAt + at, width, value);
    resealFileHeader(f, kOuterFileAt);
  });
}

// Flash images: `velkor-fv info` and `velkor-fv insert` must both refuse.
const Mutation kFlashMutations[] = {
    {"LZMA size claimed as 2^63", [] { return flashWith([](Bytes& f) { put(f, kLzmaSizeAt, 8, 1ull << 63); }); },
     "claims 0x8000000000000000 uncompressed bytes"},
    {"LZMA size claimed as 2^40", [] { return flashWith([](Bytes& f) { put(f, kLzmaSizeAt, 8, 1ull << 40); }); },
     "claims 0x10000000000 uncompressed bytes"},
    {"LZMA size claimed as 4 GiB", [] { return flashWith([](Bytes& f) { put(f, kLzmaSizeAt, 8, 1ull << 32); }); },
     "claims 0x100000000 uncompressed bytes"},
    {"LZMA size claimed one byte short",
     [] { return flashWith([](Bytes& f) { put(f, kLzmaSizeAt, 8, get(f, kLzmaSizeAt, 8) - 1); }); }, "LZMA"},
    {"LZMA dictionary of 4 GiB", [] { return flashWith([](Bytes& f) { put(f, kLzmaSizeAt - 4, 4, 0xFFFFFFFF); }); },
     "LZMA"},
    {"volume header length overlapping the first file", [] { return withVolumeField(48, 2, 0x50); },
     "header length 0x50"},
    {"volume header length past the volume", [] { return withVolumeField(48, 2, 0xFFFE); }, "header length 0xfffe"},
    {"volume length past the image", [] { return withVolumeField(32, 8, 0x20000); }, ""},
    {"volume length of 2^63", [] { return withVolumeField(32, 8, 1ull << 63); }, ""},
    {"block map describing less than the volume", [] { return withVolumeField(56, 4, 8); }, "block map"},
    {"block map without its terminator", [] { return withVolumeField(64, 4, 1); }, "block map"},
    {"extended header past the volume", [] { return withVolumeField(52, 2, 0xFFF8); }, "extended header"},
    {"extended header inside the volume header", [] { return withVolumeField(52, 2, 0x10); }, "extended header"},
    {"file size past the volume", [] { return withFileField(20, 3, 0xFFFFF0); }, "does not fit its container"},
    {"file size smaller than its header", [] { return withFileField(20, 3, 8); }, "does not fit its container"},
    {"large file in an FFSv2 volume", [] { return withFileField(19, 1, 0x01); }, "large file"},
    {"section size past its file",
     [] { return flashWith([](Bytes& f) { put(f, kLzmaSectionAt, 3, 0xFFFFF0); }); }, "does not fit"},
    {"section extended size past its file",
     [] {
       return flashWith([](Bytes& f) {
         put(f, kLzmaSectionAt, 3, 0xFFFFFF);
         put(f, kLzmaSectionAt + 4, 4, 0xFFFFFFF0);
       });
     },
     "does not fit"},
    {"GUID-defined data offset past its section",
     [] { return flashWith([](Bytes& f) { put(f, kLzmaSectionAt + 20, 2, 0xFFFF); }); }, "outside itself"},
    {"a PEIM whose data misses the 4 KiB alignment it declares",
     [] { return smallFlash({.morePeiFiles = {peimFile(0x02, 0x1000, 0x28)}}); },
     "misses the alignment 0x1000 it declares"},
    {"two PEIMs of one name", [] { return smallFlash({.morePeiFiles = {peimFile(0xA0)}}); }, "two files named"},
    {"volumes nested 9 deep", [] { return nestedVolumes(9); }, "nested more than 8 deep"},
    {"volumes nested 10000 deep in about 1 MB", [] { return nestedVolumes(10000); }, "nested more than 8 deep"},
};

TEST(UntrustedSizes, FlashImagesWithAHostileFieldAreRefusedByInfoAndInsert) {
  const Workbench w;
  for (const Mutation& m : kFlashMutations) {
    expectInfoAndInsertRefuse(w, m);
  }
  // Goes into the test's XML report. The figure is the maximum over the expectRefusal runs of this
  // process so far, not of this test alone.
  RecordProperty("worst_peak_KiB", std::to_string(worstPeakMemoryKiB()));
}

// The other side of the nesting limit: 8 levels are listed, while the mutation with 9 is refused.
TEST(UntrustedSizes, VolumesNestedEightDeepAreStillListed) {
  const Workbench w;
  const std::string in = w.file("nested.fd", nestedVolumes(8)).string();
  const test::ProgramResult r = test::runProgram({kFv, "info", in});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // One line plus two for each of the eight levels makes 17 newlines, so a level silently skipped
  // would show here.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1 + 8 * 2) << r.out;
}

// Alignments from headers: a PE section alignment of 2^31, and a volume
// aligned to 2^31 holding a file whose data asks for 16 MiB.
TEST(UntrustedSizes, AlignmentsAreCheckedBeforeAnyPaddingIsMade) {
  const Workbench w;
  // The commands that write share this one path. That works because a refused run leaves nothing
  // there, and expectRefusal records the path's state anew before each run.
  const std::string out = w.out().string();
  const std::string wideAligned = w.file("wide.ffs", peimFile(0x02, 0x80000000)).string();
  const std::string wideImage = w.file("wide.efi", peImage(0x80000000)).string();
  const std::string bigDataAlignment = w.file("big-data.ffs", peimFile(0x03, 0x1000, 0x3A)).string();
  // With the volume itself aligned to 2^31, neither file asks for more than its volume offers, so
  // the refusal has to be about the file, as the mentions demand.
  const std::string alignedFlash = w.file("aligned.fd", smallFlash({.peiAttributes = 0x001FFEFF})).string();
  // Fields left out keep the defaults of Refusal, so each case expects exit code 1. The last two
  // commands write no file and name no output, which skips the output checks.
  const Refusal refusals[] = {
      {.name = "insert of a PEIM whose image asks for 2^31",
       .command = {kFv, "insert", alignedFlash, out, wideAligned},
       .inputs = {alignedFlash, wideAligned},
       .output = w.out(),
       .mentions = {wideAligned + ": ", "section alignment 0x80000000"}},
      {.name = "insert of a file whose data asks for 16 MiB into a volume aligned to 2^31",
       .command = {kFv, "insert", alignedFlash, out, bigDataAlignment},
       .inputs = {alignedFlash, bigDataAlignment},
       .output = w.out(),
       .mentions = {bigDataAlignment + ": ", "does not fit"}},
      {.name = "pack te of an image aligned to 2^31",
       .command = {kPack, "te", wideImage, "-o", out},
       .inputs = {wideImage},
       .output = w.out(),
       .mentions = {wideImage + ": ", "section alignment 0x80000000"}},
      {.name = "pack ffs of an image aligned to 2^31",
       .command = {kPack, "ffs", "--guid", kFileGuid, "--image", wideImage, "--depex", w.depex.string(), "--ui",
                   "Wide", "--module-version", "1", "-o", out},
       .inputs = {wideImage},
       .output = w.out(),
       .mentions = {wideImage + ": ", "section alignment 0x80000000"}},
      {.name = "sim --image of an image aligned to 2^31",
       .command = {kSim, "--image", wideImage},
       .inputs = {wideImage},
       .mentions = {wideImage + ": ", "section alignment 0x80000000"}},
      {.name = "size report of an image aligned to 2^31",
       .command = {kSize, "--efi", wideImage, "--te", w.te.string(), "--ffs", w.peim.string(), "--te-ffs",
                   w.peim.string()},
       .inputs = {wideImage},
       .mentions = {wideImage + ": ", "section alignment 0x80000000"}},
  };
  for (const Refusal& refusal : refusals) expectRefusal(refusal);
}

// PE32 images whose headers claim what the file does not hold.
TEST(UntrustedSizes, PeImagesWithAHostileFieldAreRefusedByEveryReader) {
  const Workbench w;
  const Bytes good = peImage();
  // The four bytes at 0x3C give the offset of the PE signature. From there the file header starts
  // at +4, the optional header at +24 and, as that header is 224 bytes long, the section table at
  // +24+224.
  const std::size_t pe = get(good, 0x3C, 4);
  // Works on a fresh copy of the good image, so the mutations do not add up.
  auto with = [&](std::size_t at, std::size_t width, std::uint64_t value) {
    Bytes b = good;
    put(b, at, width, value);
    return b;
  };
  // The offsets add up from those bases: pe + 6 is the section count, pe + 24 + 60 the size of the
  // headers, and pe + 24 + 224 + 20 the file offset of the first section's data.
  const Mutation mutations[] = {
      {"PE header offset past the file", [&] { return with(0x3C, 4, 0xFFFFFFF0); }, "past the end"},
      {"65535 sections", [&] { return with(pe + 6, 2, 0xFFFF); }, "section table"},
      {"optional header of 65535 bytes", [&] { return with(pe + 20, 2, 0xFFFF); }, "optional header"},
      {"section data past the file", [&] { return with(pe + 24 + 224 + 20, 4, 0xFFFFFF00); }, "data of section"},
      {"headers larger than the file", [&] { return with(pe + 24 + 60, 4, 0x7FFFFFFF); }, "headers"},
      {"2^32-1 data directories", [&] { return with(pe + 24 + 92, 4, 0xFFFFFFFF); }, "data directories"},
  };
  for (const Mutation& m : mutations) {
    // Each mutation reuses the same file name, so the image must be written before expectRefusal
    // records what the input holds.
    const std::string image = w.file("hostile.efi", m.file()).string();
    const std::string out = w.out().string();
    // Taken by value, as the elements of a braced list are const and the fields common to the
    // three tools are filled in below.
    for (Refusal refusal : {
             Refusal{.name = std::string(m.name) + ", pack te", .command = {kPack, "te", image, "-o", out}},
             Refusal{.name = std::string(m.name) + ", sim --image", .command = {kSim, "--image", image}},
             Refusal{.name = std::string(m.name) + ", size report",
                     .command = {kSize, "--efi", image, "--te", w.te.string(), "--ffs", w.peim.string(), "--te-ffs",
                                 w.peim.string()}},
         }) {
      refusal.inputs = {image};
      // Set for the simulator and the size report too, although their commands do not name it:
      // out.bin must not appear there either.
      refusal.output = w.out();
      refusal.mentions = {image + ": ", m.fault};
      expectRefusal(refusal);
    }
  }
}

// `codeview` reads the debug directory against the file: a section that
// claims more file data than the file holds is refused, and the directory
// is found once, so an image of 65535 sections and 100000 entries is named
// as quickly as a small one.
TEST(UntrustedSizes, CodeViewChecksTheDebugDirectorysSectionAndReadsItOnce) {
  const Workbench w;
  Bytes claiming = wideDebugImage(3, 4);
  // Offset 16 of a section header is its size of raw data. 0x7FFFF000 is 4 KiB short of 2 GiB, so
  // it stays positive even as a signed 32-bit number.
  put(claiming, sectionHeaderAt(claiming, 2) + 16, 4, 0x7FFFF000);
  const std::string image = w.file("claiming.efi", claiming).string();
  // Giving .limits replaces the whole default of Refusal, so a field left out here takes the
  // default of RunLimits, not the zero file size that Refusal sets.
  expectRefusal({.name = "codeview of an image whose debug directory's section claims 2 GiB of file data",
                 .command = {kPack, "codeview", image, "--pdb-name", "Tiny.pdb", "-o", w.out().string()},
                 .inputs = {image},
                 .output = w.out(),
                 .mentions = {image + ": ", "claims 0x7ffff000 bytes of file data"},
                 .limits = {.cpuSeconds = 20}});

  // 65535 is the most a 16-bit section count can hold. Searching the sections again for each entry
  // could take 65535 * 100000, about 6.5 billion steps, which the limit of 20 CPU seconds is there
  // to catch.
  const std::string wide = w.file("wide.efi", wideDebugImage(65535, 100000)).string();
  // Run directly, as expectRefusal would demand a failure. This run's memory therefore does not
  // count in worstPeakMemoryKiB.
  const test::ProgramResult named =
      test::runProgram({kPack, "codeview", wide, "--pdb-name", "Wide.pdb", "-o", w.out().string()}, {.cpuSeconds = 20});
  EXPECT_EQ(named.exitCode, 0) << named.err;
}

// The emulator maps at most 16 MiB for an image.
TEST(UntrustedSizes, AnImageSizeOver16MiBIsNotMapped) {
  const Workbench w;
  Bytes big = peImage();
  // The optional header starts 24 bytes after the PE signature and holds the image size at 56.
  // 0xFFFFF000 is 4 GiB less one 4 KiB page, so it is still page-aligned and only its magnitude is
  // wrong.
  put(big, get(big, 0x3C, 4) + 24 + 56, 4, 0xFFFFF000);
  const std::string image = w.file("big.efi", big).string();
  expectRefusal({.name = "sim --image of a 4 GiB image",
                 .command = {kSim, "--image", image},
                 .inputs = {image},
                 .mentions = {image + ": ", "image size 0xfffff000 out of range"}});
}

}  // namespace
}  // namespace velkor::hostile
