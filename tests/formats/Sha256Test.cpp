// SHA-256 against the standard's test messages, across the one- and
// two-block tails and a long message.
#include <gtest/gtest.h>

#include <string>

#include "formats/Bytes.h"
#include "formats/Sha256.h"

namespace velkor::formats_test {
namespace {

// Copies the characters into the byte buffer the hash takes, so the digest covers exactly
// text.size() bytes and no terminator.
std::string digestOf(const std::string& text) {
  return formats::sha256Hex(formats::Bytes(text.begin(), text.end()));
}

// Padding adds a 0x80 byte and an 8-byte length, so a last block has room for 55 message bytes at
// most: the 56-byte case needs 65 and spills into a second block. A million bytes is exactly 15625
// blocks of 64, which leaves the padding a block of its own.
TEST(Sha256, GivesTheStandardsDigests) {
  const struct {
    const char* name;
    std::string message;
    const char* digest;
  } cases[] = {
      {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"56 bytes, the length in a second block", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"112 bytes, two whole blocks and a tail",
       "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {"a million a", std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) EXPECT_EQ(digestOf(c.message), c.digest) << c.name;
}

}  // namespace
}  // namespace velkor::formats_test
