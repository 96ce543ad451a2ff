// The protocol's framing and hex encodings.
#include "emu/gdb/GdbPacket.h"

#include <cstdio>

#include "formats/HexText.h"

namespace velkor::emu::gdb {

namespace {

constexpr char kInterrupt = 0x03;

}  // namespace

// The sum wraps modulo 256 and covers the payload alone, not the "$" or "#": "OK" adds 0x4f and
// 0x4b to 0x9a, giving "$OK#9a".
std::string frame(std::string_view payload) {
  uint8_t sum = 0;
  for (char c : payload) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
  char checksum[4];
  std::snprintf(checksum, sizeof checksum, "%02x", sum);
  return "$" + std::string(payload) + "#" + checksum;
}

std::string escapeBinary(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    if (c == '$' || c == '#' || c == '}' || c == '*') {
      out += '}';
      out += static_cast<char>(c ^ 0x20);
    } else {
      out += c;
    }
  }
  return out;
}

// The parsing state lives in members, so a packet may arrive split over several calls, and one
// call may complete several events.
std::vector<Event> PacketReader::feed(std::string_view bytes) {
  std::vector<Event> events;
  for (char c : bytes) {
    switch (state_) {
      case State::Idle:
        if (c == '$') {
          state_ = State::Payload;
          payload_.clear();
          overlong_ = false;
          sum_ = 0;
        } else if (c == kInterrupt) {
          // Only between packets does this byte mean an interrupt; inside a payload it is data and
          // counts towards the checksum.
          events.push_back({Event::Kind::Interrupt, {}});
        }
        break;
      case State::Payload:
        if (c == '#') {
          state_ = State::Checksum1;
        } else {
          // Characters past the limit are dropped, but reading goes on to the "#", so the tail of
          // an overlong packet is not taken for new input.
          sum_ = static_cast<uint8_t>(sum_ + static_cast<uint8_t>(c));
          if (payload_.size() < kMaxPacket) {
            payload_ += c;
          } else {
            overlong_ = true;
          }
        }
        break;
      case State::Checksum1:
        // A bad first digit is kept as -1 rather than reported here, so that the second digit is
        // still consumed as part of this packet.
        checksum_ = formats::hexDigitValue(c) < 0 ? -1 : formats::hexDigitValue(c) << 4;
        state_ = State::Checksum2;
        break;
      case State::Checksum2: {
        const bool good = checksum_ >= 0 && formats::hexDigitValue(c) >= 0 && (checksum_ | formats::hexDigitValue(c)) == sum_ && !overlong_;
        events.push_back(good ? Event{Event::Kind::Packet, std::move(payload_)} : Event{Event::Kind::BadChecksum, {}});
        // The string may have been moved from, which leaves its content unspecified until cleared.
        payload_.clear();
        state_ = State::Idle;
        break;
      }
    }
  }
  return events;
}

std::string toHex(std::span<const uint8_t> bytes) { return formats::hexDigits(bytes); }

std::optional<std::vector<uint8_t>> fromHex(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = formats::hexDigitValue(text[i]), low = formats::hexDigitValue(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<uint8_t>(high << 4 | low));
  }
  return bytes;
}

std::optional<uint32_t> parseNumber(std::string_view text) {
  // Eight digits fill 32 bits exactly, so the shifts below lose nothing; leading zeros count
  // towards the eight.
  if (text.empty() || text.size() > 8) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) {
    const int digit = formats::hexDigitValue(c);
    if (digit < 0) return std::nullopt;
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  return value;
}

std::string registerHex(uint32_t value) {
  // Lowest byte first: 0x12345678 becomes "78563412".
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  return toHex(bytes);
}

std::optional<uint32_t> parseRegister(std::string_view text) {
  const auto bytes = fromHex(text);
  if (!bytes || bytes->size() != 4) return std::nullopt;
  // The top byte is made unsigned before its shift, as it would otherwise be promoted to a signed
  // int.
  return (*bytes)[0] | (*bytes)[1] << 8 | (*bytes)[2] << 16 | static_cast<uint32_t>((*bytes)[3]) << 24;
}

}  // namespace velkor::emu::gdb
