// The framing and hex encodings of the gdb remote protocol, and the
// answers to gdb's packets from an engine with a little memory mapped.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emu/gdb/GdbCommands.h"
#include "emu/gdb/GdbPacket.h"

namespace velkor::emu::gdb {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(GdbPacket, FrameCarriesTheChecksumOfThePayload) {
  EXPECT_EQ(frame("OK"), "$OK#9a");
  EXPECT_EQ(frame(""), "$#00");
  EXPECT_EQ(frame("S05"), "$S05#b8");
}

TEST(GdbPacket, ReaderSplitsTheStreamIntoEvents) {
  struct Row {
    const char* name;
    std::vector<std::string> chunks;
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
  EXPECT_EQ(fromHex("007FA5ff"), bytes);
  EXPECT_EQ(fromHex("123"), std::nullopt);
  EXPECT_EQ(fromHex("1g"), std::nullopt);
  EXPECT_EQ(parseNumber("100220"), 0x100220u);
  EXPECT_EQ(parseNumber("ffffffff"), 0xffffffffu);
  EXPECT_EQ(parseNumber("100000000"), std::nullopt);
  EXPECT_EQ(parseNumber(""), std::nullopt);
  EXPECT_EQ(registerHex(0x00100220), "20021000");
  EXPECT_EQ(parseRegister("20021000"), 0x00100220u);
  EXPECT_EQ(parseRegister("200210"), std::nullopt);
}

// An engine with one page of memory at 0x1000.
class GdbCommandsTest : public ::testing::Test {
 protected:
  GdbCommandsTest() {
    engine.map(0x1000, 0x1000, UC_PROT_READ | UC_PROT_WRITE);
    engine.load(0x1000, std::vector<uint8_t>{0xde, 0xad, 0xbe, 0xef});
    engine.setReg(UC_X86_REG_EAX, 0x11223344);
    engine.setReg(UC_X86_REG_EIP, 0x00100220);
  }
  std::string reply(std::string_view packet) { return commands.handle(packet).reply.value_or("(none)"); }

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
      {"p20", "E16"},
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
      {"Z0,100230,1", "OK"},
      {"Z1,100230,1", ""},  // hardware breakpoints: not offered
      {"vCont?", ""},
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

TEST_F(GdbCommandsTest, RegistersComeAndGoInGdbsI386Layout) {
  const std::string all = reply("g");
  // 16 general registers of 4 bytes, 8 x87 stack registers of 10, 8 x87
  // control registers of 4.
  ASSERT_EQ(all.size(), 2u * (16 * 4 + 8 * 10 + 8 * 4));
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
  EXPECT_EQ(reply("qXfer:features:read:other.xml:0,100"), "E16");
}

TEST_F(GdbCommandsTest, ResumeRequestsSayWhatToDo) {
  struct Row {
    const char* packet;
    Resume resume;
    std::optional<std::string> reply;
  };
  const Row rows[] = {
      {"c", Resume::Continue, std::nullopt}, {"s", Resume::Step, std::nullopt},
      {"D", Resume::Detach, "OK"},           {"k", Resume::Kill, std::nullopt},
      {"vKill;1", Resume::Kill, "OK"},       {"g", Resume::None, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.packet);
    const Answer answer = commands.handle(row.packet);
    EXPECT_EQ(answer.resume, row.resume);
    if (row.resume != Resume::None) {
      EXPECT_EQ(answer.reply, row.reply);
    }
  }
}

}  // namespace
}  // namespace velkor::emu::gdb
