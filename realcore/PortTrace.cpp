// Reading QEMU's memory_region_ops_read/write trace lines, which look like
//   memory_region_ops_write cpu 0 mr 0x55.. addr 0x72 value 0xcf size 1 name 'io'
#include "realcore/PortTrace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "board-peim/BoardWire.h"
#include "realcore/FirmwareError.h"

namespace velkor::realcore {

namespace {

constexpr std::string_view kWrite = "memory_region_ops_write ";
constexpr std::string_view kRead = "memory_region_ops_read ";
constexpr std::string_view kPortRegion = " name 'io'";
constexpr std::string_view kEventRegion = " name 'isa-debugcon'";
// Longer lines are none of QEMU's trace lines, and are not kept whole.
constexpr std::size_t kMaxTraceLine = 512;

// Turns QEMU's log into anchored port accesses in a single pass. readPortTrace skips lines of
// other kinds and lines lacking a number, while field reads the hexadecimal digits that follow a
// key's first occurrence. Writes to the event port advance a running count, and each 'io' access
// takes the count reached so far.
bool field(const std::string& line, const char* key, unsigned long long& value) {
  std::size_t at = line.find(key);
  return at != std::string::npos && std::sscanf(line.c_str() + at + std::strlen(key), "%llx", &value) == 1;
}

// Whether readPortTrace reads the line (without its newline): the debug
// console shares the event port's region name, not its port.
bool isPortOrEventLine(std::string_view line) {
  if (!line.starts_with(kWrite) && !line.starts_with(kRead)) return false;
  if (line.ends_with(kPortRegion)) return true;
  static const std::string eventPort = [] {
    char text[32];
    std::snprintf(text, sizeof text, " addr 0x%x ", VELKOR_EVENT_PORT);
    return std::string(text);
  }();
  return line.starts_with(kWrite) && line.ends_with(kEventRegion) && line.find(eventPort) != std::string_view::npos;
}

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;  // a full disk: the log read back then lacks the rest, and the run says so
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
}

}  // namespace

PortTrace readPortTrace(const std::filesystem::path& traceLog) {
  PortTrace out;
  std::ifstream in(traceLog);
  std::size_t eventBytes = 0;
  for (std::string line; std::getline(in, line);) {
    bool write = line.starts_with(kWrite);
    if (!write && !line.starts_with(kRead)) continue;
    unsigned long long addr = 0, value = 0;
    if (!field(line, " addr 0x", addr) || !field(line, " value 0x", value)) continue;
    if (write && line.ends_with(kEventRegion)) {
      if (addr == VELKOR_EVENT_PORT) ++eventBytes;
    } else if (line.ends_with(kPortRegion)) {
      if (out.accesses.size() == kMaxPortAccesses) {
        ++out.accessesCut;
        continue;
      }
      out.accesses.push_back(
          {eventBytes, {write, static_cast<std::uint16_t>(addr), static_cast<std::uint8_t>(value)}});
    }
  }
  return out;
}

PortTraceFilter::PortTraceFilter(const std::filesystem::path& fifo, const std::filesystem::path& traceLog)
    : fifo_(fifo) {
  const auto fail = [&](const std::filesystem::path& path, const char* what) {
    const std::string line = path.string() + ": cannot " + what + ": " + std::strerror(errno);
    if (readEnd_ >= 0) ::close(readEnd_);
    if (writeEnd_ >= 0) ::close(writeEnd_);
    std::error_code ignored;
    std::filesystem::remove(fifo_, ignored);
    throw FirmwareError(line);
  };
  if (::mkfifo(fifo.c_str(), 0600) != 0) fail(fifo, "make the FIFO for QEMU's trace");
  // Opening the reading end first, without waiting, lets the writing end open at once.
  readEnd_ = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (readEnd_ < 0) fail(fifo, "open the FIFO for QEMU's trace");
  writeEnd_ = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (writeEnd_ < 0) fail(fifo, "open the FIFO for QEMU's trace");
  ::fcntl(readEnd_, F_SETFL, ::fcntl(readEnd_, F_GETFL) & ~O_NONBLOCK);
  log_ = ::open(traceLog.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (log_ < 0) fail(traceLog, "create the trace log");
  reader_ = std::thread([this] { filter(); });
}

PortTraceFilter::~PortTraceFilter() { finish(); }

std::uint64_t PortTraceFilter::finish() {
  if (writeEnd_ >= 0) {
    ::close(writeEnd_);
    writeEnd_ = -1;
  }
  if (reader_.joinable()) reader_.join();
  if (readEnd_ >= 0) ::close(readEnd_);
  if (log_ >= 0) ::close(log_);
  readEnd_ = log_ = -1;
  std::error_code ignored;
  std::filesystem::remove(fifo_, ignored);
  return cut_;
}

// Reads the FIFO until every writer has closed it, line by line, keeping
// the lines read back; a line longer than any of QEMU's is dropped whole.
void PortTraceFilter::filter() {
  std::string pending;
  std::string kept;
  bool overlong = false;
  char chunk[1 << 16];
  for (;;) {
    const ssize_t got = ::read(readEnd_, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    std::string_view rest(chunk, static_cast<std::size_t>(got));
    for (std::size_t newline; (newline = rest.find('\n')) != std::string_view::npos;) {
      const std::string_view piece = rest.substr(0, newline);
      rest.remove_prefix(newline + 1);
      if (overlong) {
        overlong = false;
        pending.clear();
        continue;
      }
      std::string_view line = piece;
      if (!pending.empty()) {
        pending.append(piece);
        line = pending;
      }
      if (isPortOrEventLine(line)) {
        if (kept_ < kMaxKeptTraceLines) {
          kept.append(line).push_back('\n');
          ++kept_;
        } else {
          ++cut_;
        }
      }
      pending.clear();
    }
    if (!overlong && pending.size() + rest.size() > kMaxTraceLine) {
      overlong = true;
      pending.clear();
    }
    if (!overlong) pending.append(rest);
    if (kept.size() >= sizeof chunk) {
      writeAll(log_, kept);
      kept.clear();
    }
  }
  writeAll(log_, kept);
}

}  // namespace velkor::realcore
