// Judging one run against the promises. What the run must do is worked out
// from the scenario alone (which answers the board gives), and what it did
// is read from the trace and the state it left; the module's code plays no
// part. Every value of the policy here (registers, CMOS bytes, gate offsets,
// sizes, messages) is restated from the level policy on purpose, not taken
// from the module's headers; only the GUIDs and the layout of VelkorHob,
// the record later firmware reads, come from them.
#include "tests/support/PolicyPromises.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string_view>

#include "module/VelkorGuids.h"
#include "module/VelkorPei.h"
#include "platform/Smbus2.h"
#include "sim/model/Guid.h"
#include "sim/model/HobMemory.h"
#include "sim/model/Status.h"

namespace velkor::test {

namespace {

constexpr uint64_t kControllerAddress = 0x1F;
constexpr uint8_t kLevelLowRegister = 0x00;
constexpr uint8_t kLevelHighRegister = 0x10;
constexpr uint8_t kGateFollowerRegister = 0x11;
constexpr uint8_t kClearedRegister = 0x13;
constexpr uint8_t kBit4 = 0x10;

constexpr uint8_t kLevelCmos = 0xCF;
constexpr uint8_t kDefaultsCmos = 0xEE;
constexpr uint8_t kDefaultLevel = 0x7F;
constexpr uint8_t kDefaultsMark = 0x90;
constexpr uint16_t kUpperIndexPort = 0x72;
constexpr uint16_t kUpperDataPort = 0x73;
constexpr uint16_t kDelayPort = 0xEB;
// These follow the index write and again the data access, so one CMOS access takes 1 + 30 + 1 + 30
// = 62 port accesses.
constexpr unsigned kDelayWrites = 30;

constexpr size_t kCounterBuffer = 4;
constexpr size_t kSetupBuffer = 1452;
// A Setup variable must be at least 952 bytes long to hold the last of these.
constexpr std::array<size_t, 4> kGateOffsets = {936, 941, 946, 951};

constexpr size_t kHobLength = sizeof(VelkorHob);
constexpr size_t kHobZeroedFrom = offsetof(VelkorHob, Zeroed);
// Counted from the start of the HOB, header included: 24 bytes of header and GUID, then data byte
// 40, gives 64.
constexpr size_t kHobLevelByte = offsetof(VelkorHob, Level);

// Each level has exactly one bit clear. None of them has a zero nibble, so a level put together
// with a failed register read, which counts as 0, can never be valid.
constexpr std::array<uint8_t, 8> kLevels = {0x7F, 0xBF, 0xDF, 0xEF, 0xF7, 0xFB, 0xFD, 0xFE};

constexpr const char* kTag = "[KelOcDebug] ";

// How far a run gets, in order: each stage has passed every earlier one.
enum class Path { NotDelivered, NoVariablePpi, SetupUnreadable, NoSmbusPpi, Normal, Defaults };

// What the scenario alone demands of the run. The early result has a meaning only when the run
// does not complete, and the first-boot and gate flags keep their false defaults when the run ends
// before they are worked out.
struct Expectation {
  Path path = Path::NotDelivered;
  EFI_STATUS earlyResult = EFI_SUCCESS;  // the result of a run that ends early
  bool firstBoot = false;
  bool hob = false;  // CreateHob succeeds
  bool gateOpen = false;

  // These three compare by the order in which Path is declared, so a new stage must be put in its
  // place in that order. NoSmbusPpi, for example, has found the variable PPI and read Setup but is
  // not completed. Normal and Defaults are two ways to complete, so they are told apart by
  // equality.
  bool foundVariablePpi() const { return path >= Path::SetupUnreadable; }
  bool readSetup() const { return path >= Path::NoSmbusPpi; }
  bool completed() const { return path >= Path::Normal; }
  bool normal() const { return path == Path::Normal; }
  bool defaults() const { return path == Path::Defaults; }
};

// Text beyond 511 characters is cut, not overrun.
std::string format(const char* pattern, ...) {
  char text[512];
  va_list args;
  va_start(args, pattern);
  std::vsnprintf(text, sizeof text, pattern, args);
  va_end(args);
  return text;
}

bool isLevel(uint8_t byte) { return std::find(kLevels.begin(), kLevels.end(), byte) != kLevels.end(); }

// Both name and GUID must match, and the first match wins. The pointer leads into the scenario, so
// it is valid only as long as the scenario's variable list is left alone.
const sim::VariableSpec* variableOf(const sim::Scenario& s, std::u16string_view name, const EFI_GUID& guid) {
  for (const sim::VariableSpec& v : s.variables) {
    if (v.name == name && sim::sameGuid(v.guid, guid)) return &v;
  }
  return nullptr;
}

// What the board answers to GetVariable with a buffer of `buffer` bytes.
EFI_STATUS variableAnswer(const sim::VariableSpec* v, size_t buffer) {
  if (v == nullptr) return EFI_NOT_FOUND;
  // A status forced by the scenario wins over the size test. Without one, data that exactly fills
  // the buffer is still read: 1452 bytes of Setup succeed, 1453 give EFI_BUFFER_TOO_SMALL.
  if (v->status) return *v->status;
  return v->data.size() > buffer ? EFI_BUFFER_TOO_SMALL : EFI_SUCCESS;
}

// The gate is open when Setup holds every gate byte and each of them is 1; a
// Setup too short to hold them all keeps it closed.
bool gateOpen(const sim::VariableSpec& setup) {
  // The length is tested before the byte is looked at, so a short Setup closes the gate without a
  // read past its data.
  return std::all_of(kGateOffsets.begin(), kGateOffsets.end(),
                     [&](size_t at) { return at < setup.data.size() && setup.data[at] == 1; });
}

// Asks the scenario in the order the run meets its obstacles and returns at the first that stops
// it. The order matters: with both PPIs missing, for example, the run must end at the variable PPI
// and never get as far as the SMBus one.
Expectation expectationFor(const sim::Scenario& s) {
  Expectation e;
  if (EFI_ERROR(s.notifyPpiStatus) || s.deliveries == 0) return e;
  if (!s.variablePpi) {
    e.path = Path::NoVariablePpi;
    e.earlyResult = EFI_NOT_FOUND;
    return e;
  }
  // Every failure to read the counter counts as a first boot, not only a missing variable: a
  // counter of 5 bytes does not fit the buffer of 4 and has the same effect.
  e.firstBoot = EFI_ERROR(variableAnswer(variableOf(s, u"MonotonicCounter", CounterVariableGuid), kCounterBuffer));
  // Settled before Setup is looked at, because a run that then fails on Setup or on the SMBus PPI
  // must still have created its HOB. A failed creation does not end the run.
  e.hob = !EFI_ERROR(s.createHobStatus) && !s.createHobNull;
  const sim::VariableSpec* setup = variableOf(s, u"Setup", SetupVariableGuid);
  EFI_STATUS setupStatus = variableAnswer(setup, kSetupBuffer);
  if (EFI_ERROR(setupStatus)) {
    e.path = Path::SetupUnreadable;
    e.earlyResult = setupStatus;
    return e;
  }
  if (!s.smbusPpi) {
    e.path = Path::NoSmbusPpi;
    e.earlyResult = EFI_NOT_FOUND;
    return e;
  }
  // Setup cannot be null here: a missing variable answers EFI_NOT_FOUND, which has already
  // returned above.
  e.gateOpen = gateOpen(*setup);
  // One of these causes is enough. The gate plays no part in the choice; on the defaults path it
  // is simply ignored.
  const bool defaults = EFI_ERROR(s.bootModeStatus) || s.bootMode == 0x04 || s.bootMode == 0x20 || e.firstBoot;
  e.path = defaults ? Path::Defaults : Path::Normal;
  return e;
}

struct Smbus {
  size_t at;  // position in the trace
  sim::SmbusTransaction t;
  bool read() const { return t.operation == EfiSmbusReadByte; }
  bool write() const { return t.operation == EfiSmbusWriteByte; }
  bool succeeded() const { return !EFI_ERROR(t.status); }
};

// The position is that of the index write that opens the access, and the direction and value are
// those of the data access that follows it.
struct Cmos {
  size_t at;
  bool write;
  uint8_t index;
  uint8_t value;
};

// What a run did, gathered from its trace.
struct RunFacts {
  // The lists keep the order of the trace, and their positions all count from its start, so an
  // SMBus transaction can be compared with a port access to tell which came first.
  std::vector<Smbus> smbus;
  std::vector<Cmos> cmos;
  std::vector<size_t> portAccesses;
  std::optional<size_t> setupRead;   // the successful read of Setup
  std::optional<size_t> smbusFound;  // the successful LocatePpi of the SMBus PPI
};

// The promises broken so far. A promise's text is formatted only when it is
// broken, as most runs break none.
class Verdict {
 public:
  // The implicit object is argument 1 of a member function, so the pattern is argument 3 and its
  // values start at 4. The attribute lets the compiler check the values against the pattern.
  __attribute__((format(printf, 3, 4))) void expect(bool kept, const char* promise, ...) {
    if (kept) return;
    char text[512];
    va_list args;
    va_start(args, promise);
    std::vsnprintf(text, sizeof text, promise, args);
    va_end(args);
    lines_.emplace_back(text);
  }
  // Moves the lines out, so it can be called only on a verdict that is given up, as in
  // std::move(v).lines().
  std::vector<std::string> lines() && { return std::move(lines_); }

 private:
  std::vector<std::string> lines_;
};

std::string transactionText(const sim::SmbusTransaction& t) {
  const char* op = t.operation == EfiSmbusReadByte ? "read" : t.operation == EfiSmbusWriteByte ? "write" : "other op";
  return format("%s of 0x%02llx (0x%02x, %s)", op, static_cast<unsigned long long>(t.command), t.value,
                sim::statusText(t.status).c_str());
}

// Splits the port accesses into CMOS accesses: index write, 30 delay
// writes, data access, 30 delay writes, all through the upper-bank ports.
void decodeCmos(const std::vector<std::pair<size_t, sim::PortAccess>>& ports, RunFacts& facts, Verdict& v) {
  // The index only moves forward and each turn of the loop takes at least one access, so even a
  // garbled sequence comes to an end.
  size_t i = 0;
  // Takes the whole unbroken row of delay writes, however long, so that 31 are reported as 31 and
  // the extra one is not mistaken for the start of another access.
  auto delays = [&] {
    unsigned n = 0;
    while (i < ports.size() && ports[i].second.write && ports[i].second.port == kDelayPort &&
           ports[i].second.value == 0xFF) {
      ++n;
      ++i;
    }
    return n;
  };
  while (i < ports.size()) {
    const auto& [at, index] = ports[i];
    ++i;
    // Only this one access is dropped. The next turn tries again at the one after it, so a stray
    // access does not hide the correct ones that follow.
    if (!index.write || index.port != kUpperIndexPort) {
      v.expect(false, "port access outside a CMOS access through 0x72/0x73: %s of port 0x%02x",
               index.write ? "write" : "read", index.port);
      continue;
    }
    unsigned afterIndex = delays();
    v.expect(afterIndex == kDelayWrites, "CMOS index 0x%02x is followed by %u delay writes, not %u", index.value,
             afterIndex, kDelayWrites);
    // The access found here is not consumed: it may be the index write of the next CMOS access and
    // is looked at again as such.
    if (i == ports.size() || ports[i].second.port != kUpperDataPort) {
      v.expect(false, "CMOS index 0x%02x is written without a data access after it", index.value);
      continue;
    }
    const sim::PortAccess& data = ports[i].second;
    ++i;
    unsigned afterData = delays();
    v.expect(afterData == kDelayWrites, "CMOS data access at 0x%02x is followed by %u delay writes, not %u",
             index.value, afterData, kDelayWrites);
    // Recorded even when the delay counts were wrong, so that the checks on values and order still
    // see the access.
    facts.cmos.push_back({at, data.write, index.value, data.value});
  }
}

RunFacts factsOf(const sim::RunResult& r, Verdict& v) {
  RunFacts facts;
  // Port accesses are collected first and decoded after the loop, as one CMOS access is spread
  // over many trace events.
  std::vector<std::pair<size_t, sim::PortAccess>> ports;
  for (size_t at = 0; at < r.trace.size(); ++at) {
    const sim::TraceEvent& event = r.trace[at];
    if (const auto* t = std::get_if<sim::SmbusTransaction>(&event)) facts.smbus.push_back({at, *t});
    if (const auto* p = std::get_if<sim::PortAccess>(&event)) {
      ports.emplace_back(at, *p);
      facts.portAccesses.push_back(at);
    }
    if (const auto* read = std::get_if<sim::VariableRead>(&event)) {
      // Only the first successful read counts. A failed one does not permit the accesses that must
      // wait for Setup.
      if (!facts.setupRead && read->name == "Setup" && sim::sameGuid(read->guid, SetupVariableGuid) &&
          !EFI_ERROR(read->status)) {
        facts.setupRead = at;
      }
    }
    if (const auto* located = std::get_if<sim::PpiLocated>(&event)) {
      if (!facts.smbusFound && sim::sameGuid(located->guid, gEfiPeiSmbus2PpiGuid) && !EFI_ERROR(located->status)) {
        facts.smbusFound = at;
      }
    }
  }
  decodeCmos(ports, facts, v);
  return facts;
}

// Gives the first read even if it failed, so the caller has to look at the status. Null means that
// the register was not read at all.
const Smbus* firstRead(const RunFacts& facts, uint8_t reg) {
  for (const Smbus& s : facts.smbus) {
    if (s.read() && s.t.command == reg) return &s;
  }
  return nullptr;
}

// The low nibble that a level register gives: 0 when its read failed.
uint8_t nibble(const RunFacts& facts, uint8_t reg) {
  const Smbus* read = firstRead(facts, reg);
  return read != nullptr && read->succeeded() ? read->t.value & 0x0F : 0;
}

// The level the run must record, if any.
std::optional<uint8_t> levelToRecord(const Expectation& e, const RunFacts& facts) {
  if (e.defaults()) return kDefaultLevel;
  if (!e.normal() || !e.gateOpen) return std::nullopt;
  // Register 0x10 gives the high nibble and 0x00 the low one: 0x0F and 0x07 make 0xF7, which is a
  // level. If the read of 0x00 fails, the result is 0xF0, which is not, and nothing may be
  // recorded.
  uint8_t level = static_cast<uint8_t>(nibble(facts, kLevelHighRegister) << 4 | nibble(facts, kLevelLowRegister));
  return isLevel(level) ? std::optional<uint8_t>(level) : std::nullopt;
}

void checkBoardAndEntry(const sim::Scenario& s, const Expectation& e, const sim::RunResult& r, Verdict& v) {
  for (const std::string& what : r.violations) v.expect(false, "the board model caught: %s", what.c_str());
  if (r.entryStatus != s.notifyPpiStatus) {
    v.expect(false, "the entry point returns the status of NotifyPpi (%s), got %s",
             sim::statusText(s.notifyPpiStatus).c_str(), sim::statusText(r.entryStatus).c_str());
  }
  // More than one delivery has been turned away by brokenPromises, so a delivered trigger means
  // exactly one run here.
  const size_t deliveries = e.path == Path::NotDelivered ? 0 : 1;
  v.expect(r.notifyStatuses.size() == deliveries, "the notification runs %zu time(s), ran %zu", deliveries,
           r.notifyStatuses.size());
}

void checkMessages(const Expectation& e, const RunFacts& facts, const sim::RunResult& r, Verdict& v) {
  const std::string tag = kTag;
  std::vector<std::string> expected = {tag + "VelkorPeiEntryPoint[Start]\n"};
  if (e.path != Path::NotDelivered) expected.push_back(tag + "VelkorPeiInit[Start]\n");
  if (e.foundVariablePpi()) {
    expected.push_back(tag + "GetVariable MonotonicCounter\n");
    expected.push_back(tag + format("GetVariable MonotonicCounter IsFirstBoot = %d.\n", e.firstBoot ? 1 : 0));
  }
  // Sent once Setup is read, so a run that then misses the SMBus PPI has this message as its last.
  if (e.readSetup()) expected.push_back(tag + "GetVariable Setup Data.\n");
  if (e.normal()) {
    // The closing message shows CMOS 0xcf as read back at the end.
    uint8_t readBack = r.cmosAfter[kLevelCmos];
    // The last read of 0xcf wins. If the run made none, the byte left in CMOS at the end is used,
    // and the missing read is reported by checkCmosSequence.
    for (const Cmos& c : facts.cmos) {
      if (!c.write && c.index == kLevelCmos) readBack = c.value;
    }
    expected.push_back(tag + format("VelkorPeiInit - End, VELKOR_CMOS = 0x%x\n", readBack));
  }
  if (e.defaults()) expected.push_back(tag + "VelkorPeiEntryPoint[End]\n");

  // Counted apart from the comparison below, which stops at the first difference and could miss a
  // second closing message. The normal one is matched by its beginning, whatever level it shows.
  const auto closing = std::count_if(r.messages.begin(), r.messages.end(), [&](const std::string& m) {
    return m.starts_with(tag + "VelkorPeiInit - End") || m == tag + "VelkorPeiEntryPoint[End]\n";
  });
  v.expect(closing == (e.completed() ? 1 : 0),
           "a completed run sends exactly one closing message and an early end none; %td sent", closing);
  // Runs to the end of the longer list, so both a missing message and a surplus one are found.
  // Only the first difference is reported, since one message too many shifts all that follow.
  for (size_t i = 0; i < std::max(expected.size(), r.messages.size()); ++i) {
    const std::string want = i < expected.size() ? expected[i] : "(none)";
    const std::string got = i < r.messages.size() ? r.messages[i] : "(none)";
    if (want != got) {
      v.expect(false, "debug message %zu: expected \"%s\", got \"%s\"", i + 1, want.c_str(), got.c_str());
      break;
    }
  }
}

void checkResult(const Expectation& e, const RunFacts& facts, const sim::RunResult& r, Verdict& v) {
  // A notification that did not run has no result to judge; its count is checked in
  // checkBoardAndEntry.
  if (r.notifyStatuses.empty()) return;
  const EFI_STATUS got = r.notifyStatuses.front();
  std::optional<EFI_STATUS> want;
  const char* why = "";
  if (e.normal()) {
    want = EFI_SUCCESS;
    why = "the normal path returns EFI_SUCCESS";
  } else if (e.defaults()) {
    const Smbus* read11 = firstRead(facts, kGateFollowerRegister);
    v.expect(read11 != nullptr, "the defaults path reads register 0x11");
    // The status wanted comes from the trace, so a failed read of 0x11 must come back as the
    // result of the run. Without such a read nothing is compared, and only the missing read is
    // reported.
    if (read11 != nullptr) want = read11->t.status;
    why = "the defaults path returns the status of the register 0x11 read";
  } else {
    want = e.earlyResult;
    why = "a run that ends early returns the failing status";
  }
  if (want && got != *want) {
    v.expect(false, "%s (%s), got %s", why, sim::statusText(*want).c_str(), sim::statusText(got).c_str());
  }
}

// No register or CMOS access before Setup is read and the SMBus PPI found,
// and none at all on a run that ends early.
void checkAccessGate(const Expectation& e, const RunFacts& facts, Verdict& v) {
  std::optional<size_t> first;
  if (!facts.portAccesses.empty()) first = facts.portAccesses.front();
  // The earlier of the first port access and the first SMBus transaction. With no port access, the
  // transaction is compared with itself and is the first.
  if (!facts.smbus.empty()) first = std::min(first.value_or(facts.smbus.front().at), facts.smbus.front().at);
  if (!first) return;
  v.expect(e.completed(), "a run that ends early makes no register or CMOS access");
  v.expect(facts.setupRead && *facts.setupRead < *first, "no register or CMOS access before Setup is read");
  v.expect(facts.smbusFound && *facts.smbusFound < *first,
           "no register or CMOS access before the SMBus PPI is found");
}

void checkSmbusShape(const Expectation& e, const RunFacts& facts, Verdict& v) {
  for (const Smbus& s : facts.smbus) {
    const sim::SmbusTransaction& t = s.t;
    const bool knownRegister = t.command == kLevelLowRegister || t.command == kLevelHighRegister ||
                               t.command == kGateFollowerRegister || t.command == kClearedRegister;
    if (t.address != kControllerAddress || t.pec || t.length != 1 || !(s.read() || s.write()) || !knownRegister) {
      v.expect(false,
               "every SMBus transaction is a one-byte read or write without PEC of register 0x00, 0x10, 0x11 or "
               "0x13 at 0x1f; got %s at 0x%llx, PEC %d, length %llu",
               transactionText(t).c_str(), static_cast<unsigned long long>(t.address), t.pec ? 1 : 0,
               static_cast<unsigned long long>(t.length));
    }
  }
  // The defaults path has at most a read and a write each of 0x13 and 0x11, which makes 4. The
  // normal path can add the reads of 0x10 and 0x00, which makes 6.
  const size_t limit = e.defaults() ? 4 : 6;
  v.expect(facts.smbus.size() <= limit, "at most %zu SMBus transactions on this path, made %zu", limit,
           facts.smbus.size());
}

// A register is written only right after a successful read of it, with
// only bit 4 changed; register 0x13 never gains bit 4; registers other than
// 0x11 and 0x13 keep their values.
void checkRegisterWrites(const RunFacts& facts, const sim::RunResult& r, Verdict& v) {
  for (size_t i = 0; i < facts.smbus.size(); ++i) {
    const Smbus& w = facts.smbus[i];
    if (!w.write()) continue;
    const auto reg = static_cast<unsigned long long>(w.t.command);
    // The transaction before this one on the SMBus, not the event before it in the trace: messages
    // or port accesses between the two do not matter here.
    const Smbus* before = i > 0 ? &facts.smbus[i - 1] : nullptr;
    const bool readJustBefore =
        before != nullptr && before->read() && before->succeeded() && before->t.command == w.t.command;
    v.expect(readJustBefore, "register 0x%02llx is written without a successful read of it just before", reg);
    if (readJustBefore) {
      // The exclusive or leaves the bits that differ. Read 0x31 and written 0x21 differ in 0x10
      // only, which the mask removes; written as 0x20 they differ in 0x11, and the 0x01 left over
      // breaks the promise.
      v.expect(((before->t.value ^ w.t.value) & ~kBit4) == 0,
               "register 0x%02llx read as 0x%02x is written as 0x%02x: bits other than bit 4 changed", reg,
               before->t.value, w.t.value);
    }
    if (w.t.command == kClearedRegister) {
      v.expect((w.t.value & kBit4) == 0, "register 0x13 is written with bit 4 set (0x%02x)", w.t.value);
    }
  }
  // Judged on the state before and after, apart from the writes in the trace. Going from 0x10 to
  // 0x00 gives 0 here, from 0x00 to 0x10 gives 0x10.
  v.expect((r.registersAfter[kClearedRegister] & ~r.registersBefore[kClearedRegister] & kBit4) == 0,
           "register 0x13 gained bit 4: 0x%02x -> 0x%02x", r.registersBefore[kClearedRegister],
           r.registersAfter[kClearedRegister]);
  for (unsigned reg = 0; reg < 256; ++reg) {
    if (reg == kGateFollowerRegister || reg == kClearedRegister) continue;
    v.expect(r.registersAfter[reg] == r.registersBefore[reg], "register 0x%02x changed (0x%02x -> 0x%02x)", reg,
             r.registersBefore[reg], r.registersAfter[reg]);
  }
}

// The SMBus transactions of a completed run, one by one: 0x13 is read and,
// when found with bit 4 set, written back without it; 0x11 is read and,
// when the read succeeds, written back with bit 4 following the gate (set
// on the defaults path); on the normal path with the gate open, 0x10 and
// then 0x00 are read.
void checkTransactionSequence(const Expectation& e, const RunFacts& facts, Verdict& v) {
  if (!e.completed()) return;
  struct Step {
    uint32_t operation;
    uint8_t reg;
    std::optional<uint8_t> value;  // the byte a write carries
  };
  // Built up alongside what the run did, because the writes to expect depend on the bytes and
  // statuses the board gave to the reads before them.
  std::vector<Step> expected;
  // Expects a read in the next place and returns the transaction the run made there, if it is that
  // read. Otherwise it returns null, so no write is expected to follow, and the loop below reports
  // the mismatch. The pointer leads into the facts, so it stays valid while the expected list
  // grows.
  auto readOf = [&](uint8_t reg) -> const Smbus* {
    const size_t at = expected.size();
    expected.push_back({EfiSmbusReadByte, reg, std::nullopt});
    const Smbus* got = at < facts.smbus.size() ? &facts.smbus[at] : nullptr;
    return got != nullptr && got->read() && got->t.command == reg ? got : nullptr;
  };
  auto writeOf = [&](uint8_t reg, uint8_t value) { expected.push_back({EfiSmbusWriteByte, reg, value}); };
  if (const Smbus* r13 = readOf(kClearedRegister); r13 && r13->succeeded() && (r13->t.value & kBit4) != 0) {
    writeOf(kClearedRegister, static_cast<uint8_t>(r13->t.value & ~kBit4));
  }
  if (const Smbus* r11 = readOf(kGateFollowerRegister); r11 && r11->succeeded()) {
    const bool set = e.defaults() || e.gateOpen;
    // Written back even when bit 4 is already right. A read of 0x01 is followed by a write of 0x11
    // with the gate open and of 0x01 with it closed.
    writeOf(kGateFollowerRegister, static_cast<uint8_t>((r11->t.value & ~kBit4) | (set ? kBit4 : 0)));
  }
  if (e.normal() && e.gateOpen) {
    readOf(kLevelHighRegister);
    readOf(kLevelLowRegister);
  }
  for (size_t k = 0; k < std::max(expected.size(), facts.smbus.size()); ++k) {
    // The byte is compared for writes only; a read expects no particular value, since the board
    // decides it.
    const bool same = k < expected.size() && k < facts.smbus.size() &&
                      facts.smbus[k].t.operation == expected[k].operation &&
                      facts.smbus[k].t.command == expected[k].reg &&
                      (!expected[k].value || facts.smbus[k].t.value == *expected[k].value);
    if (same) continue;
    std::string want = "nothing";
    if (k < expected.size()) {
      want = format("%s of 0x%02x", expected[k].operation == EfiSmbusReadByte ? "read" : "write", expected[k].reg);
      if (expected[k].value) want += format(" <- 0x%02x", *expected[k].value);
    }
    const std::string got = k < facts.smbus.size() ? transactionText(facts.smbus[k].t) : "nothing";
    v.expect(false, "SMBus transaction %zu on the %s path: expected %s, got %s", k,
             e.defaults() ? "defaults" : "normal", want.c_str(), got.c_str());
    return;
  }
}

// HOB data byte 40 and CMOS 0xcf are both untouched or both hold the same
// valid level; CMOS 0xee changes only on the defaults path, only to 0x90;
// no other CMOS byte changes.
void checkRecords(const Expectation& e, const RunFacts& facts, const sim::RunResult& r, Verdict& v) {
  const std::optional<uint8_t> level = levelToRecord(e, facts);
  const bool hob = !r.velkorHobs.empty() && r.velkorHobs.front().size() > kHobLevelByte;
  // Without a HOB the level byte counts as still holding the fill, so the untouched case below
  // rests on CMOS alone.
  const uint8_t hobLevel = hob ? r.velkorHobs.front()[kHobLevelByte] : sim::kHobFill;
  const uint8_t cmosBefore = r.cmosBefore[kLevelCmos];
  const uint8_t cmosAfter = r.cmosAfter[kLevelCmos];
  // Taken from the trace, because the bytes before and after cannot show a write of the value
  // already there: recording 0xf7 over 0xf7 leaves CMOS the same.
  const bool cmosWritten = std::any_of(facts.cmos.begin(), facts.cmos.end(),
                                       [](const Cmos& c) { return c.write && c.index == kLevelCmos; });

  const bool untouched = hobLevel == sim::kHobFill && !cmosWritten && cmosAfter == cmosBefore;
  const bool sameLevel = cmosWritten && isLevel(cmosAfter) && (!hob || hobLevel == cmosAfter);
  v.expect(untouched || sameLevel,
           "HOB byte 40 (0x%02x%s) and CMOS 0xcf (0x%02x -> 0x%02x) are neither both untouched nor the same valid "
           "level",
           hobLevel, hob ? "" : ", no HOB", cmosBefore, cmosAfter);
  // The check above asks only that the two places agree on some valid level. This one asks for the
  // right level: 0xfb in both would pass there and fail here if the registers gave 0xf7.
  if (level) {
    v.expect(cmosAfter == *level && (!hob || hobLevel == *level),
             "the level 0x%02x is recorded in HOB byte 40 and CMOS 0xcf; they hold 0x%02x and 0x%02x", *level,
             hobLevel, cmosAfter);
  } else {
    v.expect(untouched, "no level is recorded on this run, yet HOB byte 40 holds 0x%02x and CMOS 0xcf went 0x%02x -> 0x%02x",
             hobLevel, cmosBefore, cmosAfter);
  }

  const uint8_t markBefore = r.cmosBefore[kDefaultsCmos];
  const uint8_t markAfter = r.cmosAfter[kDefaultsCmos];
  // Also taken from the trace, so that writing 0x90 over a 0x90 left by an earlier boot is still
  // caught on the normal path.
  bool markWritten = false;
  for (const Cmos& c : facts.cmos) {
    if (!c.write || c.index != kDefaultsCmos) continue;
    markWritten = true;
    v.expect(c.value == kDefaultsMark, "CMOS 0xee is written only with 0x90, got 0x%02x", c.value);
  }
  if (e.defaults()) {
    v.expect(markAfter == kDefaultsMark, "the defaults path sets CMOS 0xee to 0x90; it holds 0x%02x", markAfter);
  } else {
    v.expect(!markWritten && markAfter == markBefore,
             "CMOS 0xee is touched only on the defaults path; it went 0x%02x -> 0x%02x", markBefore, markAfter);
  }
  for (unsigned index = 0; index < 256; ++index) {
    if (index == kLevelCmos || index == kDefaultsCmos) continue;
    v.expect(r.cmosAfter[index] == r.cmosBefore[index], "CMOS 0x%02x changed (0x%02x -> 0x%02x)", index,
             r.cmosBefore[index], r.cmosAfter[index]);
  }
}

// The CMOS accesses of a completed run: on the normal path the level, when
// there is one, then the read-back, after every register access; on the
// defaults path 0xcf <- 0x7f and 0xee <- 0x90, before any register access.
void checkCmosSequence(const Expectation& e, const RunFacts& facts, Verdict& v) {
  // Stands before the return below, so it holds for runs that end early as well.
  v.expect(facts.cmos.size() <= 2, "at most two CMOS accesses, made %zu", facts.cmos.size());
  if (!e.completed()) return;
  std::vector<Cmos> expected;
  if (e.defaults()) {
    // The positions are zero because they are not compared; the order of the list is what counts.
    // The value of the expected read further down is not compared either.
    expected = {{0, true, kLevelCmos, kDefaultLevel}, {0, true, kDefaultsCmos, kDefaultsMark}};
  } else {
    if (std::optional<uint8_t> level = levelToRecord(e, facts)) expected.push_back({0, true, kLevelCmos, *level});
    expected.push_back({0, false, kLevelCmos, 0});
  }
  // The sizes are compared first, which keeps the index of the loop within both lists.
  bool same = expected.size() == facts.cmos.size();
  for (size_t k = 0; same && k < expected.size(); ++k) {
    same = facts.cmos[k].write == expected[k].write && facts.cmos[k].index == expected[k].index &&
           (!expected[k].write || facts.cmos[k].value == expected[k].value);
  }
  if (!same) {
    std::string want, got;
    for (const Cmos& c : expected) want += c.write ? format(" 0x%02x <- 0x%02x", c.index, c.value) : format(" read 0x%02x", c.index);
    for (const Cmos& c : facts.cmos) got += c.write ? format(" 0x%02x <- 0x%02x", c.index, c.value) : format(" read 0x%02x", c.index);
    v.expect(false, "CMOS accesses on the %s path: expected%s, got%s", e.defaults() ? "defaults" : "normal",
             want.c_str(), got.empty() ? " none" : got.c_str());
  }
  if (facts.cmos.empty() || facts.smbus.empty()) return;
  if (e.defaults()) {
    // The last CMOS access must come before the first transaction, so both bytes are recorded even
    // if the SMBus then fails. On the normal path it is the reverse, as the level is not known
    // until the registers have been read.
    v.expect(facts.cmos.back().at < facts.smbus.front().at,
             "the defaults path records the level before it touches a register");
  } else {
    v.expect(facts.cmos.front().at > facts.smbus.back().at,
             "the normal path handles the registers before it records the level");
  }
}

void checkHob(const Expectation& e, const sim::RunResult& r, Verdict& v) {
  // The HOB is created once the variable PPI is found, so a run that ends early after that point
  // still owes one.
  const size_t expected = e.foundVariablePpi() && e.hob ? 1 : 0;
  v.expect(r.velkorHobs.size() == expected, "%zu VelkorHob expected, %zu created", expected, r.velkorHobs.size());
  if (r.velkorHobs.empty()) return;
  const std::vector<uint8_t>& hob = r.velkorHobs.front();
  v.expect(hob.size() == kHobLength, "VelkorHob is %zu bytes long, not 72", hob.size());
  // The checks below index up to the last byte of the layout, so a HOB of another length is not
  // looked into further.
  if (hob.size() != kHobLength) return;
  // Type and length are 16-bit fields with the low byte first: 04 00 is type 4 and 48 00 is length
  // 72.
  v.expect(hob[0] == 0x04 && hob[1] == 0x00 && hob[2] == kHobLength && hob[3] == 0x00,
           "VelkorHob is a GUID-extension HOB of length 72");
  v.expect(std::all_of(hob.begin() + kHobZeroedFrom, hob.begin() + kHobLevelByte, [](uint8_t b) { return b == 0; }),
           "VelkorHob data bytes 0 to 39 are zero");
  // Begins after the level byte, which is left out of both ranges here because checkRecords judges
  // it against CMOS.
  v.expect(std::all_of(hob.begin() + kHobLevelByte + 1, hob.end(), [](uint8_t b) { return b == sim::kHobFill; }),
           "VelkorHob data bytes 41 to 47 are left as CreateHob made them");
}

}  // namespace

// An empty result means that every promise was kept. The expectation comes from the scenario and
// the facts from the trace, and the checks then compare the two. Gathering the facts can itself
// break promises, as the port accesses are decoded there, so those lines come first in the result.
std::vector<std::string> brokenPromises(const sim::Scenario& scenario, const sim::RunResult& result) {
  Verdict v;
  v.expect(scenario.deliveries <= 1, "these promises are stated for at most one delivery of the trigger");
  // The expectation describes a single run of the notification, so going on with more deliveries
  // would report breaches that mean nothing.
  if (scenario.deliveries > 1) return std::move(v).lines();
  const Expectation e = expectationFor(scenario);
  const RunFacts facts = factsOf(result, v);
  checkBoardAndEntry(scenario, e, result, v);
  checkMessages(e, facts, result, v);
  checkResult(e, facts, result, v);
  checkAccessGate(e, facts, v);
  checkSmbusShape(e, facts, v);
  checkRegisterWrites(facts, result, v);
  checkTransactionSequence(e, facts, v);
  checkRecords(e, facts, result, v);
  checkCmosSequence(e, facts, v);
  checkHob(e, result, v);
  return std::move(v).lines();
}

}  // namespace velkor::test
