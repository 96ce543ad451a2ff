// Hand-built firmware files for the hostile-input tests.
#include "tests/hostile/HostileFiles.h"

#include <algorithm>

#include "formats/Lzma.h"
#include "tests/emu/TinyImage.h"

namespace velkor::hostile {

namespace {

// GUIDs are stored with their first three fields little-endian: 98 58 4E EE here reads EE4E5898 in
// print.
constexpr std::uint8_t kLzmaGuid[16] = {0x98, 0x58, 0x4E, 0xEE, 0x14, 0x39, 0x59, 0x42,
                                        0x9D, 0x6E, 0xDC, 0x7B, 0xD7, 0x94, 0x03, 0xCF};
constexpr std::uint8_t kFfs2Guid[16] = {0x78, 0xE5, 0x8C, 0x8C, 0x3D, 0x8A, 0x1C, 0x4F,
                                        0x99, 0x35, 0x89, 0x61, 0x85, 0xC3, 0x2D, 0xD3};
// 56 fixed bytes, one block map entry of 8 and the 8 zero bytes that end the map; the first file
// starts right after them.
constexpr std::size_t kVolumeHeader = 0x48;

}  // namespace

// Writes little-endian and drops the bits above `width`, so a size too large for a 24-bit field is
// cut silently. `width` may be at most 8, and a write past the end throws from at().
void put(Bytes& bytes, std::size_t at, std::size_t width, std::uint64_t value) {
  for (std::size_t i = 0; i < width; ++i) bytes.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

// The reverse of put: starts at the highest byte, so the bytes 48 00 give 0x48.
std::uint64_t get(const Bytes& bytes, std::size_t at, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = width; i-- > 0;) value = value << 8 | bytes.at(at + i);
  return value;
}

Bytes section(std::uint8_t type, const Bytes& data) {
  Bytes out(4 + data.size(), 0);
  put(out, 0, 3, out.size());
  out[3] = type;
  std::copy(data.begin(), data.end(), out.begin() + 4);
  return out;
}

// Padding goes in before a section, never after the last, so the stream ends where its last
// section does. After a 6-byte section the next one starts at 8.
Bytes sectionStream(const std::vector<Bytes>& sections) {
  Bytes out;
  for (const Bytes& s : sections) {
    out.resize((out.size() + 3) & ~std::size_t{3}, 0);
    out.insert(out.end(), s.begin(), s.end());
  }
  return out;
}

// The header is 24 bytes: the common 4, the 16 of the GUID, and two 16-bit fields. The data offset
// is counted from the start of the section, so it is 24 as well.
Bytes lzmaSection(const Bytes& stream) {
  const Bytes compressed = formats::lzmaCompress(stream);
  Bytes out(24, 0);
  put(out, 0, 3, 24 + compressed.size());
  out[3] = 0x02;  // GUID-defined
  std::copy(std::begin(kLzmaGuid), std::end(kLzmaGuid), out.begin() + 4);
  put(out, 20, 2, 24);  // data offset
  put(out, 22, 2, 1);   // processing required
  out.insert(out.end(), compressed.begin(), compressed.end());
  return out;
}

// Leaves out both checksum bytes and the state, and sets byte 16 so that the summed bytes and it
// come to 0 modulo 256. Any other change to the header must come before this call; the state at 23
// can change afterwards.
void resealFileHeader(Bytes& bytes, std::size_t at) {
  std::uint8_t sum = 0;
  for (std::size_t i = 0; i < 24; ++i) {
    if (i != 16 && i != 17 && i != 23) sum = static_cast<std::uint8_t>(sum + bytes.at(at + i));
  }
  bytes[at + 16] = static_cast<std::uint8_t>(-sum);
}

Bytes ffsFile(std::uint8_t nameTag, std::uint8_t type, const Bytes& data, std::uint8_t attributes) {
  Bytes file(24 + data.size(), 0);
  for (std::size_t i = 0; i < 16; ++i) file[i] = static_cast<std::uint8_t>(0x40 + i);
  file[15] = nameTag;
  file[18] = type;
  file[19] = attributes;
  std::copy(data.begin(), data.end(), file.begin() + 24);
  put(file, 20, 3, file.size());
  file[17] = 0xAA;
  file[23] = 0x07;
  resealFileHeader(file, 0);
  return file;
}

// Takes the length from the header itself, so a changed length must be written first. The old
// checksum is zeroed before the sum so that it doesn't count; afterwards the 16-bit words add up
// to 0.
void resealVolumeHeader(Bytes& bytes, std::size_t at) {
  const std::size_t length = get(bytes, at + 48, 2);
  put(bytes, at + 50, 2, 0);
  std::uint16_t sum = 0;
  for (std::size_t i = 0; i + 1 < length; i += 2) sum = static_cast<std::uint16_t>(sum + get(bytes, at + i, 2));
  put(bytes, at + 50, 2, static_cast<std::uint16_t>(-sum));
}

namespace {

// The header must already have room at `at`. The block count is a division, so the block size
// can't be 0, and 0x10000 bytes in blocks of 0x1000 give 16. Sealing comes last, as it covers all
// the fields.
void writeVolumeHeader(Bytes& v, std::size_t at, std::size_t length, const VolumeShape& shape) {
  std::fill(v.begin() + static_cast<std::ptrdiff_t>(at), v.begin() + static_cast<std::ptrdiff_t>(at + 16), 0);
  std::copy(std::begin(kFfs2Guid), std::end(kFfs2Guid), v.begin() + static_cast<std::ptrdiff_t>(at + 16));
  put(v, at + 32, 8, length);
  put(v, at + 40, 4, 0x4856465F);  // "_FVH"
  put(v, at + 44, 4, shape.attributes);
  put(v, at + 48, 2, kVolumeHeader);
  put(v, at + 52, 2, 0);
  v[at + 54] = 0;
  v[at + 55] = 2;
  put(v, at + 56, 4, length / shape.blockSize);
  put(v, at + 60, 4, shape.blockSize);
  put(v, at + 64, 8, 0);
  resealVolumeHeader(v, at);
}

}  // namespace

// Unused space is 0xFF, as in erased flash. `length` must hold the header and all the files,
// because the copy isn't bounded.
Bytes volume(const std::vector<Bytes>& files, std::size_t length, const VolumeShape& shape) {
  Bytes v(length, 0xFF);
  writeVolumeHeader(v, 0, length, shape);
  std::size_t at = kVolumeHeader;
  for (const Bytes& f : files) {
    std::copy(f.begin(), f.end(), v.begin() + static_cast<std::ptrdiff_t>(at));
    // With erased bits being ones, the state is stored inverted inside a volume: 0x07 becomes
    // 0xF8. The header checksum leaves this byte out and still holds.
    v[at + 23] = static_cast<std::uint8_t>(~f[23]);
    // Files start on 8-byte boundaries: one of 30 bytes at 0x48 ends at 0x66, and the next starts
    // at 0x68.
    at = (at + f.size() + 7) & ~std::size_t{7};
  }
  return v;
}

// Changes only the alignment field, at 32 in the optional header; the sections stay where they
// were, so the field can be made to disagree with them.
Bytes peImage(std::uint32_t sectionAlignment) {
  Bytes pe = test::buildTinyImage({.code = {0x31, 0xC0, 0xC3}});
  put(pe, get(pe, 0x3C, 4) + 24 + 32, 4, sectionAlignment);
  return pe;
}

Bytes relocatedPeImage() { return test::buildTinyImage({.code = {0x31, 0xC0, 0xC3, 0x90}, .relocations = {0x3000}}); }

// The offset at 0x3C leads to the PE signature; 4 bytes of signature and 20 of file header come
// before the optional header.
std::size_t optionalHeaderAt(const Bytes& pe) { return get(pe, 0x3C, 4) + 24; }

// The table follows the optional header, whose size is read from the file header. `index` isn't
// compared with the section count.
std::size_t sectionHeaderAt(const Bytes& pe, std::size_t index) {
  return optionalHeaderAt(pe) + get(pe, get(pe, 0x3C, 4) + 20, 2) + 40 * index;
}

// The section type follows from the first byte, so an empty image throws. The dependency
// expression is TRUE and then END, so it always holds.
Bytes peimHolding(const Bytes& image) {
  const Bytes depex = {0x06, 0x08};
  const std::uint8_t type = image.at(0) == 'V' ? 0x12 : 0x10;  // TE or PE32 section
  return ffsFile(0x01, 0x06, sectionStream({section(0x1B, depex), section(type, image)}));
}

// Needs at least two sections, as the first is the code and the last the data. With 3 sections and
// 1 debug entry the table ends at 0x1B0, so the headers take 0x200 bytes, the code is at RVA
// 0x1000, the data at 0x2000, and the file is 0x600 bytes long.
Bytes wideDebugImage(std::size_t sections, std::size_t debugEntries) {
  constexpr std::size_t kPe = 0x40, kOptional = kPe + 24, kTable = kOptional + 0xE0;
  const auto alignUp = [](std::size_t v, std::size_t a) { return (v + a - 1) & ~(a - 1); };
  const std::size_t headers = alignUp(kTable + 40 * sections, 0x200);
  const std::size_t codeRva = alignUp(headers, 0x1000), dataRva = codeRva + 0x1000;
  const std::size_t directory = 28 * debugEntries, dataRaw = alignUp(directory, 0x200);
  Bytes pe(headers + 0x200 + dataRaw, 0);
  put(pe, 0, 2, 0x5A4D);
  put(pe, 0x3C, 4, kPe);
  put(pe, kPe, 4, 0x4550);
  put(pe, kPe + 4, 2, 0x014C);
  put(pe, kPe + 6, 2, sections);
  put(pe, kPe + 20, 2, 0xE0);
  put(pe, kPe + 22, 2, 0x0102);
  put(pe, kOptional, 2, 0x010B);
  put(pe, kOptional + 16, 4, codeRva);  // entry point
  put(pe, kOptional + 32, 4, 0x1000);   // section alignment
  put(pe, kOptional + 36, 4, 0x200);    // file alignment
  put(pe, kOptional + 56, 4, alignUp(dataRva + directory, 0x1000));
  put(pe, kOptional + 60, 4, headers);
  put(pe, kOptional + 68, 2, 0x0B);
  put(pe, kOptional + 92, 4, 16);
  put(pe, kOptional + 96 + 6 * 8, 4, dataRva);  // the debug directory
  put(pe, kOptional + 96 + 6 * 8 + 4, 4, directory);
  const auto header = [&](std::size_t index, std::uint64_t name, std::size_t rva, std::size_t virtualSize,
                          std::size_t raw, std::size_t rawAt, std::uint32_t characteristics) {
    const std::size_t at = kTable + 40 * index;
    put(pe, at, 8, name);
    put(pe, at + 8, 4, virtualSize);
    put(pe, at + 12, 4, rva);
    put(pe, at + 16, 4, raw);
    put(pe, at + 20, 4, rawAt);
    put(pe, at + 36, 4, characteristics);
  };
  header(0, 0x747865742E, codeRva, 0x10, 0x200, headers, 0x60000020);  // .text
  // The middle sections are empty and share one RVA, so each costs the file just its 40-byte
  // header.
  for (std::size_t i = 1; i + 1 < sections; ++i) header(i, 0x652E, dataRva, 0, 0, 0, 0x40000040);  // .e
  header(sections - 1, 0x61746164722E, dataRva, directory, dataRaw, headers + 0x200, 0x40000040);  // .rdata
  pe[headers] = 0xC3;  // ret
  return pe;
}

// `sections` goes into the header as given while the table is copied from peImage, so the two can
// be made to disagree.
Bytes teImage(std::uint8_t sections) {
  const Bytes pe = peImage();
  const std::size_t sectionTable = get(pe, 0x3C, 4) + 24 + get(pe, get(pe, 0x3C, 4) + 20, 2);
  Bytes te(40, 0);
  te[0] = 'V';
  te[1] = 'Z';
  put(te, 2, 2, 0x014C);
  te[4] = sections;
  te[5] = 0x0B;
  // The stripped size is what was cut from the front of the PE. File offsets in the section table
  // still count from the PE's start, so a reader subtracts this and adds the 40 bytes of TE
  // header.
  put(te, 6, 2, sectionTable);
  put(te, 8, 4, 0x1000);
  te.insert(te.end(), pe.begin() + static_cast<std::ptrdiff_t>(sectionTable), pe.end());
  return te;
}

Bytes peimFile(std::uint8_t nameTag, std::uint32_t sectionAlignment, std::uint8_t attributes) {
  const Bytes depex = {0x06, 0x08};
  return ffsFile(nameTag, 0x06, sectionStream({section(0x1B, depex), section(0x10, peImage(sectionAlignment))}),
                 attributes);
}

// Built from the inside out, because each layer's header states the size of what it holds: PEI
// volume, section, stream, compressed section, file, outer volume.
Bytes smallFlash(const FlashShape& shape) {
  std::vector<Bytes> peiFiles = {peimFile(0xA0)};
  peiFiles.insert(peiFiles.end(), shape.morePeiFiles.begin(), shape.morePeiFiles.end());
  const Bytes pei = volume(peiFiles, shape.peiLength, {.attributes = shape.peiAttributes, .blockSize = 0x1000});
  std::vector<Bytes> stream = {section(0x17, pei)};
  for (const Bytes& more : shape.moreVolumeImages) stream.push_back(section(0x17, more));
  if (!shape.streamTail.empty()) stream.push_back(shape.streamTail);
  const Bytes file = ffsFile(0xF0, 0x0B, lzmaSection(sectionStream(stream)));
  // Adds a whole page before rounding, which leaves room for the volume header: a file of 0x10000
  // bytes gets a volume of 0x11000.
  return volume({file}, std::max<std::size_t>(0x10000, (file.size() + 0x1FFF) & ~std::size_t{0xFFF}),
                {.blockSize = 0x1000});
}

// Each section is just its header, 04 00 00 19. As all are 4 bytes long they need no padding, and
// one flat buffer serves even for hundreds of thousands.
Bytes emptySections(std::size_t count) {
  Bytes out(4 * count);
  for (std::size_t at = 0; at < out.size(); at += 4) put(out, at, 4, 0x19000004);  // raw, 4 bytes
  return out;
}

Bytes aprioriFile(const std::vector<Bytes>& names) {
  Bytes list;
  for (const Bytes& name : names) list.insert(list.end(), name.begin(), name.end());
  Bytes file = ffsFile(0x00, 0x02, section(0x19, list));  // freeform, one raw section
  constexpr std::uint8_t kPeiApriori[16] = {0x0A, 0xCC, 0x45, 0x1B, 0x6A, 0x15, 0x8A, 0x42,
                                            0xAF, 0x62, 0x49, 0x86, 0x4D, 0xA0, 0xE6, 0xE6};
  // Replaces the whole name, tag included, after ffsFile has sealed the header, so the header must
  // be sealed again.
  std::copy(std::begin(kPeiApriori), std::end(kPeiApriori), file.begin());
  resealFileHeader(file, 0);
  return file;
}

// Must give the same 16 bytes as ffsFile does for the tag, or an a-priori entry made from it names
// no file.
Bytes fileName(std::uint8_t nameTag) {
  Bytes name(16);
  for (std::size_t i = 0; i < 16; ++i) name[i] = static_cast<std::uint8_t>(0x40 + i);
  name[15] = nameTag;
  return name;
}

// Written outside in, into one buffer, as the sizes are known from the
// innermost volume out.
Bytes nestedVolumes(int levels) {
  // `levels` must be at least 1, and 1 gives the innermost volume alone.
  const Bytes innermost = volume({peimFile(0xA0)}, 0x800);
  constexpr std::size_t kWrapping = kVolumeHeader + 24 + 4;  // volume header, file header, section header
  std::vector<std::size_t> lengths(static_cast<std::size_t>(levels));
  lengths.back() = innermost.size();
  // Each length depends on the next one in, so this runs backwards. For two levels, 100 bytes of
  // wrapping and 0x800 of volume are 2148, rounded up to 2152.
  for (std::size_t i = lengths.size() - 1; i-- > 0;) lengths[i] = (kWrapping + lengths[i + 1] + 7) & ~std::size_t{7};
  Bytes out(lengths.front(), 0xFF);
  std::size_t at = 0;
  for (std::size_t i = 0; i + 1 < lengths.size(); ++i, at += kWrapping) {
    writeVolumeHeader(out, at, lengths[i], {});
    const std::size_t file = at + kVolumeHeader;
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(file), out.begin() + static_cast<std::ptrdiff_t>(file + 24), 0);
    out[file + 15] = 0xF0;
    out[file + 18] = 0x0B;  // volume image file
    put(out, file + 20, 3, 24 + 4 + lengths[i + 1]);
    out[file + 17] = 0xAA;
    resealFileHeader(out, file);
    // Stored inverted, as volume() does it; the seal above doesn't cover this byte.
    out[file + 23] = static_cast<std::uint8_t>(~0x07);
    put(out, file + 24, 3, 4 + lengths[i + 1]);
    out[file + 27] = 0x17;  // volume image section
  }
  std::copy(innermost.begin(), innermost.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
  return out;
}

}  // namespace velkor::hostile
