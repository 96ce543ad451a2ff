// Questions the tests ask of the bytes of one VelkorHob, by the fields of
// the module's own layout. A HOB too short to hold the field fails the test.
#pragma once

#include <cstdint>
#include <vector>

namespace velkor::test {

// The level, data byte 40.
uint8_t levelByte(const std::vector<uint8_t>& hob);

// Data bytes 0 to 39, which the module zeroes.
std::vector<uint8_t> zeroedBytes(const std::vector<uint8_t>& hob);

// Data bytes 41 to 47, which the module leaves as CreateHob made them.
std::vector<uint8_t> reservedBytes(const std::vector<uint8_t>& hob);

}  // namespace velkor::test
