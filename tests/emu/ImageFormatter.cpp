// Marshalling a format call into the guest.
#include "tests/emu/ImageFormatter.h"

#include <cstdio>
#include <cstring>
#include <span>

#include "tests/support/BranchRecord.h"

namespace velkor::test {

namespace {

// Runs the firmware's FormatString as guest code and compares what it leaves with a host run.
// format() turns each argument into 32-bit stack words, first placing in guest memory whatever the
// guest reaches through a pointer, then makes the call and reads the output buffer back.
// formatDisagreement() turns a difference into a readable report. One guest serves every call of a
// formatter, so guest addresses belong to the call that placed them.
std::span<const uint8_t> bytesOf(const void* data, std::size_t size) {
  return {static_cast<const uint8_t*>(data), size};
}

// Printable, with everything else as \xNN, so a report stays on its lines.
std::string escaped(const std::vector<CHAR8>& bytes, std::size_t from, std::size_t count) {
  std::string out;
  for (std::size_t i = from; i < bytes.size() && i < from + count; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    // The backslash is escaped too, as \x5c, so a \x in a report is never literal text.
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char text[8];
      std::snprintf(text, sizeof text, "\\x%02x", c);
      out += text;
    }
  }
  return out;
}

}  // namespace

ImageFormatter::ImageFormatter(emu::ModuleImage image)
    : guest_(std::move(image)), formatString_(guest_.functionAddress("FormatString")) {
  // Asks with guest_.image() because the parameter has already been moved from. A null record
  // means no coverage is taken.
  if (emu::BranchCoverage* record = branchRecord(guest_.image())) record->attach(guest_.engine());
}

ImageFormatter::Outcome ImageFormatter::format(const std::optional<std::string>& format,
                                               const std::vector<FormatArgument>& arguments, UINT32 size,
                                               std::size_t capacity) {
  guest_.clearData();
  const std::vector<uint8_t> unwritten(capacity, kUnwritten);
  const uint32_t buffer = capacity != 0 ? guest_.place(unwritten) : 0;
  // The first three words are buffer, Size and format; an absent format goes as 0. The extra byte
  // takes in the terminator that c_str() guarantees.
  std::vector<uint32_t> words = {buffer, size, format ? guest_.place(bytesOf(format->c_str(), format->size() + 1)) : 0};
  for (const FormatArgument& argument : arguments) {
    if (const auto* word = std::get_if<uint32_t>(&argument)) {
      words.push_back(*word);
    } else if (const auto* quad = std::get_if<uint64_t>(&argument)) {
      // 0x1122334455667788 goes as 0x55667788, then 0x11223344.
      words.push_back(static_cast<uint32_t>(*quad));
      words.push_back(static_cast<uint32_t>(*quad >> 32));
    } else if (const auto* text = std::get_if<std::string>(&argument)) {
      words.push_back(guest_.place(bytesOf(text->c_str(), text->size() + 1)));
    } else if (const auto* wide = std::get_if<std::u16string>(&argument)) {
      words.push_back(guest_.place(bytesOf(wide->c_str(), 2 * (wide->size() + 1))));
    } else if (const auto* guid = std::get_if<EFI_GUID>(&argument)) {
      words.push_back(guest_.place(bytesOf(guid, sizeof *guid)));
    } else {
      words.push_back(0);
    }
  }
  const emu::GuestCallOutcome outcome = guest_.call(formatString_, words);
  Outcome out;
  out.stopped = outcome.stopped;
  // EAX is read as signed, so 0xFFFFFFFF comes back as -1.
  out.bytes.count = static_cast<INT32>(outcome.eax);
  if (capacity != 0) {
    // Reads the full capacity, not just Size or count bytes, so stray writes behind the text show
    // up in the comparison.
    const std::vector<uint8_t> after = guest_.read(buffer, static_cast<uint32_t>(capacity));
    out.bytes.buffer.assign(after.begin(), after.end());
  }
  return out;
}

ImageFormatter& shippedFormatter() {
  // Built on first use. If loading throws, the static stays unbuilt and the next call tries again.
  static ImageFormatter formatter(emu::loadModuleImage(VELKOR_IMAGE_EFI, VELKOR_IMAGE_MAP));
  return formatter;
}

std::optional<std::string> formatDisagreement(const std::string& what, UINT32 size, const FormatBytes& host,
                                              const ImageFormatter::Outcome& image) {
  const std::string call = what + " with Size " + std::to_string(size);
  // Comes first, because a stopped call has no result worth comparing.
  if (image.stopped) return "the firmware image's FormatString, " + call + ", " + *image.stopped;
  if (host.count == image.bytes.count && host.buffer == image.bytes.buffer) return std::nullopt;
  std::size_t first = 0;
  // When only the counts differ, this runs to the end of the buffers and reports their size as the
  // position.
  while (first < host.buffer.size() && first < image.bytes.buffer.size() &&
         host.buffer[first] == image.bytes.buffer[first]) {
    ++first;
  }
  // Starts 16 bytes early for context: a difference at 40 shows from byte 24, one at 5 from byte
  // 0. The test keeps the unsigned subtraction from wrapping.
  const std::size_t from = first < 16 ? 0 : first - 16;
  return "the host build and the firmware image disagree on " + call + "\n  count: host " +
         std::to_string(host.count) + ", image " + std::to_string(image.bytes.count) + "\n  first differing byte: " +
         std::to_string(first) + "\n  host  from byte " + std::to_string(from) + ": " +
         escaped(host.buffer, from, 64) + "\n  image from byte " + std::to_string(from) + ": " +
         escaped(image.bytes.buffer, from, 64);
}

}  // namespace velkor::test
