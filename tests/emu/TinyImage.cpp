// Building a small PE32 image: DOS header, PE headers, .text and, when
// asked, .reloc.
#include "tests/emu/TinyImage.h"

#include <cstdio>
#include <cstring>

#include "emu/image/ImageLoader.h"
#include "module/VelkorGuids.h"
#include "sim/model/Scenario.h"

namespace velkor::test {

namespace {

// Assembles PE32 files in memory and the small 32-bit x86 programs that go into them.
// buildTinyImage puts the headers in the first 0x200 bytes, .text after them and .reloc last;
// runTinyEntry passes the result to the loader and the emulator. notifyingImage writes guest code
// whose addresses and fixups are fixed by hand, and tinyLinkMap describes the same layout as text,
// so a change of offsets in one place has to be carried through to the others.
constexpr uint32_t kFileAlignment = 0x200;
constexpr uint32_t kSectionAlignment = 0x1000;
constexpr uint32_t kPeOffset = 0x40;
// The signature takes 4 bytes and the file header 20, which puts the optional header at 0x58.
constexpr uint32_t kOptionalOffset = kPeOffset + 24;
// 96 bytes of fixed fields and 16 data directories of 8 bytes each.
constexpr uint16_t kOptionalSize = 224;
// This comes to 0x138. Two section headers of 40 bytes end at 0x188, within the 0x200 bytes kept
// for headers.
constexpr uint32_t kSectionTable = kOptionalOffset + kOptionalSize;
// .text starts at 0x1000, so code longer than 0x1000 bytes would run into this section.
constexpr uint32_t kRelocRva = 0x2000;

// With an alignment of 0x200, 0x40 becomes 0x200, while 0 and exact multiples stay as they are.
uint32_t alignUp(uint32_t value, uint32_t alignment) { return (value + alignment - 1) / alignment * alignment; }

// Callers spell out T because it sets the field's width: a plain 0x0B would deduce int and
// overwrite the two bytes after a 16-bit field. The bytes are copied in host order, which matches
// PE only on a little-endian host.
template <typename T>
void put(std::vector<uint8_t>& bytes, size_t offset, T value) {
  if (bytes.size() < offset + sizeof value) bytes.resize(offset + sizeof value);
  std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// The name is copied without a terminator and relies on the zeroed file for its padding; it may
// have at most 8 characters. The copy does not grow the file, so the header must already lie
// inside it.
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
  // For 0x40 bytes of code, .text fills 0x200 to 0x3FF and .reloc begins at 0x400. Two relocation
  // entries make a block of 8 + 2 * 2 = 12 bytes, and the file ends at 0x600.
  const uint32_t relocRaw = codeRaw + alignUp(codeSize, kFileAlignment);
  const uint32_t relocSize = 8 + 2 * static_cast<uint32_t>(image.relocations.size());
  // Without an override this is 0x3000 with .reloc and 0x2000 without. An override changes only
  // the header field, not the length of the file.
  const uint32_t imageSize = image.sizeOfImage != 0 ? image.sizeOfImage
                             : relocated             ? kRelocRva + kSectionAlignment
                                                     : kTinyCodeRva + kSectionAlignment;

  // Allocated at full length first, since the memcpy calls below do not grow it; header fields
  // that are not set stay zero.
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
  // Directory 1 is the import table. It gets a non-zero size and points into .text, but no import
  // descriptors are written.
  if (image.imports) {
    put<uint32_t>(file, o + 96 + 8, kTinyCodeRva);
    put<uint32_t>(file, o + 96 + 12, 40);
  }

  putSection(file, 0, ".text", kTinyCodeRva, codeSize, codeRaw, 0x60000020);
  std::memcpy(file.data() + codeRaw, image.code.data(), codeSize);
  if (relocated) {
    // Directory 5 is the base relocation table, at 5 * 8 = 40 bytes into the directories.
    put<uint32_t>(file, o + 96 + 40, kRelocRva);
    put<uint32_t>(file, o + 96 + 44, relocSize);
    putSection(file, 1, ".reloc", kRelocRva, relocSize, relocRaw, 0x42000040);
    // The block starts with its page and its size, header included; the entries hold offsets
    // within that one page.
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
  return emu::runEmulated(scenario, emu::ModuleImage{emu::loadPeImage(buildTinyImage(image)), {}, {}}, limits);
}

void appendU32(std::vector<uint8_t>& code, uint32_t value) {
  // Shifts out the lowest byte first, whatever the host's byte order: 0x1040 becomes 40 10 00 00.
  for (int i = 0; i < 4; ++i) code.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

TinyImage notifyingImage(uint32_t registrations, const std::vector<uint8_t>& handler) {
  // These are exactly 0x20 bytes, which puts the handler at kTinyNotifyRva. The jump ends at
  // offset 28 and goes back 23 to offset 5, the mov after the push. The count is tested after the
  // call, so registrations must be at least 1; 0 would wrap to 0xFFFFFFFF.
  std::vector<uint8_t> code = {
      0x68, 0, 0, 0, 0,              // push registrations, a counter at [esp]
      0x8B, 0x44, 0x24, 0x0C,        // mov eax, [esp+12]: the services
      0x68, 0x40, 0x10, 0x00, 0x00,  // push the descriptor at 0x1040 (relocated)
      0x50,                          // push eax
      0x8B, 0x00,                    // mov eax, [eax]
      0xFF, 0x50, 0x24,              // call [eax+0x24]: NotifyPpi
      0x83, 0xC4, 0x08,              // add esp, 8
      0xFF, 0x0C, 0x24,              // dec dword [esp]
      0x75, 0xE9,                    // jnz back to the mov
      0x58,                          // pop eax
      0x31, 0xC0,                    // xor eax, eax
      0xC3,                          // ret
  };
  // Fills in the operand of the first push, which follows its one-byte opcode.
  std::memcpy(code.data() + 1, &registrations, 4);
  code.insert(code.end(), handler.begin(), handler.end());
  // Pads to the descriptor's place at 0x40; a handler of more than 32 bytes would be cut off here.
  code.resize(0x40, 0xCC);
  // Callback | terminate, the GUID at 0x1050, the handler at 0x1020 (both relocated).
  const std::vector<uint8_t> descriptor = {0x20, 0x00, 0x00, 0x80, 0x50, 0x10, 0x00, 0x00, 0x20, 0x10, 0x00, 0x00};
  code.insert(code.end(), descriptor.begin(), descriptor.end());
  // The descriptor ends at 0x4C, and four zero bytes bring the GUID to 0x50, where the descriptor
  // points.
  code.resize(0x50, 0x00);
  const auto* guid = reinterpret_cast<const uint8_t*>(&VelkorTriggerPpiGuid);
  code.insert(code.end(), guid, guid + sizeof VelkorTriggerPpiGuid);
  // The fixups cover the descriptor's address in the push at 0x0A and the two pointers at 0x44 and
  // 0x48. The last entry only makes the count even, for a block of 16 bytes.
  return {.code = code, .relocations = {0x300A, 0x3044, 0x3048, 0x0000}};
}

std::string tinyLinkMap() {
  char text[512];
  // Each symbol has its offset within section 1 and its address in the image: the observer is at
  // 0000003f and at 0x103f. The names carry one more leading underscore than the reports show.
  std::snprintf(text, sizeof text,
                " tiny\n\n Preferred load address is 0000000000000000\n\n"
                " 0001:00000000       __ModuleEntryPoint         %016x     tiny.obj\n"
                " 0001:%08x       __Z16ObserveDebugTextPKc   %016x     tiny.obj\n",
                kTinyCodeRva, kTinyObserverRva - kTinyCodeRva, kTinyObserverRva);
  return text;
}

}  // namespace velkor::test
