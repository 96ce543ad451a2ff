// Building the run report for a person.
#include "sim/report/Report.h"

#include <cstddef>
#include <cstdio>
#include <sstream>

#include "formats/HexText.h"
#include "formats/OutsideText.h"
#include "module/VelkorPei.h"
#include "sim/report/RunExplanation.h"
#include "sim/model/Status.h"
#include "sim/model/WatchedState.h"

namespace velkor::sim {

using formats::hexByte;
using formats::hexBytes;
using formats::terminalText;

namespace {

// VelkorHob's bytes, shown in rows; its data bytes are numbered from the
// end of the GUID HOB header.
constexpr size_t kName = offsetof(VelkorHob, Header.Name);
// These offsets count from the start of the whole HOB, because the report slices its full bytes.
constexpr size_t kZeroed = offsetof(VelkorHob, Zeroed);
// Of the data bytes 0-39, the first row shows 0-23 and the second 24-39.
constexpr size_t kZeroedSplit = kZeroed + 24;  // the zeroed bytes take two rows
constexpr size_t kLevel = offsetof(VelkorHob, Level);
constexpr size_t kReserved = offsetof(VelkorHob, Reserved);
// Turns an offset in the HOB into the data numbering. The offset must not lie inside the header,
// or the unsigned subtraction wraps. The level at offset 64, less the 24-byte header, is data byte
// 40.
constexpr size_t dataByte(size_t offset) { return offset - sizeof(EFI_HOB_GUID_TYPE); }

// "after 5123 instructions: memory 0x00080078 <- f7 (1 byte)", or
// "...: register eax <- 0x80000007", "...: CMOS 0xcf <- 0x5a",
// "...: controller register 0x10 <- 0x0f", "...: the next SMBus
// transaction fails with EFI_DEVICE_ERROR".
std::string debuggerWriteText(const DebuggerWrite& w) {
  const std::string head = "after " + std::to_string(w.instruction) + " instructions: ";
  // CMOS and controller register changes use just the first byte; an empty list is shown as zero,
  // which avoids indexing into nothing.
  const uint8_t byte = w.bytes.empty() ? 0 : w.bytes[0];
  switch (w.change) {
    case DebuggerChange::Register: {
      uint32_t value = 0;
      // Puts the little-endian bytes together, so 07 00 00 80 becomes 0x80000007. Stopping at four
      // keeps the shift below the 32 bits of the value; further bytes are ignored.
      for (size_t i = 0; i < w.bytes.size() && i < 4; ++i) value |= static_cast<uint32_t>(w.bytes[i]) << 8 * i;
      return head + "register " + terminalText(w.reg.value_or("?")) + " <- " + formats::hexNumber(value, 8);
    }
    case DebuggerChange::Cmos:
      return head + "CMOS " + hexByte(w.address) + " <- " + hexByte(byte);
    case DebuggerChange::ControllerRegister:
      return head + "controller register " + hexByte(w.address) + " <- " + hexByte(byte);
    case DebuggerChange::SmbusFault:
      return head + "the next SMBus transaction fails with " + statusText(w.status);
    // Leaves the switch for the return below, which also gives the function a result on its last
    // path.
    case DebuggerChange::Memory:
      break;
  }
  return head + "memory " + formats::hexNumber(w.address, 8) + " <- " + hexBytes(w.bytes, 0, w.bytes.size()) + " (" +
         std::to_string(w.bytes.size()) + (w.bytes.size() == 1 ? " byte)" : " bytes)");
}

// Equal values are still printed in full, as in "0x5a -> 0x5a  (unchanged)", so each watched byte
// keeps its line.
std::string beforeAfter(uint8_t before, uint8_t after) {
  return hexByte(before) + " -> " + hexByte(after) + (before == after ? "  (unchanged)" : "");
}

}  // namespace

// Prints one line per watched byte, in table order. The index is not checked and must be below
// 256.
std::string watchedLines(std::span<const WatchedByte> watched, const std::array<uint8_t, 256>& before,
                         const std::array<uint8_t, 256>& after) {
  std::string out;
  for (const WatchedByte& w : watched) out += "  " + std::string(w.label) + ": " + beforeAfter(before[w.index], after[w.index]) + "\n";
  return out;
}

// The heading is printed even for an empty trace, so a run in progress with no events yet still
// gives a recognisable section.
std::string traceSection(const Trace& trace) {
  std::string out = "Trace:\n";
  for (const std::string& line : renderTrace(trace)) out += "  " + line + "\n";
  return out;
}

std::string hobListSection(const std::vector<std::string>& hobDump) {
  std::string out = "HOB list:\n";
  for (const std::string& line : hobDump) out += "  " + line + "\n";
  return out;
}

// Writes the sections in a fixed order: scenario, debugger changes, entry point and deliveries,
// VelkorHobs, state, trace, HOB list, messages and violations. Debugger changes and violations
// appear only when there are some; the other headings are always there.
std::string textReport(const Scenario& scenario, const RunResult& result) {
  std::ostringstream out;
  out << "Scenario: " << terminalText(scenario.name) << "\n";
  if (!scenario.description.empty()) out << "  " << terminalText(scenario.description) << "\n";
  if (!result.debuggerWrites.empty()) {
    // Comes ahead of the results, so the reader knows of the interference before reading what it
    // may have caused.
    out << "\nChanged through gdb, so this is not the board's own outcome:\n";
    for (const DebuggerWrite& w : result.debuggerWrites) out << "  " << debuggerWriteText(w) << "\n";
  }
  out << "\nEntry point: " << statusText(result.entryStatus) << "\n";
  const auto deliveries = explainDeliveries(result.deliveries);
  if (deliveries.empty()) out << "No notification was delivered.\n";
  for (size_t i = 0; i < deliveries.size(); ++i) {
    const DeliveryExplanation& d = deliveries[i];
    // A delivery that ended early chose no path, so it gets its own wording in place of a path
    // name.
    const std::string path = d.path == DeliveryPath::EndedEarly ? "ended early" : std::string(pathName(d.path)) + " path";
    out << "Delivery " << i + 1 << ": " << path << ", " << d.reason << "; result " << statusText(d.result) << "\n";
  }

  out << "\nVelkorHob:\n";
  if (result.velkorHobs.empty()) out << "  none created\n";
  for (size_t i = 0; i < result.velkorHobs.size(); ++i) {
    const auto& hob = result.velkorHobs[i];
    out << "  #" << i + 1 << " header " << hexBytes(hob, 0, kName) << "\n";
    out << "     name   " << hexBytes(hob, kName, kZeroed) << "\n";
    out << "     data   " << hexBytes(hob, kZeroed, kZeroedSplit) << "\n";
    out << "            " << hexBytes(hob, kZeroedSplit, kLevel) << "\n";
    // The vector may be shorter than a full VelkorHob, so the level is indexed only once the size
    // proves that the byte exists.
    const std::string level = hob.size() > kLevel ? hexByte(hob[kLevel]) : "missing";
    // The end offset is exclusive, hence the minus one: 72 becomes data byte 48, and the printed
    // range is 41-47.
    out << "     byte " << dataByte(kLevel) << " (level) " << level << ", bytes "
        << dataByte(kReserved) << "-" << dataByte(sizeof(VelkorHob)) - 1 << " "
        << hexBytes(hob, kReserved, sizeof(VelkorHob)) << "\n";
  }

  out << "\nState before -> after:\n";
  out << watchedLines(kWatchedCmos, result.cmosBefore, result.cmosAfter);
  out << watchedLines(kWatchedRegisters, result.registersBefore, result.registersAfter);

  out << "\n" << traceSection(result.trace);
  out << "\n" << hobListSection(result.hobDump);
  out << "\nDebug messages:\n";
  for (const std::string& m : result.messages) {
    // Drops one trailing newline, since the loop adds its own and a blank line would follow
    // otherwise. The test for an empty message must come first, because back() on an empty string
    // is undefined.
    out << "  " << terminalText(!m.empty() && m.back() == '\n' ? m.substr(0, m.size() - 1) : m) << "\n";
  }
  if (!result.violations.empty()) {
    out << "\nVIOLATIONS:\n";
    for (const std::string& v : result.violations) out << "  " << v << "\n";
  }
  return out.str();
}

}  // namespace velkor::sim
