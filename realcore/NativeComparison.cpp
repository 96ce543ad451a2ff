// Comparing a firmware run with the native run.
#include "realcore/NativeComparison.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "formats/HexText.h"

#include "module/VelkorGuids.h"
#include "module/VelkorPei.h"
#include "platform/Hob.h"
#include "platform/RegisterAccess.h"
#include "sim/model/Guid.h"
#include "sim/model/HobMemory.h"

namespace velkor::realcore {

namespace {

// The native trace can hold real data read from this port, so comparableNativeTrace rewrites such
// reads before the two runs are compared.
constexpr std::uint16_t kUpperCmosData = CMOS_UPPER_INDEX_PORT + 1;
constexpr std::uint8_t kFloatingBus = 0xFF;
// Native HOBs are kept as whole bytes with this header in front, while SeenHob::data begins after
// it. Data byte d of the firmware run is therefore byte d + kHobHeaderSize of the native one.
constexpr std::size_t kHobHeaderSize = sizeof(EFI_HOB_GUID_TYPE);
constexpr std::size_t kLevelByte = offsetof(VelkorHob, Level) - kHobHeaderSize;  // of the data
using json = nlohmann::ordered_json;

// Installations of other PPIs return false here, and so drop out of both traces.
bool isTriggerInstall(const sim::TraceEntry& entry) {
  const auto* installed = std::get_if<sim::PpiInstalled>(&entry);
  return installed != nullptr && sim::sameGuid(installed->guid, VelkorTriggerPpiGuid);
}

// What both runs can show: the calls the board served, the port traffic and
// the trigger's installations.
bool comparable(const sim::TraceEntry& entry) {
  // These kinds must match what comparableNativeTrace lets through once folded. A kind accepted on
  // one side only would make the traces part at its first entry.
  return std::holds_alternative<sim::VariableRead>(entry) || std::holds_alternative<sim::SmbusTransaction>(entry) ||
         std::holds_alternative<sim::PortAccess>(entry) || std::holds_alternative<sim::CmosAccess>(entry) ||
         std::holds_alternative<sim::DelayWrites>(entry) || isTriggerInstall(entry);
}

// The JSON value for a side of a trace difference: null when that trace ran out before the other
// did.
json shownOrEnded(const std::vector<sim::TraceEntry>& entries, std::vector<sim::TraceEntry>::const_iterator at) {
  return at == entries.end() ? json() : json(sim::traceLine(*at));
}

// The same choice for the sentence. An event is quoted and the ending is not, so the two can't be
// confused.
std::string quotedOrEnded(const std::vector<sim::TraceEntry>& entries,
                          std::vector<sim::TraceEntry>::const_iterator at) {
  return at == entries.end() ? "has ended" : "\"" + sim::traceLine(*at) + "\"";
}

// The traces part at the first entry where the kinds or any field differ.
void compareTraces(const std::vector<sim::TraceEntry>& native, const std::vector<sim::TraceEntry>& firmware,
                   std::vector<Difference>& out) {
  // A trigger installation doesn't count as a call, because it can be seen even when the module
  // never ran.
  const auto called = [](const sim::TraceEntry& e) { return !isTriggerInstall(e); };
  // The native side is tested too: if that run made no calls either, a firmware run without calls
  // is no difference in itself.
  if (std::any_of(native.begin(), native.end(), called) && std::none_of(firmware.begin(), firmware.end(), called)) {
    out.push_back({DifferenceKind::NotCalled,
                   "VelkorPei made no call to the board and no port access after the trigger was installed: "
                   "the module was not dispatched, or its notification never ran"});
    // With no calls at all, a trace difference at the first missing one would only repeat this.
    return;
  }
  // The form with both ends stops at the end of the shorter trace, so a trace that is a prefix of
  // the other is handled without reading past it.
  auto [n, f] = std::mismatch(native.begin(), native.end(), firmware.begin(), firmware.end());
  if (n == native.end() && f == firmware.end()) return;
  const unsigned line = static_cast<unsigned>(n - native.begin() + 1);
  out.push_back({DifferenceKind::Trace,
                 "trace line " + std::to_string(line) + ": native " + quotedOrEnded(native, n) + ", firmware " +
                     quotedOrEnded(firmware, f),
                 std::nullopt, line, shownOrEnded(native, n), shownOrEnded(firmware, f)});
}

// HOBs are paired by position, the first with the first, which means something only when both runs
// made equally many.
void compareHobs(const sim::RunResult& native, const FirmwareOutcome& firmware, std::vector<Difference>& out) {
  const auto& expected = native.velkorHobs;
  const auto& seen = firmware.board.hobs;
  if (expected.size() != seen.size()) {
    out.push_back({DifferenceKind::HobCount,
                   "native run has " + std::to_string(expected.size()) + " VelkorHob(s), firmware " +
                       std::to_string(seen.size()),
                   std::nullopt, std::nullopt, expected.size(), seen.size()});
    // After a missing or extra HOB the pairs would no longer correspond.
    return;
  }
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const std::vector<std::uint8_t>& hob = expected[i];
    const SeenHob& got = seen[i];
    const unsigned number = static_cast<unsigned>(i + 1);
    std::string which = "VelkorHob #" + std::to_string(number) + ": ";
    EFI_HOB_GENERIC_HEADER header{};
    // Copying at most hob.size() bytes keeps a short HOB from being read past its end; header
    // fields it lacks stay zero.
    std::memcpy(&header, hob.data(), std::min(hob.size(), sizeof header));
    const std::uint16_t type = header.HobType;
    const std::uint16_t length = header.HobLength;
    if (got.type != type || got.length != length || got.data.size() + kHobHeaderSize != hob.size()) {
      out.push_back({DifferenceKind::HobHeader,
                     which + "type/length " + formats::hexByte(got.type) + "/" + formats::hexByte(got.length) + ", native " +
                         formats::hexByte(type) + "/" + formats::hexByte(length),
                     number, std::nullopt, json{{"type", type}, {"length", length}},
                     json{{"type", got.type}, {"length", got.length}}});
      // The byte loop below relies on equal lengths, so a HOB that fails here is not compared
      // further, but the next ones still are.
      continue;
    }
    // Byte 40 counts only where the native run wrote it: the fill pattern
    // is never a level.
    std::size_t compared = hob[kHobHeaderSize + kLevelByte] == sim::kHobFill ? kLevelByte : kLevelByte + 1;
    // Nothing after the level is compared. With the level at data byte 40, bytes 0 to 39 are
    // checked when native left the fill there, and 0 to 40 otherwise.
    for (std::size_t d = 0; d < compared; ++d) {
      // The loop goes on after a mismatch, so each differing byte gets its own entry.
      if (got.data[d] != hob[kHobHeaderSize + d]) {
        out.push_back({DifferenceKind::HobByte,
                       which + "data byte " + std::to_string(d) + " is " + formats::hexByte(got.data[d]) + ", native " +
                           formats::hexByte(hob[kHobHeaderSize + d]),
                       number, static_cast<unsigned>(d), hob[kHobHeaderSize + d], got.data[d]});
      }
    }
  }
}

// Without registers in the firmware outcome this adds nothing, so an empty result does not prove
// that they agreed.
void compareRegisters(const sim::RunResult& native, const FirmwareOutcome& firmware, std::vector<Difference>& out) {
  if (!firmware.board.registers) return;
  for (std::size_t r = 0; r < native.registersAfter.size(); ++r) {
    const std::uint8_t seen = (*firmware.board.registers)[r];
    if (seen != native.registersAfter[r]) {
      out.push_back({DifferenceKind::Register,
                     "register " + formats::hexByte(static_cast<unsigned>(r)) + " ends as " + formats::hexByte(seen) +
                         ", native " + formats::hexByte(native.registersAfter[r]),
                     std::nullopt, static_cast<unsigned>(r), native.registersAfter[r], seen});
    }
  }
}

}  // namespace

std::vector<sim::TraceEntry> comparableNativeTrace(const sim::RunResult& native) {
  sim::Trace kept;
  for (const sim::TraceEvent& event : native.trace) {
    if (const auto* port = std::get_if<sim::PortAccess>(&event)) {
      sim::PortAccess seen = *port;
      // Only reads are rewritten; a write keeps its value, as the trace shows what was written
      // whether or not a device took it. This has to come before the folding, which then works
      // from the adjusted value.
      if (!seen.write && seen.port == kUpperCmosData) seen.value = kFloatingBus;
      kept.push_back(seen);
    } else if (std::holds_alternative<sim::VariableRead>(event) ||
               std::holds_alternative<sim::SmbusTransaction>(event)) {
      kept.push_back(event);
    } else if (const auto* installed = std::get_if<sim::PpiInstalled>(&event);
               installed && sim::sameGuid(installed->guid, VelkorTriggerPpiGuid)) {
      kept.push_back(event);
    }
  }
  // Folding comes after the filtering, so dropped events play no part in how the kept ones are
  // grouped. Trace line numbers in the differences count these folded entries.
  return sim::foldTrace(kept);
}

// Entries that are not a sim::TraceEntry are dropped, as are those comparable() rejects. Nothing
// is folded here: the entries are taken as they stand in firmware.trace.
std::vector<sim::TraceEntry> comparableFirmwareTrace(const FirmwareOutcome& firmware) {
  std::vector<sim::TraceEntry> kept;
  for (const SeenEntry& entry : firmware.trace) {
    const auto* model = std::get_if<sim::TraceEntry>(&entry);
    if (model != nullptr && comparable(*model)) kept.push_back(*model);
  }
  return kept;
}

std::vector<Difference> differencesFromNative(const sim::RunResult& native, const FirmwareOutcome& firmware) {
  std::vector<Difference> out;
  for (const std::string& p : firmware.problems) out.push_back({DifferenceKind::Problem, p});
  // comparable() leaves violations out of the trace comparison, so they are reported here or not
  // at all.
  for (const SeenEntry& entry : firmware.trace) {
    const auto* model = std::get_if<sim::TraceEntry>(&entry);
    if (model != nullptr && std::holds_alternative<sim::Violation>(*model)) {
      out.push_back({DifferenceKind::Violation, "the board saw " + seenLine(entry)});
    }
  }
  // Problems and violations are still returned for a run whose board.ended is not set, but its
  // trace, HOBs and registers are not compared.
  if (!firmware.board.ended) return out;
  // The three comparisons are independent: an early return in one does not keep the others from
  // adding their differences.
  compareTraces(comparableNativeTrace(native), comparableFirmwareTrace(firmware), out);
  compareHobs(native, firmware, out);
  compareRegisters(native, firmware, out);
  return out;
}

// Keeps the order and gives one text per difference, so text i belongs to differences[i].
std::vector<std::string> differenceTexts(const std::vector<Difference>& differences) {
  std::vector<std::string> texts;
  for (const Difference& d : differences) texts.push_back(d.text);
  return texts;
}

std::vector<std::string> compareWithNative(const sim::RunResult& native, const FirmwareOutcome& firmware) {
  return differenceTexts(differencesFromNative(native, firmware));
}

// With no default case, a compiler that checks enum switches can point out a kind added without a
// key. Register leaves the switch and takes the final return, which also gives every path a value.
std::string_view differenceKindKey(DifferenceKind kind) {
  switch (kind) {
    case DifferenceKind::Problem: return "problem";
    case DifferenceKind::Violation: return "violation";
    case DifferenceKind::NotCalled: return "not_called";
    case DifferenceKind::Trace: return "trace";
    case DifferenceKind::HobCount: return "hob_count";
    case DifferenceKind::HobHeader: return "hob_header";
    case DifferenceKind::HobByte: return "hob_byte";
    case DifferenceKind::Register: break;
  }
  return "register";
}

}  // namespace velkor::realcore
