# The sources of the formats library, relative to formats/.
set(VELKOR_FORMATS_SOURCES
  Bytes.cpp
  Checksum.cpp
  CodeView.cpp
  FfsFile.cpp
  FileIo.cpp
  Guid.cpp
  Lzma.cpp
  PeImage.cpp
  Sections.cpp
  TeImage.cpp
  Volume.cpp
  flash/CompressedPeiVolume.cpp
  flash/InfoReport.cpp
  flash/InsertCommand.cpp
  flash/PeimInsertion.cpp
)
