// Removing PEIM files from a PEI volume and from its a-priori list.
#include "formats/flash/PeimRemoval.h"

#include <algorithm>

#include "formats/FfsFile.h"
#include "formats/FfsLayout.h"
#include "formats/FormatError.h"
#include "formats/Sections.h"
#include "formats/Volume.h"

namespace velkor::formats {

namespace {

using namespace ffs;

void fill(Bytes& volume, std::size_t from, std::size_t to, std::uint8_t byte) {
  std::fill(volume.begin() + static_cast<std::ptrdiff_t>(from), volume.begin() + static_cast<std::ptrdiff_t>(to),
            byte);
}

// The a-priori list without the names; returns those it held.
std::vector<Guid> dropFromApriori(Bytes& volumeBytes, const std::vector<Guid>& names) {
  const Volume v = readVolume(volumeBytes, "the PEI volume");
  const FileHeader* apriori = v.find(kPeiAprioriFile);
  if (apriori == nullptr) return {};
  const ByteView data = fileData(volumeBytes, *apriori);
  const std::vector<SectionInfo> sections = readSections(data, "the a-priori file");
  if (sections.size() != 1 || sections[0].type != kSectionRaw ||
      (sections[0].size - sections[0].headerSize) % kGuidSize != 0) {
    throw FormatError("the a-priori file holds something other than one raw section of file names");
  }
  Bytes kept;
  std::vector<Guid> dropped;
  const ByteReader in(data, "a-priori file");
  for (std::size_t at = sections[0].dataOffset(); at + kGuidSize <= sections[0].end(); at += kGuidSize) {
    const Guid name = Guid::at(in, at, "a-priori entry");
    if (std::find(names.begin(), names.end(), name) != names.end()) {
      dropped.push_back(name);
    } else {
      kept.insert(kept.end(), name.bytes.begin(), name.bytes.end());
    }
  }
  if (dropped.empty()) return dropped;
  // The shorter file where the longer one was; the bytes it gives up become
  // a pad file, together with a pad file after it (as an insert took the
  // room from it), or free space when it was the last file. Where they are
  // too few for a pad file's header, the old file becomes a pad file and
  // the new one goes to the free space.
  const Bytes file =
      makeFile(kPeiAprioriFile, apriori->type, apriori->attributes, makeSection(kSectionRaw, kept), v.eraseByte);
  const std::size_t index = static_cast<std::size_t>(apriori - v.files.data());
  const bool last = index + 1 == v.files.size();
  const bool padFollows = !last && v.files[index + 1].type == kFileTypePad;
  const std::size_t oldEnd = padFollows ? v.files[index + 1].end() : alignUp(apriori->end(), kFileAlignment);
  const std::size_t newEnd = alignUp(apriori->offset + file.size(), kFileAlignment);
  const std::size_t given = oldEnd - newEnd;
  if (last || given == 0 || given >= kFileHeaderSize) {
    fill(volumeBytes, apriori->offset, last ? apriori->end() : oldEnd, v.eraseByte);
    storeBytes(volumeBytes, apriori->offset, file);
    if (!last && given != 0) storeBytes(volumeBytes, newEnd, makePadFile(given, v.eraseByte));
    return dropped;
  }
  storeBytes(volumeBytes, apriori->offset, makePadFile(apriori->size, v.eraseByte));
  storeAtFreeSpace(volumeBytes, v, file, "the a-priori file");
  return dropped;
}

}  // namespace

std::vector<Removal> removeFromVolume(Bytes& volumeBytes, const std::vector<Guid>& names, bool keepApriori) {
  const Volume v = readVolume(volumeBytes, "the PEI volume");
  std::vector<Removal> removals;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const Guid& name = names[i];
    if (std::find(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(i), name) !=
        names.begin() + static_cast<std::ptrdiff_t>(i)) {
      throw FormatError("file " + name.text() + " is given twice");
    }
    const FileHeader* file = v.find(name);
    if (file == nullptr) throw FormatError("file " + name.text() + " is not in the PEI volume");
    if (file->type != kFileTypePeim) {
      throw FormatError("file " + name.text() + " is a " + fileTypeName(file->type) + " file, not a PEIM");
    }
    removals.push_back({name, file->offset, file->size, false});
  }
  // From the end of the volume backwards, so that files removed from its
  // end all give their room back to the free space.
  std::vector<const Removal*> fromTheEnd;
  for (const Removal& r : removals) fromTheEnd.push_back(&r);
  std::sort(fromTheEnd.begin(), fromTheEnd.end(),
            [](const Removal* a, const Removal* b) { return a->offset > b->offset; });
  Bytes out = volumeBytes;
  for (const Removal* r : fromTheEnd) {
    const Volume now = readVolume(out, "the PEI volume");
    const FileHeader& file = *now.find(r->name);
    if (&file == &now.files.back()) {
      // The pad files just before it, which an insert made to align it,
      // go back to the free space with it.
      std::size_t from = file.offset;
      for (auto pad = now.files.rbegin() + 1; pad != now.files.rend() && pad->type == kFileTypePad; ++pad) {
        from = pad->offset;
      }
      fill(out, from, file.end(), now.eraseByte);
    } else {
      storeBytes(out, file.offset, makePadFile(file.size, now.eraseByte));
    }
  }
  if (!isPeiVolume(readVolume(out, "the PEI volume"))) {
    throw FormatError("that would leave the PEI volume with neither a PEI core nor a PEIM");
  }
  const std::vector<Guid> dropped = keepApriori ? std::vector<Guid>{} : dropFromApriori(out, names);
  for (Removal& r : removals) r.fromApriori = std::find(dropped.begin(), dropped.end(), r.name) != dropped.end();
  volumeBytes = std::move(out);
  return removals;
}

}  // namespace velkor::formats
