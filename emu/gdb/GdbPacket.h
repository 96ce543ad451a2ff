// The framing of the GDB remote serial protocol: "$payload#xx" with a
// two-digit checksum, acknowledged by "+" (or "-" to ask again), and a
// bare 0x03 byte for an interrupt; plus the hex encodings its packets use.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velkor::emu::gdb {

// "$" payload "#" checksum. The payload goes as it is: replies here are hex
// digits and plain text that hold none of "$", "#", "}" or "*", or binary
// data escaped by escapeBinary.
std::string frame(std::string_view payload);

// Binary data as a reply carries it: each of "$", "#", "}" and "*" as "}"
// and the byte xor 0x20.
std::string escapeBinary(std::string_view bytes);

struct Event {
  enum class Kind { Packet, BadChecksum, Interrupt };
  Kind kind;
  std::string payload;  // of a packet
};

// Splits the byte stream from gdb into packets. Acknowledgements and bytes
// outside a packet are skipped; a packet longer than the limit is dropped
// as a bad one, so a peer cannot make the reader grow without bound.
class PacketReader {
 public:
  static constexpr size_t kMaxPacket = 0x4000;

  // Takes the bytes that arrived; returns the events they complete.
  std::vector<Event> feed(std::string_view bytes);

 private:
  enum class State { Idle, Payload, Checksum1, Checksum2 };
  State state_ = State::Idle;
  std::string payload_;
  bool overlong_ = false;
  uint8_t sum_ = 0;
  int checksum_ = 0;
};

// Bytes as two lower-case hex digits each, in memory order.
std::string toHex(std::span<const uint8_t> bytes);

// The inverse; nothing when the text is not an even number of hex digits.
std::optional<std::vector<uint8_t>> fromHex(std::string_view text);

// A number written in hex, most significant digit first, as addresses and
// lengths are; nothing for empty or non-hex text or one over 32 bits.
std::optional<uint32_t> parseNumber(std::string_view text);

// A 32-bit register as gdb transfers it: its bytes in target (little-endian)
// order.
std::string registerHex(uint32_t value);
std::optional<uint32_t> parseRegister(std::string_view text);

}  // namespace velkor::emu::gdb
