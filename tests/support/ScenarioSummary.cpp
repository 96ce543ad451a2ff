// Writing a scenario out for a failure message.
#include "tests/support/ScenarioSummary.h"

#include "formats/HexText.h"
#include "sim/model/Guid.h"
#include "sim/model/Status.h"

namespace velkor::test {

namespace {

// Turns a scenario into indented lines for a failure message. scenarioSummary writes the fixed
// facts itself and calls variableLine and faultLine once per variable and per fault, each
// returning a complete line with its newline. Optional fields add words only when they are set, so
// an unusual board stands out.
std::string ascii(const std::u16string& name) {
  std::string out;
  // Anything past ASCII becomes one question mark per UTF-16 unit, so a surrogate pair shows as
  // two.
  for (char16_t c : name) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

std::string variableLine(const sim::VariableSpec& v) {
  std::string line = "  variable " + ascii(v.name) + " under " + sim::guidName(v.guid) + ": " +
                     std::to_string(v.data.size()) + " bytes";
  if (v.name == u"Setup") {
    line += ", gate bytes";
    // SetupGate holds offsets into the variable's data; the size check comes before the read, so a
    // Setup that is too short shows "(absent)" for the offsets it lacks.
    for (size_t at : SetupGate) line += at < v.data.size() ? " " + formats::hexByte(v.data[at]) : " (absent)";
  }
  if (v.status) line += ", every read fails with " + sim::statusText(*v.status);
  return line + "\n";
}

std::string faultLine(const sim::SmbusFault& f) {
  std::string line = "  SMBus fault:";
  // Without a command or transaction number the line stays general: a fault on any operation with
  // only a status reads "transactions fail with" and that status.
  line += f.op == sim::SmbusOp::Read ? " reads" : f.op == sim::SmbusOp::Write ? " writes" : " transactions";
  if (f.command) line += " of register " + formats::hexByte(*f.command);
  if (f.transaction) line += " numbered " + std::to_string(*f.transaction) + " (from 0)";
  line += " fail with " + sim::statusText(f.status);
  if (f.junk) line += ", a read leaving junk " + formats::hexByte(*f.junk) + " in the byte";
  return line + "\n";
}

}  // namespace

std::string scenarioSummary(const sim::Scenario& s) {
  std::string out;
  // An unnamed scenario gets no blank first line.
  if (!s.name.empty()) out += "  " + s.name + "\n";
  out += "  boot mode " + formats::hexByte(s.bootMode) + " with " + sim::statusText(s.bootModeStatus) + "; NotifyPpi " +
         sim::statusText(s.notifyPpiStatus) + "; CreateHob " + sim::statusText(s.createHobStatus) +
         (s.createHobNull ? " without a HOB" : "") +
         "; deliveries " + std::to_string(s.deliveries) + "\n";
  out += std::string("  variable PPI ") + (s.variablePpi ? "present" : "missing") + "; SMBus PPI " +
         (s.smbusPpi ? "present" : "missing") + "\n";
  if (s.variables.empty()) out += "  no variables\n";
  for (const sim::VariableSpec& v : s.variables) out += variableLine(v);
  out += "  registers";
  // Only these four registers are printed, so a scenario that differs elsewhere in the register
  // file looks the same here.
  for (unsigned reg : {0x00u, 0x10u, 0x11u, 0x13u}) {
    out += " " + formats::hexByte(reg) + "=" + formats::hexByte(s.registers[reg]);
  }
  out += "; CMOS 0xcf=" + formats::hexByte(s.cmos[0xCF]) + " 0xee=" + formats::hexByte(s.cmos[0xEE]) + "\n";
  for (const sim::SmbusFault& f : s.smbusFaults) out += faultLine(f);
  return out;
}

}  // namespace velkor::test
