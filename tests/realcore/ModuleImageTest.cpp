// The companion's search for the module's image, compiled for the host
// against a made-up core: volumes and a HOB list in this process's memory,
// handed out by the two PEI services the search calls, holding the shipped
// image's PE32 and TE forms. What it reports is read back through the host's
// event reader.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "board-peim/Events.h"
#include "board-peim/ModuleImage.h"
#include "formats/FileIo.h"
#include "formats/Limits.h"
#include "formats/PeImage.h"
#include "formats/TeImage.h"
#include "platform/Hob.h"
#include "realcore/BoardRecords.h"
#include "sim/model/ActiveBoard.h"
#include "sim/model/Board.h"

namespace velkor::realcore {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The module's file name this test compiles the search with.
constexpr std::uint8_t kModuleName[16] = {0x04, 0x03, 0x02, 0x01, 0x06, 0x05, 0x08, 0x07,
                                          0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0x10};
constexpr std::uint8_t kOtherName[16] = {0xaa, 0xbb};

// The volume header's length, written into the header itself and also the offset of the first
// file: 56 fixed bytes and two 8-byte block map entries make 72.
constexpr std::size_t kVolumeHeader = 0x48;
constexpr std::uint8_t kPeim = 0x06;
// With erase polarity 1 the state bits are stored inverted. Header construction, header valid and
// data valid are bits 0 to 2, so 0x07 is stored as 0xF8; the deleted bit 0x10 makes it 0xE8.
constexpr std::uint8_t kValid = 0xF8;    // header and data valid, erase polarity 1
constexpr std::uint8_t kDeleted = 0xE8;  // the same, then deleted

// Writes little-endian, as the firmware formats are: 0x800 in 4 bytes becomes 00 08 00 00. The
// caller must leave room, as nothing here grows the buffer.
void put(Bytes& b, std::size_t at, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A volume of erase polarity 1 that ends in free space.
struct Volume {
  Bytes bytes = Bytes(0x8000, 0xFF);
  std::size_t next = kVolumeHeader;

  Volume() {
    // The header is cleared first, so fields not set below read as 0 and not as erased 0xFF.
    std::fill(bytes.begin(), bytes.begin() + kVolumeHeader, 0);
    put(bytes, 32, bytes.size(), 8);
    std::memcpy(&bytes[40], "_FVH", 4);
    // The erase polarity attribute, which must match the 0xFF fill: it tells a reader that erased
    // bits are ones, and so how to read the file states.
    put(bytes, 44, 0x800, 4);
    put(bytes, 48, kVolumeHeader, 2);
  }
  // A file holding one section of Type with Data; where the data lands.
  std::size_t addFile(const std::uint8_t (&name)[16], std::uint8_t state, std::uint8_t type, const Bytes& data,
                      std::size_t claimedSize = 0) {
    // A 24-byte file header, a 4-byte section header, then the data.
    const std::size_t at = next, size = 24 + 4 + data.size();
    std::memcpy(&bytes[at], name, 16);
    bytes[at + 18] = kPeim;
    bytes[at + 19] = 0;
    // A claimed size changes only what the header says; the bytes written and the place of the
    // next file follow the real size. Zero means no claim.
    put(bytes, at + 20, claimedSize != 0 ? claimedSize : size, 3);
    bytes[at + 23] = state;
    put(bytes, at + 24, 4 + data.size(), 3);
    bytes[at + 27] = type;
    std::copy(data.begin(), data.end(), bytes.begin() + at + 28);
    // Files start on 8-byte boundaries within the volume. A first file with 40 data bytes starts
    // at 72 and ends at 140, so the next starts at 144.
    next = (at + size + 7) & ~std::size_t{7};
    return at + 28;
  }
};

// The made-up core the two services hand out.
struct Core {
  // Borrowed pointers, indexed by the instance the search asks for; the volumes must outlive the
  // Core.
  std::vector<const std::uint8_t*> volumes;
  Bytes hobs;

  void addAllocation(const std::uint8_t* base, std::uint64_t length, std::uint32_t type) {
    EFI_HOB_MEMORY_ALLOCATION hob{};
    hob.Header.HobType = EFI_HOB_TYPE_MEMORY_ALLOCATION;
    hob.Header.HobLength = sizeof hob;
    hob.MemoryBaseAddress = reinterpret_cast<std::uintptr_t>(base);
    hob.MemoryLength = length;
    hob.MemoryType = type;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&hob);
    hobs.insert(hobs.end(), bytes, bytes + sizeof hob);
  }
};

// The services have fixed signatures with no room for a context, so they reach the core through
// this pointer. It must be set before the search runs.
Core* gCore = nullptr;

EFI_STATUS EFIAPI findNextVolume(PEI_SERVICES_PTR, UINTN instance, EFI_PEI_FV_HANDLE* volume) {
  // Instances count from 0, and the first one past the end tells the caller that there are no more
  // volumes.
  if (instance >= gCore->volumes.size()) return EFI_NOT_FOUND;
  *volume = const_cast<std::uint8_t*>(gCore->volumes[instance]);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI getHobList(PEI_SERVICES_PTR, VOID** list) {
  Bytes end(8, 0);
  put(end, 0, 0xFFFF, 2);
  put(end, 2, 8, 2);
  // Static, so the list outlives the call. The next call rebuilds it, which ends the life of any
  // pointer handed out before.
  static Bytes whole;
  whole = gCore->hobs;
  whole.insert(whole.end(), end.begin(), end.end());
  *list = whole.data();
  return EFI_SUCCESS;
}

// What the search reports in Core.
std::optional<ModuleImage> reported(Core& core) {
  gCore = &core;
  // The other services stay null, so a search that called one of them would crash the test.
  EFI_PEI_SERVICES table{};
  table.FfsFindNextVolume = findNextVolume;
  table.GetHobList = getHobList;
  const EFI_PEI_SERVICES* services = &table;
  sim::Board ports{sim::Scenario{}};
  {
    // Port writes go to the active board, so the event calls must run inside this scope, and in
    // this order for the stream to be whole.
    sim::ActiveBoardScope scope(ports);
    EventBegin(TRUE);
    ReportModuleImage(&services);
    EventEnd();
  }
  Bytes stream;
  // The record's bytes are the values written to the event port, in trace order; other accesses
  // are skipped.
  for (const sim::PortAccess& access : sim::eventsOf<sim::PortAccess>(ports.trace())) {
    if (access.write && access.port == VELKOR_EVENT_PORT) stream.push_back(access.value);
  }
  const BoardReport report = readBoardRecords(stream);
  // The dereference is evaluated only when the check fails, and then malformed has a value.
  EXPECT_FALSE(report.malformed) << *report.malformed;
  return report.moduleImage;
}

const Bytes kPe32 = formats::readFileBounded(VELKOR_IMAGE_EFI, formats::kMaxPeImageBytes);
const Bytes kTe = formats::readFileBounded(VELKOR_IMAGE_TE, formats::kMaxPeImageBytes);

std::uint64_t address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

TEST(ModuleImage, InPlaceIsTheImageSectionOfTheModulesFile) {
  Volume volume;
  // A file of the same type and section type comes first, so only the name can tell the two apart.
  volume.addFile(kOtherName, kValid, 0x10, Bytes(40, 0x11));
  const std::size_t data = volume.addFile(kModuleName, kValid, 0x10, kPe32);
  Core core{{volume.bytes.data()}, {}};
  const std::optional<ModuleImage> image = reported(core);
  ASSERT_TRUE(image);
  EXPECT_FALSE(image->shadowed);
  EXPECT_FALSE(image->te);
  EXPECT_EQ(image->address, address(&volume.bytes[data]));
  EXPECT_EQ(image->base, image->address);
  EXPECT_EQ(image->entryPoint, image->address + formats::parsePeImage(kPe32).addressOfEntryPoint);
}

TEST(ModuleImage, ATeImageInPlaceHasItsBaseBeforeItsHeader) {
  Volume volume;
  const std::size_t data = volume.addFile(kModuleName, kValid, 0x12, kTe);
  Core core{{volume.bytes.data()}, {}};
  const std::optional<ModuleImage> image = reported(core);
  ASSERT_TRUE(image);
  EXPECT_TRUE(image->te);
  const formats::TeHeaders te = formats::parseTeImage(kTe);
  EXPECT_EQ(image->address, address(&volume.bytes[data]));
  // The TE form drops headers longer than its own, so the image's base lies before the data, and
  // the entry point counts from that base.
  EXPECT_EQ(image->base, image->address + te.baseOffset());
  EXPECT_EQ(image->entryPoint, image->base + te.addressOfEntryPoint);
}

TEST(ModuleImage, ShadowedIsTheCopyInPagesAllocatedForCode) {
  Volume volume;
  volume.addFile(kModuleName, kValid, 0x10, kPe32);
  // The core's copy, relocated: its image base rewritten.
  Bytes copy = kPe32;
  copy.resize(0x2000, 0);
  const formats::PeHeaders pe = formats::parsePeImage(kPe32);
  put(copy, pe.optionalHeaderOffset + 28, 0x7eba000, 4);
  // A second identical copy, listed first below, which a search that ignored the memory type would
  // take.
  Bytes dataCopy = copy;
  Core core{{volume.bytes.data()}, {}};
  core.addAllocation(dataCopy.data(), dataCopy.size(), 4);  // boot services data: not code
  core.addAllocation(copy.data(), copy.size(), EfiBootServicesCode);
  const std::optional<ModuleImage> image = reported(core);
  ASSERT_TRUE(image);
  EXPECT_TRUE(image->shadowed);
  EXPECT_EQ(image->address, address(copy.data()));
  // The entry point follows from where the copy lies, not from the image base written into it.
  EXPECT_EQ(image->entryPoint, address(copy.data()) + pe.addressOfEntryPoint);

  // Pages too short to hold the headers hold no copy.
  Core tooShort{{volume.bytes.data()}, {}};
  tooShort.addAllocation(copy.data(), 0x100, EfiBootServicesCode);
  // The record is still made, and falls back to the image in the volume.
  ASSERT_TRUE(reported(tooShort));
  EXPECT_FALSE(reported(tooShort)->shadowed);
}

TEST(ModuleImage, NoValidModuleFileIsNoRecordAndNothingReadPastTheVolume) {
  // The oversized claim is 0x8000 bytes from offset 0x48, so it ends 0x48 past the volume. The raw
  // section, type 0x19, shows that a file with the right name is not enough, and the zeroed one
  // that the section type is not enough either.
  const struct {
    const char* name;
    std::function<void(Volume&)> build;
  } cases[] = {
      {"no module file", [](Volume& v) { v.addFile(kOtherName, kValid, 0x10, kPe32); }},
      {"the module's file deleted", [](Volume& v) { v.addFile(kModuleName, kDeleted, 0x10, kPe32); }},
      {"a file claiming to run past the volume",
       [](Volume& v) { v.addFile(kModuleName, kValid, 0x10, kPe32, v.bytes.size()); }},
      {"no image section", [](Volume& v) { v.addFile(kModuleName, kValid, 0x19, Bytes(64, 0)); }},
      {"an image section that is no image", [](Volume& v) { v.addFile(kModuleName, kValid, 0x10, Bytes(64, 0)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Volume volume;
    c.build(volume);
    Core core{{volume.bytes.data()}, {}};
    EXPECT_FALSE(reported(core));
  }
}

}  // namespace
}  // namespace velkor::realcore
