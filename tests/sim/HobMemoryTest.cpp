// The HOB list as the reports read it, after a module has written through
// it: nothing is read beyond the HOB memory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "module/VelkorGuids.h"
#include "platform/Hob.h"
#include "sim/model/HobMemory.h"

namespace velkor::test {
namespace {

using ::testing::EndsWith;
using ::testing::SizeIs;

// A VelkorHob whose length the module overwrote so that it runs 0x48 bytes
// past the end of the memory.
TEST(HobMemory, AHobLengthRunningPastTheMemoryIsCutAtItsEnd) {
  sim::HobMemory memory;
  const auto offset = memory.create(EFI_HOB_TYPE_GUID_EXTENSION, 72);
  ASSERT_TRUE(offset);
  std::memcpy(memory.bytes() + *offset + offsetof(EFI_HOB_GUID_TYPE, Name), &VelkorHobGuid, sizeof(EFI_GUID));
  const uint16_t length = 0xFFF8;
  std::memcpy(memory.bytes() + *offset + offsetof(EFI_HOB_GENERIC_HEADER, HobLength), &length, sizeof length);
  const uint32_t inMemory = sim::HobMemory::kSize - *offset;
  ASSERT_LT(inMemory, length);

  const auto records = memory.records();
  ASSERT_THAT(records, SizeIs(2));
  EXPECT_EQ(records[1].length, length);
  EXPECT_EQ(records[1].bytes.size(), inMemory);

  const auto lines = memory.dump();
  ASSERT_FALSE(lines.empty());
  const size_t dataBytes = inMemory - sizeof(EFI_HOB_GUID_TYPE);
  EXPECT_EQ(lines.size(), 2 + (dataBytes + 15) / 16);  // the handoff HOB, this one's head, its data rows
  EXPECT_THAT(lines[1], EndsWith("Length = 0xfff8, Name = VelkorHobGuid"));
}

}  // namespace
}  // namespace velkor::test
