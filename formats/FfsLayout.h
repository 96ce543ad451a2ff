// Field offsets, flags, type codes and GUIDs of the PI firmware file
// system: the volume header, FFS file headers and section headers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/Guid.h"

namespace velkor::formats::ffs {

// EFI_FIRMWARE_VOLUME_HEADER and its extended header.
inline constexpr std::size_t kVolumeZeroVector = 0;
inline constexpr std::size_t kVolumeFileSystemGuid = 16;
inline constexpr std::size_t kVolumeLength = 32;
inline constexpr std::size_t kVolumeSignature = 40;
inline constexpr std::size_t kVolumeAttributes = 44;
inline constexpr std::size_t kVolumeHeaderLength = 48;
inline constexpr std::size_t kVolumeChecksum = 50;
inline constexpr std::size_t kVolumeExtHeaderOffset = 52;
inline constexpr std::size_t kVolumeRevision = 55;
inline constexpr std::size_t kVolumeBlockMap = 56;
inline constexpr std::size_t kVolumeMinimumHeader = 72;             // with one block-map run and its terminator
inline constexpr std::uint32_t kVolumeSignatureValue = 0x4856465F;  // "_FVH"
inline constexpr std::uint8_t kVolumeRevisionValue = 2;
inline constexpr std::size_t kExtHeaderSize = 16;                   // after the volume name
inline constexpr std::size_t kExtHeaderMinimum = 20;                // the name and the size field
inline constexpr std::uint32_t kVolumeErasePolarity = 0x00000800;
inline constexpr unsigned kVolumeAlignmentShift = 16;
inline constexpr std::uint32_t kVolumeAlignmentMask = 0x1F;

// A 24-bit size field holding this value defers to an extended size field,
// so sizes from here up need the larger header form.
inline constexpr std::uint32_t kSize24Escape = 0xFFFFFF;

// EFI_FFS_FILE_HEADER and EFI_FFS_FILE_HEADER2.
inline constexpr std::size_t kFileHeaderSize = 24;
inline constexpr std::size_t kFileHeader2Size = 32;
inline constexpr std::size_t kFileHeaderChecksum = 16;
inline constexpr std::size_t kFileDataChecksum = 17;
inline constexpr std::size_t kFileType = 18;
inline constexpr std::size_t kFileAttributes = 19;
inline constexpr std::size_t kFileSize = 20;
inline constexpr std::size_t kFileState = 23;
inline constexpr std::size_t kFileExtendedSize = 24;
inline constexpr std::size_t kFileAlignment = 8;  // files start at 8-byte boundaries of their volume
inline constexpr std::uint8_t kFileLarge = 0x01;
inline constexpr std::uint8_t kFileDataAlignment2 = 0x02;
inline constexpr std::uint8_t kFileDataAlignmentMask = 0x38;
inline constexpr unsigned kFileDataAlignmentShift = 3;
inline constexpr std::uint8_t kFileChecksummed = 0x40;
inline constexpr std::uint8_t kFileFixedChecksum = 0xAA;

// File states as written with erase polarity 0; a volume with polarity 1
// stores their complement.
inline constexpr std::uint8_t kStateHeaderConstruction = 0x01;
inline constexpr std::uint8_t kStateHeaderValid = 0x02;
inline constexpr std::uint8_t kStateDataValid = 0x04;
inline constexpr std::uint8_t kStateValidFile = kStateHeaderConstruction | kStateHeaderValid | kStateDataValid;

inline constexpr std::uint8_t kFileTypeSecCore = 0x03;
inline constexpr std::uint8_t kFileTypePeiCore = 0x04;
inline constexpr std::uint8_t kFileTypePeim = 0x06;
inline constexpr std::uint8_t kFileTypePad = 0xF0;

// EFI_COMMON_SECTION_HEADER and EFI_COMMON_SECTION_HEADER2.
inline constexpr std::size_t kSectionHeaderSize = 4;
inline constexpr std::size_t kSectionHeader2Size = 8;
inline constexpr std::size_t kSectionAlignment = 4;
// EFI_GUID_DEFINED_SECTION, after the common header.
inline constexpr std::size_t kGuidedDataOffset = 16;
inline constexpr std::size_t kGuidedHeaderFields = 20;

inline constexpr std::uint8_t kSectionCompression = 0x01;
inline constexpr std::uint8_t kSectionGuidDefined = 0x02;
inline constexpr std::uint8_t kSectionPe32 = 0x10;
inline constexpr std::uint8_t kSectionTe = 0x12;
inline constexpr std::uint8_t kSectionVersion = 0x14;
inline constexpr std::uint8_t kSectionUserInterface = 0x15;
inline constexpr std::uint8_t kSectionVolumeImage = 0x17;
inline constexpr std::uint8_t kSectionRaw = 0x19;
inline constexpr std::uint8_t kSectionPeiDepex = 0x1B;

inline constexpr Guid kFfs2FileSystem =
    makeGuid(0x8C8CE578, 0x8A3D, 0x4F1C, {0x99, 0x35, 0x89, 0x61, 0x85, 0xC3, 0x2D, 0xD3});
inline constexpr Guid kFfs3FileSystem =
    makeGuid(0x5473C07A, 0x3DCB, 0x4DCA, {0xBD, 0x6F, 0x1E, 0x96, 0x89, 0xE7, 0x34, 0x9A});
inline constexpr Guid kLzmaSection =
    makeGuid(0xEE4E5898, 0x3914, 0x4259, {0x9D, 0x6E, 0xDC, 0x7B, 0xD7, 0x94, 0x03, 0xCF});
inline constexpr Guid kPeiAprioriFile =
    makeGuid(0x1B45CC0A, 0x156A, 0x428A, {0xAF, 0x62, 0x49, 0x86, 0x4D, 0xA0, 0xE6, 0xE6});
inline constexpr Guid kDxeAprioriFile =
    makeGuid(0xFC510EE7, 0xFFDC, 0x11D4, {0xBD, 0x41, 0x00, 0x80, 0xC7, 0x3C, 0x88, 0x81});

}  // namespace velkor::formats::ffs
