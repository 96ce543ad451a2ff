// The contract between the host and the companion board PEIM, across both
// sides without a boot: the host's scenario read by the companion's own
// loader, and the companion's own event records read by the host, every
// field and every kind; then the event stream as the guest may spoil it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "board-peim/Board.h"
#include "board-peim/Events.h"
#include "module/VelkorGuids.h"
#include "platform/Hob.h"
#include "realcore/BoardRecords.h"
#include "realcore/FirmwareRun.h"
#include "realcore/NativeComparison.h"
#include "realcore/ScenarioEncoding.h"
#include "sim/model/ActiveBoard.h"
#include "sim/model/Board.h"
#include "sim/model/Guid.h"
#include "sim/native/Run.h"
#include "tests/support/ProgramRun.h"

namespace velkor::realcore {
namespace {

// Both lookups are dereferenced while the constants are initialised, before any test runs, so the
// name must be known and the text must parse.
const EFI_GUID kSetupGuid = *sim::guidOfName("SetupVariableGuid");
const EFI_GUID kOtherGuid = *sim::parseGuid("01234567-89ab-cdef-0123-456789abcdef");

// ---- The scenario: encoded by the host, loaded by the companion's code.

struct LoadedBoard {
  // The board starts zeroed, so a field the loader does not fill reads as 0 in the comparisons.
  BOARD board{};
  BOOLEAN loaded = FALSE;
};

// Puts the host's bytes where the companion's loader expects them, in Scenario with their length
// in ScenarioSize, and then runs that loader. The caller must check the loaded flag before it
// trusts the other fields.
std::unique_ptr<LoadedBoard> loaded(const std::vector<std::uint8_t>& wire) {
  auto out = std::make_unique<LoadedBoard>();
  EXPECT_LE(wire.size(), sizeof out->board.Scenario);
  std::copy(wire.begin(), wire.end(), out->board.Scenario);
  out->board.ScenarioSize = static_cast<UINT32>(wire.size());
  sim::Board errors{sim::Scenario{}};
  // Companion code reaches its ports through the active simulated board, so one has to be active
  // for as long as LoadScenario runs. What lands on it is not examined here.
  sim::ActiveBoardScope scope(errors);
  out->loaded = LoadScenario(&out->board);
  return out;
}

std::u16string nameOf(const VELKOR_BOARD_VARIABLE& v) {
  std::u16string name;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(v.Name);
  for (UINT32 i = 0; i < v.NameLength; ++i) name += static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  return name;
}

// Holds at least one set and one empty case of each optional field, with values chosen so that a
// swapped or shortened field shows.
sim::Scenario everyFieldSet() {
  sim::Scenario s;
  s.bootMode = 0x20;
  s.variablePpi = true;
  s.smbusPpi = false;
  s.deliveries = 3;
  // Since 7 and 256 share no factor, no two of the 256 registers get the same value, and a shifted
  // table is noticed. Register 0 holds 1, and register 37 holds 260 cut to a byte, which is 4.
  for (std::size_t i = 0; i < s.registers.size(); ++i) s.registers[i] = static_cast<std::uint8_t>(i * 7 + 1);
  // The first variable has data and no status. The second has a name beyond ASCII, no data and a
  // failing status.
  s.variables = {{u"Setup", kSetupGuid, {1, 2, 3}, std::nullopt}, {u"Caf\u00e9", kOtherGuid, {}, EFI_DEVICE_ERROR}};
  // The three faults cover the three operations. The transaction number 0x12345 does not fit 16
  // bits, and 0xFF is the largest value of a byte.
  s.smbusFaults = {{sim::SmbusOp::Read, 0x10, std::nullopt, EFI_TIMEOUT, 0x0F},
                   {sim::SmbusOp::Write, std::nullopt, 4u, EFI_DEVICE_ERROR, std::nullopt},
                   {sim::SmbusOp::Any, 0xFF, 0x12345u, EFI_UNSUPPORTED, 0xFF}};
  return s;
}

// The two PPI flags are the reverse of those in everyFieldSet, so a loader that mixed them up or
// fixed them would fail. Zero deliveries and empty lists must load as well.
sim::Scenario nothingSet() {
  sim::Scenario s;
  s.variablePpi = false;
  s.smbusPpi = true;
  s.deliveries = 0;
  return s;
}

UINT32 faultOperation(sim::SmbusOp op) {
  return op == sim::SmbusOp::Read    ? VELKOR_BOARD_FAULT_READ
         : op == sim::SmbusOp::Write ? VELKOR_BOARD_FAULT_WRITE
                                     : VELKOR_BOARD_FAULT_ANY;
}

TEST(BoardWire, TheCompanionLoadsEveryFieldTheHostWrites) {
  const struct {
    const char* name;
    sim::Scenario scenario;
  } rows[] = {{"every field set", everyFieldSet()}, {"nothing set", nothingSet()}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const sim::Scenario& s = row.scenario;
    const auto board = loaded(encodeScenario(s));
    ASSERT_TRUE(board->loaded);
    const VELKOR_BOARD_STATE& b = board->board.State;
    EXPECT_EQ(b.BootMode, s.bootMode);
    EXPECT_EQ(b.HasVariablePpi != 0, s.variablePpi);
    EXPECT_EQ(b.HasSmbusPpi != 0, s.smbusPpi);
    EXPECT_EQ(b.Deliveries, s.deliveries);
    EXPECT_TRUE(std::equal(s.registers.begin(), s.registers.end(), b.Registers));
    ASSERT_EQ(b.VariableCount, s.variables.size());
    for (std::size_t i = 0; i < s.variables.size(); ++i) {
      const sim::VariableSpec& want = s.variables[i];
      const VELKOR_BOARD_VARIABLE& got = b.Variables[i];
      EXPECT_EQ(nameOf(got), want.name);
      EXPECT_TRUE(sim::sameGuid(got.Guid, want.guid));
      EXPECT_EQ(got.Fails != 0, want.status.has_value());
      EXPECT_EQ(got.Status, want.status.value_or(EFI_SUCCESS));
      EXPECT_EQ(std::vector<std::uint8_t>(got.Data, got.Data + got.DataSize), want.data);
    }
    ASSERT_EQ(b.FaultCount, s.smbusFaults.size());
    for (std::size_t i = 0; i < s.smbusFaults.size(); ++i) {
      const sim::SmbusFault& want = s.smbusFaults[i];
      const VELKOR_BOARD_FAULT& got = b.Faults[i];
      EXPECT_EQ(got.Operation, faultOperation(want.op));
      EXPECT_EQ(got.HasCommand != 0, want.command.has_value());
      EXPECT_EQ(got.Command, want.command.value_or(0));
      EXPECT_EQ(got.HasTransaction != 0, want.transaction.has_value());
      EXPECT_EQ(got.Transaction, want.transaction.value_or(0));
      EXPECT_EQ(got.Status, want.status);
      EXPECT_EQ(got.HasJunk != 0, want.junk.has_value());
      EXPECT_EQ(got.Junk, want.junk.value_or(0));
    }
  }
}

// ---- The events: written by the companion's code, read by the host.

// The bytes the companion's calls wrote to its event port.
std::vector<std::uint8_t> emitted(const std::function<void()>& calls) {
  sim::Board ports{sim::Scenario{}};
  {
    // The calls write their records byte by byte to the active board's ports. The inner block ends
    // the scope before the trace is read.
    sim::ActiveBoardScope scope(ports);
    calls();
  }
  std::vector<std::uint8_t> bytes;
  for (const sim::PortAccess& access : sim::eventsOf<sim::PortAccess>(ports.trace())) {
    // Reads and accesses to other ports are skipped; the remaining values, in trace order, form
    // the stream.
    if (access.write && access.port == VELKOR_EVENT_PORT) bytes.push_back(access.value);
  }
  return bytes;
}

// One event between BEGIN and END, read back.
BoardReport framed(const std::function<void()>& event) {
  // The reader refuses a stream that does not open with BEGIN, so a single event has to be wrapped
  // before it can be read back.
  const std::vector<std::uint8_t> stream = emitted([&] {
    EventBegin(TRUE);
    event();
    EventEnd();
  });
  BoardReport report = readBoardRecords(stream);
  // The message is evaluated only when the expectation fails, which is just when malformed holds a
  // text.
  EXPECT_FALSE(report.malformed) << *report.malformed;
  EXPECT_TRUE(report.ended);
  return report;
}

SeenEntry onlyEvent(const BoardReport& report) {
  EXPECT_EQ(report.trace.size(), 1u);
  // With an empty trace, the caller gets a blank BootModeSet to compare, since front() on an empty
  // list is undefined. The count has already been reported as a failure.
  return report.trace.empty() ? SeenEntry{BootModeSet{}} : report.trace.front().entry;
}

// The simulator's kinds are first made a TraceEntry and then a SeenEntry. PpiPlaced and
// BootModeSet belong to the real-core side and need no such step.
SeenEntry model(sim::TraceEntry entry) { return entry; }

TEST(BoardWire, EveryTraceEventKindReadsBackWithEveryField) {
  const CHAR16 longName[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-*/xyz";
  const CHAR16 setupName[] = u"Set\u00e9up";
  const VELKOR_BOARD_VARIABLE_READ read{setupName, 6, &kSetupGuid, 0x100000000ull, 5, EFI_BUFFER_TOO_SMALL};
  const VELKOR_BOARD_VARIABLE_READ cut{longName, sizeof longName / sizeof longName[0] - 1, &kOtherGuid, 0, 0,
                                       EFI_NOT_FOUND};
  VELKOR_BOARD_SMBUS_TRANSACTION smbus{};
  smbus.Address = 0x9F;
  smbus.Command = 0x1234;
  smbus.Length = 2;
  smbus.Operation = EfiSmbusReadByte;
  smbus.Status = EFI_TIMEOUT;
  smbus.Pec = 1;
  smbus.Value = 0xAB;
  smbus.HasJunk = 1;
  smbus.Junk = 0xCD;
  const struct {
    const char* name;
    std::function<void()> emit;
    SeenEntry expected;
  } rows[] = {
      {"PPI placed", [] { EventPpiPlaced(&gEfiPeiSmbus2PpiGuid, TRUE, EFI_OUT_OF_RESOURCES); },
       PpiPlaced{gEfiPeiSmbus2PpiGuid, true, EFI_OUT_OF_RESOURCES}},
      {"boot mode set", [] { EventBootModeSet(0x11, EFI_INVALID_PARAMETER); },
       BootModeSet{0x11, EFI_INVALID_PARAMETER}},
      {"PPI installed", [] { EventPpiInstalled(&VelkorTriggerPpiGuid); },
       model(sim::PpiInstalled{VelkorTriggerPpiGuid})},
      {"variable read", [&] { EventVariableRead(&read); },
       model(sim::VariableRead{"Set?up", kSetupGuid, 0x100000000ull, 5, EFI_BUFFER_TOO_SMALL})},
      {"variable read of a name cut short", [&] { EventVariableRead(&cut); },
       model(sim::VariableRead{std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-*/")
                                   .substr(0, VELKOR_EVENT_NAME_UNITS),
                               kOtherGuid, 0, 0, EFI_NOT_FOUND})},
      {"SMBus transaction", [&] { EventSmbus(&smbus); },
       model(sim::SmbusTransaction{0x9F, 0x1234, EfiSmbusReadByte, true, 2, 0xAB, EFI_TIMEOUT, 0xCD})},
      {"violation", [] { EventViolation("SMBus operation 7 is neither read-byte nor write-byte"); },
       model(sim::Violation{"SMBus operation 7 is neither read-byte nor write-byte"})},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const SeenEntry got = onlyEvent(framed(row.emit));
    EXPECT_EQ(got, row.expected) << seenLine(got) << "\n" << seenLine(row.expected);
  }
}

TEST(BoardWire, TheReportAroundTheTraceReadsBack) {
  std::vector<std::uint8_t> hob(72);
  const std::uint16_t type = EFI_HOB_TYPE_GUID_EXTENSION, length = 72;
  for (std::size_t i = 0; i < hob.size(); ++i) hob[i] = static_cast<std::uint8_t>(0x40 + i);
  UINT8 registers[256];
  for (unsigned i = 0; i < 256; ++i) registers[i] = static_cast<UINT8>(255 - i);

  VELKOR_EVENT_MODULE_IMAGE_RECORD image{};
  image.Where = VELKOR_MODULE_IN_PLACE;
  image.SectionType = 0x12;
  image.ImageAddress = 0x851f48;
  image.ImageBase = 0x851d20;
  image.EntryPoint = 0x851f40;
  const std::vector<std::uint8_t> stream = emitted([&] {
    EventBegin(FALSE);
    EventModuleImage(&image);
    EventError("the scenario has %d bytes, more than the %d this board holds", 9000, 8192);
    EventVelkorHob(5, hob.data(), type, length);
    EventRegisters(registers);
    EventEnd();
  });
  const BoardReport report = readBoardRecords(stream);
  ASSERT_FALSE(report.malformed) << *report.malformed;
  EXPECT_EQ(report.phase, "before memory");
  EXPECT_TRUE(report.ended);
  EXPECT_THAT(report.errors,
              ::testing::ElementsAre("the scenario has 9000 bytes, more than the 8192 this board holds"));
  ASSERT_EQ(report.hobs.size(), 1u);
  EXPECT_EQ(report.hobs[0].index, 5u);
  EXPECT_EQ(report.hobs[0].type, type);
  EXPECT_EQ(report.hobs[0].length, length);
  EXPECT_EQ(report.hobs[0].data, std::vector<std::uint8_t>(hob.begin() + sizeof(EFI_HOB_GUID_TYPE), hob.end()));
  ASSERT_TRUE(report.registers);
  EXPECT_TRUE(std::equal(report.registers->begin(), report.registers->end(), registers));
  ASSERT_TRUE(report.moduleImage);
  EXPECT_FALSE(report.moduleImage->shadowed);
  EXPECT_TRUE(report.moduleImage->te);
  EXPECT_EQ(report.moduleImage->address, 0x851f48u);
  EXPECT_EQ(report.moduleImage->base, 0x851d20u);
  EXPECT_EQ(report.moduleImage->entryPoint, 0x851f40u);
  EXPECT_EQ(framed([] {}).phase, "after memory");
  EXPECT_FALSE(framed([] {}).moduleImage);
}

// ---- The stream as the guest may spoil it: each a named mutation of a
// valid one, each one line saying where and what, never a crash.

// BEGIN (16 bytes), an SMBus transaction (40), REGISTERS (260), MODULE_IMAGE
// (36), END (4).
std::vector<std::uint8_t> validStream() {
  VELKOR_EVENT_MODULE_IMAGE_RECORD image{};
  image.Where = VELKOR_MODULE_SHADOWED;
  image.SectionType = 0x10;
  VELKOR_BOARD_SMBUS_TRANSACTION smbus{};
  smbus.Address = 0x1F;
  smbus.Operation = EfiSmbusReadByte;
  smbus.Length = 1;
  const UINT8 registers[256] = {};
  return emitted([&] {
    EventBegin(TRUE);
    EventSmbus(&smbus);
    EventRegisters(registers);
    EventModuleImage(&image);
    EventEnd();
  });
}

constexpr std::size_t kSmbusAt = sizeof(VELKOR_EVENT_BEGIN_RECORD);
constexpr std::size_t kRegistersAt = kSmbusAt + sizeof(VELKOR_EVENT_SMBUS_RECORD);
constexpr std::size_t kImageAt = kRegistersAt + sizeof(VELKOR_EVENT_REGISTERS_RECORD);

// Writes low byte first, as the stream stores its numbers. A record starts with its kind in two
// bytes and its size in the next two, which is why the rows write at kSmbusAt and kSmbusAt + 2.
void put16(std::vector<std::uint8_t>& s, std::size_t at, std::uint16_t value) {
  s[at] = static_cast<std::uint8_t>(value);
  s[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// A variable read of a name filling its field, put before REGISTERS, with
// its name length set to `units`.
void insertVariableRead(std::vector<std::uint8_t>& s, std::uint32_t units) {
  const CHAR16 fullName[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-";
  static_assert(sizeof fullName / sizeof fullName[0] == VELKOR_EVENT_NAME_UNITS + 1);
  const VELKOR_BOARD_VARIABLE_READ read{fullName, VELKOR_EVENT_NAME_UNITS, &kSetupGuid, 8, 8, EFI_SUCCESS};
  std::vector<std::uint8_t> record = emitted([&] { EventVariableRead(&read); });
  const std::size_t lengthAt = offsetof(VELKOR_EVENT_VARIABLE_READ_RECORD, NameLength);
  for (std::size_t i = 0; i < 4; ++i) record[lengthAt + i] = static_cast<std::uint8_t>(units >> (8 * i));
  s.insert(s.begin() + kRegistersAt, record.begin(), record.end());
}

// spoil changes a valid stream in place, and message is the complete text the reader must then
// give.
struct Spoiling {
  const char* name;
  std::function<void(std::vector<std::uint8_t>&)> spoil;
  const char* message;
};

const Spoiling kSpoilings[] = {
    {"cut inside a record", [](auto& s) { s.resize(kSmbusAt + 30); },
     "the board PEIM's event record 2 at byte 16: its SMBUS record of 40 bytes is cut short after 30"},
    {"cut inside a header", [](auto& s) { s.resize(kSmbusAt + 3); },
     "the board PEIM's event record 2 at byte 16: truncated: the VELKOR_EVENT_HEADER.Size ends at 0x14, past the "
     "end of the 0x13-byte event stream"},
    {"an unknown kind", [](auto& s) { put16(s, kSmbusAt, 0x7F); },
     "the board PEIM's event record 2 at byte 16: its kind 0x7f is none this runner knows"},
    {"a length that lies long", [](auto& s) { put16(s, kSmbusAt + 2, 41); },
     "the board PEIM's event record 2 at byte 16: it says it is 41 bytes, but a SMBUS record is 40"},
    {"a length that lies short", [](auto& s) { put16(s, kSmbusAt + 2, 4); },
     "the board PEIM's event record 2 at byte 16: it says it is 4 bytes, but a SMBUS record is 40"},
    {"a flag neither 0 nor 1", [](auto& s) { s[kSmbusAt + offsetof(VELKOR_EVENT_SMBUS_RECORD, Pec)] = 2; },
     "the board PEIM's event record 2 at byte 16: VELKOR_EVENT_SMBUS_RECORD.Pec is 0x2, neither 0 nor 1"},
    {"no BEGIN first", [](auto& s) { s.erase(s.begin(), s.begin() + kSmbusAt); },
     "the board PEIM's event record 1 at byte 0: the stream opens with SMBUS, not BEGIN"},
    {"a second BEGIN", [](auto& s) { s.insert(s.begin() + kSmbusAt, s.begin(), s.begin() + kSmbusAt); },
     "the board PEIM's event record 2 at byte 16: a second BEGIN"},
    {"another form", [](auto& s) { s[offsetof(VELKOR_EVENT_BEGIN_RECORD, Version)] = 9; },
     "the board PEIM's event record 1 at byte 0: BEGIN is not of the event form this runner reads (magic "
     "0x56454b56, version 9)"},
    {"a module image neither in place nor shadowed",
     [](auto& s) { s[kImageAt + offsetof(VELKOR_EVENT_MODULE_IMAGE_RECORD, Where)] = 3; },
     "the board PEIM's event record 4 at byte 316: Where is 0x3, neither in place nor shadowed"},
    {"a module image of another section type",
     [](auto& s) { s[kImageAt + offsetof(VELKOR_EVENT_MODULE_IMAGE_RECORD, SectionType)] = 0x11; },
     "the board PEIM's event record 4 at byte 316: SectionType is 0x11, neither PE32 nor TE"},
    {"bytes after END", [](auto& s) { s.push_back(0); }, "the board PEIM's event stream goes on for 1 bytes after END"},
    {"a variable read naming one unit more than its name field holds",
     [](auto& s) { insertVariableRead(s, VELKOR_EVENT_NAME_UNITS + 1); },
     "the board PEIM's event record 3 at byte 56: VELKOR_EVENT_VARIABLE_READ_RECORD.NameLength is 65, more than "
     "the 64 the record holds"},
};

TEST(BoardWire, ASpoiledEventStreamIsOneLineAndWhatCameBeforeStays) {
  for (const Spoiling& c : kSpoilings) {
    SCOPED_TRACE(c.name);
    // Each row starts from a fresh stream, so the changes do not add up.
    std::vector<std::uint8_t> stream = validStream();
    c.spoil(stream);
    const BoardReport report = readBoardRecords(stream);
    ASSERT_TRUE(report.malformed);
    EXPECT_EQ(*report.malformed, c.message);
  }
  std::vector<std::uint8_t> cut = validStream();
  // This leaves 66 bytes: BEGIN and the SMBus transaction whole, and 10 bytes of REGISTERS. The
  // phase and the one trace entry survive, and the registers stay unset instead of half filled.
  cut.resize(kRegistersAt + 10);
  const BoardReport report = readBoardRecords(cut);
  EXPECT_EQ(report.phase, "after memory");
  EXPECT_EQ(report.trace.size(), 1u);
  EXPECT_FALSE(report.registers);
}

// Through the runner: a boot whose stream was cut short is one problem of
// the run, which the comparison puts first.
TEST(BoardWire, ACutStreamIsOneProblemOfTheRun) {
  // The directory must outlive outcomeOf, which works from the three files named in the boot.
  test::ScratchDirectory dir;
  std::vector<std::uint8_t> stream = validStream();
  stream.resize(kRegistersAt + 10);
  QemuBoot boot;
  boot.exitStatus = 1;
  boot.events = dir.file("events.bin", stream);
  boot.console = dir.file("console.log", std::string("firmware text\n"));
  boot.portTrace = dir.file("ports.log", std::string());
  // The phase asked for matches the stream's BEGIN, which was written with TRUE, so the phase adds
  // no problem of its own. Neither do the exit status of 1 and the empty port trace; the cut is
  // the single problem expected.
  const FirmwareOutcome outcome = outcomeOf(boot, "after memory");
  EXPECT_THAT(outcome.problems,
              ::testing::ElementsAre("the board PEIM's event record 3 at byte 56: its REGISTERS record of 260 bytes "
                                     "is cut short after 10"));
  // The native run is a full default boot, so more differences may follow. The test looks at the
  // first alone, which must be the problem with its text unchanged.
  const std::vector<Difference> differences = differencesFromNative(sim::runNative(sim::defaultScenario()), outcome);
  ASSERT_FALSE(differences.empty());
  EXPECT_EQ(differences.front().kind, DifferenceKind::Problem);
  EXPECT_EQ(differences.front().text, outcome.problems.front());
}

}  // namespace
}  // namespace velkor::realcore
