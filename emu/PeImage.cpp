// The PE32 loader.
#include "emu/PeImage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "emu/ImageError.h"

namespace velkor::emu {

namespace {

// The one machine type parsePeImage accepts, so loadedAt can patch and place everything as 32-bit
// addresses.
constexpr uint16_t kMachineI386 = 0x014C;
constexpr uint16_t kMagicPe32 = 0x010B;
constexpr uint16_t kMagicPe32Plus = 0x020B;
constexpr size_t kOptionalHeaderFixedSize = 96;
constexpr size_t kSectionHeaderSize = 40;
constexpr size_t kDirectoryImport = 1;
constexpr size_t kDirectoryBaseRelocation = 5;
// Checked before the image memory is allocated, so a damaged size field cannot ask for up to 4
// GiB.
constexpr uint32_t kMaxImageSize = 16u << 20;
constexpr unsigned kRelocationAbsolute = 0;
constexpr unsigned kRelocationHighLow = 3;

// Digits is a least width filled with zeros: hex(0x14C, 4) gives 0x014c and hex(0x14C) gives
// 0x14c. A 64-bit value takes at most 19 bytes with prefix and terminator, so the buffer holds it.
std::string hex(uint64_t value, int digits = 0) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%0*llx", digits, static_cast<unsigned long long>(value));
  return text;
}

// Serves only the message for a rejected machine, which is why i386 has no case of its own.
const char* machineName(uint16_t machine) {
  switch (machine) {
    case 0x8664:
      return "x64";
    case 0xAA64:
      return "AArch64";
    case 0x01C4:
      return "ARM Thumb-2";
    case 0x0EBC:
      return "EFI byte code";
    default:
      return "unknown";
  }
}

const char* relocationName(unsigned type) {
  switch (type) {
    case 1:
      return "HIGH";
    case 2:
      return "LOW";
    case 4:
      return "HIGHADJ";
    case 10:
      return "DIR64";
    default:
      return "unknown";
  }
}

// Little-endian fields of a byte range whose every read is bounds-checked
// against the file, so that a cut file is reported rather than read past.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  // The sum is taken in 64 bits, and callers pass offsets built from 32-bit fields, so it cannot
  // wrap. The readers below do no check themselves: a call to need must cover a range before u16,
  // u32 or bytes touches it.
  void need(uint64_t offset, uint64_t size, const std::string& what) const {
    if (offset + size > bytes_.size()) {
      throw ImageError("truncated: the " + what + " ends at " + hex(offset + size) + ", past the end of the " +
                       hex(bytes_.size()) + "-byte file");
    }
  }
  uint16_t u16(uint64_t offset) const { return static_cast<uint16_t>(bytes_[offset] | bytes_[offset + 1] << 8); }
  uint32_t u32(uint64_t offset) const { return u16(offset) | static_cast<uint32_t>(u16(offset + 2)) << 16; }
  std::span<const uint8_t> bytes(uint64_t offset, uint64_t size) const { return bytes_.subspan(offset, size); }

 private:
  std::span<const uint8_t> bytes_;
};

// Copies the bytes instead of casting the pointer, as the offset need not be aligned. The caller
// has already made sure that four bytes are there.
uint32_t u32At(const std::vector<uint8_t>& memory, uint32_t offset) {
  uint32_t value;
  std::memcpy(&value, memory.data() + offset, sizeof value);
  return value;
}

// Walks the relocation blocks in the laid-out image, not in the file, so the sections must have
// been copied into memory first. Returns the RVA of each 32-bit word that loadedAt has to adjust.
std::vector<uint32_t> parseRelocations(const std::vector<uint8_t>& memory, uint32_t rva, uint32_t size) {
  if (static_cast<uint64_t>(rva) + size > memory.size()) {
    throw ImageError("the base relocations (RVA " + hex(rva) + ", " + hex(size) + " bytes) lie outside the image");
  }
  std::vector<uint32_t> fixups;
  const uint64_t end = static_cast<uint64_t>(rva) + size;
  for (uint64_t block = rva; block < end;) {
    if (end - block < 8) throw ImageError("base relocation block at RVA " + hex(block) + " is cut short");
    const uint32_t page = u32At(memory, static_cast<uint32_t>(block));
    const uint32_t blockSize = u32At(memory, static_cast<uint32_t>(block) + 4);
    // A size below 8 would not even cover the block's own header, and 0 would keep the loop on the
    // same block forever. An odd size would split an entry, and one beyond the directory would
    // lead the entry loop past the checked range.
    if (blockSize < 8 || blockSize % 2 != 0 || blockSize > end - block) {
      throw ImageError("base relocation block at RVA " + hex(block) + " has a bad size " + hex(blockSize));
    }
    for (uint64_t at = block + 8; at < block + blockSize; at += 2) {
      const uint16_t entry = static_cast<uint16_t>(memory[at] | memory[at + 1] << 8);
      // The top 4 bits are the type and the low 12 the offset in the page: entry 0x3010 in page
      // 0x1000 is type 3 at RVA 0x1010.
      const unsigned type = entry >> 12;
      const uint64_t target = static_cast<uint64_t>(page) + (entry & 0x0FFF);
      // Absolute entries only pad a block to its alignment, so they are skipped before their
      // target is checked against the image.
      if (type == kRelocationAbsolute) continue;
      if (type != kRelocationHighLow) {
        throw ImageError("unsupported base relocation type " + std::to_string(type) + " (" + relocationName(type) +
                         ") at RVA " + hex(target));
      }
      // All four bytes of the word must fit, because loadedAt patches each fixup without checking
      // it again.
      if (target + 4 > memory.size())
        throw ImageError("base relocation at RVA " + hex(target) + " lies outside the image");
      fixups.push_back(static_cast<uint32_t>(target));
    }
    block += blockSize;
  }
  return fixups;
}

}  // namespace

// Checks the headers from the outside in, each read resting on the checks before it, then lays the
// sections out by RVA. The entry point and the relocations come last because they are looked up in
// that finished layout. Any defect ends in an ImageError, so a returned image is complete.
PeImage parsePeImage(std::span<const uint8_t> file) {
  const Reader in(file);
  if (file.size() < 2 || file[0] != 'M' || file[1] != 'Z') throw ImageError("not a PE image: no MZ signature");
  in.need(0, 0x40, "DOS header");
  const uint32_t peOffset = in.u32(0x3C);
  in.need(peOffset, 24, "PE signature and file header");
  if (std::memcmp(file.data() + peOffset, "PE\0\0", 4) != 0) {
    throw ImageError("not a PE image: no PE signature at " + hex(peOffset));
  }
  const uint64_t coff = peOffset + 4ull;
  const uint16_t machine = in.u16(coff);
  if (machine != kMachineI386) {
    throw ImageError("machine " + hex(machine, 4) + " (" + machineName(machine) + "), expected 0x014c (i386)");
  }
  const uint16_t sectionCount = in.u16(coff + 2);
  const uint16_t optionalSize = in.u16(coff + 16);
  const uint64_t optional = coff + 20;
  // Only the magic is asked for at first, so that a PE32+ image is reported as such before the
  // header's size is judged by PE32 rules.
  in.need(optional, 2, "optional header");
  const uint16_t magic = in.u16(optional);
  if (magic == kMagicPe32Plus) throw ImageError("optional header magic 0x20b (PE32+), expected 0x10b (PE32)");
  if (magic != kMagicPe32) throw ImageError("optional header magic " + hex(magic) + ", expected 0x10b (PE32)");
  // The fixed fields read below end at offset 92 + 4 = 96, so this and the next check cover them
  // all.
  if (optionalSize < kOptionalHeaderFixedSize) {
    throw ImageError("optional header of " + std::to_string(optionalSize) + " bytes, too short for PE32");
  }
  in.need(optional, optionalSize, "optional header");

  PeImage image;
  image.entryRva = in.u32(optional + 16);
  image.preferredBase = in.u32(optional + 28);
  image.sizeOfImage = in.u32(optional + 56);
  image.sizeOfHeaders = in.u32(optional + 60);
  const uint32_t directoryCount = in.u32(optional + 92);
  // Worked out in 64 bits so that a huge count cannot wrap. With 16 directories the header must
  // have at least 96 + 128 = 224 bytes.
  if (kOptionalHeaderFixedSize + 8ull * directoryCount > optionalSize) {
    throw ImageError("optional header too short for its " + std::to_string(directoryCount) + " data directories");
  }
  // A directory beyond the stated count reads as empty, the same as one that is present with size
  // 0.
  auto directory = [&](size_t index) -> std::pair<uint32_t, uint32_t> {
    if (index >= directoryCount) return {0, 0};
    const uint64_t at = optional + kOptionalHeaderFixedSize + 8 * index;
    return {in.u32(at), in.u32(at + 4)};
  };
  if (directory(kDirectoryImport).second != 0) {
    throw ImageError("the image imports from other images, which a PEIM cannot");
  }
  if (image.sizeOfImage == 0 || image.sizeOfImage > kMaxImageSize) {
    throw ImageError("image size " + hex(image.sizeOfImage) + " out of range (1 byte to 16 MiB)");
  }
  // With the check against the file below, this bounds both sides of the header copy.
  if (image.sizeOfHeaders > image.sizeOfImage) throw ImageError("headers larger than the image");
  in.need(0, image.sizeOfHeaders, "headers");

  // Starts zeroed, so whatever part of a section has no data in the file reads as zero.
  image.memory.assign(image.sizeOfImage, 0);
  std::memcpy(image.memory.data(), file.data(), image.sizeOfHeaders);
  // The section table follows the optional header's stated size, which may be larger than the part
  // read here.
  const uint64_t table = optional + optionalSize;
  in.need(table, kSectionHeaderSize * sectionCount, "section table");
  for (uint16_t i = 0; i < sectionCount; ++i) {
    const uint64_t header = table + kSectionHeaderSize * i;
    const auto rawName = in.bytes(header, 8);
    PeSection section;
    // A name that fills all 8 bytes has no terminator, so the search stops at the end of the
    // field.
    section.name.assign(rawName.begin(), std::find(rawName.begin(), rawName.end(), uint8_t{0}));
    section.virtualSize = in.u32(header + 8);
    section.rva = in.u32(header + 12);
    const uint32_t rawSize = in.u32(header + 16);
    const uint32_t rawOffset = in.u32(header + 20);
    section.characteristics = in.u32(header + 36);
    // Done before the range check, so that the size taken over from the raw data is checked as
    // well.
    if (section.virtualSize == 0) section.virtualSize = rawSize;
    if (static_cast<uint64_t>(section.rva) + section.virtualSize > image.sizeOfImage) {
      throw ImageError("section " + section.name + " (RVA " + hex(section.rva) + ", " + hex(section.virtualSize) +
                       " bytes) lies outside the " + hex(image.sizeOfImage) + "-byte image");
    }
    // Raw data may be padded beyond the section: with a virtual size of 0x123 and a raw size of
    // 0x200, 0x123 bytes are copied. This also keeps the copy within the range checked above.
    const uint32_t copied = std::min(rawSize, section.virtualSize);
    in.need(rawOffset, copied, "data of section " + section.name);
    std::memcpy(image.memory.data() + section.rva, file.data() + rawOffset, copied);
    image.sections.push_back(section);
  }

  // Only sections are searched, so an entry point inside the headers is refused too.
  const PeSection* entry = image.sectionAt(image.entryRva);
  if (entry == nullptr || (entry->characteristics & kSectionExecute) == 0) {
    throw ImageError("the entry point " + hex(image.entryRva) + " is not in an executable section");
  }
  const auto [relocationRva, relocationSize] = directory(kDirectoryBaseRelocation);
  image.relocatable = relocationSize != 0;
  if (image.relocatable) image.fixups = parseRelocations(image.memory, relocationRva, relocationSize);
  return image;
}

// Subtracting after the comparison avoids a sum that could wrap. When sections overlap, the first
// in table order wins. The pointer refers into sections and lasts only while that vector is
// unchanged.
const PeSection* PeImage::sectionAt(uint32_t rva) const {
  for (const PeSection& s : sections) {
    if (rva >= s.rva && rva - s.rva < s.virtualSize) return &s;
  }
  return nullptr;
}

// Works on a copy, so one parsed image can be loaded at several bases in turn, each time starting
// from the words as linked.
std::vector<uint8_t> PeImage::loadedAt(uint32_t base) const {
  if (!relocatable && base != preferredBase) {
    throw ImageError("the image has no base relocations, so it cannot run at " + hex(base, 8) + " (linked at " +
                     hex(preferredBase, 8) + ")");
  }
  std::vector<uint8_t> out = memory;
  // The difference wraps modulo 2^32, which makes moving down work like moving up: from 0x10000 to
  // 0x8000 it is 0xFFFF8000, and a word 0x10234 becomes 0x8234.
  const uint32_t delta = base - preferredBase;
  for (uint32_t at : fixups) {
    uint32_t value;
    std::memcpy(&value, out.data() + at, sizeof value);
    value += delta;
    std::memcpy(out.data() + at, &value, sizeof value);
  }
  return out;
}

PeImage readPeImage(const std::string& path) {
  std::error_code error;
  // Asked first because opening a directory as a stream can succeed on some platforms. The error
  // code keeps the query from throwing; if it fails, the open below decides.
  if (std::filesystem::is_directory(path, error)) throw ImageError(path + ": is a directory, not an image file");
  std::ifstream file(path, std::ios::binary);
  if (!file) throw ImageError(path + ": cannot open the file");
  std::vector<uint8_t> bytes;
  try {
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    throw ImageError(path + ": cannot read the file");
  }
  if (file.bad()) throw ImageError(path + ": cannot read the file");
  // The parser sees only bytes, so the path is put in front of its message here.
  try {
    return parsePeImage(bytes);
  } catch (const ImageError& e) {
    throw ImageError(path + ": " + e.what());
  }
}

}  // namespace velkor::emu
