// A firmware run held against the native run of the same scenario, on
// what both can show: the calls the board served and the port traffic in
// order, the VelkorHobs, and the registers at the end. Allowed for, as the
// real platform differs: q35 decodes no upper CMOS bank (writes to 0x73 go
// nowhere and reads give 0xFF); the real core's own services, the module's
// dropped debug text and the notification's result are not seen there; and
// HOB bytes the module does not write hold whatever that core left.
#pragma once

#include <string>
#include <vector>

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "realcore/FirmwareRun.h"
#include "sim/native/Run.h"

namespace velkor::realcore {

// The native run's trace in the form the firmware run can show it.
std::vector<sim::TraceEntry> comparableNativeTrace(const sim::RunResult& native);

// The firmware run's trace, with the board PEIM's own bookkeeping left out.
std::vector<sim::TraceEntry> comparableFirmwareTrace(const FirmwareOutcome& firmware);

enum class DifferenceKind {
  Problem,    // the firmware run is not a complete one
  Violation,  // the board PEIM saw a call the module has no business making
  NotCalled,  // the module never called the board
  Trace,      // the traces part at an event: its kind or a field differs
  HobCount,   // the runs made different numbers of VelkorHobs
  HobHeader,  // a VelkorHob's type or length
  HobByte,    // a data byte of a VelkorHob
  Register,   // a controller register at the end
};

// "problem", "not_called", "hob_byte", ...: a stable key for reports.
std::string_view differenceKindKey(DifferenceKind kind);

struct Difference {
  DifferenceKind kind;
  std::string text;                // the sentence a person reads
  std::optional<unsigned> hob = std::nullopt;  // VelkorHob #n, from 1
  std::optional<unsigned> at = std::nullopt;   // trace line (from 1), data byte or register
  // Each side's value where both have one: an event rendered as the model
  // renders it (null once ended), a count, a HOB's type and length, a byte.
  nlohmann::ordered_json native = nullptr;
  nlohmann::ordered_json firmware = nullptr;
};

// The differences, in the order a person should read them; empty when the
// runs agree. A firmware run with problems, or in which the module never
// called the board, is a difference that says so first.
std::vector<Difference> differencesFromNative(const sim::RunResult& native, const FirmwareOutcome& firmware);

std::vector<std::string> differenceTexts(const std::vector<Difference>& differences);

// One line per difference: the texts of differencesFromNative.
std::vector<std::string> compareWithNative(const sim::RunResult& native, const FirmwareOutcome& firmware);

}  // namespace velkor::realcore
