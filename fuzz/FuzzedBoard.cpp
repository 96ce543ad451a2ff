// Drawing the board. Each choice leans towards the values that matter to
// the policy (the boot modes it names, gate bytes of 1, sizes at the
// limits) and leaves room for any other value. Variable and SMBus statuses
// are errors only, as the board model takes a status there to be a
// failure; the other answers may also be warnings.
#include "fuzz/FuzzedBoard.h"

#include <array>

#include "module/VelkorGuids.h"
#include "module/VelkorPei.h"
#include "platform/PeiServices.h"
#include "platform/RegisterAccess.h"

namespace velkor::fuzz {

namespace {

constexpr std::array<EFI_STATUS, 10> kErrors = {
    EFI_DEVICE_ERROR, EFI_NOT_FOUND,        EFI_TIMEOUT,          EFI_NOT_READY,         EFI_UNSUPPORTED,
    EFI_INVALID_PARAMETER, EFI_BUFFER_TOO_SMALL, EFI_OUT_OF_RESOURCES, EFI_NOT_AVAILABLE_YET, 0x80000023u};
constexpr std::array<EFI_STATUS, 3> kSuccesses = {EFI_SUCCESS, EFI_WARN_UNKNOWN_GLYPH, EFI_WARN_BUFFER_TOO_SMALL};

template <typename T, size_t N>
T pick(FuzzedDataProvider& data, const std::array<T, N>& from) {
  return from[data.ConsumeIntegralInRange<size_t>(0, N - 1)];
}

// Mostly success; a success, a warning or an error otherwise.
EFI_STATUS answer(FuzzedDataProvider& data) {
  switch (data.ConsumeIntegralInRange<int>(0, 7)) {
    case 0:
      return pick(data, kErrors);
    case 1:
      return pick(data, kSuccesses);
    default:
      return EFI_SUCCESS;
  }
}

bool mostly(FuzzedDataProvider& data) { return data.ConsumeIntegralInRange<int>(0, 7) != 0; }

EFI_BOOT_MODE bootMode(FuzzedDataProvider& data) {
  // The modes the policy names, one it does not, and one no table names.
  constexpr std::array<EFI_BOOT_MODE, 5> kNamed = {BOOT_WITH_FULL_CONFIGURATION, BOOT_WITH_DEFAULT_SETTINGS,
                                                   BOOT_IN_RECOVERY_MODE, BOOT_ON_S3_RESUME, 0xFF};
  return data.ConsumeBool() ? pick(data, kNamed) : data.ConsumeIntegral<EFI_BOOT_MODE>();
}

size_t setupSize(FuzzedDataProvider& data) {
  constexpr std::array<size_t, 6> kLimits = {VELKOR_SETUP_SIZE, VELKOR_SETUP_SIZE,    SETUP_GATE_MIN_SIZE,
                                             SETUP_GATE_MIN_SIZE - 1, VELKOR_SETUP_SIZE + 1, 0};
  return data.ConsumeBool() ? pick(data, kLimits) : data.ConsumeIntegralInRange<size_t>(0, 2048);
}

// A variable that may be missing, filed under the wrong vendor GUID, or
// unreadable.
void addVariable(sim::Scenario& s, FuzzedDataProvider& data, std::u16string name, const EFI_GUID& guid,
                 std::vector<uint8_t> bytes) {
  if (!mostly(data)) return;
  const EFI_GUID& filedUnder = mostly(data) ? guid : VelkorHobGuid;
  s.withVariable(std::move(name), filedUnder, std::move(bytes));
  if (!mostly(data)) s.variables.back().status = pick(data, kErrors);
}

std::vector<uint8_t> counterBytes(FuzzedDataProvider& data) {
  constexpr std::array<size_t, 4> kSizes = {4, 4, 8, 0};
  const size_t size = data.ConsumeBool() ? pick(data, kSizes) : data.ConsumeIntegralInRange<size_t>(0, 16);
  return std::vector<uint8_t>(size, 0x2A);
}

std::vector<uint8_t> setupBytes(FuzzedDataProvider& data) {
  std::array<uint8_t, 4> gate{};
  for (uint8_t& byte : gate) byte = mostly(data) ? 1 : data.ConsumeIntegral<uint8_t>();
  std::vector<uint8_t> bytes = sim::setupData(gate, setupSize(data));
  for (int extra = data.ConsumeIntegralInRange<int>(0, 3); extra > 0 && !bytes.empty(); --extra) {
    bytes[data.ConsumeIntegralInRange<size_t>(0, bytes.size() - 1)] = data.ConsumeIntegral<uint8_t>();
  }
  return bytes;
}

sim::SmbusFault smbusFault(FuzzedDataProvider& data) {
  constexpr std::array<sim::SmbusOp, 3> kOps = {sim::SmbusOp::Any, sim::SmbusOp::Read, sim::SmbusOp::Write};
  // The module's registers, and one it never touches.
  constexpr std::array<uint8_t, 5> kRegisters = {VELKOR_REGISTER_LEVEL_LOW, VELKOR_REGISTER_LEVEL_HIGH,
                                                 VELKOR_REGISTER_GATE_FOLLOWER, VELKOR_REGISTER_CLEARED, 0x12};
  sim::SmbusFault f{};
  f.op = pick(data, kOps);
  if (data.ConsumeBool()) f.command = pick(data, kRegisters);
  if (data.ConsumeBool()) f.transaction = data.ConsumeIntegralInRange<unsigned>(0, 7);
  f.status = pick(data, kErrors);
  if (data.ConsumeBool()) f.junk = data.ConsumeIntegral<uint8_t>();
  return f;
}

}  // namespace

sim::Scenario fuzzedBoard(FuzzedDataProvider& data) {
  sim::Scenario s;
  s.name = "fuzzed board";
  for (unsigned i = 0; i < 256; ++i) {
    s.registers[i] = static_cast<uint8_t>(i ^ 0x3C);
    s.cmos[i] = static_cast<uint8_t>(i ^ 0xC3);
  }
  s.notifyPpiStatus = answer(data);
  s.bootModeStatus = answer(data);
  s.bootMode = bootMode(data);
  s.variablePpi = mostly(data);
  s.smbusPpi = mostly(data);
  s.createHobStatus = mostly(data) ? EFI_SUCCESS : pick(data, kErrors);
  addVariable(s, data, mMonotonicCounterName, CounterVariableGuid, counterBytes(data));
  addVariable(s, data, mSetupName, SetupVariableGuid, setupBytes(data));
  for (unsigned reg : {VELKOR_REGISTER_LEVEL_LOW, VELKOR_REGISTER_LEVEL_HIGH, VELKOR_REGISTER_GATE_FOLLOWER,
                       VELKOR_REGISTER_CLEARED}) {
    s.registers[reg] = data.ConsumeIntegral<uint8_t>();
  }
  s.cmos[VELKOR_CMOS] = data.ConsumeIntegral<uint8_t>();
  s.cmos[VELKOR_DEFAULTS_CMOS] = data.ConsumeIntegral<uint8_t>();
  for (int n = data.ConsumeIntegralInRange<int>(0, 4); n > 0; --n) s.smbusFaults.push_back(smbusFault(data));
  s.deliveries = 1;
  return s;
}

}  // namespace velkor::fuzz
