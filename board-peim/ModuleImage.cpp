/** Finding the module's image. The core keeps two records of it: the file
    in one of its volumes, whose PE32 or TE section is the image it runs in
    place before memory, and, once it has copied the image into memory, the
    memory allocation HOB of the pages it took for the copy. The volume
    handles the core gives are the volumes' headers. A copy is known
    by its headers, which the core copies unchanged but for the image base
    that relocation rewrites. */
#include "board-peim/ModuleImage.h"

#include "board-peim/Events.h"
#include "board-peim/HobList.h"
#include "board/BoardBytes.h"
#include "platform/Hob.h"

/* The module's FFS file name, as the build sets it for the module's file. */
static CONST EFI_GUID mModuleFileGuid = VELKOR_MODULE_FILE_GUID;

#define SECTION_PE32 0x10u
#define SECTION_TE 0x12u

/* Where the PE and TE headers keep what is read of them. */
#define DOS_NEW_HEADER_OFFSET 0x3Cu
#define PE_SIGNATURE_SIZE 4u
#define COFF_HEADER_SIZE 20u
#define COFF_SECTION_COUNT 6u     /* in the COFF header */
#define COFF_OPTIONAL_SIZE 20u    /* after the signature */
#define OPTIONAL_ENTRY_POINT 16u  /* in the optional header */
#define TE_HEADER_SIZE 40u
#define TE_SECTION_COUNT 4u
#define TE_STRIPPED_SIZE 6u
#define TE_ENTRY_POINT 8u
#define TE_IMAGE_BASE 16u
#define SECTION_HEADER_SIZE 40u
/* Headers beyond this are no image the module's build makes. */
#define MOST_HEADER_BYTES 4096u

static UINT32 Le16(CONST UINT8 *At) { return (UINT32)At[0] | (UINT32)At[1] << 8; }
static UINT32 Le32(CONST UINT8 *At) { return Le16(At) | Le16(At + 2) << 16; }

/* What of the image in the volume a copy must match. */
typedef struct {
  UINT32 SectionType;
  UINT32 HeadOffset;   /* from the image base to the headers compared: the PE signature, or the TE header */
  UINT32 HeadSize;     /* compared from there: up to the TE image base, or the COFF header */
  UINT32 TableOffset;  /* from the image base to the section table */
  UINT32 TableSize;
  UINT32 EntryRva;
  INT32 HeaderShift;   /* the headers' address less the image base: 0, or for TE what was stripped */
} IMAGE_SHAPE;

static BOOLEAN SameBytes(CONST UINT8 *A, CONST UINT8 *B, UINT32 Size) {
  for (UINT32 i = 0; i < Size; ++i) {
    if (A[i] != B[i]) return FALSE;
  }
  return TRUE;
}

/** Reads the shape of the image whose headers are at Headers.
    @retval FALSE  They are no PE32 or TE headers of a size this reads. */
static BOOLEAN ShapeOf(CONST UINT8 *Headers, UINT32 SectionType, IMAGE_SHAPE *Shape) {
  Shape->SectionType = SectionType;
  if (SectionType == SECTION_TE) {
    UINT32 Stripped = Le16(Headers + TE_STRIPPED_SIZE);
    if (Headers[0] != 'V' || Headers[1] != 'Z' || Stripped < TE_HEADER_SIZE || Stripped > MOST_HEADER_BYTES) {
      return FALSE;
    }
    Shape->HeaderShift = (INT32)(Stripped - TE_HEADER_SIZE);
    Shape->HeadOffset = Stripped - TE_HEADER_SIZE;
    Shape->HeadSize = TE_IMAGE_BASE;
    Shape->TableOffset = Shape->HeadOffset + TE_HEADER_SIZE;
    Shape->TableSize = Headers[TE_SECTION_COUNT] * SECTION_HEADER_SIZE;
    Shape->EntryRva = Le32(Headers + TE_ENTRY_POINT);
    return TRUE;
  }
  if (Headers[0] != 'M' || Headers[1] != 'Z') return FALSE;
  UINT32 NewHeader = Le32(Headers + DOS_NEW_HEADER_OFFSET);
  if (NewHeader > MOST_HEADER_BYTES) return FALSE;
  CONST UINT8 *Pe = Headers + NewHeader;
  if (Pe[0] != 'P' || Pe[1] != 'E' || Pe[2] != 0 || Pe[3] != 0) return FALSE;
  UINT32 OptionalSize = Le16(Pe + COFF_OPTIONAL_SIZE);
  Shape->HeaderShift = 0;
  Shape->HeadOffset = NewHeader;
  Shape->HeadSize = PE_SIGNATURE_SIZE + COFF_HEADER_SIZE;
  Shape->TableOffset = NewHeader + PE_SIGNATURE_SIZE + COFF_HEADER_SIZE + OptionalSize;
  Shape->TableSize = Le16(Pe + PE_SIGNATURE_SIZE + 2u) * SECTION_HEADER_SIZE;
  Shape->EntryRva = Le32(Pe + PE_SIGNATURE_SIZE + COFF_HEADER_SIZE + OPTIONAL_ENTRY_POINT);
  return Shape->TableOffset + Shape->TableSize <= MOST_HEADER_BYTES;
}

/** Whether the image at Base, in an allocation of Length bytes, is a copy of
    the image Source whose base is SourceBase. */
static BOOLEAN IsCopy(CONST UINT8 *Base, UINT64 Length, CONST UINT8 *SourceBase, CONST IMAGE_SHAPE *Shape) {
  if (Shape->TableOffset + Shape->TableSize > Length) return FALSE;
  if (Shape->SectionType == SECTION_PE32 && !SameBytes(Base, SourceBase, DOS_NEW_HEADER_OFFSET + 4u)) return FALSE;
  return SameBytes(Base + Shape->HeadOffset, SourceBase + Shape->HeadOffset, Shape->HeadSize) &&
         SameBytes(Base + Shape->TableOffset, SourceBase + Shape->TableOffset, Shape->TableSize);
}

/** The base of the last copy of the image in the pages the core allocated
    for code, or 0 when it made none. */
static UINTN ShadowedBase(CONST EFI_PEI_SERVICES **PeiServices, CONST UINT8 *SourceBase, CONST IMAGE_SHAPE *Shape) {
  CONST EFI_HOB_GENERIC_HEADER *Hob = NULL;
  if (EFI_ERROR(FirstHob(PeiServices, &Hob))) return 0;
  UINTN Found = 0;
  for (; Hob != NULL; Hob = NextHob(Hob)) {
    CONST EFI_HOB_MEMORY_ALLOCATION *Allocation = (CONST EFI_HOB_MEMORY_ALLOCATION *)Hob;
    if (Hob->HobType == EFI_HOB_TYPE_MEMORY_ALLOCATION && Hob->HobLength >= sizeof(EFI_HOB_MEMORY_ALLOCATION) &&
        Allocation->MemoryType == EfiBootServicesCode && Allocation->MemoryBaseAddress != 0 &&
        Allocation->MemoryBaseAddress <= (UINTN)-1) {
      CONST UINT8 *Base = (CONST UINT8 *)(UINTN)Allocation->MemoryBaseAddress;
      if (Base != SourceBase && IsCopy(Base, Allocation->MemoryLength, SourceBase, Shape)) Found = (UINTN)Base;
    }
  }
  return Found;
}

/* The firmware volume and FFS layouts read here. The volume is walked by
   hand rather than with FfsFindFileByName: a core that runs images in
   place in a volume held in memory relocates them there, so their files no
   longer match their checksums, and a checking core's search stops at the
   first such file (a DEBUG core asserts). */
#define FV_LENGTH 32u
#define FV_SIGNATURE 40u
#define FV_ATTRIBUTES 44u
#define FV_HEADER_LENGTH 48u
#define FV_EXT_HEADER_OFFSET 52u
#define FV_EXT_HEADER_SIZE 16u /* in the extended header */
#define FV_ERASE_POLARITY 0x800u
#define FFS_ATTRIBUTES 19u
#define FFS_SIZE 20u
#define FFS_STATE 23u
#define FFS_HEADER_SIZE 24u
#define FFS_HEADER2_SIZE 32u
#define FFS_LARGE_FILE 0x01u
#define FFS_DATA_VALID 0x04u
#define FFS_MARKED_FOR_UPDATE 0x08u
#define SECTION_HEADER_BYTES 4u
#define SECTION_HEADER2_BYTES 8u
#define SIZE_24_BITS 0xFFFFFFu

static UINT32 Le24(CONST UINT8 *At) { return Le16(At) | (UINT32)At[2] << 16; }
static UINT64 Le64(CONST UINT8 *At) { return (UINT64)Le32(At) | (UINT64)Le32(At + 4) << 32; }
static UINT64 AlignUp(UINT64 Value, UINT64 Alignment) { return (Value + Alignment - 1u) & ~(Alignment - 1u); }

/** Whether a file's state byte says it is valid: its highest state bit,
    read through the volume's erase polarity, marks valid data. */
static BOOLEAN FileIsValid(UINT8 State, BOOLEAN ErasePolarity) {
  UINT32 Bits = ErasePolarity ? (UINT8)~State : State;
  UINT32 Highest = 0x80u;
  while (Highest != 0 && (Bits & Highest) == 0) Highest >>= 1;
  return Highest == FFS_DATA_VALID || Highest == FFS_MARKED_FOR_UPDATE;
}

/** The data of the first PE32 or TE section in the file's Size bytes of
    sections at Sections, and its type. */
static CONST UINT8 *ImageSection(CONST UINT8 *Sections, UINT64 Size, UINT32 *SectionType) {
  for (UINT64 At = 0; At + SECTION_HEADER_BYTES <= Size;) {
    CONST UINT8 *Section = Sections + At;
    UINT64 Length = Le24(Section);
    UINT32 Header = SECTION_HEADER_BYTES;
    if (Length == SIZE_24_BITS) {
      if (At + SECTION_HEADER2_BYTES > Size) return NULL;
      Length = Le32(Section + SECTION_HEADER_BYTES);
      Header = SECTION_HEADER2_BYTES;
    }
    if (Length < Header || Length > Size - At) return NULL;
    if (Section[3] == SECTION_PE32 || Section[3] == SECTION_TE) {
      *SectionType = Section[3];
      return Section + Header;
    }
    At = AlignUp(At + Length, 4u);
  }
  return NULL;
}

/** The module's image section in the volume whose header is at Volume. */
static CONST UINT8 *ModuleImageInVolume(CONST UINT8 *Volume, UINT32 *SectionType) {
  if (Le32(Volume + FV_SIGNATURE) != 0x4856465Fu) return NULL; /* "_FVH" */
  UINT64 VolumeLength = Le64(Volume + FV_LENGTH);
  BOOLEAN ErasePolarity = (Le32(Volume + FV_ATTRIBUTES) & FV_ERASE_POLARITY) != 0;
  UINT64 At = Le16(Volume + FV_HEADER_LENGTH);
  UINT32 ExtHeader = Le16(Volume + FV_EXT_HEADER_OFFSET);
  if (ExtHeader != 0 && ExtHeader + FV_EXT_HEADER_SIZE + 4u <= VolumeLength) {
    At = ExtHeader + (UINT64)Le32(Volume + ExtHeader + FV_EXT_HEADER_SIZE);
  }
  for (At = AlignUp(At, 8u); At + FFS_HEADER_SIZE <= VolumeLength;) {
    CONST UINT8 *File = Volume + At;
    UINT64 Size = Le24(File + FFS_SIZE);
    UINT32 Header = FFS_HEADER_SIZE;
    if ((File[FFS_ATTRIBUTES] & FFS_LARGE_FILE) != 0) {
      if (At + FFS_HEADER2_SIZE > VolumeLength) return NULL;
      Size = Le64(File + FFS_HEADER_SIZE);
      Header = FFS_HEADER2_SIZE;
    }
    /* Free space, or no file a core would read. */
    if (Size == SIZE_24_BITS || Size < Header || Size > VolumeLength - At) return NULL;
    if (SameGuid((CONST EFI_GUID *)File, &mModuleFileGuid) && FileIsValid(File[FFS_STATE], ErasePolarity)) {
      return ImageSection(File + Header, Size - Header, SectionType);
    }
    At = AlignUp(At + Size, 8u);
  }
  return NULL;
}

/** The module's image section in the core's volumes, and its type. */
static CONST UINT8 *ModuleImageInVolumes(CONST EFI_PEI_SERVICES **PeiServices, UINT32 *SectionType) {
  EFI_PEI_FV_HANDLE Volume = NULL;
  for (UINTN Instance = 0; !EFI_ERROR((*PeiServices)->FfsFindNextVolume(PeiServices, Instance, &Volume)); ++Instance) {
    CONST UINT8 *Image = ModuleImageInVolume((CONST UINT8 *)Volume, SectionType);
    if (Image != NULL) return Image;
  }
  return NULL;
}

VOID ReportModuleImage(CONST EFI_PEI_SERVICES **PeiServices) {
  UINT32 SectionType = 0;
  CONST UINT8 *Headers = ModuleImageInVolumes(PeiServices, &SectionType);
  IMAGE_SHAPE Shape;
  if (Headers == NULL || !ShapeOf(Headers, SectionType, &Shape)) return;
  CONST UINT8 *InPlaceBase = Headers - Shape.HeaderShift;
  UINTN Shadowed = ShadowedBase(PeiServices, InPlaceBase, &Shape);
  VELKOR_EVENT_MODULE_IMAGE_RECORD Record;
  ClearBytes(&Record, sizeof Record);
  Record.Where = Shadowed != 0 ? VELKOR_MODULE_SHADOWED : VELKOR_MODULE_IN_PLACE;
  Record.SectionType = SectionType;
  Record.ImageBase = Shadowed != 0 ? Shadowed : (UINTN)InPlaceBase;
  Record.ImageAddress = Record.ImageBase + (UINT64)Shape.HeaderShift;
  Record.EntryPoint = Record.ImageBase + Shape.EntryRva;
  EventModuleImage(&Record);
}
