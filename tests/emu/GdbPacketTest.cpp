// The framing and hex encodings of the gdb remote protocol, and the
// answers to gdb's packets from an engine with a little memory mapped.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emu/gdb/GdbCommands.h"
#include "emu/gdb/GdbPacket.h"
#include "sim/model/Board.h"

namespace velkor::emu::gdb {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// The checksum is the sum of the payload's bytes modulo 256, as two lower-case hex digits: 'O'
// 0x4f plus 'K' 0x4b gives 9a. The '$' and '#' are not part of the sum.
TEST(GdbPacket, FrameCarriesTheChecksumOfThePayload) {
  EXPECT_EQ(frame("OK"), "$OK#9a");
  EXPECT_EQ(frame(""), "$#00");
  EXPECT_EQ(frame("S05"), "$S05#b8");
}

TEST(GdbPacket, ReaderSplitsTheStreamIntoEvents) {
  struct Row {
    const char* name;
    std::vector<std::string> chunks;
    // Runs in step with payloads. Only the number of kinds is checked against the events, so a row
    // needs as many payloads as kinds, empty ones included.
    std::vector<Event::Kind> kinds;
    std::vector<std::string> payloads;
  };
  const Row rows[] = {
      {"one packet", {"$g#67"}, {Event::Kind::Packet}, {"g"}},
      {"acks and noise skipped", {"+-+x$?#3f+"}, {Event::Kind::Packet}, {"?"}},
      {"split anywhere", {"$m10", "0,4", "#", "5", "e"}, {Event::Kind::Packet}, {"m100,4"}},
      {"two in one read", {"$c#63$s#73"}, {Event::Kind::Packet, Event::Kind::Packet}, {"c", "s"}},
      {"wrong checksum", {"$g#68"}, {Event::Kind::BadChecksum}, {""}},
      {"checksum not hex", {"$g#zz"}, {Event::Kind::BadChecksum}, {""}},
      {"interrupt outside a packet", {"\x03"}, {Event::Kind::Interrupt}, {""}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PacketReader reader;
    std::vector<Event> events;
    // The chunks stand for separate reads, so the reader must keep a half-read packet between
    // calls. The row split into five can be complete only at its last chunk: the bytes of "m100,4"
    // add up to 0x15e, which leaves the checksum 5e.
    for (const std::string& chunk : row.chunks) {
      for (Event& e : reader.feed(chunk)) events.push_back(std::move(e));
    }
    ASSERT_EQ(events.size(), row.kinds.size());
    for (size_t i = 0; i < events.size(); ++i) {
      EXPECT_EQ(events[i].kind, row.kinds[i]);
      EXPECT_EQ(events[i].payload, row.payloads[i]);
    }
  }
}

TEST(GdbPacket, AnOverlongPacketIsRefusedAndTheNextOneRead) {
  PacketReader reader;
  // Ten bytes over the limit, with a checksum that is right, so the length alone is the reason to
  // refuse it.
  std::string huge(PacketReader::kMaxPacket + 10, 'a');
  uint8_t sum = 0;
  for (char c : huge) sum = static_cast<uint8_t>(sum + c);
  char checksum[3];
  std::snprintf(checksum, sizeof checksum, "%02x", sum);
  std::vector<Event> events = reader.feed("$" + huge + "#" + checksum + "$g#67");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, Event::Kind::BadChecksum);
  EXPECT_EQ(events[1].payload, "g");
}

TEST(GdbPacket, HexEncodings) {
  const std::vector<uint8_t> bytes = {0x00, 0x7f, 0xa5, 0xff};
  EXPECT_EQ(toHex(bytes), "007fa5ff");
  // Upper and lower case digits may be mixed. An odd number of digits or a character that isn't
  // hex gives nullopt rather than the part that could be read.
  EXPECT_EQ(fromHex("007FA5ff"), bytes);
  EXPECT_EQ(fromHex("123"), std::nullopt);
  EXPECT_EQ(fromHex("1g"), std::nullopt);
  EXPECT_EQ(parseNumber("100220"), 0x100220u);
  EXPECT_EQ(parseNumber("ffffffff"), 0xffffffffu);
  EXPECT_EQ(parseNumber("100000000"), std::nullopt);
  EXPECT_EQ(parseNumber(""), std::nullopt);
  // A register travels lowest byte first, unlike the numbers in addresses: 0x00100220 is the bytes
  // 20 02 10 00. Reading one back refuses three bytes instead of filling up the fourth.
  EXPECT_EQ(registerHex(0x00100220), "20021000");
  EXPECT_EQ(parseRegister("20021000"), 0x00100220u);
  EXPECT_EQ(parseRegister("200210"), std::nullopt);
}

// An engine with one page of memory at 0x1000 and one of code where the
// image lies.
class GdbCommandsTest : public ::testing::Test {
 protected:
  // A page has to be mapped before bytes can be loaded into it. The values make byte order
  // visible: EAX 0x11223344 reads as 44332211 in the replies.
  GdbCommandsTest() {
    engine.map(0x1000, 0x1000, UC_PROT_READ | UC_PROT_WRITE);
    engine.map(0x100000, 0x1000, UC_PROT_READ | UC_PROT_EXEC);
    engine.load(0x1000, std::vector<uint8_t>{0xde, 0xad, 0xbe, 0xef});
    engine.setReg(UC_X86_REG_EAX, 0x11223344);
    engine.setReg(UC_X86_REG_EIP, 0x00100220);
  }
  // "(none)" stands for no reply at all, which differs from the empty reply that tells gdb a
  // packet isn't supported. The console text and the resume request are dropped here; tests that
  // need them call handle themselves.
  std::string reply(std::string_view packet) { return commands.handle(packet).reply.value_or("(none)"); }

  // Declared before commands, whose initializer takes it: members are built in the order of
  // declaration.
  Engine engine;
  Commands commands{engine, 0x00100000};
};

TEST_F(GdbCommandsTest, RepliesToEachPacket) {
  struct Row {
    const char* packet;
    std::string reply;
  };
  const Row rows[] = {
      {"?", "S05"},
      {"qOffsets", "Text=100000;Data=100000;Bss=100000"},
      {"qAttached", "1"},
      {"Hg0", "OK"},
      {"p0", "44332211"},
      {"p8", "20021000"},
      {"p10", "00000000000000000000"},  // st0
      {"p20", "11000000"},  // cr0, as the bare engine holds it
      {"p23", "0000000000000000"},  // efer
      {"p24", "E16"},
      {"m1000,4", "deadbeef"},
      {"m1ffe,4", "E14"},  // runs off the mapping
      {"m5000,1", "E14"},
      {"m1000,zz", "E16"},
      {"M1002,2:0102", "OK"},
      {"m1000,4", "dead0102"},
      {"M1000,2:01", "E16"},  // length and data disagree
      {"M8000,1:00", "E14"},
      {"P0=78563412", "OK"},
      {"p0", "78563412"},
      {"P18=00000000", "OK"},  // an x87 register: accepted, stays zero
      {"P1f=00000000", "OK"},  // fop, the last register described
      {"P20=11000000", "OK"},  // cr0 to the value it has
      {"P20=00000000", "E16"},  // and to another, which the engine keeps
      {"P24=00000000", "E16"},  // past the description, as p answers
      {"P8=", "E16"},
      {"Z0,100230,1", "OK"},
      {"Z0,5000,1", "E14"},  // nothing mapped there
      {"Z0,zz,1", "E16"},
      {"Z1,100230,1", ""},  // hardware breakpoints: not offered
      {"Z2,1000,4", "OK"},
      {"Z3,1004,1", "OK"},
      {"Z4,1008,2", "OK"},
      {"Z2,1000,4", "OK"},  // the same again: kept once
      {"Z2,5000,4", "E14"},
      {"Z2,1000,0", "E16"},
      {"Z2,1000,1001", "E16"},  // longer than a watchpoint may be
      {"qCRC:1000,4", "C7a47f237"},  // of de ad 01 02, the bytes there by then
      {"qCRC:1000,0", "Cffffffff"},
      {"qCRC:1ffe,4", "E14"},
      {"qCRC:1000", "E16"},
      {"z2,1000,4", "OK"},
      {"z2,1000,4", "OK"},  // not there: nothing to do
      {"Z5,1000,4", ""},
      {"qSupported:multiprocess+;swbreak+",
       "PacketSize=4000;qXfer:features:read+;qXfer:libraries:read+;swbreak+;ReverseStep+;ReverseContinue+"},
      {"qRcmd,", "OK"},
      {"qRcmd,6", "E16"},  // not hex pairs
      {"vCont?", ""},
      {"!", "OK"},
      {"vRun;", "(none)"},  // restarts: the stop reply comes from the server
      {"R00", "(none)"},
      {"qTStatus", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.packet);
    EXPECT_EQ(reply(row.packet), row.reply);
  }
  EXPECT_TRUE(commands.breakpointAt(0x100230));
  EXPECT_EQ(reply("z0,100230,1"), "OK");
  EXPECT_FALSE(commands.breakpointAt(0x100230));
}

// gdb's i386 numbering of the registers, each read and written alone and
// in the whole block.
TEST_F(GdbCommandsTest, EachRegisterHasGdbsNumber) {
  struct Row {
    unsigned number;
    int id;
  };
  const Row rows[] = {
      {0, UC_X86_REG_EAX}, {1, UC_X86_REG_ECX}, {2, UC_X86_REG_EDX},    {3, UC_X86_REG_EBX},
      {4, UC_X86_REG_ESP}, {5, UC_X86_REG_EBP}, {6, UC_X86_REG_ESI},    {7, UC_X86_REG_EDI},
      {8, UC_X86_REG_EIP}, {9, UC_X86_REG_EFLAGS},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.number);
    // Different for each register, so a swapped pair shows: register 3 gets 0x00100032, register 9
    // gets 0x00100092.
    const uint32_t value = 0x00100000 + 0x10 * row.number + 2;  // EFLAGS keeps its reserved bit 1
    char packet[32];
    std::snprintf(packet, sizeof packet, "P%x=%s", row.number, registerHex(value).c_str());
    ASSERT_EQ(reply(packet), "OK");
    EXPECT_EQ(engine.reg(row.id), value);
    std::snprintf(packet, sizeof packet, "p%x", row.number);
    EXPECT_EQ(reply(packet), registerHex(value));
    // Registers 0 to 9 have four bytes apiece, thus eight digits, so number times 8 is the place
    // in the block: EIP, number 8, starts at digit 64.
    EXPECT_EQ(reply("g").substr(8 * row.number, 8), registerHex(value));
  }
  // Taken from the engine and then edited, so that the segment registers go back with the
  // selectors they have; G refuses a block that changes one. The new base 0x00200000 makes each
  // value differ from the one P wrote.
  std::string block = reply("g");
  for (const Row& row : rows) block.replace(8 * row.number, 8, registerHex(0x00200000 + 0x10 * row.number + 2));
  ASSERT_EQ(reply("G" + block), "OK");
  for (const Row& row : rows) EXPECT_EQ(engine.reg(row.id), 0x00200000 + 0x10 * row.number + 2) << row.number;
  const int segments[] = {UC_X86_REG_CS, UC_X86_REG_SS, UC_X86_REG_DS, UC_X86_REG_ES, UC_X86_REG_FS, UC_X86_REG_GS};
  for (unsigned i = 0; i < std::size(segments); ++i) {
    char packet[8];
    std::snprintf(packet, sizeof packet, "p%x", 10 + i);
    EXPECT_EQ(reply(packet), registerHex(engine.reg(segments[i]))) << packet;
  }
}

// The guest runs flat: a segment register keeps its selector. Writing
// the same value is accepted; another is refused and changes nothing.
TEST_F(GdbCommandsTest, SegmentRegistersKeepTheirSelectors) {
  const std::string before = reply("g");
  for (unsigned number = 10; number < 16; ++number) {
    SCOPED_TRACE(number);
    char packet[32];
    std::snprintf(packet, sizeof packet, "p%x", number);
    const std::string selector = reply(packet);
    std::snprintf(packet, sizeof packet, "P%x=%s", number, selector.c_str());
    EXPECT_EQ(reply(packet), "OK");
    std::snprintf(packet, sizeof packet, "P%x=2b000000", number);
    EXPECT_EQ(reply(packet), "E16");
    std::string block = before;
    // The block also changes EAX, which comes ahead of the segment registers. The final comparison
    // would show it if G wrote registers one by one before it met the refused selector.
    block.replace(0, 8, "efbeadde");
    block.replace(8 * number, 8, "2b000000");
    EXPECT_EQ(reply("G" + block), "E16");
  }
  EXPECT_EQ(reply("g"), before);
  EXPECT_TRUE(commands.takeWrites().empty());
}

TEST_F(GdbCommandsTest, WritesAreRecordedAsTheyCanBeMadeAgain) {
  ASSERT_EQ(reply("P0=78563412"), "OK");
  ASSERT_EQ(reply("M1001,2:a1b2"), "OK");
  ASSERT_EQ(reply("P0=78563412"), "OK");  // no change: nothing to record
  const std::vector<Write> writes = commands.takeWrites();
  ASSERT_EQ(writes.size(), 2u);
  Engine other;
  other.map(0x1000, 0x1000, UC_PROT_READ | UC_PROT_WRITE);
  sim::Board board(sim::defaultScenario());
  for (const Write& w : writes) apply(other, &board, w);
  EXPECT_EQ(other.reg(UC_X86_REG_EAX), 0x12345678u);
  EXPECT_EQ(other.read(0x1000, 4), (std::vector<uint8_t>{0x00, 0xa1, 0xb2, 0x00}));
  const sim::DebuggerWrite reg = describe(writes[0], 7);
  EXPECT_EQ(reg.instruction, 7u);
  EXPECT_EQ(reg.reg, "eax");
  const sim::DebuggerWrite memory = describe(writes[1], 9);
  EXPECT_EQ(memory.reg, std::nullopt);
  EXPECT_EQ(memory.address, 0x1001u);
  EXPECT_EQ(memory.bytes, (std::vector<uint8_t>{0xa1, 0xb2}));
}

TEST_F(GdbCommandsTest, BreakpointsAndWatchpointsAreBounded) {
  for (uint32_t i = 0; i < Commands::kMaxBreakpoints; ++i) {
    char packet[32];
    // One byte apart, so each address is new and takes a place of its own. The bound has to stay
    // below 0x1000 for 0x100fff, tried next, to be still unset.
    std::snprintf(packet, sizeof packet, "Z0,%x,1", 0x100000 + i);
    ASSERT_EQ(reply(packet), "OK") << i;
  }
  // E1c says that the table is full. Setting an address that is already in it needs no place and
  // is still accepted.
  EXPECT_EQ(reply("Z0,100fff,1"), "E1c");
  EXPECT_EQ(reply("Z0,100000,1"), "OK");  // one already set
  EXPECT_EQ(reply("z0,100001,1"), "OK");
  EXPECT_EQ(reply("Z0,100fff,1"), "OK");  // room again
  for (uint32_t i = 0; i < Commands::kMaxWatchpoints; ++i) {
    char packet[32];
    std::snprintf(packet, sizeof packet, "Z2,%x,1", 0x1000 + i);
    ASSERT_EQ(reply(packet), "OK") << i;
  }
  // A read watchpoint is refused after write watchpoints have used up the places, so the kinds
  // share one bound.
  EXPECT_EQ(reply("Z3,1fff,1"), "E1c");
}

TEST_F(GdbCommandsTest, AccessesHitTheWatchpointsOfTheirKind) {
  ASSERT_EQ(reply("Z2,1010,4"), "OK");
  ASSERT_EQ(reply("Z3,1020,2"), "OK");
  ASSERT_EQ(reply("Z4,1030,1"), "OK");
  struct Row {
    uint32_t address;
    uint64_t size;
    bool write;
    // The stop reply for gdb, or nullopt for no hit. Its address is the first watched byte that
    // the access touches: a write of 0x100e to 0x1011 reports 1010, one of 0x1013 to 0x1016
    // reports 1013.
    std::optional<std::string> stop;
  };
  const Row rows[] = {
      {0x1010, 1, true, "T05watch:1010;"},
      {0x100e, 4, true, "T05watch:1010;"},  // overlapping from below
      {0x1013, 4, true, "T05watch:1013;"},
      {0x1014, 4, true, std::nullopt},  // just past it
      {0x100c, 4, true, std::nullopt},  // just before it
      {0x1010, 4, false, std::nullopt},  // a read of a write watchpoint
      {0x1021, 1, false, "T05rwatch:1021;"},
      {0x1020, 2, true, std::nullopt},
      {0x1030, 1, false, "T05awatch:1030;"},
      {0x1000, 0x100, true, "T05watch:1010;"},  // a long write over all of them: the first
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.address);
    EXPECT_EQ(commands.watchHit(row.address, row.size, row.write), row.stop);
  }
  commands.clearBreakpoints();
  EXPECT_FALSE(commands.watching());
}

TEST_F(GdbCommandsTest, MonitorCommandsAnswerOnTheConsole) {
  sim::Board board(sim::defaultScenario());
  const std::vector<uint64_t> events(board.trace().size(), 0);
  commands.attach(engine, &board, &events);
  struct Row {
    const char* command;
    const char* says;
    Resume resume = Resume::None;
  };
  // The default scenario's CMOS is all zero; its controller holds 0x07 in
  // register 0x00 and 0x0f in 0x10. Each table is the one it names.
  const Row rows[] = {
      {"help", "monitor smbus fail [STATUS]"},
      {"trace", "Trace (instructions run  event):\n"},
      {"trace 2", "Trace (instructions run  event):\n"},
      {"trace x", "monitor trace: expected a number of lines, not \"x\""},
      {"hobs", "HOB list:\n"},
      {"cmos", "  CMOS 0xcf (VELKOR_CMOS): 0x00 -> 0x00  (unchanged)\n"},
      {"cmos", "CMOS now:\n  00: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
               "  10: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"},
      {"smbus", "Controller 0x1F registers now:\n  00: 07 00"},
      {"smbus", "\n  10: 0f 00"},
      {"cmos set 0xcf 0x5a", "CMOS 0xcf <- 0x5a\n"},
      {"cmos", "  CMOS 0xcf (VELKOR_CMOS): 0x00 -> 0x5a\n"},
      {"cmos", "\n  c0: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 5a\n"},
      {"smbus", "\n  c0: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"},
      {"smbus set 16 0x0e", "controller register 0x10 <- 0x0e\n"},
      {"smbus", "\n  10: 0e 00"},
      {"cmos", "\n  10: 00 00"},
      {"cmos set 0x100 1", "monitor cmos set: expected an index and a value from 0 to 0xff"},
      {"smbus set 1", "unknown monitor command \"smbus set 1\""},
      {"smbus fail", "the next SMBus transaction fails with EFI_DEVICE_ERROR\n"},
      {"smbus fail EFI_TIMEOUT", "fails with EFI_TIMEOUT\n"},
      {"smbus fail EFI_SUCCESS", "expected an error status"},
      {"reset", "the run starts again from the entry point", Resume::RestartQuietly},
      {"reboot\x1b", "unknown monitor command \"reboot\\x1b\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command);
    const std::string text = row.command;
    const Answer answer = commands.handle("qRcmd," + toHex(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size())));
    EXPECT_EQ(answer.reply, "OK");
    EXPECT_EQ(answer.resume, row.resume);
    EXPECT_THAT(answer.console, HasSubstr(row.says));
  }
  // The changes, as they are replayed and reported.
  const std::vector<Write> writes = commands.takeWrites();
  ASSERT_EQ(writes.size(), 4u);
  EXPECT_EQ(writes[0].change, sim::DebuggerChange::Cmos);
  EXPECT_EQ(writes[1].change, sim::DebuggerChange::ControllerRegister);
  EXPECT_EQ(writes[3].status, EFI_TIMEOUT);
  EXPECT_EQ(board.cmos()[0xcf], 0x5a);
  EXPECT_EQ(board.registers()[0x10], 0x0e);
  sim::Board fresh(sim::defaultScenario());
  for (const Write& w : writes) apply(engine, &fresh, w);
  EXPECT_EQ(fresh.cmos(), board.cmos());
  EXPECT_EQ(fresh.registers(), board.registers());
}

// A change past the room the server leaves is refused and says why.
TEST_F(GdbCommandsTest, ChangesPastTheirBoundAreRefused) {
  commands.allowWrites(4, 1);
  EXPECT_EQ(reply("M1000,5:0102030405"), "E1c");
  EXPECT_THAT(commands.handle("M1000,5:0102030405").console, HasSubstr("gdb's changes to one run are bounded"));
  EXPECT_EQ(reply("M1000,1:01"), "OK");
  EXPECT_EQ(reply("M1001,1:01"), "E1c");
  EXPECT_EQ(reply("P0=01000000"), "E16");
  EXPECT_EQ(commands.takeWrites().size(), 1u);
}

// The limits of watchpoints are named by monitor help, as gdb takes no
// text with the refusal and puts it down to hardware breakpoints.
TEST_F(GdbCommandsTest, WatchpointLimitsAreNamed) {
  EXPECT_EQ(reply("Z2,1000,1388"), "E16");
  const Answer help = commands.handle("qRcmd," + toHex(std::vector<uint8_t>{'h', 'e', 'l', 'p'}));
  EXPECT_THAT(help.console, HasSubstr("at most 32 at once, each of at most 4 KiB (4096 bytes)"));
}

TEST_F(GdbCommandsTest, RegistersComeAndGoInGdbsI386Layout) {
  const std::string all = reply("g");
  // 16 general registers of 4 bytes, 8 x87 stack registers of 10, 8 x87
  // control registers of 4, cr0, cr3 and cr4 of 4 and efer of 8.
  ASSERT_EQ(all.size(), 2u * (16 * 4 + 8 * 10 + 8 * 4 + 3 * 4 + 8));
  EXPECT_THAT(all, StartsWith("44332211"));
  EXPECT_EQ(all.substr(8 * 8, 8), "20021000");
  std::string changed = all;
  changed.replace(8, 8, "efbeadde");  // ECX
  EXPECT_EQ(reply("G" + changed), "OK");
  EXPECT_EQ(engine.reg(UC_X86_REG_ECX), 0xdeadbeefu);
  EXPECT_EQ(engine.reg(UC_X86_REG_EAX), 0x11223344u);
  EXPECT_EQ(reply("G1234"), "E16");
}

TEST_F(GdbCommandsTest, TargetDescriptionComesInSlices) {
  const std::string start = reply("qXfer:features:read:target.xml:0,40");
  EXPECT_THAT(start, StartsWith("m<?xml"));
  EXPECT_EQ(start.size(), 1u + 0x40);
  std::string whole;
  for (uint32_t offset = 0;; offset += 0x100) {
    char packet[64];
    std::snprintf(packet, sizeof packet, "qXfer:features:read:target.xml:%x,100", offset);
    const std::string part = reply(packet);
    ASSERT_FALSE(part.empty());
    whole += part.substr(1);
    if (part[0] == 'l') break;
  }
  EXPECT_THAT(whole, HasSubstr("<architecture>i386</architecture>"));
  EXPECT_THAT(whole, HasSubstr("<feature name=\"org.gnu.gdb.i386.core\">"));
  EXPECT_THAT(whole, HasSubstr("<reg name=\"fop\""));
  for (const char* reg : {"cr0", "cr3", "cr4", "efer"}) EXPECT_THAT(whole, HasSubstr("<reg name=\"" + std::string(reg) + "\""));
  EXPECT_EQ(reply("qXfer:features:read:other.xml:0,100"), "E16");
}

// gdb's compare-sections asks for the CRC of a section at its link
// address: there the image's bytes count as linked, fixups undone, also
// for a range that begins inside a fixup.
TEST_F(GdbCommandsTest, CrcAtALinkAddressIsOfTheImageAsLinked) {
  engine.load(0x100010, std::vector<uint8_t>{0x34, 0x12, 0x10, 0x00});  // 0x1234, relocated to run at 0x100000
  EXPECT_EQ(reply("qCRC:10,4"), "E14");  // nothing known of the link yet
  commands.imageLinkedAt(0, {0x10});
  EXPECT_EQ(reply("qCRC:10,4"), "Cb8376b52");  // of 34 12 00 00
  EXPECT_EQ(reply("qCRC:11,3"), "Ca95fec7e");  // of 12 00 00
  EXPECT_EQ(reply("qCRC:100010,4"), "Ca866f041");  // where it runs: as it is
  EXPECT_EQ(reply("qCRC:fff,2"), "E14");  // past the image
}

// The board's symbols, as gdb reads them: the library list, then the file
// through host I/O.
TEST_F(GdbCommandsTest, BoardSymbolsAreALibraryGdbCanRead) {
  EXPECT_THAT(reply("qSupported"), HasSubstr("qXfer:libraries:read+"));
  const std::string list = reply("qXfer:libraries:read::0,fff");
  EXPECT_THAT(list, StartsWith("l<library-list>"));
  EXPECT_THAT(list, HasSubstr("<library name=\"/velkor-board-services\"><segment address=\"0x00030000\"/>"));
  const std::string name = "/velkor-board-services";
  const std::string hexName = toHex(std::span(reinterpret_cast<const uint8_t*>(name.data()), name.size()));
  struct Row {
    std::string packet;
    std::string reply;
  };
  const Row rows[] = {
      {"vFile:setfs:0", "F0"},
      {"vFile:open:" + hexName + ",0,0", "F7"},
      {"vFile:open:2f6574632f706173737764,0,0", "F-1,2"},  // /etc/passwd: nothing else exists
      {"vFile:pread:7,4,0", "F4;\x7f" "ELF"},
      {"vFile:pread:7,4,1000000", "F0;"},
      {"vFile:pread:3,4,0", "F-1,9"},
      {"vFile:close:7", "F0"},
      {"vFile:unlink:" + hexName, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.packet);
    EXPECT_EQ(reply(row.packet), row.reply);
  }
  EXPECT_THAT(reply("vFile:fstat:7"), StartsWith("F40;"));
  // A long read is bounded, and the bytes that frame a packet come escaped.
  const std::string piece = reply("vFile:pread:7,100000,0");
  EXPECT_THAT(piece, StartsWith("F800;"));
  EXPECT_EQ(piece.find_first_of("$#*", 5), std::string::npos);
}

TEST_F(GdbCommandsTest, ResumeRequestsSayWhatToDo) {
  struct Row {
    const char* packet;
    Resume resume;
    std::optional<std::string> reply;
  };
  const Row rows[] = {
      {"c", Resume::Continue, std::nullopt},   {"s", Resume::Step, std::nullopt},
      {"bc", Resume::ReverseContinue, std::nullopt}, {"bs", Resume::ReverseStep, std::nullopt},
      {"D", Resume::Detach, "OK"},             {"k", Resume::Kill, std::nullopt},
      {"vKill;1", Resume::Kill, "OK"},         {"g", Resume::None, std::nullopt},
      {"vRun;", Resume::Restart, std::nullopt}, {"R00", Resume::RestartQuietly, std::nullopt},
      {"bx", Resume::None, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.packet);
    const Answer answer = commands.handle(row.packet);
    EXPECT_EQ(answer.resume, row.resume);
    if (row.resume != Resume::None) {
      EXPECT_EQ(answer.reply, row.reply);
    }
  }
  // In the extended protocol a kill leaves the session, the run held at
  // its start until gdb runs it again.
  ASSERT_EQ(reply("!"), "OK");
  EXPECT_EQ(commands.handle("vKill;1").resume, Resume::RestartQuietly);
  EXPECT_EQ(commands.handle("k").resume, Resume::RestartQuietly);
}

// After a run has ended, only the packets that need no run are answered.
TEST_F(GdbCommandsTest, WithoutARunOnlyTheSessionIsAnswered) {
  commands.detachRun();
  EXPECT_EQ(reply("?"), "W00");
  EXPECT_EQ(reply("g"), "E16");
  EXPECT_EQ(reply("m1000,4"), "E16");
  EXPECT_EQ(reply("qCRC:1000,4"), "E16");
  EXPECT_EQ(reply("qOffsets"), "Text=100000;Data=100000;Bss=100000");
  EXPECT_EQ(commands.handle("vRun;").resume, Resume::Restart);
}

}  // namespace
}  // namespace velkor::emu::gdb
