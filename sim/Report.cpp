// Building the run report for a person.
#include "sim/Report.h"

#include <cstddef>
#include <cstdio>
#include <sstream>

#include "formats/HexText.h"
#include "module/VelkorPei.h"
#include "sim/ReportText.h"
#include "sim/RunExplanation.h"
#include "sim/Status.h"
#include "sim/WatchedState.h"

namespace velkor::sim {

using formats::hexByte;
using formats::hexBytes;

namespace {

// VelkorHob's bytes, shown in rows; its data bytes are numbered from the
// end of the GUID HOB header.
constexpr size_t kName = offsetof(VelkorHob, Header.Name);
// The row boundaries are taken from the structure itself, so they follow when its fields move.
constexpr size_t kZeroed = offsetof(VelkorHob, Zeroed);
constexpr size_t kZeroedSplit = kZeroed + 24;  // the zeroed bytes take two rows
constexpr size_t kLevel = offsetof(VelkorHob, Level);
constexpr size_t kReserved = offsetof(VelkorHob, Reserved);
// Turns an offset within the HOB into a data byte number: with a 24-byte header, offset 24 is byte
// 0. An offset inside the header would wrap around, as size_t is unsigned.
constexpr size_t dataByte(size_t offset) { return offset - sizeof(EFI_HOB_GUID_TYPE); }

std::string beforeAfter(uint8_t before, uint8_t after) {
  return hexByte(before) + " -> " + hexByte(after) + (before == after ? "  (unchanged)" : "");
}

}  // namespace

std::string textReport(const Scenario& scenario, const RunResult& result) {
  std::ostringstream out;
  out << "Scenario: " << terminalText(scenario.name) << "\n";
  if (!scenario.description.empty()) out << "  " << terminalText(scenario.description) << "\n";
  out << "\nEntry point: " << statusText(result.entryStatus) << "\n";
  const auto deliveries = explainDeliveries(result.deliveries);
  if (deliveries.empty()) out << "No notification was delivered.\n";
  for (size_t i = 0; i < deliveries.size(); ++i) {
    const DeliveryExplanation& d = deliveries[i];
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
    const std::string level = hob.size() > kLevel ? hexByte(hob[kLevel]) : "missing";
    out << "     byte " << dataByte(kLevel) << " (level) " << level << ", bytes "
        << dataByte(kReserved) << "-" << dataByte(sizeof(VelkorHob)) - 1 << " "
        << hexBytes(hob, kReserved, sizeof(VelkorHob)) << "\n";
  }

  out << "\nState before -> after:\n";
  for (const WatchedByte& w : kWatchedCmos) {
    out << "  " << w.label << ": " << beforeAfter(result.cmosBefore[w.index], result.cmosAfter[w.index]) << "\n";
  }
  for (const WatchedByte& w : kWatchedRegisters) {
    out << "  " << w.label << ": " << beforeAfter(result.registersBefore[w.index], result.registersAfter[w.index])
        << "\n";
  }

  out << "\nTrace:\n";
  for (const std::string& line : renderTrace(result.trace)) out << "  " << line << "\n";
  out << "\nHOB list:\n";
  for (const std::string& line : result.hobDump) out << "  " << line << "\n";
  out << "\nDebug messages:\n";
  for (const std::string& m : result.messages) {
    out << "  " << terminalText(!m.empty() && m.back() == '\n' ? m.substr(0, m.size() - 1) : m) << "\n";
  }
  if (!result.violations.empty()) {
    out << "\nVIOLATIONS:\n";
    for (const std::string& v : result.violations) out << "  " << v << "\n";
  }
  return out.str();
}

}  // namespace velkor::sim
