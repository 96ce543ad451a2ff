// Test files for the velkor-fv tests, and the tools run on them.
#include "tests/fv/FvTestSupport.h"

#include <filesystem>

#include "formats/FileIo.h"
#include "formats/Limits.h"
#include "formats/Lzma.h"
#include "formats/flash/FlashImage.h"

namespace velkor::fv::test {

namespace {

// Stores the low bytes of the value, least significant first: 0x5A4D in two bytes becomes 4D 5A.
// Bits above the width are dropped and the buffer is not grown, so it must already reach at +
// width.
void put(Bytes& b, std::size_t at, std::size_t width, std::uint64_t value) {
  for (std::size_t i = 0; i < width; ++i) b[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The one section of the images, code at RVA 0x200 where the entry point
// is, so that the images are ones a loader runs.
constexpr std::uint32_t kCodeRva = 0x200;

void putCodeSection(Bytes& image, std::size_t header, std::uint32_t fileOffset) {
  // Stored low byte first, the number spells 2E 74 65 78 74. The other three bytes of the
  // eight-byte name stay zero from the zero-filled image.
  put(image, header, 5, 0x747865742E);  // ".text"
  put(image, header + 8, 4, 0x20);      // virtual size
  put(image, header + 12, 4, kCodeRva);
  put(image, header + 16, 4, 0x20);  // raw size
  put(image, header + 20, 4, fileOffset);
  put(image, header + 36, 4, 0x60000020);  // code, executable, readable
}

Bytes peImage(const PeimShape& shape) {
  Bytes pe(shape.imageSize, 0);
  // The optional header starts at 0x58 and the section table at 0x138. The table's one 40-byte
  // entry ends at 0x160, below the code at 0x200.
  constexpr std::size_t kPe = 0x40, kOptional = kPe + 24;
  put(pe, 0, 2, 0x5A4D);
  put(pe, 0x3C, 4, kPe);
  put(pe, kPe, 4, 0x4550);
  put(pe, kPe + 4, 2, 0x014C);    // i386
  put(pe, kPe + 6, 2, 1);         // one section
  put(pe, kPe + 20, 2, 0xE0);     // optional header size
  put(pe, kPe + 22, 2, 0x0102);   // executable, 32-bit
  put(pe, kOptional, 2, 0x010B);  // PE32
  put(pe, kOptional + 32, 4, shape.sectionAlignment);
  put(pe, kOptional + 36, 4, 0x20);  // file alignment
  put(pe, kOptional + 56, 4, shape.imageSize);
  put(pe, kOptional + 60, 4, 0x200);  // headers
  put(pe, kOptional + 68, 2, 0x0B);   // boot-service driver
  put(pe, kOptional + 92, 4, 16);     // data directories
  put(pe, kOptional + 16, 4, kCodeRva);  // entry point
  // The raw offset equals the RVA, so the file is laid out as it would be in memory and can run
  // without being loaded elsewhere.
  putCodeSection(pe, kOptional + 0xE0, kCodeRva);
  return pe;
}

Bytes teImage(const PeimShape& shape) {
  Bytes te(shape.imageSize, 0);
  put(te, 0, 2, 0x5A56);
  put(te, 2, 2, 0x014C);
  te[4] = 1;  // one section
  te[5] = 0x0B;
  // The 40-byte TE header stands in for this many bytes of the original headers, while addresses
  // still count from the original start. With 0x1A8 (424) that start lies 384 bytes before the TE
  // header, a multiple of 32.
  put(te, 6, 2, shape.teStrippedSize);
  put(te, 8, 4, kCodeRva);  // entry point
  putCodeSection(te, 40, kCodeRva);  // its data at file offset 0x200 less the stripped headers
  return te;
}

// Padding goes in front of a section, never after it, so the last section leaves the file's size
// unrounded. The size field counts the four header bytes and the data, but not the padding.
void appendSection(Bytes& file, std::uint8_t type, const Bytes& data) {
  while (file.size() % 4 != 0) file.push_back(0);
  std::size_t at = file.size();
  file.resize(at + 4);
  put(file, at, 3, 4 + data.size());
  file[at + 3] = type;
  file.insert(file.end(), data.begin(), data.end());
}

// Widens each byte to two, which is right for ASCII names only, and ends with a two-byte
// terminator.
Bytes utf16(const std::string& text) {
  Bytes out;
  for (char c : text) out.insert(out.end(), {static_cast<std::uint8_t>(c), 0});
  out.insert(out.end(), {0, 0});
  return out;
}

}  // namespace

// The order matters: the sections come first, then the size, then the data checksum over them,
// then the header checksum over the finished header, and the state last.
Bytes makePeim(const PeimShape& shape) {
  Bytes file(24, 0);
  std::copy(shape.name.bytes.begin(), shape.name.bytes.end(), file.begin());
  file[18] = shape.type;
  file[19] = shape.attributes;
  if (!shape.depex.empty()) appendSection(file, 0x1B, shape.depex);
  // The pad size counts the section's own 4-byte header, so a value other than zero must be at
  // least 4 or the subtraction wraps.
  if (shape.padBeforeImage != 0) appendSection(file, 0x19, Bytes(shape.padBeforeImage - 4, 0));
  if (shape.image == ImageKind::Pe32) appendSection(file, 0x10, peImage(shape));
  if (shape.image == ImageKind::Te) appendSection(file, 0x12, teImage(shape));
  appendSection(file, 0x15, utf16(shape.ui));
  put(file, 20, 3, file.size());
  std::uint8_t dataSum = 0;
  for (std::size_t i = 24; i < file.size(); ++i) dataSum = static_cast<std::uint8_t>(dataSum + file[i]);
  // With attribute 0x40 the data bytes and this checksum add up to 0 modulo 256; without it the
  // field holds the fixed value 0xAA.
  file[17] = (shape.attributes & 0x40) ? static_cast<std::uint8_t>(-dataSum) : 0xAA;
  std::uint8_t headerSum = 0;
  for (std::size_t i = 0; i < 24; ++i) {
    // The header checksum leaves out the data checksum at byte 17. The state at byte 23 is left
    // out too, by still being zero here, which is why it is set only afterwards.
    if (i != 17) headerSum = static_cast<std::uint8_t>(headerSum + file[i]);
  }
  file[16] = static_cast<std::uint8_t>(-headerSum);
  file[23] = 0x07;
  return file;
}

// The number goes into both the first field and the last byte; the rest is the same for every test
// GUID.
Guid testGuid(std::uint8_t number) {
  return makeGuid(0x7E570000u | number, 0x1234, 0x4ABC, {0x9D, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, number});
}

const Bytes& ovmfImage() {
  static const Bytes image = readFileBounded(VELKOR_OVMF_CODE, kMaxFlashImageBytes);
  return image;
}

namespace {

// The header checksum of the file at the start of `file`, over `headerSize`
// bytes but for the checksums and the state.
void sealHeader(Bytes& file, std::size_t headerSize) {
  file[16] = 0;
  std::uint8_t sum = 0;
  for (std::size_t i = 0; i < headerSize; ++i) {
    if (i != 16 && i != 17 && i != 23) sum = static_cast<std::uint8_t>(sum + file[i]);
  }
  file[16] = static_cast<std::uint8_t>(-sum);
}

}  // namespace

Bytes makeVolume(const std::vector<Bytes>& files, std::size_t length, bool ffs3) {
  Bytes v(length, 0xFF);
  std::fill(v.begin(), v.begin() + 16, 0);
  const Guid ffs2 = makeGuid(0x8C8CE578, 0x8A3D, 0x4F1C, {0x99, 0x35, 0x89, 0x61, 0x85, 0xC3, 0x2D, 0xD3});
  const Guid ffs3Guid = makeGuid(0x5473C07A, 0x3DCB, 0x4DCA, {0xBD, 0x6F, 0x1E, 0x96, 0x89, 0xE7, 0x34, 0x9A});
  const Guid& system = ffs3 ? ffs3Guid : ffs2;
  std::copy(system.bytes.begin(), system.bytes.end(), v.begin() + 16);
  put(v, 32, 8, length);
  put(v, 40, 4, 0x4856465F);
  put(v, 44, 4, 0x0007FEFF);  // erase polarity 1, 128-byte alignment
  put(v, 48, 2, 0x48);
  put(v, 50, 2, 0);
  put(v, 52, 2, 0);
  v[54] = 0;
  v[55] = 2;
  put(v, 56, 4, length / 0x1000);
  put(v, 60, 4, 0x1000);
  put(v, 64, 8, 0);
  std::uint16_t sum = 0;
  for (std::size_t i = 0; i < 0x48; i += 2) sum = static_cast<std::uint16_t>(sum + (v[i] | v[i + 1] << 8));
  put(v, 50, 2, static_cast<std::uint16_t>(-sum));
  std::size_t at = 0x48;
  for (const Bytes& f : files) {
    std::copy(f.begin(), f.end(), v.begin() + static_cast<std::ptrdiff_t>(at));
    v[at + 23] = static_cast<std::uint8_t>(~f[23]);
    at = (at + f.size() + 7) & ~std::size_t{7};
  }
  return v;
}

Bytes makeLargeFile(const Guid& name, std::uint8_t type, const Bytes& data) {
  Bytes file(32, 0);
  std::copy(name.bytes.begin(), name.bytes.end(), file.begin());
  file[17] = 0xAA;
  file[18] = type;
  file[19] = 0x01;  // large file
  put(file, 24, 8, 32 + data.size());
  file.insert(file.end(), data.begin(), data.end());
  sealHeader(file, 32);
  file[23] = 0x07;
  return file;
}

Bytes makeAprioriFile(const std::vector<Guid>& names) {
  Bytes file(28, 0);
  const Guid apriori = makeGuid(0x1B45CC0A, 0x156A, 0x428A, {0xAF, 0x62, 0x49, 0x86, 0x4D, 0xA0, 0xE6, 0xE6});
  std::copy(apriori.bytes.begin(), apriori.bytes.end(), file.begin());
  file[17] = 0xAA;
  file[18] = 0x02;  // freeform
  for (const Guid& name : names) file.insert(file.end(), name.bytes.begin(), name.bytes.end());
  put(file, 20, 3, file.size());
  put(file, 24, 3, file.size() - 24);
  file[27] = 0x19;  // raw section
  sealHeader(file, 24);
  file[23] = 0x07;
  return file;
}

Bytes makeFlash(const Bytes& pei) {
  Bytes stream(4, 0);
  put(stream, 0, 3, 4 + pei.size());
  stream[3] = 0x17;  // volume image
  stream.insert(stream.end(), pei.begin(), pei.end());
  Bytes compressed = lzmaCompress(stream);

  Bytes section(24, 0);
  put(section, 0, 3, 24 + compressed.size());
  section[3] = 0x02;  // GUID-defined
  const Guid lzma = makeGuid(0xEE4E5898, 0x3914, 0x4259, {0x9D, 0x6E, 0xDC, 0x7B, 0xD7, 0x94, 0x03, 0xCF});
  std::copy(lzma.bytes.begin(), lzma.bytes.end(), section.begin() + 4);
  put(section, 20, 2, 24);
  put(section, 22, 2, 1);  // processing required
  section.insert(section.end(), compressed.begin(), compressed.end());

  Bytes file(24, 0);
  Guid name = testGuid(0xF0);
  std::copy(name.bytes.begin(), name.bytes.end(), file.begin());
  file[18] = 0x0B;  // volume image
  file.insert(file.end(), section.begin(), section.end());
  put(file, 20, 3, file.size());
  file[17] = 0xAA;
  sealHeader(file, 24);
  file[23] = 0x07;
  return makeVolume({file}, 0x40000);
}

Bytes makeFlashWithoutApriori() { return makeFlash(makeVolume({makePeim({.name = testGuid(0xA0)})}, 0x10000)); }

ProgramResult runTool(const std::vector<std::string>& arguments) {
  std::vector<std::string> command = {VELKOR_FV_TOOL};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return velkor::test::runProgram(command);
}

std::string uefiExtractComplaints(ByteView image) {
  ScratchDirectory scratch;
  const std::string file = scratch.file("image.fd", image).string();
  const ProgramResult run = velkor::test::runProgram({VELKOR_UEFIEXTRACT, file, "report"});
  // The exit code says nothing about failure, so a missing report is what shows that the parse did
  // not run through. It is returned as a complaint, since an empty answer would pass for a sound
  // image.
  if (!std::filesystem::exists(file + ".report.txt")) return "UEFIExtract wrote no report";
  return run.both();
}

CompressedPeiVolume findCompressedPeiVolume(const Bytes& image) {
  const FlashImage value = readFlashImage(image, "image");
  const PeiVolumePlace& place = value.pei();
  const ImageVolume& outer = value.volumes[place.volume];
  const ImageSection& section = value.peiCompressedSection();
  return {outer.offset,
          outer.volume,
          outer.files[place.file].header,
          *section.guided,
          section.stream,
          value.peiVolume().offset,
          value.peiVolume().volume};
}

std::vector<std::size_t> topLevelVolumes(const Bytes& image) {
  std::vector<std::size_t> offsets;
  for (const ImageVolume& v : readFlashImage(image, "image").volumes) offsets.push_back(v.offset);
  return offsets;
}

std::string uefiExtractComplaintsAboutVolume(ByteView volume) {
  const Bytes& ovmf = ovmfImage();
  Bytes image(volume.begin(), volume.end());
  image.insert(image.end(), ovmf.begin() + static_cast<std::ptrdiff_t>(topLevelVolumes(ovmf).back()), ovmf.end());
  return uefiExtractComplaints(image);
}

}  // namespace velkor::fv::test
