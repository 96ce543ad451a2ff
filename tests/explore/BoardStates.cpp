// The choices behind each board state, one table per input.
#include "tests/explore/BoardStates.h"

#include <cstdio>
#include <functional>

#include "module/VelkorGuids.h"

namespace velkor::test {

namespace {

// Builds the starting scenarios of the exploration as a cross product. A Choice pairs a label with
// a function that edits one aspect of a scenario, and each input has a table of such choices.
// everyBoardState starts from the single patternBoard scenario and multiplies the list by one
// table at a time, joining the labels into the scenario's name. A new input therefore needs only
// another table in that list, but it multiplies the number of states.
struct Choice {
  std::string name;
  std::function<void(sim::Scenario&)> apply;
};

std::vector<Choice> bootModeAnswers() {
  std::vector<Choice> out = {{"GetBootMode fails", [](sim::Scenario& s) { s.bootModeStatus = EFI_DEVICE_ERROR; }}};
  for (EFI_BOOT_MODE mode : {0x04u, 0x20u, 0x11u, 0x00u, 0xFFu}) {
    char name[32];
    std::snprintf(name, sizeof name, "boot mode 0x%02x", mode);
    // The mode is captured by value, because the lambda runs long after this loop variable is
    // gone.
    out.push_back({name, [mode](sim::Scenario& s) { s.bootMode = mode; }});
  }
  return out;
}

std::vector<Choice> counterStates() {
  return {
      {"MonotonicCounter of 4 bytes",
       [](sim::Scenario& s) { s.withVariable(u"MonotonicCounter", CounterVariableGuid, {0x2A, 0, 0, 0}); }},
      {"MonotonicCounter missing", [](sim::Scenario& s) { s.withoutVariable(u"MonotonicCounter"); }},
      {"MonotonicCounter of 8 bytes",
       [](sim::Scenario& s) { s.withVariable(u"MonotonicCounter", CounterVariableGuid, std::vector<uint8_t>(8, 0x2A)); }},
  };
}

Choice setupOf(std::string name, std::array<uint8_t, 4> gate, size_t size = VELKOR_SETUP_SIZE) {
  // Gate and size are copied into the lambda, which outlives this call's parameters.
  return {std::move(name), [gate, size](sim::Scenario& s) {
            s.withVariable(u"Setup", SetupVariableGuid, sim::setupData(gate, size));
          }};
}

// Too short holds the first three gate bytes as 1 and lacks the fourth.
std::vector<Choice> setupStates() {
  std::vector<Choice> out = {
      {"Setup missing", [](sim::Scenario& s) { s.withoutVariable(u"Setup"); }},
      setupOf("Setup of 1453 bytes", {1, 1, 1, 1}, VELKOR_SETUP_SIZE + 1),
      setupOf("Setup of 951 bytes", {1, 1, 1, 1}, SETUP_GATE_MIN_SIZE - 1),
      setupOf("Setup gate open", {1, 1, 1, 1}),
  };
  for (size_t byte = 0; byte < 4; ++byte) {
    // Only one byte departs from 1 in each choice, so a gate check that skips a byte is caught:
    // byte 2 with value 0x02 gives {1, 1, 2, 1}. Four bytes by three values make 12 choices.
    for (uint8_t value : {0x00, 0x02, 0xFF}) {
      std::array<uint8_t, 4> gate = {1, 1, 1, 1};
      gate[byte] = value;
      char name[64];
      std::snprintf(name, sizeof name, "Setup gate closed by offset %u = 0x%02x", unsigned{SetupGate[byte]}, value);
      out.push_back(setupOf(name, gate));
    }
  }
  return out;
}

std::vector<Choice> presence(const char* what, bool sim::Scenario::*flag) {
  return {{std::string(what) + " present", [flag](sim::Scenario& s) { s.*flag = true; }},
          {std::string(what) + " missing", [flag](sim::Scenario& s) { s.*flag = false; }}};
}

// Registers and CMOS bytes that the module has no business changing hold
// their index mixed with a constant; 0xcf starts as a byte that is no level.
sim::Scenario patternBoard() {
  sim::Scenario s;
  for (unsigned i = 0; i < 256; ++i) {
    s.registers[i] = static_cast<uint8_t>(i ^ 0x3C);
    s.cmos[i] = static_cast<uint8_t>(i ^ 0xC3);
  }
  // These two must follow the loop, which would otherwise leave 0x0C in 0xCF and 0x2D in 0xEE.
  s.cmos[0xCF] = 0x5C;
  s.cmos[0xEE] = 0x33;
  return s;
}

}  // namespace

std::vector<sim::Scenario> everyBoardState() {
  const std::vector<std::vector<Choice>> inputs = {bootModeAnswers(), counterStates(), setupStates(),
                                                   presence("variable PPI", &sim::Scenario::variablePpi),
                                                   presence("SMBus PPI", &sim::Scenario::smbusPpi)};
  // The one unnamed scenario seeds the product; with an empty list the loops below would yield
  // nothing.
  std::vector<sim::Scenario> out = {patternBoard()};
  for (const std::vector<Choice>& input : inputs) {
    std::vector<sim::Scenario> next;
    for (const sim::Scenario& partial : out) {
      // The list grows from 1 to 6, 18, 288, 576 and finally 1152 scenarios, as the tables hold 6,
      // 3, 16, 2 and 2 choices.
      for (const Choice& choice : input) {
        sim::Scenario s = partial;
        choice.apply(s);
        s.name += (s.name.empty() ? "" : "; ") + choice.name;
        next.push_back(std::move(s));
      }
    }
    out = std::move(next);
  }
  return out;
}

}  // namespace velkor::test
