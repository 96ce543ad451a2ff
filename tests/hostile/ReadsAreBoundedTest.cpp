// Reads are bounded: a path that is no regular file (a directory, a FIFO, an
// endless device) is refused before anything is read, and a file larger
// than its format can be before it is read whole, by every tool that reads
// images, volumes or FFS files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "tests/hostile/Refusal.h"
#include "tests/hostile/Workbench.h"

namespace velkor::hostile {
namespace {

namespace fs = std::filesystem;

// Every place a tool reads a file the user names; PATH is the hostile path.
struct Reader {
  const char* name;
  std::vector<std::string> command;
  bool readsContent = true;  // false: only its size is taken, so no size is too large
};

std::vector<Reader> readers(const Workbench& w) {
  const std::string out = w.out().string();
  return {
      {"pack te", {kPack, "te", "PATH", "-o", out}},
      {"pack ffs --image", {kPack, "ffs", "--guid", kFileGuid, "--image", "PATH", "--depex", w.depex.string(), "--ui",
                            "Tiny", "--module-version", "1", "-o", out}},
      {"pack ffs --depex", {kPack, "ffs", "--guid", kFileGuid, "--image", w.pe.string(), "--depex", "PATH", "--ui",
                            "Tiny", "--module-version", "1", "-o", out}},
      {"pack fv", {kPack, "fv", "PATH", "-o", out}},
      {"fv info", {kFv, "info", "PATH"}},
      {"fv insert image", {kFv, "insert", "PATH", out, w.peim.string()}},
      {"fv insert file", {kFv, "insert", w.flash.string(), out, "PATH"}},
      {"fv replace image", {kFv, "replace", "PATH", out, w.peim.string()}},
      {"fv replace file", {kFv, "replace", w.flash.string(), out, "PATH"}},
      {"fv remove image", {kFv, "remove", "PATH", out, kFileGuid}},
      {"fv info --json", {kFv, "info", "--json", "PATH"}},
      {"size --efi", {kSize, "--efi", "PATH", "--te", w.te.string(), "--ffs", w.peim.string(), "--te-ffs",
                      w.peim.string()}},
      {"size --te", {kSize, "--efi", w.pe.string(), "--te", "PATH", "--ffs", w.peim.string(), "--te-ffs",
                     w.peim.string()},
       false},
      {"sim --image", {kSim, "--image", "PATH"}},
      {"sim --map", {kSim, "--image", kShippedImage, "--map", "PATH"}},
      {"sim scenario", {kSim, "PATH"}},
      {"sim --firmware", {kSim, "--firmware", "PATH"}},
      {"sim --vars", {kSim, "--firmware", kOvmfCode, "--vars", "PATH"}},
      // Read whole under a bound of its own, far above 64 MiB.
      {"coverage --hits", {kCoverage, "--image", kImageEfi, "--homes", kFunctionHomes, "--hits", "PATH"}, false},
  };
}

TEST(ReadsAreBounded, EveryReaderRefusesWhatIsNoFileOrTooLargeBeforeReadingIt) {
  const Workbench w;
  const fs::path fifo = w.folder() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Sparse, so that it costs no disk: one byte more than a flash image may be.
  const fs::path huge = w.folder() / "huge.bin";
  std::ofstream(huge, std::ios::binary).close();
  ASSERT_EQ(::truncate(huge.c_str(), (64 << 20) + 1), 0);
  const fs::path directory = w.folder() / "folder";
  fs::create_directory(directory);

  const struct {
    const char* name;
    fs::path path;
    const char* mention;
  } paths[] = {
      {"directory", directory, "director"},
      {"FIFO", fifo, "not a regular file but a FIFO"},
      {"endless device", "/dev/zero", "not a regular file but a character device"},
      {"one byte over 64 MiB", huge, "larger than the limit"},
  };
  for (const Reader& reader : readers(w)) {
    for (const auto& path : paths) {
      if (!reader.readsContent && path.path == huge) continue;
      Refusal refusal{.name = std::string(reader.name) + " of a " + path.name,
                      .command = reader.command,
                      .inputs = {w.flash, w.peim, w.pe, w.te, w.depex},
                      .output = w.out(),
                      .mentions = {path.path.string(), path.mention}};
      for (std::string& argument : refusal.command) {
        if (argument == "PATH") argument = path.path.string();
      }
      expectRefusal(refusal);
    }
  }
  RecordProperty("worst_peak_KiB", std::to_string(worstPeakMemoryKiB()));
}

// The coverage report takes no hit on trust: a hit outside the image (which
// would otherwise count for a branch inside it), a line not of the form the
// suites write, or a tracefile over one of its inputs is refused in one
// line naming the file; and the check script says such a refusal as what it
// is, and reads a hit file whose name holds a semicolon whole.
TEST(ReadsAreBounded, CoverageTakesNoHitOnTrust) {
  const Workbench w;
  const std::vector<std::string> report = {kCoverage, "--image", kImageEfi, "--homes", kFunctionHomes, "--check"};
  const struct {
    const char* name;
    std::string hits;
    const char* fault;
  } hitFiles[] = {
      {"an address beyond the image", "0x00100010 both\n", "the address 0x00100010 lies beyond the image's"},
      {"an address of more than 32 bits", "0x1000002d2 both\n", "expected \"0x<address> both|taken|not-taken|ran\""},
      {"a word after the way", "0x10 both extra\n", "not \"0x10 both extra\""},
      {"an address without 0x", "2d2 ran\n", "not \"2d2 ran\""},
      {"an unknown way", "0x10 sideways\n", "not \"0x10 sideways\""},
      {"a last line cut short", "0x10 ran\n0x12 bo", "the last line is cut short"},
  };
  for (const auto& row : hitFiles) {
    const fs::path hits = w.file("hostile.hits", Bytes(row.hits.begin(), row.hits.end()));
    std::vector<std::string> command = report;
    command.insert(command.end(), {"--hits", hits.string()});
    expectRefusal({.name = row.name, .command = command, .inputs = {hits}, .mentions = {hits.string(), row.fault}});
  }

  const fs::path hits = w.file("good.hits", Bytes{'0', 'x', '1', '0', ' ', 'r', 'a', 'n', '\n'});
  const fs::path homesCopy = w.folder() / "homes.txt";
  fs::copy_file(kFunctionHomes, homesCopy);
  for (const fs::path& input : {hits, homesCopy}) {
    expectRefusal({.name = "--lcov naming " + input.filename().string(),
                   .command = {kCoverage, "--image", kImageEfi, "--homes", homesCopy.string(), "--hits", hits.string(),
                               "--lines", kLineTable, "--lcov", input.string()},
                   .inputs = {hits, homesCopy},
                   .mentions = {input.string(), "would overwrite the input"}});
  }

  const std::vector<std::string> script = {VELKOR_CMAKE, "-DREPORT=" + kCoverage, "-DIMAGE=" + kImageEfi,
                                           "-DHOMES=" + kFunctionHomes};
  auto runScript = [&](const fs::path& dir) {
    std::vector<std::string> command = script;
    command.insert(command.end(), {"-DHITS_DIR=" + dir.string(), "-P", VELKOR_COVERAGE_SCRIPT});
    return test::runProgram(command, {.cpuSeconds = 60});
  };
  const fs::path malformed = w.folder() / "malformed";
  fs::create_directory(malformed);
  std::ofstream(malformed / "suite.hits") << "0x10 sideways\n";
  const test::ProgramResult refused = runScript(malformed);
  EXPECT_NE(refused.exitCode, 0);
  // CMake folds its message at spaces.
  EXPECT_NE(refused.err.find("the coverage report refused its inputs"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find((malformed / "suite.hits").string() + ":1:"), std::string::npos) << refused.err;
  EXPECT_EQ(refused.err.find("did not go both ways"), std::string::npos) << refused.err;

  const fs::path semicolon = w.folder() / "semicolon";
  fs::create_directory(semicolon);
  std::ofstream(semicolon / "a;b.hits") << "0x10 ran\n";
  const test::ProgramResult whole = runScript(semicolon);
  EXPECT_EQ(whole.exitCode, 0) << whole.err;
}

}  // namespace
}  // namespace velkor::hostile
