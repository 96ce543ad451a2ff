// Bounded reads and atomic writes: what is refused before anything is read,
// and that a failed write leaves the destination as it was and no stray file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "formats/FileIo.h"
#include "formats/FormatError.h"
#include "tests/support/ProgramRun.h"

namespace velkor::formats_test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Exercises bounded reads and atomic writes on real files, directories, a FIFO and devices, mostly
// inside a scratch directory. Refusals go through errorOf, which turns a FormatError into its text
// and returns a marker when nothing is thrown, so a missing refusal shows up as a text mismatch. A
// write that fails midway is provoked in a forked child with a small file-size limit, and its
// message comes back through a pipe. After writes, contentOf and namesIn check what is really on
// disk.
std::string errorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const formats::FormatError& e) {
    return e.what();
  }
  return "(no error)";
}

std::string contentOf(const fs::path& path) { return test::fileText(path); }

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // Directory iteration has no specified order, so the names are sorted before they are compared
  // with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

const std::vector<uint8_t> kNew = {'n', 'e', 'w', '\n'};

TEST(ReadFileBounded, ReadsARegularFileUpToTheLimit) {
  test::ScratchDirectory scratch;
  const fs::path file = scratch.file("four", "abcd");
  // The limit is inclusive: four bytes pass a limit of 4, and below an empty file passes a limit
  // of 0.
  EXPECT_EQ(formats::readFileBounded(file, 4), (std::vector<uint8_t>{'a', 'b', 'c', 'd'}));
  EXPECT_EQ(formats::readFileBounded(scratch.file("empty", ""), 0), std::vector<uint8_t>{});
}

TEST(ReadFileBounded, RefusesInOneLineNamingThePath) {
  test::ScratchDirectory scratch;
  const fs::path fifo = scratch.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path big = scratch.file("big", std::string(65 * 1024, 'x'));
  const struct {
    const char* name;
    fs::path path;
    std::uint64_t limit;
    std::string message;
  } cases[] = {
      {"missing", scratch.path() / "missing", 100, (scratch.path() / "missing").string() + ": cannot open the file: No such file or directory"},
      {"directory", scratch.path(), 100, scratch.path().string() + ": not a regular file but a directory"},
      {"FIFO", fifo, 100, fifo.string() + ": not a regular file but a FIFO"},
      {"endless device", "/dev/zero", 100, "/dev/zero: not a regular file but a character device"},
      {"one byte over", big, 65 * 1024 - 1, big.string() + ": the file is larger than the limit of 66559 bytes"},
      {"in MiB", scratch.file("two", std::string(2 * 1024 * 1024 + 1, 'x')), 2 * 1024 * 1024,
       (scratch.path() / "two").string() + ": the file is larger than the limit of 2 MiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(errorOf([&] { formats::readFileBounded(c.path, c.limit); }), c.message);
  }
}

TEST(WriteFileAtomic, ReplacesTheFileAndLeavesNothingElse) {
  test::ScratchDirectory scratch;
  const fs::path out = scratch.file("out.bin", "old");
  ::chmod(out.c_str(), 0640);
  formats::writeFileAtomic(out, kNew);
  EXPECT_EQ(contentOf(out), "new\n");
  // The mode was set to 0640 explicitly, so a replacement that merely got the default mode of a
  // new file would normally be noticed.
  EXPECT_EQ(fs::status(out).permissions(), fs::perms(0640));
  formats::writeFileAtomic(scratch.path() / "fresh.bin", kNew);
  // An exact list of names also exposes a temporary file left behind by either write.
  EXPECT_EQ(namesIn(scratch.path()), (std::vector<std::string>{"fresh.bin", "out.bin"}));
}

// Runs the write in a child whose file-size limit is `limit` bytes; returns
// the child's error line, or "" when the write succeeded.
std::string writeUnderFileSizeLimit(const fs::path& path, rlim_t limit, const std::vector<uint8_t>& bytes) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return "(no pipe)";
  // The limit is set in a child because it applies to the whole process, and an unprivileged
  // process cannot raise its hard limit again.
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeEnds[0]);
    const rlimit fileSize{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &fileSize);
    std::string message;
    try {
      formats::writeFileAtomic(path, bytes);
    } catch (const formats::FormatError& e) {
      message = e.what();
    }
    // The pipe carries the message because the child's memory is separate from the parent's.
    // Leaving through _exit afterwards keeps the child from running the test program's exit
    // handlers or flushing its copied output buffers.
    [[maybe_unused]] const ssize_t ignored = ::write(pipeEnds[1], message.data(), message.size());
    ::_exit(0);
  }
  ::close(pipeEnds[1]);
  std::string message;
  char buffer[512];
  // Reading ends only when every writing end is closed, which is why the parent closed its own
  // first. Draining the pipe before waitpid also means that the child cannot block on a full pipe
  // while the parent waits for it.
  for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) message.append(buffer, got);
  ::close(pipeEnds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Growing a file past the limit raises SIGXFSZ, which kills a process by default. Such a death
  // is reported as text of its own, so it cannot pass for the empty string of a successful write.
  if (!WIFEXITED(status)) return "(child killed by signal " + std::to_string(WTERMSIG(status)) + ")";
  return message;
}

TEST(WriteFileAtomic, AFailedWriteLeavesTheDestinationAsItWas) {
  test::ScratchDirectory scratch;
  const fs::path out = scratch.file("out.bin", "old");
  // At 65536 bytes against a limit of 4096, the write can begin but not finish.
  const std::vector<uint8_t> large(64 * 1024, 0x5A);
  EXPECT_THAT(writeUnderFileSizeLimit(out, 4096, large), StartsWith(out.string() + ": cannot write the file: "));
  EXPECT_EQ(contentOf(out), "old");
  EXPECT_EQ(namesIn(scratch.path()), std::vector<std::string>{"out.bin"});

  const fs::path fresh = scratch.path() / "fresh.bin";
  EXPECT_THAT(writeUnderFileSizeLimit(fresh, 4096, large), HasSubstr("cannot write the file"));
  EXPECT_EQ(namesIn(scratch.path()), std::vector<std::string>{"out.bin"});
}

TEST(WriteFileAtomic, RefusesADestinationThatIsNoRegularFile) {
  test::ScratchDirectory scratch;
  fs::create_directory(scratch.path() / "folder");
  EXPECT_EQ(errorOf([&] { formats::writeFileAtomic(scratch.path() / "folder", kNew); }),
            (scratch.path() / "folder").string() + ": not a regular file but a directory");
  // The device exists and can be opened for writing, so the expected message shows that it is
  // refused for its type and not for a failed write.
  EXPECT_EQ(errorOf([&] { formats::writeFileAtomic("/dev/full", kNew); }),
            "/dev/full: not a regular file but a character device");
  // Only the start is compared, as the rest of the message is not fixed here.
  EXPECT_THAT(errorOf([&] { formats::writeFileAtomic(scratch.path() / "no-folder" / "out.bin", kNew); }),
              StartsWith((scratch.path() / "no-folder" / "out.bin").string() + ": cannot create the file: "));
  EXPECT_EQ(namesIn(scratch.path()), std::vector<std::string>{"folder"});
}

}  // namespace
}  // namespace velkor::formats_test
