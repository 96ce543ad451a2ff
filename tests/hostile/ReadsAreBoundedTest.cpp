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

}  // namespace
}  // namespace velkor::hostile
