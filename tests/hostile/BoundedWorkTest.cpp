// The work a file can ask for is bounded, not only its bytes: the items of
// an image walked and listed (volumes, files, sections, a-priori entries),
// each file walked once however often the a-priori list names it, and the
// search for volume headers linear in the image's size whatever it holds.
// Each hostile file is the small valid one with one named mutation; valid
// files near each bound are still read.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "tests/hostile/FlashRefusal.h"
#include "tests/hostile/Refusal.h"
#include "tests/hostile/Workbench.h"

namespace velkor::hostile {
namespace {

// One more than an image may hold of volumes, files, sections and a-priori
// entries together.
constexpr std::size_t kPastItems = (1 << 18) + 1;

// A file (tag 0xB0) of `sections` empty raw sections.
Bytes fileOfSections(std::size_t sections) { return ffsFile(0xB0, 0x01, emptySections(sections)); }

// `entries` a-priori entries, each naming that file.
Bytes aprioriNamingIt(std::size_t entries) {
  return aprioriFile(std::vector<Bytes>(entries, fileName(0xB0)));
}

// A PEI volume large enough for what the shape adds to it.
Bytes flashWithPeiFiles(std::vector<Bytes> files) {
  std::size_t length = 0x8000;
  for (const Bytes& f : files) length += (f.size() + 0xFFF) & ~std::size_t{0xFFF};
  return smallFlash({.morePeiFiles = std::move(files), .peiLength = length});
}

// Volume-header look-alikes every 24 bytes of a 64 MiB file, the largest
// image the tools read: each has the signature and the largest header
// length, and none a checksum that holds.
Bytes volumeHeaderLookAlikes() {
  Bytes image(64 << 20, 0);
  for (std::size_t at = 0; at + 50 <= image.size(); at += 24) {
    put(image, at + 40, 4, 0x4856465F);  // "_FVH"
    put(image, at + 48, 2, 0xFFFE);      // header length
  }
  return image;
}

const Mutation kAmplifications[] = {
    {"a compressed stream of 2^18 + 1 empty sections in a few KiB",
     [] { return smallFlash({.streamTail = emptySections(kPastItems)}); }, "more than 262144 sections"},
    {"2^17 empty sections in the stream and 2^17 + 1 in a file of the PEI volume",
     [] {
       FlashShape shape{.streamTail = emptySections(1 << 17)};
       shape.morePeiFiles = {fileOfSections((1 << 17) + 1)};
       shape.peiLength = 0x90000;
       return smallFlash(shape);
     },
     "more than 262144 volumes, files, sections and a-priori entries"},
    {"an a-priori list of 2^18 + 1 entries", [] { return flashWithPeiFiles({aprioriNamingIt(kPastItems)}); },
     "more than 262144 volumes, files, sections and a-priori entries"},
    {"2^17 a-priori entries naming one file of 2^17 sections",
     [] { return flashWithPeiFiles({fileOfSections(1 << 17), aprioriNamingIt((1 << 17) + 16)}); },
     "more than 262144 volumes, files, sections and a-priori entries"},
    {"64 MiB of volume-header look-alikes", volumeHeaderLookAlikes, "no firmware volume in the image"},
};

TEST(BoundedWork, ImagesThatAskForWorkPastTheBoundsAreRefusedByInfoAndInsert) {
  const Workbench w;
  for (const Mutation& m : kAmplifications) {
    expectInfoAndInsertRefuse(w, m, {.fileSizeBytes = 0, .cpuSeconds = 20});
  }
  RecordProperty("worst_peak_KiB", std::to_string(worstPeakMemoryKiB()));
}

// Just within the bounds: the walk reads each file once, so an a-priori
// list that names a file of many sections many times costs no more than
// the two apart, and the listing holds every entry.
TEST(BoundedWork, ImagesJustWithinTheBoundsAreListedAndInsertedInto) {
  const Workbench w;
  constexpr std::size_t kEntries = 120000;
  const std::string in =
      w.file("near.fd", flashWithPeiFiles({fileOfSections(120000), aprioriNamingIt(kEntries)})).string();
  const test::ProgramResult info = test::runProgram({kFv, "info", in}, {.cpuSeconds = 20});
  ASSERT_EQ(info.exitCode, 0) << info.err;
  const std::vector<std::string> lines = test::linesOf(info.out);
  const auto namesTheFile = [](const std::string& line) {
    return line.find("a-priori 43424140-4544-4746-4849-4A4B4C4D4EB0") != std::string::npos;
  };
  EXPECT_EQ(static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), namesTheFile)), kEntries);

  const test::ProgramResult insert =
      test::runProgram({kFv, "insert", in, w.out().string(), w.peim.string()}, {.cpuSeconds = 20});
  EXPECT_EQ(insert.exitCode, 0) << insert.err;

  const std::string within = w.file("within.fd", smallFlash({.streamTail = emptySections(250000)})).string();
  EXPECT_EQ(test::runProgram({kFv, "info", within}, {.cpuSeconds = 20}).exitCode, 0);
}

}  // namespace
}  // namespace velkor::hostile
