// Reading the debug directory, and adding the CodeView entry.
#include "formats/CodeView.h"

#include <functional>

#include "formats/HexText.h"
#include "formats/Limits.h"
#include "formats/PeImage.h"
#include "formats/RunnableImage.h"
#include "formats/TeImage.h"

namespace velkor::formats {

namespace {


// Reads the debug directory of a PE32 or TE file, and adds to a PE32 file an NB10 CodeView entry
// that names a PDB. debugEntries and codeViewName share one path: debugView parses the headers and
// supplies a function from RVA to file offset, entryOffsets locates the entries, and their fields
// are read in place. addCodeViewEntry makes its checks first, then builds a new copy of the file
// in which the section holding the directory grows, the later ones move, and the headers are
// patched to match.
constexpr std::size_t kEntryTimeDateStampOffset = 4;
constexpr std::size_t kEntryTypeOffset = 12;
constexpr std::size_t kEntrySizeOfDataOffset = 16;
constexpr std::size_t kEntryAddressOfRawDataOffset = 20;
constexpr std::size_t kEntryPointerToRawDataOffset = 24;

// The PDB 2.0 record: signature, offset, PDB signature, age, then the name.
// It is the smallest record that names a PDB, and the loaders that read a
// CodeView name read it as well as RSDS.
constexpr std::uint32_t kNb10Signature = 0x3031424E;  // "NB10"
constexpr std::uint32_t kRsdsSignature = 0x53445352;  // "RSDS"
constexpr std::size_t kNb10HeaderSize = 16;
// Signature 4, GUID 16 and age 4 bytes.
constexpr std::size_t kRsdsHeaderSize = 24;
constexpr std::size_t kRecordAlignment = 4;

// Fields of the optional header and of a section header that describe the
// layout.
constexpr std::size_t kSizeOfInitializedDataOffset = 8;
constexpr std::size_t kSizeOfImageOffset = 56;
constexpr std::size_t kSectionVirtualSizeOffset = 8;
constexpr std::size_t kSectionRvaOffset = 12;
constexpr std::size_t kSectionRawSizeOffset = 16;
constexpr std::size_t kSectionRawOffsetOffset = 20;

void checkPdbName(std::string_view name) {
  if (name.empty()) throw FormatError("the PDB name is empty");
  for (char c : name) {
    // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it is
    // unsigned, they fail the second.
    if (c < 0x20 || c > 0x7E) throw FormatError("the PDB name '" + std::string(name) + "' is not printable ASCII");
  }
}

// The record is 16 bytes, the name and its terminating zero: "a.pdb" makes 22 bytes.
Bytes nb10Record(std::uint32_t pdbSignature, std::string_view pdbName) {
  ByteWriter record;
  record.u32(kNb10Signature).u32(0).u32(pdbSignature).u32(1);  // no offset into the PDB; age 1
  record.append(ByteView(reinterpret_cast<const std::uint8_t*>(pdbName.data()), pdbName.size())).u8(0);
  return record.take();
}

// The debug directory of a PE32 or TE file, and where `size` bytes at an
// address of the image lie in the file: within one section's file data.
struct DebugView {
  DataDirectory directory;
  std::function<std::uint64_t(std::uint32_t rva, std::uint32_t size)> fileOffsetOf;
};

DebugView debugView(ByteView file) {
  if (looksLikeTeImage(file)) {
    const TeHeaders te = parseTeImage(file);
    // One offset serves the whole TE file. The size is ignored here; the callers check the range
    // with require or bytes.
    return {te.debug, [offset = te.baseOffset()](std::uint32_t rva, std::uint32_t) {
              return static_cast<std::uint64_t>(rva + offset);
            }};
  }
  const PeHeaders image = parsePeImage(file);
  // The headers are captured by copy, because the function is called after debugView has returned.
  return {image.directories[kDirectoryDebug], [image](std::uint32_t rva, std::uint32_t size) -> std::uint64_t {
            for (const PeSection& s : image.sections) {
              // Each test protects the next from wrapping. The raw size counts, since bytes beyond
              // it exist only in memory: in a section at 0x1000 with 0x200 raw bytes, 0x10 bytes
              // at 0x11F0 fit and 0x11 do not.
              if (rva >= s.rva && rva - s.rva < s.rawSize && size <= s.rawSize - (rva - s.rva)) {
                return std::uint64_t{s.rawOffset} + (rva - s.rva);
              }
            }
            throw FormatError("debug data at RVA " + hexNumber(rva) + " (" + hexNumber(size) +
                              " bytes) lies in no section's file data");
          }};
}

// Each entry's offset in the file. The directory is found once and read
// in place, so its entries cost no more than their bytes.
std::vector<std::uint64_t> entryOffsets(const ByteReader& in, const DebugView& view) {
  // A partial entry at the end is ignored: with entries of 28 bytes, a size of 60 counts as 56,
  // two entries.
  const std::uint32_t size = view.directory.size - view.directory.size % kDebugEntrySize;
  if (size == 0) return {};
  const std::uint64_t start = view.fileOffsetOf(view.directory.rva, size);
  in.require(start, size, "debug directory");
  std::vector<std::uint64_t> offsets;
  for (std::uint32_t at = 0; at < size; at += kDebugEntrySize) offsets.push_back(start + at);
  return offsets;
}

}  // namespace

// Only the type and size are read, so an entry is listed even if its data lies outside the file.
std::vector<DebugEntry> debugEntries(ByteView file) {
  const ByteReader in(file);
  const DebugView view = debugView(file);
  std::vector<DebugEntry> entries;
  for (std::uint64_t entry : entryOffsets(in, view)) {
    entries.push_back({in.u32(entry + kEntryTypeOffset, "debug entry type"),
                       in.u32(entry + kEntrySizeOfDataOffset, "debug entry size")});
  }
  return entries;
}

// The first CodeView entry decides. An unknown signature or a record too short for its header
// gives an empty name, not nullopt, so addCodeViewEntry refuses an image with such an entry as
// well.
std::optional<std::string> codeViewName(ByteView file) {
  const ByteReader in(file);
  const DebugView view = debugView(file);
  for (std::uint64_t entry : entryOffsets(in, view)) {
    if (in.u32(entry + kEntryTypeOffset, "debug entry type") != kDebugTypeCodeView) continue;
    const std::uint32_t size = in.u32(entry + kEntrySizeOfDataOffset, "debug entry size");
    const std::uint64_t at =
        view.fileOffsetOf(in.u32(entry + kEntryAddressOfRawDataOffset, "debug entry address"), size);
    const ByteView record = in.bytes(at, size, "CodeView record");
    const ByteReader recordIn(record, "CodeView record");
    const std::uint32_t signature = record.size() >= 4 ? recordIn.u32(0, "CodeView signature") : 0;
    // Taking the whole record as header leaves the loop below nothing to read.
    const std::size_t header = signature == kNb10Signature   ? kNb10HeaderSize
                               : signature == kRsdsSignature ? kRsdsHeaderSize
                                                             : record.size();
    std::string name;
    for (std::size_t i = header; i < record.size() && record[i] != 0; ++i) name.push_back(static_cast<char>(record[i]));
    return name;
  }
  return std::nullopt;
}

Bytes addCodeViewEntry(ByteView peFile, std::string_view pdbName) {
  checkPdbName(pdbName);
  const PeHeaders image = parsePeImage(peFile);
  layOutPeImage(peFile, image);
  if (image.symbolTableOffset != 0) throw FormatError("the image has a COFF symbol table, which would have to move");
  if (image.checksum != 0) throw FormatError("the image has a checksum, which adding an entry would break");
  // alignUp works by masking, which is right only for a power of two.
  if (!isPowerOfTwo(image.fileAlignment)) {
    throw FormatError("file alignment " + hexNumber(image.fileAlignment) + " is not a power of two");
  }
  const DataDirectory directory = image.directories[kDirectoryDebug];
  if (directory.size == 0 || directory.size % kDebugEntrySize != 0) {
    throw FormatError("the image has no debug directory to add the entry to");
  }
  if (codeViewName(peFile)) throw FormatError("the image already has a CodeView entry");

  std::size_t index = 0;
  while (index < image.sections.size() &&
         !(directory.rva >= image.sections[index].rva &&
           directory.rva - image.sections[index].rva < image.sections[index].virtualSize)) {
    ++index;
  }
  if (index == image.sections.size()) throw FormatError("the debug directory lies in no section");
  const PeSection& holder = image.sections[index];
  // The entries form one array, so a new one must follow the last directly, and that is free only
  // at the section's end. Example used below: a section at RVA 0x2000 with virtual size 0x11C, and
  // its directory at 0x2100 with size 0x1C; both end at 0x211C.
  if (static_cast<std::uint64_t>(directory.rva) + directory.size != holder.rva + holder.virtualSize) {
    throw FormatError("the debug directory does not end section " + holder.name + ", so it cannot grow in place");
  }
  // The copy below takes virtualSize bytes from the holder's file data; with fewer there it would
  // run into whatever follows.
  if (holder.rawSize < holder.virtualSize) {
    throw FormatError("section " + holder.name + " maps more bytes than the file holds for it");
  }
  // The holder's file data and all after it are copied or moved.
  for (std::size_t i = index; i < image.sections.size(); ++i) {
    const PeSection& s = image.sections[i];
    if (std::uint64_t{s.rawOffset} + s.rawSize > peFile.size()) {
      throw FormatError("section " + s.name + " claims " + hexNumber(s.rawSize) + " bytes of file data at " +
                        hexNumber(s.rawOffset) + ", past the end of the " + hexNumber(peFile.size()) + "-byte file");
    }
  }
  for (std::size_t i = index + 1; i < image.sections.size(); ++i) {
    // A move changes a section's RVAs, and only headers and data directories are updated for it;
    // references from code or data to a moved section would go stale.
    if ((image.sections[i].characteristics & kSectionDiscardable) == 0) {
      throw FormatError("section " + image.sections[i].name + " follows " + holder.name +
                        " and is not discardable, so it cannot move");
    }
  }

  const Bytes record = nb10Record(image.timeDateStamp, pdbName);
  // The record goes after the new entry, aligned: in the example the entry fills 0x211C to 0x2138
  // and the record starts there. With 22 bytes of record the virtual size becomes 0x14E, and with
  // file alignment 0x20 the raw size becomes 0x160.
  const std::uint32_t recordRva =
      static_cast<std::uint32_t>(alignUp(directory.rva + directory.size + kDebugEntrySize, kRecordAlignment));
  const std::uint32_t newVirtualSize = static_cast<std::uint32_t>(recordRva + record.size() - holder.rva);
  const std::uint32_t newRawSize = static_cast<std::uint32_t>(alignUp(newVirtualSize, image.fileAlignment));
  // Also keeps rawGrowth, an unsigned difference, from wrapping.
  if (newRawSize < holder.rawSize) {
    throw FormatError("section " + holder.name + " holds more file data than it maps, so the entry cannot follow it");
  }
  if (peFile.size() + (newRawSize - holder.rawSize) > kMaxPeImageBytes) {
    throw FormatError("the image with the entry would be larger than 16 MiB");
  }
  const std::uint32_t rawGrowth = newRawSize - holder.rawSize;
  std::uint32_t shift = 0;
  if (index + 1 < image.sections.size()) {
    const std::uint32_t next = image.sections[index + 1].rva;
    const auto wanted = static_cast<std::uint32_t>(alignUp(holder.rva + newVirtualSize, image.sectionAlignment));
    // The next section moves only if the grown holder reaches it. In the example, with section
    // alignment 0x20 and the next section at 0x2120, wanted is 0x2160 and shift 0x40.
    shift = wanted > next ? wanted - next : 0;
    // Equal amounts keep the distance between RVA and file offset the same in the moved sections.
    // In the example the raw size goes from 0x120 to 0x160, also 0x40.
    if (shift != rawGrowth) {
      throw FormatError("the sections after " + holder.name + " would move by different amounts in memory and file");
    }
  }

  // The file up to the end of the holder's mapped bytes, the new entry and
  // record, then the moved sections' data at their new offsets.
  const std::uint32_t recordOffset = holder.rawOffset + (recordRva - holder.rva);
  // Stops at the virtual size, not the raw size, so the holder's old padding is dropped and the
  // new entry directly follows the old ones.
  ByteWriter out(Bytes(peFile.begin(), peFile.begin() + holder.rawOffset + holder.virtualSize));
  // The fields must keep the order of the kEntry offsets: time stamp at 4, type at 12, then size,
  // RVA and file offset at 16, 20 and 24.
  out.u32(0).u32(image.timeDateStamp).u16(0).u16(0).u32(kDebugTypeCodeView);
  out.u32(static_cast<std::uint32_t>(record.size())).u32(recordRva).u32(recordOffset);
  out.fill(recordOffset - out.size(), 0).append(record);
  out.fill(holder.rawOffset + newRawSize - out.size(), 0);
  // Resumes at the end of the holder's old raw data and runs to the end of the file, so bytes
  // after the last section are kept too.
  out.append(peFile.subspan(holder.rawOffset + holder.rawSize));

  const std::size_t holderHeader = image.sectionTableOffset + index * kPeSectionHeaderSize;
  out.patch(holderHeader + kSectionVirtualSizeOffset, 4, newVirtualSize);
  out.patch(holderHeader + kSectionRawSizeOffset, 4, newRawSize);
  for (std::size_t i = index + 1; i < image.sections.size(); ++i) {
    const PeSection& moved = image.sections[i];
    const std::size_t header = image.sectionTableOffset + i * kPeSectionHeaderSize;
    out.patch(header + kSectionRvaOffset, 4, moved.rva + shift);
    // A section without file data keeps its offset field, as nothing of it moved in the file.
    if (moved.rawSize != 0) out.patch(header + kSectionRawOffsetOffset, 4, moved.rawOffset + rawGrowth);
  }
  // Every directory that points into a moved section moves with it.
  for (std::size_t d = 0; d < kDirectoryCount; ++d) {
    const DataDirectory& dir = image.directories[d];
    const std::size_t at = image.optionalHeaderOffset + kOptionalHeaderDirectoriesOffset + d * 8;
    if (d == kDirectoryDebug) {
      // The debug directory stays at its RVA and grows by one entry.
      out.patch(at + 4, 4, dir.size + kDebugEntrySize);
    } else if (dir.size != 0 && dir.rva >= holder.rva + holder.virtualSize) {
      out.patch(at, 4, dir.rva + shift);
    }
  }
  const PeSection& last = image.sections.back();
  // The image ends with its last section, which is the holder itself when none follows. In the
  // example, a last section at 0x2120 with virtual size 0x0C ends at 0x216C after the move, and
  // the image size is rounded up to 0x2180.
  const std::uint64_t end = index + 1 < image.sections.size() ? last.rva + shift + last.virtualSize
                                                               : holder.rva + newVirtualSize;
  out.patch(image.optionalHeaderOffset + kSizeOfImageOffset, 4, alignUp(end, image.sectionAlignment));
  if (holder.characteristics & kSectionInitializedData) {
    const std::size_t at = image.optionalHeaderOffset + kSizeOfInitializedDataOffset;
    // The header field counts file data, so it grows by rawGrowth and not by the change in virtual
    // size. The output still holds the old value here.
    out.patch(at, 4, ByteReader(out.bytes()).u32(at, "size of initialized data") + rawGrowth);
  }
  return out.take();
}

}  // namespace velkor::formats
