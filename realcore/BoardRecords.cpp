// Decoding the board PEIM's event records, field by field at the offsets
// of their layouts.
#include "realcore/BoardRecords.h"

#include <cstdio>

#include "board-peim/BoardWire.h"
#include "formats/FfsLayout.h"
#include "realcore/FlashImage.h"
#include "realcore/WireField.h"
#include "sim/model/BoardEventTrace.h"

namespace velkor::realcore {

namespace {

using formats::ByteReader;
using formats::ByteView;

// Turns the board's byte stream into a BoardReport, stopping at the first record that does not
// hold together. readBoardRecords walks the stream: it reads a record's header, checks its kind,
// size, fit and place relative to BEGIN, and only then lets decode pass the body on by kind.
// Record does the field reads, and a check that fails throws RecordError; being a FormatError, it
// is caught in that same walk and becomes the malformed line. Whatever earlier records put into
// the report stays there.
struct RecordError : formats::FormatError {
  using formats::FormatError::FormatError;
};

// The longest result, 0x with 16 digits and the NUL, takes 19 bytes, so 24 never cut a value
// short.
std::string hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

// What each kind's record is called and how long it is.
struct KindInfo {
  std::uint16_t kind;
  const char* name;
  std::size_t size;
};

// Sizes are exact, not minimums: readBoardRecords refuses a record whose header gives another. A
// kind added here needs a case in decode too, which otherwise passes over it silently.
constexpr KindInfo kKinds[] = {
    {VELKOR_EVENT_BEGIN, "BEGIN", sizeof(VELKOR_EVENT_BEGIN_RECORD)},
    {VELKOR_EVENT_END, "END", sizeof(VELKOR_EVENT_END_RECORD)},
    {VELKOR_EVENT_ERROR, "ERROR", sizeof(VELKOR_EVENT_TEXT_RECORD)},
    {VELKOR_EVENT_VIOLATION, "VIOLATION", sizeof(VELKOR_EVENT_TEXT_RECORD)},
    {VELKOR_EVENT_PPI_PLACED, "PPI_PLACED", sizeof(VELKOR_EVENT_PPI_PLACED_RECORD)},
    {VELKOR_EVENT_BOOT_MODE_SET, "BOOT_MODE_SET", sizeof(VELKOR_EVENT_BOOT_MODE_SET_RECORD)},
    {VELKOR_EVENT_PPI_INSTALLED, "PPI_INSTALLED", sizeof(VELKOR_EVENT_PPI_INSTALLED_RECORD)},
    {VELKOR_EVENT_VARIABLE_READ, "VARIABLE_READ", sizeof(VELKOR_EVENT_VARIABLE_READ_RECORD)},
    {VELKOR_EVENT_SMBUS, "SMBUS", sizeof(VELKOR_EVENT_SMBUS_RECORD)},
    {VELKOR_EVENT_VELKOR_HOB, "VELKOR_HOB", sizeof(VELKOR_EVENT_VELKOR_HOB_RECORD)},
    {VELKOR_EVENT_REGISTERS, "REGISTERS", sizeof(VELKOR_EVENT_REGISTERS_RECORD)},
    {VELKOR_EVENT_MODULE_IMAGE, "MODULE_IMAGE", sizeof(VELKOR_EVENT_MODULE_IMAGE_RECORD)},
};

// Null for a kind not in the table; the caller has to test for that before it uses the size or the
// name.
const KindInfo* kindInfo(std::uint16_t kind) {
  for (const KindInfo& k : kKinds) {
    if (k.kind == kind) return &k;
  }
  return nullptr;
}

// One record's fields; every read names its field when it fails.
class Record {
 public:
  // Holds the reader by reference, so the reader must outlive the Record. Nothing is read until a
  // field is asked for.
  Record(const ByteReader& in, std::size_t at) : in_(in), at_(at) {}
  std::uint64_t operator[](WireField field) const { return fieldAt(in_, at_, field); }
  ByteView bytes(WireField field) const { return fieldBytesAt(in_, at_, field); }
  // A value such as 2 is refused rather than taken as true, since it shows that the record is not
  // what its header claims.
  bool flag(WireField field) const {
    const std::uint64_t value = (*this)[field];
    if (value > 1) throw RecordError(std::string(field.name) + " is " + hex(value) + ", neither 0 nor 1");
    return value == 1;
  }
  EFI_GUID guid(WireField field) const {
    EFI_GUID guid;
    const ByteView raw = bytes(field);
    // Copied as bytes because a record may begin at any offset, where an EFI_GUID need not be
    // aligned. The copy runs for the field's length, so the field has to be a GUID's 16 bytes.
    std::copy(raw.begin(), raw.end(), reinterpret_cast<std::uint8_t*>(&guid));
    return guid;
  }
  // A NUL-padded text field; one that fills the field is taken whole.
  std::string text(WireField field) const {
    const ByteView raw = bytes(field);
    std::string out(raw.begin(), raw.end());
    // Cuts at the first NUL: a field of "abc" and five NULs gives 3 characters. Without a NUL,
    // find returns npos, which resize could not take, hence the choice of the full size.
    out.resize(out.find('\0') == std::string::npos ? out.size() : out.find('\0'));
    return out;
  }
  // A count of the units in use of an array field, which may not exceed it.
  std::size_t count(WireField field, std::size_t most) const {
    const std::uint64_t value = (*this)[field];
    // Compared while still 64 bits wide, before the cast, so a huge count cannot shrink into
    // range. A count equal to the limit is a full field and passes.
    if (value > most)
      throw RecordError(std::string(field.name) + " is " + std::to_string(value) + ", more than the " +
                        std::to_string(most) + " the record holds");
    return static_cast<std::size_t>(value);
  }

 private:
  const ByteReader& in_;
  std::size_t at_;
};

#define FIELD(Type, Field) VELKOR_WIRE_FIELD(Type, Field)

// The records of the board core's events, read back into the core's
// events and then traced as the host model traces them.
SeenEntry variableRead(const Record& r) {
  // Counts 16-bit units, not bytes. The limit keeps the index 2 * i + 1 below inside the Name
  // field.
  const std::size_t units = r.count(FIELD(VELKOR_EVENT_VARIABLE_READ_RECORD, NameLength), VELKOR_EVENT_NAME_UNITS);
  const ByteView raw = r.bytes(FIELD(VELKOR_EVENT_VARIABLE_READ_RECORD, Name));
  std::u16string name;
  // Low byte first: the bytes 0x34 0x12 give the unit 0x1234.
  for (std::size_t i = 0; i < units; ++i) name += static_cast<char16_t>(raw[2 * i] | raw[2 * i + 1] << 8);
  const EFI_GUID guid = r.guid(FIELD(VELKOR_EVENT_VARIABLE_READ_RECORD, Guid));
  // Points at the locals name and guid, so it may not be kept beyond this function.
  const VELKOR_BOARD_VARIABLE_READ read{name.data(),
                                        static_cast<UINT32>(units),
                                        &guid,
                                        r[FIELD(VELKOR_EVENT_VARIABLE_READ_RECORD, SizeIn)],
                                        r[FIELD(VELKOR_EVENT_VARIABLE_READ_RECORD, SizeOut)],
                                        static_cast<EFI_STATUS>(r[FIELD(VELKOR_EVENT_VARIABLE_READ_RECORD, Status)])};
  return sim::TraceEntry{sim::traceOf(read)};
}

SeenEntry smbus(const Record& r) {
  // Filled by position, so the order here must follow the structure's members; several neighbours
  // are integers that would swap without an error.
  const VELKOR_BOARD_SMBUS_TRANSACTION t{
      r[FIELD(VELKOR_EVENT_SMBUS_RECORD, Address)],
      r[FIELD(VELKOR_EVENT_SMBUS_RECORD, Command)],
      r[FIELD(VELKOR_EVENT_SMBUS_RECORD, Length)],
      static_cast<UINT32>(r[FIELD(VELKOR_EVENT_SMBUS_RECORD, Operation)]),
      static_cast<EFI_STATUS>(r[FIELD(VELKOR_EVENT_SMBUS_RECORD, Status)]),
      r.flag(FIELD(VELKOR_EVENT_SMBUS_RECORD, Pec)),
      static_cast<UINT8>(r[FIELD(VELKOR_EVENT_SMBUS_RECORD, Value)]),
      r.flag(FIELD(VELKOR_EVENT_SMBUS_RECORD, HasJunk)),
      static_cast<UINT8>(r[FIELD(VELKOR_EVENT_SMBUS_RECORD, Junk)]),
  };
  return sim::TraceEntry{sim::traceOf(t)};
}

SeenHob velkorHob(const Record& r) {
  const std::size_t size = r.count(FIELD(VELKOR_EVENT_VELKOR_HOB_RECORD, DataSize), VELKOR_EVENT_HOB_DATA_SIZE);
  // Only the first DataSize bytes of the fixed-length field belong to the HOB. count has already
  // held size to the field's capacity, so the rest is dropped without reading past it.
  const ByteView data = r.bytes(FIELD(VELKOR_EVENT_VELKOR_HOB_RECORD, Data)).first(size);
  return {static_cast<unsigned>(r[FIELD(VELKOR_EVENT_VELKOR_HOB_RECORD, Index)]),
          static_cast<std::uint16_t>(r[FIELD(VELKOR_EVENT_VELKOR_HOB_RECORD, Type)]),
          static_cast<std::uint16_t>(r[FIELD(VELKOR_EVENT_VELKOR_HOB_RECORD, Length)]),
          {data.begin(), data.end()}};
}

ModuleImage moduleImage(const Record& r) {
  const std::uint64_t where = r[FIELD(VELKOR_EVENT_MODULE_IMAGE_RECORD, Where)];
  // ModuleImage keeps this and the section type as one bool each, so a third value would pass for
  // "in place" or "PE32" if it were not refused here.
  if (where != VELKOR_MODULE_IN_PLACE && where != VELKOR_MODULE_SHADOWED) {
    throw RecordError("Where is " + hex(where) + ", neither in place nor shadowed");
  }
  const std::uint64_t section = r[FIELD(VELKOR_EVENT_MODULE_IMAGE_RECORD, SectionType)];
  if (section != formats::ffs::kSectionPe32 && section != formats::ffs::kSectionTe) {
    throw RecordError("SectionType is " + hex(section) + ", neither PE32 nor TE");
  }
  return {where == VELKOR_MODULE_SHADOWED, section == formats::ffs::kSectionTe,
          r[FIELD(VELKOR_EVENT_MODULE_IMAGE_RECORD, ImageAddress)],
          r[FIELD(VELKOR_EVENT_MODULE_IMAGE_RECORD, ImageBase)],
          r[FIELD(VELKOR_EVENT_MODULE_IMAGE_RECORD, EntryPoint)]};
}

void begin(const Record& r, BoardReport& out) {
  // Checked before AfterMemory is read, as the later fields mean something only in this version of
  // the form. On a throw, phase stays empty.
  if (r[FIELD(VELKOR_EVENT_BEGIN_RECORD, Magic)] != VELKOR_EVENT_MAGIC ||
      r[FIELD(VELKOR_EVENT_BEGIN_RECORD, Version)] != VELKOR_EVENT_VERSION) {
    throw RecordError("BEGIN is not of the event form this runner reads (magic " +
                      hex(r[FIELD(VELKOR_EVENT_BEGIN_RECORD, Magic)]) + ", version " +
                      std::to_string(r[FIELD(VELKOR_EVENT_BEGIN_RECORD, Version)]) + ")");
  }
  // A phase that is set also tells readBoardRecords that BEGIN has been seen.
  out.phase =
      phaseOf(r.flag(FIELD(VELKOR_EVENT_BEGIN_RECORD, AfterMemory)) ? Placement::AfterMemory : Placement::BeforeMemory);
}

// Reads the record of Kind at At into Out.
void decode(std::uint16_t kind, const Record& r, std::size_t at, BoardReport& out) {
  // Has no default: kindInfo has already turned unknown kinds away. Errors, trace entries and HOBs
  // add up over the stream, while a repeated MODULE_IMAGE or REGISTERS replaces the one before.
  switch (kind) {
    case VELKOR_EVENT_BEGIN: return begin(r, out);
    case VELKOR_EVENT_END: out.ended = true; return;
    case VELKOR_EVENT_ERROR: out.errors.push_back(r.text(FIELD(VELKOR_EVENT_TEXT_RECORD, Text))); return;
    case VELKOR_EVENT_VIOLATION:
      out.trace.push_back({at, sim::Violation{r.text(FIELD(VELKOR_EVENT_TEXT_RECORD, Text))}});
      return;
    case VELKOR_EVENT_PPI_PLACED: {
      out.trace.push_back({at, PpiPlaced{r.guid(FIELD(VELKOR_EVENT_PPI_PLACED_RECORD, Guid)),
                                         r.flag(FIELD(VELKOR_EVENT_PPI_PLACED_RECORD, Replaced)),
                                         static_cast<EFI_STATUS>(r[FIELD(VELKOR_EVENT_PPI_PLACED_RECORD, Status)])}});
      return;
    }
    case VELKOR_EVENT_BOOT_MODE_SET: {
      out.trace.push_back(
          {at, BootModeSet{static_cast<EFI_BOOT_MODE>(r[FIELD(VELKOR_EVENT_BOOT_MODE_SET_RECORD, Mode)]),
                           static_cast<EFI_STATUS>(r[FIELD(VELKOR_EVENT_BOOT_MODE_SET_RECORD, Status)])}});
      return;
    }
    case VELKOR_EVENT_PPI_INSTALLED:
      out.trace.push_back({at, sim::PpiInstalled{r.guid(FIELD(VELKOR_EVENT_PPI_INSTALLED_RECORD, Guid))}});
      return;
    case VELKOR_EVENT_VARIABLE_READ: out.trace.push_back({at, variableRead(r)}); return;
    case VELKOR_EVENT_SMBUS: out.trace.push_back({at, smbus(r)}); return;
    case VELKOR_EVENT_VELKOR_HOB: out.hobs.push_back(velkorHob(r)); return;
    case VELKOR_EVENT_MODULE_IMAGE: out.moduleImage = moduleImage(r); return;
    case VELKOR_EVENT_REGISTERS: {
      const ByteView raw = r.bytes(FIELD(VELKOR_EVENT_REGISTERS_RECORD, Registers));
      std::array<std::uint8_t, 256> registers{};
      std::copy(raw.begin(), raw.end(), registers.begin());
      out.registers = registers;
      return;
    }
  }
}

}  // namespace

BoardReport readBoardRecords(ByteView stream) {
  BoardReport out;
  const ByteReader in(stream, "event stream");
  std::size_t at = 0;
  // An empty stream, or one that stops cleanly between records without END, is not malformed: it
  // shows only in ended staying false, and in an empty phase if BEGIN never came.
  for (unsigned number = 1; at < stream.size() && !out.ended; ++number) {
    const std::string where = "event record " + std::to_string(number) + " at byte " + std::to_string(at);
    try {
      const Record header(in, at);
      const auto kind = static_cast<std::uint16_t>(header[FIELD(VELKOR_EVENT_HEADER, Kind)]);
      const auto size = static_cast<std::size_t>(header[FIELD(VELKOR_EVENT_HEADER, Size)]);
      const KindInfo* info = kindInfo(kind);
      if (info == nullptr) throw RecordError("its kind " + hex(kind) + " is none this runner knows");
      // Since the size must match the table, it is never 0, so each pass that does not end the
      // walk moves at forward.
      if (size != info->size) {
        throw RecordError("it says it is " + std::to_string(size) + " bytes, but a " + info->name + " record is " +
                          std::to_string(info->size));
      }
      // For a 40-byte record at byte 100 of a 120-byte stream, the message says it is cut short
      // after 20.
      if (!in.fits(at, size)) {
        throw RecordError(std::string("its ") + info->name + " record of " + std::to_string(size) +
                          " bytes is cut short after " + std::to_string(stream.size() - at));
      }
      // Equal in the two wrong cases: BEGIN when a phase is already set, and another kind while
      // none is. This makes BEGIN the first record and the only one of its kind.
      if ((kind == VELKOR_EVENT_BEGIN) == out.phase.has_value()) {
        throw RecordError(out.phase ? "a second BEGIN"
                                    : std::string("the stream opens with ") + info->name + ", not BEGIN");
      }
      decode(kind, Record(in, at), at, out);
      if (kind == VELKOR_EVENT_BEGIN) out.traceBegins = at + size;
      // At END the position stays put, so that traceEnds marks where END begins and the check
      // after the loop can add END's size itself. After an error it likewise still points at the
      // record that failed.
      if (kind != VELKOR_EVENT_END) at += size;
    } catch (const formats::FormatError& e) {
      out.malformed = "the board PEIM's " + where + ": " + e.what();
      break;
    }
  }
  // END was found to fit before ended was set, so the subtraction cannot wrap. If END took 8 bytes
  // at byte 200 of a 210-byte stream, 2 bytes would be left over. The report read so far is kept.
  if (out.ended && at + sizeof(VELKOR_EVENT_END_RECORD) != stream.size()) {
    out.malformed = "the board PEIM's event stream goes on for " +
                    std::to_string(stream.size() - at - sizeof(VELKOR_EVENT_END_RECORD)) + " bytes after END";
  }
  out.traceEnds = at;
  return out;
}

}  // namespace velkor::realcore
