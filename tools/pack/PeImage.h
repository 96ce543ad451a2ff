// The parts of a 32-bit PE image that the packager and the size report
// need: the file and optional header fields a TE header keeps, the data
// directories and the section table. Parsing checks that every structure
// lies inside the file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/pack/Bytes.h"

namespace velkor::pack {

struct DataDirectory {
  std::uint32_t rva = 0;
  std::uint32_t size = 0;
};

struct PeSection {
  std::string name;
  std::uint32_t virtualSize = 0;
  std::uint32_t virtualAddress = 0;
  std::uint32_t rawSize = 0;
  std::uint32_t rawOffset = 0;
  std::uint32_t characteristics = 0;
};

inline constexpr std::uint16_t kMachineI386 = 0x014C;
inline constexpr std::size_t kDirectoryBaseRelocation = 5;
inline constexpr std::size_t kDirectoryDebug = 6;
inline constexpr std::size_t kDirectoryCount = 16;

struct PeImage {
  std::uint16_t machine = 0;
  std::uint16_t subsystem = 0;
  std::uint32_t addressOfEntryPoint = 0;
  std::uint32_t baseOfCode = 0;
  std::uint32_t imageBase = 0;
  std::uint32_t sectionAlignment = 0;
  std::uint32_t fileAlignment = 0;
  std::uint32_t sizeOfHeaders = 0;
  std::size_t sectionTableOffset = 0;
  std::array<DataDirectory, kDirectoryCount> directories{};
  std::vector<PeSection> sections;
};

// Reads a PE32 image (MZ header, PE signature, optional header of magic
// 0x10B); any other input, or a structure past the end of the file, is a
// PackError.
PeImage parsePeImage(ByteView file);

// Whether the data starts like a PE image ("MZ") or a TE image ("VZ").
bool looksLikePeImage(ByteView data);
bool looksLikeTeImage(ByteView data);

}  // namespace velkor::pack
