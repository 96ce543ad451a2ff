// Renders a trace as the lines a firmware engineer reads.
#include <cstdio>
#include <string>

#include "formats/OutsideText.h"
#include "sim/model/Guid.h"
#include "sim/model/SmbusOperationName.h"
#include "sim/model/Status.h"
#include "sim/model/Trace.h"
#include "sim/model/TraceFold.h"

namespace velkor::sim {

using formats::quotedText;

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

std::string variableNameShown(std::u16string_view name) {
  std::string out;
  for (char16_t c : name) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

namespace {

template <typename... Args>
std::string format(const char* fmt, Args... args) {
  char line[512];
  std::snprintf(line, sizeof line, fmt, args...);
  return line;
}

// The operation padded to the width of "write", so that reads and writes
// line up.
std::string smbusOperationText(uint32_t operation) {
  const auto name = smbusOperationName(operation);
  return name ? format("%-5s", std::string(*name).c_str()) : "op?";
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
    if (EFI_ERROR(e.status)) return "boot  mode    -> " + statusText(e.status);
    return format("boot  mode    -> 0x%02x %s", e.mode, statusText(e.status).c_str());
  }
  std::string operator()(const HobCreated& e) const {
    std::string line = format("hob   create  type=0x%04x length=0x%04x -> %s", e.type, e.length,
                              statusText(e.status).c_str());
    if (e.index) line += format(" HOB[%u]", *e.index);
    if (!e.index && !EFI_ERROR(e.status)) line += " (no HOB)";
    return line;
  }
  std::string operator()(const MemorySet& e) const {
    std::string where = e.hob ? format("HOB[%u]+0x%02x", *e.hob, e.offset) : std::string("(outside the HOB list)");
    return format("mem   set     %s size=%llu value=0x%02x", where.c_str(), static_cast<unsigned long long>(e.size),
                  e.value);
  }
  std::string operator()(const VariableRead& e) const {
    return format("var   get     %s %s size=%llu -> %s size=%llu", quotedText(e.name).c_str(), guidName(e.guid).c_str(),
                  static_cast<unsigned long long>(e.sizeIn), statusText(e.status).c_str(),
                  static_cast<unsigned long long>(e.sizeOut));
  }
  std::string operator()(const SmbusTransaction& e) const {
    std::string line = format("smbus %s a=%02llx c=%02llx", smbusOperationText(e.operation).c_str(),
                              static_cast<unsigned long long>(e.address), static_cast<unsigned long long>(e.command));
    if (e.pec) line += " pec";
    if (e.length != 1) line += format(" len=%llu", static_cast<unsigned long long>(e.length));
    if (e.operation == 5) return line + format(" <- 0x%02x %s", e.value, statusText(e.status).c_str());
    if (EFI_ERROR(e.status)) {
      line += " -> " + statusText(e.status);
      return e.junk ? line + format(", junk 0x%02x", *e.junk) : line;
    }
    return line + format(" -> 0x%02x %s", e.value, statusText(e.status).c_str());
  }
  std::string operator()(const PortAccess& e) const {
    return format("port  %s 0x%02x %s 0x%02x", e.write ? "out" : "in ", e.port, e.write ? "<-" : "->", e.value);
  }
  std::string operator()(const DebugText& e) const { return "debug " + quotedText(e.text); }
  std::string operator()(const ModuleCalled& e) const { return "call  " + e.function; }
  std::string operator()(const ModuleReturned& e) const {
    return "ret   " + e.function + " -> " + statusText(e.status);
  }
  std::string operator()(const Violation& e) const { return "VIOLATION " + e.what; }
  std::string operator()(const CmosAccess& e) const {
    std::string bank = e.indexPort == kCmosLowerIndexPort ? " (ports 70/71)" : "";
    return format("cmos  %s 0x%02x %s 0x%02x (+%zu delay writes)%s", e.write ? "write" : "read ", e.index,
                  e.write ? "<-" : "->", e.value, e.delayWrites, bank.c_str());
  }
  std::string operator()(const DelayWrites& e) const {
    return format("port  out 0x%02x <- 0x%02x (x%zu)", kDelayPort, kDelayValue, e.count);
  }
};

}  // namespace

std::string traceLine(const TraceEntry& entry) { return std::visit(LineMaker{}, entry); }

std::vector<std::string> renderTrace(const Trace& trace) {
  std::vector<std::string> lines;
  for (const TraceEntry& entry : foldTrace(trace)) lines.push_back(traceLine(entry));
  return lines;
}

}  // namespace velkor::sim
