// Making, checking, keeping and removing a trial's directory.
#include "realcore/TrialDirectory.h"

#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "realcore/FirmwareError.h"
#include "realcore/QemuBoot.h"

namespace velkor::realcore {

namespace {

namespace fs = std::filesystem;

// Declared ahead because makeScratchDirectory, which stands outside this unnamed namespace, calls
// it before its definition.
fs::path madeDirectory(const fs::path& pattern);

}  // namespace

fs::path makeScratchDirectory(const std::string& prefix) {
  std::error_code error;
  const fs::path root = fs::temp_directory_path(error);
  if (error) {
    const char* tmpdir = std::getenv("TMPDIR");
    throw FirmwareError(std::string(tmpdir != nullptr ? tmpdir : "the temporary folder") +
                        ": cannot make a scratch directory there: " + error.message());
  }
  return madeDirectory(root / (prefix + "-XXXXXX"));
}

namespace {

fs::path madeDirectory(const fs::path& pattern) {
  std::string name = pattern.string();
  // mkdtemp overwrites the trailing XXXXXX in place, so it gets a writable copy, and that copy
  // then holds the real name to return.
  if (mkdtemp(name.data()) == nullptr) {
    throw FirmwareError(pattern.parent_path().string() + ": cannot make a directory for the boot: " +
                        std::strerror(errno));
  }
  return name;
}

// The directories missing on the way to Dir, deepest first.
std::vector<fs::path> missingDirectories(const fs::path& dir) {
  std::vector<fs::path> missing;
  std::error_code error;
  // With /a present, /a/b/c gives /a/b/c, then /a/b, an order in which each can be removed once
  // its child is gone. symlink_status doesn't follow links, so a dangling link counts as present
  // and ends the walk.
  for (fs::path at = dir; !at.empty() && !fs::exists(fs::symlink_status(at, error)); at = at.parent_path()) {
    missing.push_back(at);
    // A root is its own parent, and without this the walk would never end.
    if (at == at.parent_path()) break;
  }
  return missing;
}

// An entry of the kept directory that a kept file would replace: a file of
// an earlier boot is replaced, anything else is refused.
void checkReplaceable(const fs::path& entry, const std::vector<fs::path>& inputs) {
  std::error_code error;
  // The entry itself is examined, not what it points to; a status that followed links would never
  // report one.
  const fs::file_status status = fs::symlink_status(entry, error);
  if (status.type() == fs::file_type::not_found) return;
  if (fs::is_symlink(status)) {
    throw FirmwareError(entry.string() + ": is a symbolic link; --keep replaces only the files of an earlier boot");
  }
  if (!fs::is_regular_file(status)) {
    throw FirmwareError(entry.string() + ": is " + (fs::is_directory(status) ? "a directory" : "not a regular file") +
                        "; --keep replaces only the files of an earlier boot");
  }
  for (const fs::path& input : inputs) {
    // Compares the files, not their spelling, so another path or a hard link to an input is caught
    // too. An input that can't be examined counts as different.
    if (fs::equivalent(entry, input, error)) {
      throw FirmwareError(entry.string() + ": is an input of the run (" + input.string() +
                          "); --keep would overwrite the input");
    }
  }
}

}  // namespace

TrialDirectory::TrialDirectory(const fs::path& keep, const std::vector<fs::path>& inputs) {
  if (keep.empty()) {
    work_ = makeScratchDirectory("velkor-trial");
    return;
  }
  // boot.sh names the kept files by absolute paths, and then runs from anywhere.
  keep_ = fs::absolute(keep);
  // Must precede create_directories, after which nothing would be missing.
  made_ = missingDirectories(keep_);
  std::error_code error;
  fs::create_directories(keep_, error);
  if (!fs::is_directory(keep_)) {
    throw FirmwareError(keep.string() + ": cannot keep the boot's files there: " +
                        (error ? error.message() : std::string("not a directory")));
  }
  try {
    checkReplaceable(keep_ / kFlashImageName, inputs);
    for (const char* name : kBootFileNames) checkReplaceable(keep_ / name, inputs);
    // Made inside keep_ so that the later renames stay within one directory tree, and made last so
    // that a refusal leaves no work directory behind.
    work_ = madeDirectory(keep_ / ".velkor-boot-XXXXXX");
  } catch (const FirmwareError&) {
    // The destructor doesn't run when a constructor throws, so the directories made above are
    // removed here.
    for (const fs::path& dir : made_) fs::remove(dir, error);
    throw;
  }
}

TrialDirectory::~TrialDirectory() {
  std::error_code ignored;
  // Goes first: work_ lies inside keep_ when files are kept, and fs::remove takes only empty
  // directories.
  fs::remove_all(work_, ignored);
  if (kept_) return;
  // Only what this trial made, and only while empty.
  for (const fs::path& dir : made_) fs::remove(dir, ignored);
}

void TrialDirectory::keep() {
  if (keep_.empty()) return;
  std::error_code error;
  std::vector<fs::path> files;
  // The paths are gathered before any file moves, since it is unspecified whether an iterator
  // notices entries that leave during the walk.
  for (fs::directory_iterator it(work_, error), end; !error && it != end; it.increment(error)) {
    files.push_back(it->path());
  }
  if (error) throw FirmwareError(work_.string() + ": cannot read the boot's files: " + error.message());
  for (const fs::path& file : files) {
    const fs::path to = keep_ / file.filename();
    fs::rename(file, to, error);
    if (error) throw FirmwareError(to.string() + ": cannot keep the boot's file there: " + error.message());
  }
  // Reached only when every rename has succeeded; it tells the destructor to leave the directories
  // in made_ alone.
  kept_ = true;
}

std::string TrialDirectory::asKept(const std::string& message) const {
  if (keep_.empty()) return message;
  std::string out = message;
  const std::string from = work_.string(), to = keep_.string();
  // With /k kept, /k/.velkor-boot-ab12cd/qemu.log becomes /k/qemu.log. The search resumes after
  // the inserted text, so a replacement is never scanned again.
  for (std::size_t at = 0; (at = out.find(from, at)) != std::string::npos; at += to.size()) out.replace(at, from.size(), to);
  return out;
}

}  // namespace velkor::realcore
