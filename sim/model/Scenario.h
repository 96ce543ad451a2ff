// A board state to run the module against: boot mode, variables, which
// PPIs exist, controller registers, CMOS, and the faults to inject. Faults
// are data, so one board model serves every test, the CLI and the emulator.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "module/VelkorPei.h"
#include "platform/Base.h"

namespace velkor::sim {

struct VariableSpec {
  std::u16string name;
  EFI_GUID guid;
  std::vector<uint8_t> data;
  std::optional<EFI_STATUS> status;  // every read of it fails with this
};

enum class SmbusOp { Any, Read, Write };

// Makes matching transactions fail with `status` and have no effect. A rule
// with no condition matches every transaction. A controller that aborts a
// read half-way may leave what it had shifted in: `junk`, when given, is
// written into the caller's byte by a read that the rule fails.
struct SmbusFault {
  SmbusOp op = SmbusOp::Any;
  std::optional<uint8_t> command;
  std::optional<unsigned> transaction;  // ordinal among all transactions, from 0
  EFI_STATUS status;
  std::optional<uint8_t> junk = std::nullopt;
};

struct Scenario {
  std::string name;
  std::string description;
  EFI_BOOT_MODE bootMode = 0x00;
  EFI_STATUS bootModeStatus = EFI_SUCCESS;  // an error makes GetBootMode fail
  bool variablePpi = true;
  bool smbusPpi = true;
  std::vector<VariableSpec> variables;
  std::array<uint8_t, 256> registers{};
  std::array<uint8_t, 256> cmos{};
  std::vector<SmbusFault> smbusFaults;
  EFI_STATUS createHobStatus = EFI_SUCCESS;  // an error makes CreateHob fail
  bool createHobNull = false;                // CreateHob succeeds but hands back no HOB, as a faulty core might
  EFI_STATUS notifyPpiStatus = EFI_SUCCESS;  // an error makes NotifyPpi fail
  unsigned deliveries = 1;                   // installations of the trigger PPI

  // Sets or replaces a variable.
  Scenario& withVariable(std::u16string name, const EFI_GUID& guid, std::vector<uint8_t> data);
  Scenario& withoutVariable(const std::u16string& name);
  VariableSpec* findVariable(const std::u16string& name);
};

// Setup data of `size` bytes holding `gate` at the offsets of SetupGate
// that fit.
std::vector<uint8_t> setupData(std::array<uint8_t, SETUP_GATE_BYTES> gate, size_t size = VELKOR_SETUP_SIZE);

// A normal boot with the gate open and the valid level 0xf7 in registers
// 0x10 and 0x00; register 0x13 has bit 4 set, register 0x11 has it clear.
Scenario defaultScenario();

}  // namespace velkor::sim
