// velkor-sim --image: the same report from the firmware image as from the
// module compiled for the host, the emulator's figures with --stats, and
// one clear line with a non-zero exit for an image it cannot run.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/ProgramRun.h"

namespace velkor::test {
namespace {

// Runs the velkor-sim program through the shell and checks its exit code and both output streams.
// velkorSim waits for the command to end, then returns what it left behind as a CliRun. The tests
// compare a run of the firmware image with a native run, look for the figures that --stats adds,
// or match a refusal word for word. The program, the image and the scenario directory come in as
// macros.
struct CliRun {
  int exitCode;
  std::string out;
  std::string err;
};

// Output files of this process alone, as ctest runs the tests side by side.
CliRun velkorSim(const std::vector<std::string>& args) {
  // Calls within one process share these names, so they must not overlap; each call reads and
  // removes its files before it returns.
  const std::string stem = testing::TempDir() + "velkor-sim-" + std::to_string(getpid());
  const std::string out = stem + ".out";
  const std::string err = stem + ".err";
  // Single quotes keep spaces and shell characters in a path literal, so no argument may contain a
  // single quote itself.
  std::string command = "'" VELKOR_SIM "'";
  for (const std::string& a : args) command += " '" + a + "'";
  const int status = std::system((command + " >'" + out + "' 2>'" + err + "'").c_str());
  // The value -1 marks a shell that did not exit normally, and cannot be mistaken for an exit
  // code, which lies between 0 and 255. Both files are read here, before they are removed.
  CliRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, fileText(out), fileText(err)};
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return run;
}

std::vector<std::string> exampleScenarios() {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(VELKOR_SCENARIO_DIR)) {
    if (entry.path().extension() == ".json") files.push_back(entry.path().string());
  }
  // Directory iteration has no specified order; sorting makes the runs follow the same sequence
  // everywhere.
  std::sort(files.begin(), files.end());
  return files;
}

TEST(SimImageCli, ImageGivesTheNativeReportForEveryExample) {
  const std::vector<std::string> files = exampleScenarios();
  // With no scenario found, the loop below would pass without comparing anything.
  ASSERT_FALSE(files.empty());
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const CliRun native = velkorSim({file});
    const CliRun image = velkorSim({"--image", VELKOR_IMAGE_EFI, file});
    // Zero is required on its own, as the comparison with the native run would also hold if both
    // failed with the same code.
    EXPECT_EQ(image.exitCode, 0) << image.err;
    EXPECT_EQ(image.exitCode, native.exitCode);
    EXPECT_EQ(image.out, native.out);
    EXPECT_EQ(image.err, "");
  }
}

TEST(SimImageCli, StatsNameEachCallByItsPath) {
  const std::string scenario = std::string(VELKOR_SCENARIO_DIR) + "/second-delivery.json";
  const CliRun text = velkorSim({"--image", VELKOR_IMAGE_EFI, "--stats", scenario});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  // Starts at the heading, so a match in the report above it does not count. If the heading is
  // absent, substr throws on npos and the test fails.
  const std::string section = text.out.substr(text.out.find("\nEmulator"));
  EXPECT_NE(section.find("\n  entry point "), std::string::npos) << section;
  const size_t first = section.find("\n  notification, normal path ");
  ASSERT_NE(first, std::string::npos) << section;
  // The search resumes one character after the first row; from the same position it would find
  // that row again.
  EXPECT_NE(section.find("\n  notification, normal path ", first + 1), std::string::npos) << section;

  const CliRun json = velkorSim({"--image", VELKOR_IMAGE_EFI, "--stats", "--json", scenario});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  const nlohmann::json calls = nlohmann::json::parse(json.out).at("emulator");
  // The entry point and two notifications. The size is asserted because indexing a const JSON
  // array out of range is undefined.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0]["call"], "entry point");
  for (const auto& call : calls) {
    EXPECT_TRUE(call["completed"].get<bool>());
    EXPECT_GT(call["instructions"].get<unsigned>(), 0u);
    // The return address alone takes 4 bytes, so a larger peak shows that the call used stack of
    // its own.
    EXPECT_GT(call["peak_stack_bytes"].get<unsigned>(), 4u);
  }
}

TEST(SimImageCli, AnImageItCannotRunIsOneLineAndANonZeroExit) {
  const std::string scenario = std::string(VELKOR_SCENARIO_DIR) + "/first-boot.json";
  const std::string missing = testing::TempDir() + "missing.efi";
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string message;
    int exitCode;
  } cases[] = {
      {"missing image", {"--image", missing}, "velkor-sim: error: " + missing + ": cannot open the file: No such file or directory\n", 1},
      {"not a PE image", {"--image", scenario}, "velkor-sim: error: " + scenario + ": not a PE image: no MZ signature\n", 1},
      {"a directory",
       {"--image", VELKOR_SCENARIO_DIR},
       std::string("velkor-sim: error: ") + VELKOR_SCENARIO_DIR + ": is a directory, not an image file\n",
       1},
      {"map of nothing",
       {"--image", VELKOR_IMAGE_EFI, "--map", missing},
       "velkor-sim: error: " + missing + ": cannot open the link map: No such file or directory\n",
       1},
      {"stats of the native module", {"--stats"}, "velkor-sim: error: --stats goes only with --image (see --help)\n", 2},
      {"gdb on the native module", {"--gdb", "0"},
       "velkor-sim: error: --gdb goes only with --image or --firmware (see --help)\n", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CliRun run = velkorSim(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.err, c.message);
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
}  // namespace velkor::test
