// `velkor-fv info` on Debian's OVMF image: the nested PEI volume, its
// a-priori list, its files and free space are listed, and errors are one line.
#include <gtest/gtest.h>

#include <regex>

#include "tests/fv/FvTestSupport.h"

namespace velkor::fv::test {
namespace {

std::size_t indentOf(const std::string& line) { return line.find_first_not_of(' '); }

// The index of the first line matching Pattern, or lines.size().
std::size_t find(const std::vector<std::string>& lines, const std::string& pattern) {
  // The search matches anywhere in a line, so a pattern that must cover the whole line brings its
  // own ^ and $.
  std::regex re(pattern);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (std::regex_search(lines[i], re)) return i;
  }
  return lines.size();
}

// Sizes and offsets are matched only by their form, since they depend on the OVMF build installed;
// the GUIDs and names are matched exactly.
TEST(FvInfo, ListsThePeiVolumeNestedInTheLzmaSection) {
  ProgramResult r = runTool({"info", VELKOR_OVMF_CODE});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::vector<std::string> lines = velkor::test::linesOf(r.out);

  std::size_t lzma = find(lines,
                          "LZMA section EE4E5898-3914-4259-9D6E-DC7BD79403CF: 0x[0-9a-f]+ bytes, "
                          "0x[0-9a-f]+ uncompressed$");
  // Covers a missing line too: find then returns lines.size(), and one more than that is not below
  // it. It also guards the access to the following line.
  ASSERT_LT(lzma + 1, lines.size()) << r.out;
  EXPECT_LT(indentOf(lines[lzma]), indentOf(lines[lzma + 1])) << "the volumes it holds are nested under it";
  std::size_t pei = find(lines,
                         "volume [0-9A-F-]{36} at 0x[0-9a-f]+: 0x[0-9a-f]+ bytes, FFSv2, PEI, "
                         "free 0x[0-9a-f]+ bytes from 0x[0-9a-f]+$");
  ASSERT_LT(pei, lines.size()) << r.out;
  EXPECT_GT(pei, lzma);
  EXPECT_LT(find(lines, "^ +0x[0-9a-f]{6}  52C05B14-0B98-496C-BC3B-04B50211D680  pei-core +0x[0-9a-f]+  PeiCore$"),
            lines.size());
  EXPECT_LT(find(lines, "^ +0x[0-9a-f]{6}  \\(pad\\) +pad +0x[0-9a-f]+$"), lines.size());
  std::size_t apriori = find(lines, "1B45CC0A-156A-428A-AF62-49864DA0E6E6  freeform");
  ASSERT_LT(apriori + 1, lines.size());
  EXPECT_TRUE(
      std::regex_search(lines[apriori + 1], std::regex("^ +a-priori 9B3ADA4F-AE56-4C24-8DEA-F03B7558AE50  PcdPeim$")))
      << lines[apriori + 1];
}

// Every refusal has to look the same to a caller: exit code 1, nothing on standard output and a
// single line on standard error.
TEST(FvInfo, RefusesWhatIsNoFlashImageInOneLine) {
  ScratchDirectory scratch;
  struct Case {
    const char* name;
    Bytes bytes;
    const char* message;
  };
  const Case cases[] = {
      {"zeros", Bytes(0x10000, 0), "no firmware volume in the image"},
      {"volume header with a bad checksum",
       [] {
         Bytes v = makeVolume({}, 0x1000);
         // One flipped bit in the header checksum is enough for the volume not to be recognised at
         // all, hence the same message as for zeros.
         v[50] ^= 1;
         return v;
       }(),
       "no firmware volume in the image"},
      {"file running past its volume",
       [] {
         Bytes v = makeVolume({makePeim({.name = testGuid(1)})}, 0x1000);
         // Byte 22 is the top byte of the 24-bit file size, so this adds 0x10000 to it, far past
         // the 0x1000-byte volume.
         v[0x48 + 22] = 0x01;  // size 0x01xxxx
         // Takes the added 1 back out of the header checksum, so that the header still adds up and
         // the size is what gets refused.
         v[0x48 + 16] = static_cast<std::uint8_t>(v[0x48 + 16] - 0x01);
         return v;
       }(),
       "does not fit its container"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramResult r = runTool({"info", scratch.file("in.fd", c.bytes).string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace velkor::fv::test
