// Building a small PE32 image: DOS header, PE headers, .text and, when
// asked, .reloc.
#include "tests/emu/TinyImage.h"

#include <cstring>

#include "emu/PeImage.h"
#include "sim/Scenario.h"

namespace velkor::test {

namespace {

constexpr uint32_t kFileAlignment = 0x200;
constexpr uint32_t kSectionAlignment = 0x1000;
constexpr uint32_t kPeOffset = 0x40;
constexpr uint32_t kOptionalOffset = kPeOffset + 24;
constexpr uint16_t kOptionalSize = 224;
constexpr uint32_t kSectionTable = kOptionalOffset + kOptionalSize;
constexpr uint32_t kRelocRva = 0x2000;

uint32_t alignUp(uint32_t value, uint32_t alignment) { return (value + alignment - 1) / alignment * alignment; }

template <typename T>
void put(std::vector<uint8_t>& bytes, size_t offset, T value) {
  if (bytes.size() < offset + sizeof value) bytes.resize(offset + sizeof value);
  std::memcpy(bytes.data() + offset, &value, sizeof value);
}

void putSection(std::vector<uint8_t>& file, unsigned index, const char* name, uint32_t rva, uint32_t size,
                uint32_t rawOffset, uint32_t characteristics) {
  const size_t at = kSectionTable + 40 * index;
  std::memcpy(file.data() + at, name, std::strlen(name));
  put<uint32_t>(file, at + 8, size);
  put<uint32_t>(file, at + 12, rva);
  put<uint32_t>(file, at + 16, alignUp(size, kFileAlignment));
  put<uint32_t>(file, at + 20, rawOffset);
  put<uint32_t>(file, at + 36, characteristics);
}

}  // namespace

std::vector<uint8_t> buildTinyImage(const TinyImage& image) {
  const bool relocated = !image.relocations.empty();
  const uint32_t codeRaw = kFileAlignment;
  const uint32_t codeSize = static_cast<uint32_t>(image.code.size());
  const uint32_t relocRaw = codeRaw + alignUp(codeSize, kFileAlignment);
  const uint32_t relocSize = 8 + 2 * static_cast<uint32_t>(image.relocations.size());
  const uint32_t imageSize = relocated ? kRelocRva + kSectionAlignment : kTinyCodeRva + kSectionAlignment;

  std::vector<uint8_t> file(relocated ? relocRaw + alignUp(relocSize, kFileAlignment) : relocRaw, 0);
  file[0] = 'M';
  file[1] = 'Z';
  put<uint32_t>(file, 0x3C, kPeOffset);
  std::memcpy(file.data() + kPeOffset, "PE\0\0", 4);
  put<uint16_t>(file, kPeOffset + 4, image.machine);
  put<uint16_t>(file, kPeOffset + 6, relocated ? 2 : 1);
  put<uint16_t>(file, kPeOffset + 20, kOptionalSize);
  put<uint16_t>(file, kPeOffset + 22, 0x0102);  // executable, 32-bit

  const uint32_t o = kOptionalOffset;
  put<uint16_t>(file, o, image.magic);
  put<uint32_t>(file, o + 16, kTinyCodeRva);  // entry point
  put<uint32_t>(file, o + 20, kTinyCodeRva);  // base of code
  put<uint32_t>(file, o + 28, 0);             // image base
  put<uint32_t>(file, o + 32, kSectionAlignment);
  put<uint32_t>(file, o + 36, kFileAlignment);
  put<uint32_t>(file, o + 56, imageSize);
  put<uint32_t>(file, o + 60, kFileAlignment);  // size of headers
  put<uint16_t>(file, o + 68, 0x0B);            // EFI boot service driver
  put<uint32_t>(file, o + 92, 16);              // data directories
  if (image.imports) {
    put<uint32_t>(file, o + 96 + 8, kTinyCodeRva);
    put<uint32_t>(file, o + 96 + 12, 40);
  }

  putSection(file, 0, ".text", kTinyCodeRva, codeSize, codeRaw, 0x60000020);
  std::memcpy(file.data() + codeRaw, image.code.data(), codeSize);
  if (relocated) {
    put<uint32_t>(file, o + 96 + 40, kRelocRva);
    put<uint32_t>(file, o + 96 + 44, relocSize);
    putSection(file, 1, ".reloc", kRelocRva, relocSize, relocRaw, 0x42000040);
    put<uint32_t>(file, relocRaw, kTinyCodeRva);
    put<uint32_t>(file, relocRaw + 4, relocSize);
    for (size_t i = 0; i < image.relocations.size(); ++i)
      put<uint16_t>(file, relocRaw + 8 + 2 * i, image.relocations[i]);
  }
  return file;
}

emu::EmulatedRun runTinyEntry(TinyImage image, emu::EmulatorLimits limits) {
  if (image.relocations.empty()) image.relocations = {0x0000};
  sim::Scenario scenario = sim::defaultScenario();
  scenario.deliveries = 0;
  return emu::runEmulated(scenario, emu::FirmwareImage{emu::parsePeImage(buildTinyImage(image)), {}, {}}, limits);
}

}  // namespace velkor::test
