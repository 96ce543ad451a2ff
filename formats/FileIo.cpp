// Bounded whole-file reads and atomic writes on POSIX file descriptors.
#include "formats/FileIo.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "formats/FormatError.h"
#include "formats/Limits.h"

namespace velkor::formats {

namespace {

[[noreturn]] void fail(const std::filesystem::path& path, const std::string& what) {
  throw FormatError(path.string() + ": " + what);
}

// The error number arrives by value, so building the message cannot disturb the code being
// described.
[[noreturn]] void failWithErrno(const std::filesystem::path& path, const std::string& what, int error) {
  fail(path, what + ": " + std::strerror(error));
}

// Callers pass modes from stat, which follows symbolic links, so a link is described by the kind
// of its target.
const char* kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a file";
}

std::string describeLimit(std::uint64_t bytes) {
  // The first test keeps 0 from reading as "0 MiB". A limit that is not a whole number of MiB is
  // given in bytes.
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

// Sole owner of a file descriptor. It cannot be copied, since two owners would close the same
// number twice.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    // Negative after a failed open or after release(), when there is nothing to close.
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Closes now and reports whether the close succeeded.
  int release() {
    const int result = ::close(fd_);
    // Cleared even when the close failed, so the destructor does not close a number that may since
    // have been reused.
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

// The tools report a file-size limit as a failed write; the default action
// of SIGXFSZ would end the process and leave the temporary file behind.
class FileSizeSignalIgnored {
 public:
  FileSizeSignalIgnored() {
    // While the signal is ignored, a write past the limit fails with EFBIG, which writeAll turns
    // into an exception. The disposition belongs to the whole process, so the previous one is kept
    // for the destructor to restore.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, &previous_);
  }
  ~FileSizeSignalIgnored() { ::sigaction(SIGXFSZ, &previous_, nullptr); }
  FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
  FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

 private:
  struct sigaction previous_ {};
};

void writeAll(int fd, std::span<const std::uint8_t> bytes, const std::filesystem::path& path) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) failWithErrno(path, "cannot write the file", errno);
    // Taken as a failure because retrying a write that makes no progress could loop forever.
    if (written == 0) fail(path, "cannot write the file");
    // A write may accept only part of the data: if 65536 of 100000 bytes are taken, the next round
    // offers the other 34464.
    bytes = bytes.subspan(static_cast<size_t>(written));
  }
}

// A short name (at most 33 characters) in the destination's folder, so
// that the rename stays within one file system, and unrelated to the
// destination's own name, so that an output name near the file system's
// limit can still be written.
std::filesystem::path temporaryNameFor(const std::filesystem::path& path) {
  // The process id separates concurrent processes and the counter separates calls within one,
  // atomically across threads.
  static std::atomic<unsigned> counter{0};
  std::filesystem::path folder = path.parent_path();
  // A bare name such as "out.bin" has no parent path, and its folder is the current one.
  if (folder.empty()) folder = ".";
  return folder / (".velkor-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp");
}

}  // namespace

std::vector<std::uint8_t> readFileBounded(const std::filesystem::path& path, std::uint64_t maxBytes) {
  struct stat before {};
  if (::stat(path.c_str(), &before) != 0) {
    failWithErrno(path, "cannot open the file", errno);
  }
  if (!S_ISREG(before.st_mode)) fail(path, std::string("not a regular file but ") + kindOf(before.st_mode));
  const auto tooLarge = [&] { fail(path, "the file is larger than the limit of " + describeLimit(maxBytes)); };
  if (static_cast<std::uint64_t>(before.st_size) > maxBytes) tooLarge();

  // O_NONBLOCK keeps a FIFO swapped in after the check from blocking the open.
  const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (file.get() < 0) failWithErrno(path, "cannot open the file", errno);
  struct stat opened {};
  if (::fstat(file.get(), &opened) != 0) failWithErrno(path, "cannot read the file", errno);
  if (!S_ISREG(opened.st_mode) || opened.st_dev != before.st_dev || opened.st_ino != before.st_ino) {
    fail(path, "the file changed while it was opened");
  }

  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<size_t>(opened.st_size));
  std::uint8_t chunk[65536];
  for (;;) {
    const ssize_t got = ::read(file.get(), chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) failWithErrno(path, "cannot read the file", errno);
    if (got == 0) break;
    if (bytes.size() + static_cast<std::uint64_t>(got) > maxBytes) tooLarge();
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  return bytes;
}

std::uint64_t regularFileSize(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    failWithErrno(path, "cannot open the file", errno);
  }
  if (!S_ISREG(status.st_mode)) fail(path, std::string("not a regular file but ") + kindOf(status.st_mode));
  return static_cast<std::uint64_t>(status.st_size);
}

void writeFileAtomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  // An empty function counts as false, which skips the read-back.
  writeFileAtomic(path, bytes, {});
}

void writeFileAtomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                     const std::function<void(std::span<const std::uint8_t>)>& check) {
  struct stat existing {};
  // A failed stat counts as no destination, and the new file then keeps the mode it is created
  // with.
  const bool exists = ::stat(path.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode)) {
    fail(path, std::string("not a regular file but ") + kindOf(existing.st_mode));
  }

  std::filesystem::path temporary;
  int fd = -1;
  for (unsigned attempt = 0; fd < 0; ++attempt) {
    temporary = temporaryNameFor(path);
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // O_EXCL refuses a name already in use, such as one left by an earlier process with the same
    // id. Only that case is retried, with the next counter value, and the 101st failure is final.
    if (fd < 0 && (errno != EEXIST || attempt == 100)) failWithErrno(path, "cannot create the file", errno);
  }
  Descriptor file(fd);
  try {
    const FileSizeSignalIgnored fileSizeLimitIsAnError;
    // The rename puts a new inode in place, so the old file's permission bits are carried over
    // here. Unlike the mode given to open, fchmod is not subject to the umask.
    if (exists) ::fchmod(file.get(), existing.st_mode & 07777);
    writeAll(file.get(), bytes, path);
    // Flushed before the rename, so that a crash cannot leave the destination's name on data that
    // never reached the disk.
    if (::fsync(file.get()) != 0) failWithErrno(path, "cannot write the file", errno);
    // Closed explicitly because the destructor would discard the error, and before the read-back
    // and rename that rely on a complete file.
    if (file.release() != 0) failWithErrno(path, "cannot write the file", errno);
    if (check) {
      // Bounded by the expected size, so a longer file already throws here and only a shorter one
      // is left to test for.
      const std::vector<std::uint8_t> written = readFileBounded(temporary, bytes.size());
      if (written.size() != bytes.size()) fail(path, "the file written reads back short");
      check(written);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) failWithErrno(path, "cannot replace the file", errno);
  } catch (...) {
    ::unlink(temporary.c_str());
    // The handler also covers exceptions from check, which reach the caller unchanged once the
    // temporary file is unlinked.
    throw;
  }
}

void requireDistinctOutput(const std::filesystem::path& output, const std::vector<std::filesystem::path>& inputs) {
  for (const std::filesystem::path& input : inputs) {
    std::error_code error;
    // Compares the files themselves rather than the spelling of the paths, so links to an input
    // are caught. With the error_code overload, an output that does not exist yet yields false
    // instead of throwing.
    if (std::filesystem::equivalent(output, input, error)) {
      fail(output, "the output would overwrite the input " + input.string());
    }
  }
}

}  // namespace velkor::formats
