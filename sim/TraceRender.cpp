// Renders a trace as the lines a firmware engineer reads.
#include <cstdio>
#include <string>

#include "sim/Guid.h"
#include "sim/Status.h"
#include "sim/Trace.h"

namespace velkor::sim {

// Compares trace events and turns a trace into text lines, in trace order. renderTrace walks the
// events with one index and tries three forms at each position: a whole CMOS access folded into
// one line, a run of delay writes folded into one line, and otherwise a single event worded by
// LineMaker. The folding helpers take the index by reference and move it past what they used up,
// so a line can stand for many events. Events that hold a GUID are compared through sameGuid.
bool PpiInstalled::operator==(const PpiInstalled& o) const { return sameGuid(guid, o.guid); }
bool NotifyRegistered::operator==(const NotifyRegistered& o) const {
  return sameGuid(guid, o.guid) && flags == o.flags && status == o.status;
}
bool PpiLocated::operator==(const PpiLocated& o) const {
  return sameGuid(guid, o.guid) && instance == o.instance && status == o.status;
}
bool VariableRead::operator==(const VariableRead& o) const {
  return name == o.name && sameGuid(guid, o.guid) && sizeIn == o.sizeIn && sizeOut == o.sizeOut &&
         status == o.status;
}

namespace {

constexpr uint16_t kDelayPort = 0xEB;

// Text beyond 511 characters is cut off, as snprintf stops at the buffer's end. The arguments go
// through C varargs, so each must match its conversion exactly: strings are passed with c_str(),
// and 64-bit values are cast to unsigned long long for %llu.
template <typename... Args>
std::string format(const char* fmt, Args... args) {
  char line[512];
  std::snprintf(line, sizeof line, fmt, args...);
  return line;
}

std::string escaped(const std::string& text) {
  std::string out;
  // Taking the bytes as unsigned keeps those from 0x80 up out of the c < 0x20 test as negative
  // numbers, and prints them with two digits: 0xC3 becomes \xc3.
  for (unsigned char c : text) {
    // A raw newline would split one event over two lines of the report.
    if (c == '\n') {
      out += "\\n";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      out += format("\\x%02x", c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

const char* smbusOperationName(uint32_t op) {
  static const char* const names[] = {"quick-read", "quick-write", "receive", "send", "read ", "write",
                                      "read-word", "write-word", "read-block", "write-block", "call", "block-call"};
  // The operation comes from the module and may be any number; from 12 up it is past the table and
  // gives "op?".
  return op < std::size(names) ? names[op] : "op?";
}

struct LineMaker {
  std::string operator()(const PpiInstalled& e) const { return "ppi   install " + guidName(e.guid); }
  std::string operator()(const NotifyRegistered& e) const {
    return format("ppi   notify  %s flags=0x%08x -> %s", guidName(e.guid).c_str(), e.flags,
                  statusText(e.status).c_str());
  }
  std::string operator()(const PpiLocated& e) const {
    return format("ppi   locate  %s instance=%llu -> %s", guidName(e.guid).c_str(),
                  static_cast<unsigned long long>(e.instance), statusText(e.status).c_str());
  }
  std::string operator()(const BootModeRead& e) const {
    // A failed call hands no mode to the module, so the mode in the event is left out of the line.
    if (EFI_ERROR(e.status)) return "boot  mode    -> " + statusText(e.status);
    return format("boot  mode    -> 0x%02x %s", e.mode, statusText(e.status).c_str());
  }
  std::string operator()(const HobCreated& e) const {
    std::string line = format("hob   create  type=0x%04x length=0x%04x -> %s", e.type, e.length,
                              statusText(e.status).c_str());
    // The index can be missing even with a successful status, when the scenario makes CreateHob
    // succeed without giving a HOB.
    if (e.index) line += format(" HOB[%u]", *e.index);
    return line;
  }
  std::string operator()(const MemorySet& e) const {
    std::string where = e.hob ? format("HOB[%u]+0x%02x", *e.hob, e.offset) : std::string("(outside the HOB list)");
    return format("mem   set     %s size=%llu value=0x%02x", where.c_str(), static_cast<unsigned long long>(e.size),
                  e.value);
  }
  std::string operator()(const VariableRead& e) const {
    return format("var   get     \"%s\" %s size=%llu -> %s size=%llu", e.name.c_str(), guidName(e.guid).c_str(),
                  static_cast<unsigned long long>(e.sizeIn), statusText(e.status).c_str(),
                  static_cast<unsigned long long>(e.sizeOut));
  }
  std::string operator()(const SmbusTransaction& e) const {
    std::string line = format("smbus %s a=%02llx c=%02llx", smbusOperationName(e.operation),
                              static_cast<unsigned long long>(e.address), static_cast<unsigned long long>(e.command));
    if (e.pec) line += " pec";
    // A length of one is left unsaid to keep the usual byte transfers short; a length of 2 adds "
    // len=2".
    if (e.length != 1) line += format(" len=%llu", static_cast<unsigned long long>(e.length));
    // Operation 5 is the byte write. It is handled before the error check so that a failed write
    // still shows the byte the module tried to send.
    if (e.operation == 5) return line + format(" <- 0x%02x %s", e.value, statusText(e.status).c_str());
    if (EFI_ERROR(e.status)) return line + " -> " + statusText(e.status);
    return line + format(" -> 0x%02x %s", e.value, statusText(e.status).c_str());
  }
  std::string operator()(const PortAccess& e) const {
    return format("port  %s 0x%02x %s 0x%02x", e.write ? "out" : "in ", e.port, e.write ? "<-" : "->", e.value);
  }
  std::string operator()(const DebugText& e) const { return "debug \"" + escaped(e.text) + "\""; }
  std::string operator()(const ModuleCalled& e) const { return "call  " + e.function; }
  std::string operator()(const ModuleReturned& e) const {
    return "ret   " + e.function + " -> " + statusText(e.status);
  }
  std::string operator()(const Violation& e) const { return "VIOLATION " + e.what; }
};

// Gives nullptr both past the end and for an event of another kind, so the folding code can look
// ahead without checking bounds.
const PortAccess* portAt(const Trace& trace, size_t i) {
  return i < trace.size() ? std::get_if<PortAccess>(&trace[i]) : nullptr;
}

// Counts the unbroken run of 0xFF writes to the delay port from `i` on and leaves `i` at the first
// event after it. A read of that port, or another value written to it, ends the run; with no run,
// `i` stays put and the count is zero.
size_t countDelayWrites(const Trace& trace, size_t& i) {
  size_t count = 0;
  while (const PortAccess* p = portAt(trace, i)) {
    if (!p->write || p->port != kDelayPort || p->value != 0xFF) break;
    ++count;
    ++i;
  }
  return count;
}

// Folds index write, delays, data access, delays into one line when the
// events at `i` form a CMOS access; leaves `i` alone otherwise.
std::optional<std::string> foldCmosAccess(const Trace& trace, size_t& i) {
  const PortAccess* index = portAt(trace, i);
  if (index == nullptr || !index->write || (index->port != 0x70 && index->port != 0x72)) return std::nullopt;
  // The search moves a copy of the position, so that giving up below leaves the caller's `i` where
  // it was.
  size_t next = i + 1;
  size_t delays = countDelayWrites(trace, next);
  const PortAccess* data = portAt(trace, next);
  // The data port is the one after the index port, so an index written to 0x72 pairs only with an
  // access to 0x73. Anything else in between, even another index write, prevents the fold.
  if (data == nullptr || data->port != index->port + 1) return std::nullopt;
  ++next;
  // Delays on both sides of the data access are added up: an index write, 3 delays, a read and 2
  // delays give "+5 delay writes".
  delays += countDelayWrites(trace, next);
  i = next;
  std::string bank = index->port == 0x70 ? " (ports 70/71)" : "";
  return format("cmos  %s 0x%02x %s 0x%02x (+%zu delay writes)%s", data->write ? "write" : "read ", index->value,
                data->write ? "<-" : "->", data->value, delays, bank.c_str());
}

}  // namespace

std::vector<std::string> renderTrace(const Trace& trace) {
  std::vector<std::string> lines;
  // The loop header has no increment, since each branch moves `i` itself; a branch that did not
  // would loop forever.
  for (size_t i = 0; i < trace.size();) {
    if (auto folded = foldCmosAccess(trace, i)) {
      lines.push_back(*folded);
      continue;
    }
    // Catches delays that belong to no CMOS access, such as those after an index write with no
    // data access following. A single one is printed as "x1".
    if (size_t delays = countDelayWrites(trace, i); delays > 0) {
      lines.push_back(format("port  out 0xeb <- 0xff (x%zu)", delays));
      continue;
    }
    lines.push_back(std::visit(LineMaker{}, trace[i]));
    ++i;
  }
  return lines;
}

}  // namespace velkor::sim
