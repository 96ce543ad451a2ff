// velkor-sim --image on guest code made hostile from a small valid image by
// one named mutation: it answers with one line naming the image and the
// guest address, or with the usual report of a run stopped at a bound,
// and is never taken down by the CPU emulation library.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/emu/TinyImage.h"
#include "tests/support/ProgramRun.h"

namespace velkor::test {
namespace {

// xor eax, eax; ret, and int3 up to the observer's RET.
TinyImage validImage() {
  // The 0x40 bytes end exactly at the observer, whose offset is 0x103F - 0x1000 = 0x3F. Execution
  // that strays past the first RET meets an int3 rather than zero bytes that decode as
  // instructions. The single 0x0000 relocation patches nothing but makes the builder emit a .reloc
  // section.
  std::vector<uint8_t> code(0x40, 0xCC);
  code[0] = 0x31;
  code[1] = 0xC0;
  code[2] = 0xC3;
  code[kTinyObserverRva - kTinyCodeRva] = 0xC3;
  return {.code = code, .relocations = {0x0000}};
}

// Overwrites in place and never grows the code, so at plus the number of bytes must stay within
// the image. The image comes by value, which leaves the caller's copy as it was.
TinyImage withCode(TinyImage image, size_t at, const std::vector<uint8_t>& bytes) {
  std::copy(bytes.begin(), bytes.end(), image.code.begin() + static_cast<std::ptrdiff_t>(at));
  return image;
}

// Hands the text at 0x1020 to the debug-text observer, then returns 0.
TinyImage debugTextImage(const std::vector<uint8_t>& text) {
  // The call ends at offset 0x0A, so its displacement 0x35 leads to 0x0A + 0x35 = 0x3F, the
  // observer's RET. Moving either end means recomputing it.
  TinyImage image = withCode(validImage(), 0,
                             {0x68, 0x20, 0x10, 0x00, 0x00,  // push the text (relocated)
                              0xE8, 0x35, 0x00, 0x00, 0x00,  // call the observer
                              0x83, 0xC4, 0x04,              // add esp, 4
                              0x31, 0xC0, 0xC3});            // xor eax, eax; ret
  // The text has room from 0x20 to 0x3E; a longer one would overwrite the observer's RET at 0x3F.
  image = withCode(image, 0x20, text);
  // 0x3001 is a 32-bit fixup (type 3) at offset 1, the operand of the push. The 0x0000 entry pads
  // the block to 12 bytes, a multiple of four.
  image.relocations = {0x3001, 0x0000};
  return image;
}

// The link map names an observer at offset 0x3F, so the code has to reach that far. notifyingImage
// already returns 0x60 bytes and passes through unchanged.
TinyImage padded(TinyImage image) {
  if (image.code.size() < 0x40) image.code.resize(0x40, 0xCC);
  return image;
}

// One mutation and the outcome it must have. In the table, exit code 1 goes with a message and no
// report, 3 with a report of a run that was stopped, and 0 with a run that finished.
struct HostileImage {
  const char* name;
  TinyImage image;
  std::vector<std::string> options;
  int exitCode;
  std::string err;  // the whole of standard error, "IMAGE" for the image's path
  std::vector<std::string> inReport;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failure messages;
// otherwise it would dump the struct's raw bytes.
void PrintTo(const HostileImage& c, std::ostream* out) { *out << c.name; }

const HostileImage kCases[] = {
    {"FarCallThroughARegister", withCode(validImage(), 0, {0xFF, 0xD8}), {}, 1,
     "velkor-sim: error: IMAGE: the CPU emulator aborted on the guest instruction at EIP 0x00101000 (_ModuleEntryPoint+0x0), "
     "which it cannot translate\n",
     {}},
    {"FarJumpThroughARegisterAfterAJump", withCode(validImage(), 0, {0xEB, 0x0E, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                     0, 0, 0x90, 0x66, 0xFF, 0xE8}),
     {}, 1,
     "velkor-sim: error: IMAGE: the CPU emulator aborted on the guest instruction at EIP 0x00101011 (_ModuleEntryPoint+0x11), "
     "which it cannot translate\n",
     {}},
    {"SizeOfImageOf16MiB", [] { TinyImage i = validImage(); i.sizeOfImage = 16u << 20; return i; }(), {}, 1,
     "velkor-sim: error: IMAGE: image size 0x01000000 is more than the 1 MiB that the emulator maps\n", {}},
    {"ThousandRegistrationsOfALoopingNotification", padded(notifyingImage(1000, {0xEB, 0xFE})), {"--stats"}, 3, "",
     {"VIOLATION NotifyPpi beyond the 64 registrations the board holds",
      "ran past the bound of 2000000 instructions\n",
      "ran past the bound of 20000000 instructions over the whole run\n",
      "notification, ended early           2000000 instructions      4 bytes of stack  (stopped)\n"}},
    {"PortWritesWithoutEnd", withCode(validImage(), 0, {0xE6, 0xEB, 0xEB, 0xFC}), {}, 3, "",
     {"caused more than 100000 port accesses, service calls and debug messages over the whole run\n",
      "port  out 0xeb <- 0x00\n"}},
    {"DebugTextWithAnEscapeSequenceAndAStrayByte", debugTextImage({0x1B, 0x5B, 0x32, 0x4A, 0xFF, 0x00}), {}, 0, "",
     {"  debug \"\\x1b[2J\\xff\"\n", "Debug messages:\n  \\x1b[2J\\xff\n"}},
    {"DebugTextWithAStrayByteAsJson", debugTextImage({0x1B, 0x5B, 0x32, 0x4A, 0xFF, 0x00}), {"--json"}, 0, "",
     {"\"\\u001b[2J\xef\xbf\xbd\""}},
    {"EndlessLoopWithStats", withCode(validImage(), 0, {0xEB, 0xFE}), {"--stats"}, 3, "",
     {"entry point                         2000000 instructions      4 bytes of stack  (stopped)\n"}},
};

class SimHostileImage : public ::testing::TestWithParam<HostileImage> {};

TEST_P(SimHostileImage, EndsWithOneLineOrTheReportOfAStoppedRun) {
  const HostileImage& c = GetParam();
  ScratchDirectory scratch;
  const std::string image = scratch.file("tiny.efi", buildTinyImage(c.image)).string();
  const std::string map = scratch.file("tiny.map", tinyLinkMap()).string();
  std::vector<std::string> command = {VELKOR_SIM, "--image", image, "--map", map};
  command.insert(command.end(), c.options.begin(), c.options.end());
  const ProgramResult run = runProgram(command);
  // The exit code means something only for a process that ended by itself, so the test stops here
  // if it did not.
  ASSERT_TRUE(run.exited) << run.err;
  EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
  std::string err = c.err;
  // The scratch path is known only now, so it takes the place of the five letters of the marker;
  // only the first occurrence is replaced.
  if (const size_t at = err.find("IMAGE"); at != std::string::npos) err.replace(at, 5, image);
  EXPECT_EQ(run.err, err);
  // An image that is refused must leave standard output empty, not print half a report.
  if (c.inReport.empty()) {
    EXPECT_EQ(run.out, "");
  }
  for (const std::string& text : c.inReport) EXPECT_NE(run.out.find(text), std::string::npos) << text;
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << "an escape reached the terminal";
  // The parser also rejects invalid UTF-8, so a guest byte 0xFF copied raw into the report would
  // fail here.
  if (std::find(c.options.begin(), c.options.end(), "--json") != c.options.end()) {
    EXPECT_TRUE(nlohmann::json::accept(run.out)) << run.out;
  }
}

// The control for the cases made from validImage: as the unchanged image exits with 0 and no
// message, their outcomes come from the mutation.
TEST(SimHostileImage, TheValidImageRunsCleanly) {
  ScratchDirectory scratch;
  const ProgramResult run =
      runProgram({VELKOR_SIM, "--image", scratch.file("tiny.efi", buildTinyImage(validImage())).string(), "--map",
                  scratch.file("tiny.map", tinyLinkMap()).string()});
  EXPECT_EQ(run.exitCode, 0) << run.err << run.out;
  EXPECT_EQ(run.err, "");
}

// The names become part of the test names, so each must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, SimHostileImage, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HostileImage>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velkor::test
