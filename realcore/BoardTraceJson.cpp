// Reading the board PEIM's trace lines into report events.
#include "realcore/BoardTraceJson.h"

#include <charconv>
#include <optional>
#include <regex>

#include "sim/Guid.h"
#include "sim/JsonValues.h"
#include "sim/ReportText.h"
#include "sim/SmbusOperationName.h"
#include "sim/Status.h"
#include "sim/TraceJson.h"

namespace velkor::realcore {

namespace {

using json = nlohmann::ordered_json;

// Turns one line of trace text into a JSON event by offering it to one reader per form until one
// accepts it. Apart from violations, which need only their prefix, a reader matches the whole line
// with a regular expression, converts the captured parts and gives nullopt when a needed one is
// unreadable; the line then becomes a plain "board" event with just its text. Variable, SMBus and
// violation lines go through sim::traceEntryJson, while install and boot mode events are put
// together here. Numbers must be digits throughout and fit 64 bits.
std::optional<std::uint64_t> number(const std::ssub_match& match, int base) {
  const std::string digits = match.str();
  std::uint64_t value = 0;
  auto [at, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  if (error != std::errc{} || at != digits.data() + digits.size()) return std::nullopt;
  return value;
}

std::optional<std::uint32_t> smbusOperation(const std::string& name) {
  // Asks for the names from 0 upwards and stops at the first number without one, so the known
  // operations must be numbered without gaps.
  for (std::uint32_t op = 0; const auto known = sim::smbusOperationName(op); ++op) {
    if (*known == name) return op;
  }
  return std::nullopt;
}

std::optional<json> variableJson(const std::string& line) {
  // Static, so the expression is compiled once and not for each line. The name's match is greedy
  // and may itself contain quotes.
  static const std::regex form(R"re(^var   get     "(.*)" (\S+) size=(\d+) -> (\S+) size=(\d+)$)re");
  std::smatch m;
  if (!std::regex_match(line, m, form)) return std::nullopt;
  const auto guid = sim::guidOfName(m.str(2));
  const auto sizeIn = number(m[3], 10), sizeOut = number(m[5], 10);
  const auto status = sim::parseStatus(m.str(4));
  if (!guid || !sizeIn || !sizeOut || !status) return std::nullopt;
  return sim::traceEntryJson(sim::VariableRead{m.str(1), *guid, *sizeIn, *sizeOut, *status});
}

std::optional<json> smbusJson(const std::string& line) {
  static const std::regex form(
      R"re(^smbus (\S+) +a=([0-9a-f]+) c=([0-9a-f]+)( pec)?(?: len=(\d+))? (<-|->) (?:0x([0-9a-f]{2}) )?(\S+))re"
      R"re((?:, junk 0x([0-9a-f]{2}))?$)re");
  std::smatch m;
  if (!std::regex_match(line, m, form)) return std::nullopt;
  const auto operation = smbusOperation(m.str(1));
  const auto address = number(m[2], 16), command = number(m[3], 16);
  // Parts the line leaves out get defaults: "a=1f c=10 <- 0x05" means address 0x1F, command 0x10,
  // length 1 and value 5, and a line without a value gives 0.
  const auto length = m[5].matched ? number(m[5], 10) : std::optional<std::uint64_t>(1);
  const auto value = m[7].matched ? number(m[7], 16) : std::optional<std::uint64_t>(0);
  const auto status = sim::parseStatus(m.str(8));
  const auto junk = m[9].matched ? number(m[9], 16) : std::nullopt;
  // Junk is not tested: the expression lets through only two hexadecimal digits, so an empty one
  // means the line had none.
  if (!operation || !address || !command || !length || !value || !status) return std::nullopt;
  return sim::traceEntryJson(sim::SmbusTransaction{
      *address, *command, *operation, m[4].matched, *length, static_cast<std::uint8_t>(*value), *status,
      junk ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(*junk)) : std::nullopt});
}

std::optional<json> installJson(const std::string& line) {
  static const std::regex form(R"re(^ppi   install (\S+)( \(in place of the firmware's\))?(?: -> (\S+))?$)re");
  std::smatch m;
  if (!std::regex_match(line, m, form)) return std::nullopt;
  const auto guid = sim::guidOfName(m.str(1));
  if (!guid) return std::nullopt;
  json event = {{"kind", "ppi"}, {"operation", "install"}, {"guid", sim::guidJson(*guid)}};
  // Only a line with a status gets "status" and "replaced", so whoever reads the event must expect
  // both to be absent.
  if (m[3].matched) {
    const auto status = sim::parseStatus(m.str(3));
    if (!status) return std::nullopt;
    event["status"] = sim::statusJson(*status);
    event["replaced"] = m[2].matched;
  }
  return event;
}

std::optional<json> bootModeJson(const std::string& line) {
  static const std::regex form(R"re(^boot  set     0x([0-9a-f]+) -> (\S+)$)re");
  std::smatch m;
  if (!std::regex_match(line, m, form)) return std::nullopt;
  const auto mode = number(m[1], 16);
  const auto status = sim::parseStatus(m.str(2));
  // A mode beyond 32 bits, such as 0x100000000, is refused and the line stays plain text.
  if (!mode || *mode > 0xFFFFFFFFu || !status) return std::nullopt;
  return json{{"kind", "boot"}, {"operation", "set_mode"}, {"mode", *mode}, {"status", sim::statusJson(*status)}};
}

std::optional<json> violationJson(const std::string& line) {
  constexpr std::string_view prefix = "VIOLATION ";
  if (!line.starts_with(prefix)) return std::nullopt;
  return sim::traceEntryJson(sim::Violation{line.substr(prefix.size())});
}

}  // namespace

nlohmann::ordered_json boardLineJson(const std::string& line) {
  // The list deduces one function pointer type, so a reader added here needs the same signature.
  // The forms start with different words, so their order does not change the result.
  for (auto reader : {variableJson, smbusJson, installJson, bootModeJson, violationJson}) {
    if (auto event = reader(line)) {
      (*event)["text"] = sim::utf8Text(line);
      return *event;
    }
  }
  return {{"kind", "board"}, {"text", sim::utf8Text(line)}};
}

}  // namespace velkor::realcore
