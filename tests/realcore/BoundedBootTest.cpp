// What a firmware that talks or touches the ports without end makes of a
// run, from made-up boots: the port trace read back is bounded in its
// accesses and says how many it cut, the trace QEMU writes is filtered down
// to what is read back, and a problem quotes the guest's text cut to a line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "formats/FileIo.h"
#include "formats/Limits.h"
#include "realcore/FirmwareRun.h"
#include "realcore/PortTrace.h"
#include "sim/model/Scenario.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/ResetPathImage.h"

namespace velkor::realcore {
namespace {

using ::testing::HasSubstr;

const std::string kPortLine = "memory_region_ops_read cpu 0 mr 0x55 addr 0x72 value 0x1 size 1 name 'io'\n";
const std::string kTimerLine = "memory_region_ops_read cpu 0 mr 0x55 addr 0x608 value 0x1 size 4 name 'acpi-tmr'\n";
const std::string kConsoleLine = "memory_region_ops_write cpu 0 mr 0x56 addr 0x402 value 0x41 size 1 name 'isa-debugcon'\n";
const std::string kEventLine = "memory_region_ops_write cpu 0 mr 0x56 addr 0x403 value 0x0 size 1 name 'isa-debugcon'\n";

std::string repeated(const std::string& line, std::size_t times) {
  std::string out;
  out.reserve(line.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += line;
  return out;
}

// A boot that made no progress, its console and port trace as given.
FirmwareOutcome outcomeWith(const test::ScratchDirectory& dir, const std::string& console, const std::string& ports,
                            BootEnd end = BootEnd::NoProgress) {
  QemuBoot boot;
  boot.end = end;
  boot.seconds = 3;
  boot.events = dir.file("events.bin", std::string());
  boot.console = dir.file("console.log", console);
  boot.portTrace = dir.file("ports.log", ports);
  return outcomeOf(boot, std::nullopt);
}

TEST(BoundedBoot, APortTracePastItsBoundIsReadToItAndTheRunSaysHowMuchWasCut) {
  const test::ScratchDirectory dir;
  const PortTrace trace = readPortTrace(dir.file("ports.log", repeated(kPortLine, kMaxPortAccesses + 5)));
  EXPECT_EQ(trace.accesses.size(), kMaxPortAccesses);
  EXPECT_EQ(trace.accessesCut, 5u);
  const FirmwareOutcome outcome = outcomeWith(dir, "", repeated(kPortLine, kMaxPortAccesses + 5));
  EXPECT_THAT(outcome.problems, ::testing::Contains(HasSubstr("5 port accesses past the first 65536")));
}

TEST(BoundedBoot, AProblemQuotesOneLineOfTheGuestsTextCutToItsBound) {
  const test::ScratchDirectory dir;
  const struct {
    const char* name;
    std::string console;
    const char* says;
  } rows[] = {
      {"one endless line", std::string(1 << 20, 'A'), "[1048376 more bytes cut]\""},
      {"a long last line after others", "early\n" + std::string(300, 'B') + "\n", "[100 more bytes cut]\""},
      {"a short last line", "early\nlast words\n", "last line was \"last words\""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const FirmwareOutcome outcome = outcomeWith(dir, row.console, "");
    ASSERT_FALSE(outcome.problems.empty());
    EXPECT_THAT(outcome.problems.front(), HasSubstr(row.says));
    EXPECT_LT(outcome.problems.front().size(), 512u);
    EXPECT_EQ(outcome.problems.front().find('\n'), std::string::npos);
  }
}

TEST(BoundedBoot, ABootStoppedForALogPastItsBoundIsAProblemNamingTheLog) {
  const test::ScratchDirectory dir;
  QemuBoot boot;
  boot.end = BootEnd::Flooded;
  boot.flooded = "more than 64 MiB to the debug console (console.log)";
  boot.seconds = 12;
  boot.events = dir.file("events.bin", std::string());
  boot.console = dir.file("console.log", std::string("AAAA"));
  boot.portTrace = dir.file("ports.log", std::string());
  EXPECT_THAT(outcomeOf(boot, std::nullopt).problems,
              ::testing::Contains("the firmware wrote more than 64 MiB to the debug console (console.log) within "
                                  "12 s; the log was cut there and the machine stopped"));
}

// QEMU's side of the FIFO: the lines written as a boot writes them, most of
// them the firmware's timer and debug console, which are not kept.
TEST(BoundedBoot, TheTraceFilterKeepsOnlyWhatIsReadBackAndAtMostItsBound) {
  const test::ScratchDirectory dir;
  const std::filesystem::path fifo = dir.path() / "ports.fifo", log = dir.path() / "ports.log";
  PortTraceFilter filter(fifo, log);
  std::thread qemu([&] {
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const std::string block = repeated(kTimerLine, 50) + kConsoleLine + kEventLine + kPortLine;
    const std::string overlong = "memory_region_ops_read " + std::string(100000, 'x') + " name 'io'\n";
    for (std::size_t i = 0; i < kMaxKeptTraceLines / 2 + 10; ++i) {
      const std::string& text = i == 7 ? overlong : block;
      ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    ::close(fd);
  });
  qemu.join();
  EXPECT_EQ(filter.finish(), 18u);  // two kept lines a block, but for the overlong one
  EXPECT_FALSE(std::filesystem::exists(fifo));
  const std::string kept = test::fileText(log);
  EXPECT_EQ(kept.substr(0, kEventLine.size() + kPortLine.size()), kEventLine + kPortLine);
  EXPECT_EQ(kept.find("acpi-tmr"), std::string::npos);
  EXPECT_EQ(kept.find("addr 0x402"), std::string::npos);
  EXPECT_EQ(std::count(kept.begin(), kept.end(), '\n'), static_cast<long>(kMaxKeptTraceLines));
}

// Debian's image with the code its reset vector jumps to made a loop
// printing 'A' to the debug console, a line without end.
std::vector<std::uint8_t> talkingImage() {
  // mov dx, 0x402; mov al, 'A'; out dx, al; jmp back to the out
  const std::uint8_t printLoop[] = {0xBA, 0x02, 0x04, 0xB0, 0x41, 0xEE, 0xEB, 0xFD};
  return test::withResetPathCode(VELKOR_OVMF_CODE, printLoop);
}

// One real boot, with a log bound a talking reset path passes in a moment.
TEST(BoundedBoot, AFirmwareThatPrintsWithoutEndIsStoppedAndItsLogCutAtTheBound) {
  const test::ScratchDirectory dir;
  const std::filesystem::path boot = dir.path() / "boot";
  std::filesystem::create_directory(boot);
  QemuSetup setup;
  setup.flashImage = dir.file("talking.fd", talkingImage()).string();
  setup.vars = formats::readFileBounded(VELKOR_OVMF_VARS, formats::kMaxFlashImageBytes);
  setup.maxLogBytes = 256 << 10;
  setup.keepDir = boot;
  const FirmwareOutcome outcome = runInFirmware(sim::defaultScenario(), setup);
  EXPECT_EQ(outcome.boot.end, BootEnd::Flooded);
  EXPECT_EQ(std::filesystem::file_size(boot / "console.log"), 256u << 10);
  ASSERT_FALSE(outcome.problems.empty());
  EXPECT_THAT(outcome.problems.front(), ::testing::StartsWith("the firmware wrote more than 256 KiB to the debug "
                                                             "console (console.log) within "));
  EXPECT_LT(std::filesystem::file_size(boot / "ports.log"), 4096u) << "the console's port was kept";
}

}  // namespace
}  // namespace velkor::realcore
