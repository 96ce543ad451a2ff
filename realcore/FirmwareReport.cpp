// Writing the firmware run's report.
#include "realcore/FirmwareReport.h"

#include <cstdio>
#include <sstream>

#include "formats/HexText.h"
#include "formats/OutsideText.h"

namespace velkor::realcore {

// An empty optional becomes a phrase, not an error, so a run whose board PEIM found no module
// still gets its report. bootIn uses the same text for both places when the image has moved.
std::string moduleImageText(const std::optional<ModuleImage>& image) {
  if (!image) return "not found in the core's volumes";
  // The longer form with three 16-digit addresses comes to 113 characters, so 160 is enough;
  // snprintf would cut a longer wording silently.
  char line[160];
  const char* where = image->shadowed ? "shadowed into memory" : "in place in its volume";
  // The image base is printed only when it differs from the address, so a line without one means
  // that the two are equal.
  if (image->base == image->address) {
    std::snprintf(line, sizeof line, "%s %s at 0x%llx, entry point 0x%llx", image->te ? "TE" : "PE32",
                  where, static_cast<unsigned long long>(image->address),
                  static_cast<unsigned long long>(image->entryPoint));
  } else {
    std::snprintf(line, sizeof line, "%s %s at 0x%llx (image base 0x%llx), entry point 0x%llx",
                  image->te ? "TE" : "PE32", where, static_cast<unsigned long long>(image->address),
                  static_cast<unsigned long long>(image->base), static_cast<unsigned long long>(image->entryPoint));
  }
  return line;
}

std::string firmwareReport(const sim::Scenario& scenario, const FirmwareOutcome& outcome,
                           const std::vector<std::string>& differences) {
  std::ostringstream out;
  out << "Scenario: " << formats::terminalText(scenario.name) << "\n";
  if (!scenario.description.empty()) out << "  " << formats::terminalText(scenario.description) << "\n";
  char timing[32];
  std::snprintf(timing, sizeof timing, "%.1f s", outcome.boot.seconds);
  out << "\nIn the real PEI core: board PEIM " << (outcome.board.phase ? "ran " + formats::terminalText(*outcome.board.phase) : "never ran")
      << ", boot " << timing << "\n";
  // bootIn sets this flag after runInFirmware returns, so an outcome taken straight from
  // runInFirmware does not carry the warning.
  if (outcome.debugged) {
    out << "  DEBUGGED: the boot ran under gdb, which may have changed registers and memory: this may not be the "
           "board's own outcome\n";
  }
  out << "  module image: " << moduleImageText(outcome.board.moduleImage) << "\n";
  for (const std::string& p : outcome.problems) out << "  PROBLEM: " << formats::terminalText(p) << "\n";

  out << "\nTrace:\n";
  for (const std::string& line : traceLines(outcome)) out << "  " << formats::terminalText(line) << "\n";

  out << "\nVelkorHob:\n";
  if (outcome.board.hobs.empty()) out << "  none in the HOB list\n";
  for (const SeenHob& hob : outcome.board.hobs) {
    char head[96];
    std::snprintf(head, sizeof head, "HOB[%u]: Type = 0x%04x (GUID Extension), Length = 0x%04x, Name = VelkorHobGuid",
                  hob.index, hob.type, hob.length);
    out << "  " << head << "\n";
    // Sixteen bytes go on a row and the row's offset is in hex: 20 bytes of data give rows 00 and
    // 10, and empty data gives no row.
    for (std::size_t at = 0; at < hob.data.size(); at += 16) {
      char row[32];
      std::snprintf(row, sizeof row, "    data %02zx: ", at);
      out << row << formats::hexBytes(hob.data, at, at + 16) << "\n";
    }
  }

  out << "\nRegisters that changed:\n";
  bool changed = false;
  // The register dump is optional and must be tested before it is dereferenced. The loop runs over
  // the scenario's registers, so the dump needs at least as many entries.
  if (outcome.board.registers) {
    for (std::size_t r = 0; r < scenario.registers.size(); ++r) {
      if ((*outcome.board.registers)[r] == scenario.registers[r]) continue;
      out << "  " << formats::hexByte(static_cast<unsigned>(r)) << ": " << formats::hexByte(scenario.registers[r]) << " -> "
          << formats::hexByte((*outcome.board.registers)[r]) << "\n";
      changed = true;
    }
  }
  if (!changed) out << "  none\n";

  out << "\nAgainst the native run:";
  // The caller has already rendered the differences as text, and an empty list is what counts as
  // agreement; the problems listed above do not alter this line.
  if (differences.empty()) {
    out << " agrees (upper CMOS reads as 0xff on q35; the core's own services, the debug text and the result are "
           "not seen)\n";
  } else {
    out << "\n";
    for (const std::string& d : differences) out << "  DIFFERS: " << formats::terminalText(d) << "\n";
  }
  return out.str();
}

}  // namespace velkor::realcore
