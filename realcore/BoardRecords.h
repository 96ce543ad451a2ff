// The board PEIM's report, read back from the event records it wrote
// (board-peim/BoardWire.h): where it ran, whether its report ended, its
// errors, its trace with where each record began in the stream (so that the
// port traffic can be put back among them), the VelkorHobs it found and the
// registers at the end. The stream is the guest's: a record cut short, of
// a kind this runner does not know, or whose size or counts lie, ends the
// reading with one line saying where and what, and what came before stays.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/Bytes.h"
#include "realcore/SeenTrace.h"

namespace velkor::realcore {

struct SeenHob {
  unsigned index = 0;  // HOB[n] in the firmware's HOB list
  std::uint16_t type = 0;
  std::uint16_t length = 0;
  std::vector<std::uint8_t> data;  // after the GUID header
};

struct StreamEntry {
  std::size_t at = 0;  // where its record begins in the stream
  SeenEntry entry;
};

// Where the PEI core had the module's image in this boot.
struct ModuleImage {
  bool shadowed = false;     // copied into memory by the core; else running in place in its volume
  bool te = false;           // a TE image; else PE32
  std::uint64_t address = 0; // of its headers, as the core names a loaded image
  std::uint64_t base = 0;    // of relative address 0, where its link's addresses are moved to
  std::uint64_t entryPoint = 0;
};

struct BoardReport {
  std::optional<std::string> phase;  // "before memory" or "after memory"
  bool ended = false;
  std::vector<std::string> errors;
  std::vector<StreamEntry> trace;
  std::size_t traceBegins = 0;  // where the record after BEGIN begins
  std::size_t traceEnds = 0;    // where END begins, or where the reading stopped
  std::vector<SeenHob> hobs;
  std::optional<std::array<std::uint8_t, 256>> registers;
  std::optional<ModuleImage> moduleImage;  // none when the board PEIM found no module file
  std::optional<std::string> malformed;  // why the reading stopped early
};

BoardReport readBoardRecords(formats::ByteView stream);

}  // namespace velkor::realcore
