// One board under two wrappers: every service call of the table made once
// through the host model's PPIs and once through the companion board PEIM's
// own PPI functions compiled for the host. The answers (status, what was
// written back) and the events (the host's trace, the companion's records
// read back) must be the same, and so must the registers afterwards.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "board-peim/Board.h"
#include "board-peim/Events.h"
#include "module/VelkorGuids.h"
#include "realcore/BoardRecords.h"
#include "realcore/ScenarioEncoding.h"
#include "sim/model/ActiveBoard.h"
#include "sim/model/Board.h"
#include "sim/native/NativeFrontEnd.h"
#include "sim/model/Scenario.h"

namespace velkor::realcore {
namespace {

// What the caller saw of its calls: each status and what came back
// through its pointers, one line per call.
using Answers = std::vector<std::string>;

struct Ppis {
  const EFI_PEI_READ_ONLY_VARIABLE2_PPI* variable;
  const EFI_PEI_SMBUS2_PPI* smbus;
};

using Calls = std::function<void(const Ppis&, Answers&)>;

std::string bytesText(const UINT8* bytes, std::size_t size) {
  std::string out;
  for (std::size_t i = 0; i < size; ++i) out += std::to_string(bytes[i]) + " ";
  return out;
}

// GetVariable with a buffer of `bufferSize` bytes set to 0xEE; nullptr
// arguments where the row says so.
struct Read {
  const CHAR16* name = u"MonotonicCounter";
  const EFI_GUID* guid = &CounterVariableGuid;
  bool attributes = true;
  bool size = true;
  UINTN sizeIn = 8;
  bool buffer = true;
};

Calls getVariable(Read r) {
  return [r](const Ppis& p, Answers& out) {
    UINT8 data[16];
    std::memset(data, 0xEE, sizeof data);
    UINT32 attributes = 0xDDDDDDDD;
    UINTN size = r.sizeIn;
    const EFI_STATUS status = p.variable->GetVariable(p.variable, r.name, r.guid, r.attributes ? &attributes : nullptr,
                                                      r.size ? &size : nullptr, r.buffer ? data : nullptr);
    out.push_back("status " + std::to_string(status) + " size " + std::to_string(size) + " attributes " +
                  std::to_string(attributes) + " data " + bytesText(data, sizeof data));
  };
}

// Execute with the caller's byte set to `byte`.
struct Transaction {
  UINTN address = 0x1F;
  UINTN command = 0x10;
  EFI_SMBUS_OPERATION operation = EfiSmbusReadByte;
  BOOLEAN pec = FALSE;
  bool length = true;
  UINTN lengthIn = 1;
  bool buffer = true;
  UINT8 byte = 0x5A;
};

Calls execute(Transaction t) {
  return [t](const Ppis& p, Answers& out) {
    EFI_SMBUS_DEVICE_ADDRESS address;
    std::memcpy(&address, &t.address, sizeof address);
    UINTN length = t.lengthIn;
    UINT8 byte = t.byte;
    const EFI_STATUS status = p.smbus->Execute(p.smbus, address, t.command, t.operation, t.pec,
                                               t.length ? &length : nullptr, t.buffer ? &byte : nullptr);
    out.push_back("status " + std::to_string(status) + " length " + std::to_string(length) + " byte " +
                  std::to_string(byte));
  };
}

Calls several(std::vector<Calls> calls) {
  return [calls](const Ppis& p, Answers& out) {
    for (const Calls& c : calls) c(p, out);
  };
}

Calls unused() {
  return [](const Ppis& p, Answers& out) {
    UINTN size = 0;
    EFI_SMBUS_DEVICE_ADDRESS address{};
    out.push_back(std::to_string(p.variable->NextVariableName(p.variable, &size, nullptr, nullptr)));
    out.push_back(std::to_string(p.smbus->ArpDevice(p.smbus, TRUE, nullptr, nullptr)));
    out.push_back(std::to_string(p.smbus->GetArpMap(p.smbus, &size, nullptr)));
    out.push_back(std::to_string(p.smbus->Notify(p.smbus, address, 0, nullptr)));
  };
}

struct Outcome {
  Answers answers;
  std::vector<std::string> events;
  std::array<std::uint8_t, 256> registers{};
};

bool isBoardEvent(const sim::TraceEvent& e) {
  return std::holds_alternative<sim::VariableRead>(e) || std::holds_alternative<sim::SmbusTransaction>(e) ||
         std::holds_alternative<sim::Violation>(e);
}

Outcome throughTheHostModel(const sim::Scenario& s, const Calls& calls) {
  sim::Board board(s);
  sim::NativeFrontEnd frontEnd(board);
  sim::ActiveBoardScope scope(board);
  Outcome out;
  calls({reinterpret_cast<const EFI_PEI_READ_ONLY_VARIABLE2_PPI*>(frontEnd.ppiAddress(sim::BoardPpi::Variable)),
         frontEnd.smbusPpi()},
        out.answers);
  for (const sim::TraceEvent& e : board.trace()) {
    if (!isBoardEvent(e)) continue;
    const sim::TraceEntry entry = std::visit([](const auto& event) { return sim::TraceEntry{event}; }, e);
    out.events.push_back(seenLine(SeenEntry{entry}));
  }
  out.registers = board.registers();
  return out;
}

Outcome throughTheCompanion(const sim::Scenario& s, const Calls& calls) {
  const std::vector<std::uint8_t> wire = encodeScenario(s);
  auto board = std::make_unique<BOARD>();
  std::copy(wire.begin(), wire.end(), board->Scenario);
  board->ScenarioSize = static_cast<UINT32>(wire.size());
  Outcome out;
  // The companion's event port, as the host's port bus sees it.
  sim::Board ports{sim::Scenario{}};
  {
    sim::ActiveBoardScope scope(ports);
    EventBegin(TRUE);
    EXPECT_TRUE(LoadScenario(board.get()));
    PrepareBoardPpis(board.get());
    calls({&board->VariablePpi.Ppi, &board->SmbusPpi.Ppi}, out.answers);
    EventEnd();
  }
  std::vector<std::uint8_t> stream;
  for (const sim::PortAccess& a : sim::eventsOf<sim::PortAccess>(ports.trace())) {
    if (a.write && a.port == VELKOR_EVENT_PORT) stream.push_back(a.value);
  }
  const BoardReport report = readBoardRecords(stream);
  EXPECT_FALSE(report.malformed) << report.malformed.value_or("");
  for (const StreamEntry& e : report.trace) out.events.push_back(seenLine(e.entry));
  std::copy(std::begin(board->State.Registers), std::end(board->State.Registers), out.registers.begin());
  return out;
}

// The default board with a variable that fails, an empty one, and the
// controller's registers numbered.
sim::Scenario board() {
  sim::Scenario s = sim::defaultScenario();
  s.withVariable(u"Empty", SetupVariableGuid, {});
  s.variables.push_back({u"Broken", SetupVariableGuid, {1, 2}, EFI_DEVICE_ERROR});
  for (unsigned i = 0; i < 256; ++i) s.registers[i] = static_cast<std::uint8_t>(i ^ 0xA5);
  return s;
}

struct Row {
  const char* name;
  std::function<void(sim::Scenario&)> change;
  Calls calls;
};

const sim::SmbusFault kReadsOf0x10Fail{sim::SmbusOp::Read, 0x10, std::nullopt, EFI_TIMEOUT, 0x3C};

const Row kRows[] = {
    {"a variable read whole", {}, getVariable({})},
    {"a buffer too small gives the size needed", {}, getVariable({.sizeIn = 2})},
    {"a variable of another GUID or name is missing", {},
     several({getVariable({.guid = &SetupVariableGuid}), getVariable({.name = u"Monotonic"}),
              getVariable({.name = u"MonotonicCounterX"})})},
    {"a variable that fails fails every read", {}, getVariable({.name = u"Broken", .guid = &SetupVariableGuid})},
    {"no buffer for data that must be written", {}, getVariable({.buffer = false})},
    {"an empty variable needs no buffer", {},
     getVariable({.name = u"Empty", .guid = &SetupVariableGuid, .sizeIn = 0, .buffer = false})},
    {"without attributes", {}, getVariable({.attributes = false})},
    {"without a name, a GUID or a size: violations", {},
     several({getVariable({.name = nullptr}), getVariable({.guid = nullptr}), getVariable({.size = false})})},
    {"register reads and writes at the controller", {},
     several({execute({}), execute({.command = 0x13, .operation = EfiSmbusWriteByte, .byte = 0x42}),
              execute({.command = 0x13}), execute({.command = 0xFF})})},
    {"no device but the controller answers", {},
     several({execute({.address = 0x1E}), execute({.address = 0x9F})})},
    {"PEC, a length other than 1, a command past 0xff", {},
     several({execute({.pec = TRUE}), execute({.lengthIn = 2}), execute({.command = 0x100})})},
    {"an operation neither read-byte nor write-byte: a violation", {},
     several({execute({.operation = EfiSmbusReadWord, .lengthIn = 2}), execute({.operation = EfiSmbusQuickWrite})})},
    {"without a length or a buffer: violations", {},
     several({execute({.length = false}), execute({.buffer = false})})},
    {"a fault by command leaves junk in a failed read only",
     [](sim::Scenario& s) { s.smbusFaults = {kReadsOf0x10Fail, {sim::SmbusOp::Any, 0x11, {}, EFI_DEVICE_ERROR, 7}}; },
     several({execute({}), execute({.command = 0x00}), execute({.command = 0x11, .operation = EfiSmbusWriteByte}),
              execute({.command = 0x11})})},
    {"a fault by transaction ordinal counts faulted transactions too",
     [](sim::Scenario& s) {
       s.smbusFaults = {{sim::SmbusOp::Any, std::nullopt, 0u, EFI_DEVICE_ERROR},
                        {sim::SmbusOp::Any, std::nullopt, 2u, EFI_NOT_READY}};
     },
     several({execute({}), execute({}), execute({}), execute({})})},
    {"a fault by operation, before the address is looked at",
     [](sim::Scenario& s) { s.smbusFaults = {{sim::SmbusOp::Write, std::nullopt, {}, EFI_UNSUPPORTED, 9}}; },
     several({execute({.address = 0x1E, .operation = EfiSmbusWriteByte}), execute({.address = 0x1E}),
              execute({.command = 0x13, .operation = EfiSmbusWriteByte, .byte = 1})})},
    {"the first fault that matches wins",
     [](sim::Scenario& s) {
       s.smbusFaults = {{sim::SmbusOp::Read, std::nullopt, 1u, EFI_TIMEOUT}, kReadsOf0x10Fail};
     },
     several({execute({}), execute({})})},
    {"the services the module has no business calling", {}, unused()},
};

TEST(BoardWrappers, HostModelAndCompanionGiveTheSameAnswersAndEvents) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    sim::Scenario s = board();
    if (row.change) row.change(s);
    const Outcome host = throughTheHostModel(s, row.calls);
    const Outcome companion = throughTheCompanion(s, row.calls);
    EXPECT_EQ(host.answers, companion.answers);
    EXPECT_EQ(host.events, companion.events);
    EXPECT_FALSE(host.events.empty());
    EXPECT_EQ(host.registers, companion.registers);
  }
}

// The rules themselves, seen through the host model: the table above makes
// the companion agree with these.
TEST(BoardWrappers, TheRulesAnswerAsTheBoardPromises) {
  sim::Scenario s = board();
  s.smbusFaults = {kReadsOf0x10Fail};
  const Outcome out = throughTheHostModel(
      s, several({getVariable({.sizeIn = 2}), getVariable({.name = u"Broken", .guid = &SetupVariableGuid}), execute({}),
                  execute({.command = 0x13, .operation = EfiSmbusWriteByte, .byte = 0x42}),
                  execute({.operation = EfiSmbusReadWord}), unused()}));
  EXPECT_THAT(out.events,
              ::testing::ElementsAre(
                  "var   get     \"MonotonicCounter\" CounterVariableGuid size=2 -> EFI_BUFFER_TOO_SMALL size=4",
                  "var   get     \"Broken\" SetupVariableGuid size=8 -> EFI_DEVICE_ERROR size=8",
                  "smbus read  a=1f c=10 -> EFI_TIMEOUT, junk 0x3c", "smbus write a=1f c=13 <- 0x42 EFI_SUCCESS",
                  "VIOLATION SMBus operation 6 is neither read-byte nor write-byte",
                  "smbus read-word a=1f c=10 -> EFI_UNSUPPORTED", "VIOLATION call of unused service NextVariableName",
                  "VIOLATION call of unused service ArpDevice", "VIOLATION call of unused service GetArpMap",
                  "VIOLATION call of unused service Notify"));
  EXPECT_EQ(out.answers[0].substr(0, out.answers[0].find(" data")),
            "status " + std::to_string(EFI_BUFFER_TOO_SMALL) + " size 4 attributes " + std::to_string(0xDDDDDDDDu));
  EXPECT_EQ(out.answers[2], "status " + std::to_string(EFI_TIMEOUT) + " length 1 byte 60");  // the junk
  EXPECT_EQ(out.registers[0x13], 0x42);
}

}  // namespace
}  // namespace velkor::realcore
