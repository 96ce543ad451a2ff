// Reading QEMU's memory_region_ops_read/write trace lines, which look like
//   memory_region_ops_write cpu 0 mr 0x55.. addr 0x72 value 0xcf size 1 name 'io'
#include "realcore/PortTrace.h"

#include "board-peim/BoardWire.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace velkor::realcore {

namespace {

// Turns QEMU's log into anchored port accesses in a single pass. readPortTrace skips lines of
// other kinds and lines lacking a number, while field reads the hexadecimal digits that follow a
// key's first occurrence. Writes to the event port advance a running count, and each 'io' access
// takes the count reached so far.
bool field(const std::string& line, const char* key, unsigned long long& value) {
  std::size_t at = line.find(key);
  return at != std::string::npos && std::sscanf(line.c_str() + at + std::strlen(key), "%llx", &value) == 1;
}

}  // namespace

std::vector<AnchoredPortAccess> readPortTrace(const std::filesystem::path& traceLog) {
  std::vector<AnchoredPortAccess> out;
  std::ifstream in(traceLog);
  std::size_t eventBytes = 0;
  for (std::string line; std::getline(in, line);) {
    bool write = line.starts_with("memory_region_ops_write ");
    if (!write && !line.starts_with("memory_region_ops_read ")) continue;
    unsigned long long addr = 0, value = 0;
    if (!field(line, " addr 0x", addr) || !field(line, " value 0x", value)) continue;
    if (write && line.ends_with(" name 'isa-debugcon'")) {
      // An event write moves the anchor and yields no entry: after two of them, the next 'io'
      // access gets eventBytesBefore 2.
      if (addr == VELKOR_EVENT_PORT) ++eventBytes;
    } else if (line.ends_with(" name 'io'")) {
      out.push_back({eventBytes, {write, static_cast<std::uint16_t>(addr), static_cast<std::uint8_t>(value)}});
    }
  }
  return out;
}

}  // namespace velkor::realcore
