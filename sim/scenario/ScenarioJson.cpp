// Reading scenarios from JSON.
#include "sim/scenario/ScenarioJson.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <istream>
#include <string_view>
#include <initializer_list>
#include <optional>
#include <set>
#include <vector>
#include <sstream>

#include <nlohmann/json.hpp>

#include "formats/FileIo.h"
#include "formats/FormatError.h"
#include "formats/OutsideText.h"
#include "module/VelkorGuids.h"
#include "sim/model/BootModeName.h"
#include "sim/model/Guid.h"
#include "sim/scenario/NearestName.h"
#include "sim/model/Status.h"

namespace velkor::sim {

using formats::terminalText;

namespace {

// Scenario files are read as plain JSON (key order does not matter).
using Json = nlohmann::json;

// Keys and texts come from the file: shown escaped, the message stays one
// line.
[[noreturn]] void fail(const std::string& where, const std::string& what) {
  throw ScenarioError(where.empty() ? terminalText(what) : terminalText(where) + ": " + terminalText(what));
}

// nlohmann keeps the last of two equal keys in an object; a scenario that
// says a thing twice is refused instead, naming the key.
Json parseRefusingDuplicateKeys(const std::string& source) {
  std::vector<std::set<std::string>> open;  // the keys of each object being read
  std::optional<std::string> duplicate;
  const Json::parser_callback_t check = [&](int, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::object_start) {
      open.emplace_back();
    } else if (event == Json::parse_event_t::object_end) {
      open.pop_back();
    } else if (event == Json::parse_event_t::key && !open.back().insert(parsed.get<std::string>()).second) {
      if (!duplicate) duplicate = parsed.get<std::string>();
    }
    return true;
  };
  // The parser takes a NUL byte for the end of the text, so that whatever
  // follows one would go unread.
  if (const size_t nul = source.find('\0'); nul != std::string::npos) {
    fail("", "a NUL byte at byte " + std::to_string(nul) + ", which JSON text cannot hold");
  }
  Json root = Json::parse(source, check);
  if (duplicate) fail("", "duplicate key \"" + *duplicate + "\"");
  return root;
}

std::string nearestKey(const std::string& key, std::initializer_list<const char*> known) {
  return nearestName(key, std::vector<std::string>(known.begin(), known.end()));
}

void onlyKeys(const Json& object, const std::string& where, std::initializer_list<const char*> allowed) {
  if (!object.is_object()) fail(where, "expected an object");
  for (const auto& [key, value] : object.items()) {
    bool known = false;
    for (const char* name : allowed) known = known || key == name;
    if (!known) {
      fail(where.empty() ? key : where + "." + key,
           "unknown key (nearest known key: \"" + nearestKey(key, allowed) + "\")");
    }
  }
}

// A number given as a JSON integer or as a "0x" string, within [0, max].
uint64_t number(const Json& value, const std::string& where, uint64_t max) {
  uint64_t n = 0;
  if (value.is_number_unsigned()) {
    n = value.get<uint64_t>();
  } else if (value.is_string()) {
    const std::string text = value.get<std::string>();
    const bool hex = text.starts_with("0x") || text.starts_with("0X");
    // Digits only: no second prefix, sign, blank or anything after them.
    const std::string_view digits = std::string_view(text).substr(hex ? 2 : 0);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n, hex ? 16 : 10);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
      fail(where, "not a number: \"" + text + "\"");
    }
  } else {
    fail(where, "expected a number or a \"0x..\" string");
  }
  if (n > max) {
    std::ostringstream range;
    range << "out of range (0.." << max << ")";
    fail(where, range.str());
  }
  return n;
}

uint8_t byteValue(const Json& value, const std::string& where) {
  return static_cast<uint8_t>(number(value, where, 0xFF));
}

bool boolean(const Json& value, const std::string& where) {
  if (!value.is_boolean()) fail(where, "expected true or false");
  return value.get<bool>();
}

std::string text(const Json& value, const std::string& where) {
  if (!value.is_string()) fail(where, "expected a string");
  return value.get<std::string>();
}

EFI_STATUS status(const Json& value, const std::string& where) {
  const std::string given = text(value, where);
  auto parsed = parseStatus(given);
  if (!parsed) {
    fail(where, "unknown status \"" + given + "\" (nearest known status: \"" +
                    nearestName(given, statusNames()) + "\")");
  }
  return *parsed;
}

EFI_STATUS errorStatus(const Json& value, const std::string& where) {
  EFI_STATUS s = status(value, where);
  if (!EFI_ERROR(s)) fail(where, "expected an error status");
  return s;
}

// {"0x10": "0x0f", ...} into a 256-byte array.
void byteMap(const Json& object, const std::string& where, std::array<uint8_t, 256>& bytes) {
  if (!object.is_object()) fail(where, "expected an object of index: byte");
  std::set<uint64_t> given;
  for (const auto& [key, value] : object.items()) {
    const std::string at = where + "." + key;
    const uint64_t index = number(Json(key), at, 0xFF);
    if (!given.insert(index).second) fail(at, "index given twice");
    bytes[index] = byteValue(value, at);
  }
}

std::u16string utf16(const std::string& name, const std::string& where) {
  std::u16string out;
  for (unsigned char c : name) {
    if (c >= 0x80) fail(where, "variable names must be ASCII");
    out += static_cast<char16_t>(c);
  }
  return out;
}

// The variables the module reads, with the vendor GUID and the size a
// scenario gives each unless it says otherwise.
struct KnownVariable {
  const CHAR16* name;
  const EFI_GUID* guid;
  size_t size;
};
constexpr KnownVariable kKnownVariables[] = {
    {mSetupName, &SetupVariableGuid, VELKOR_SETUP_SIZE},
    {mMonotonicCounterName, &CounterVariableGuid, VELKOR_COUNTER_SIZE},
};
static_assert(std::size(kKnownVariables) == 2, "the refusal of a variable without a GUID names two");

const KnownVariable* knownVariable(const std::u16string& name) {
  for (const KnownVariable& known : kKnownVariables) {
    if (name == known.name) return &known;
  }
  return nullptr;
}

// The known variables' names, as a scenario spells them.
std::vector<std::string> knownVariableNames() {
  std::vector<std::string> names;
  for (const KnownVariable& known : kKnownVariables) {
    names.emplace_back(std::u16string_view(known.name).begin(), std::u16string_view(known.name).end());
  }
  return names;
}

// `room` is what the bound on all the variables' data leaves; it shrinks by
// this variable's size.
VariableSpec variable(const std::string& name, const Json& object, const std::string& where, size_t& room) {
  onlyKeys(object, where, {"guid", "size", "fill", "set", "gate", "status"});
  VariableSpec v{utf16(name, where), {}, {}, std::nullopt};
  const KnownVariable* known = knownVariable(v.name);
  if (object.contains("guid")) {
    auto guid = parseGuid(text(object["guid"], where + ".guid"));
    if (!guid) fail(where + ".guid", "not a GUID");
    v.guid = *guid;
  } else if (known != nullptr) {
    v.guid = *known->guid;
  } else {
    const std::vector<std::string> names = knownVariableNames();
    fail(where, "needs a \"guid\" (only " + names[0] + " and " + names[1] +
                    " have one of their own; nearest of them: \"" + nearestKey(name, {names[0].c_str(), names[1].c_str()}) + "\")");
  }
  size_t size = known != nullptr ? known->size : 0;
  if (object.contains("size")) size = number(object["size"], where + ".size", 0x10000);
  if (size > room) {
    fail(where + ".size", "the variables hold more than " + std::to_string(kMaxVariableBytes) + " bytes together");
  }
  room -= size;
  v.data.assign(size, object.contains("fill") ? byteValue(object["fill"], where + ".fill") : 0);
  if (object.contains("gate")) {
    const Json& gate = object["gate"];
    if (!gate.is_array() || gate.size() != SETUP_GATE_BYTES) fail(where + ".gate", "expected four bytes");
    // A gate byte past the end would be dropped without a word, and the
    // run would show a closed gate the scenario never asked for.
    if (SetupGate[3] >= size) {
      fail(where + ".gate", "the variable holds " + std::to_string(size) + " bytes and the gate bytes lie at offsets " +
                                std::to_string(SetupGate[0]) + ", " + std::to_string(SetupGate[1]) + ", " +
                                std::to_string(SetupGate[2]) + " and " + std::to_string(SetupGate[3]) +
                                ": give it a \"size\" of at least " + std::to_string(SetupGate[3] + 1));
    }
    for (size_t i = 0; i < SETUP_GATE_BYTES; ++i) v.data[SetupGate[i]] = byteValue(gate[i], where + ".gate");
  }
  if (object.contains("set")) {
    const Json& set = object["set"];
    if (!set.is_object()) fail(where + ".set", "expected an object of offset: byte");
    std::set<size_t> given;
    for (const auto& [key, value] : set.items()) {
      const std::string at = where + ".set." + key;
      size_t offset = number(Json(key), at, size == 0 ? 0 : size - 1);
      if (size == 0) fail(at, "the variable is empty");
      if (!given.insert(offset).second) fail(at, "offset given twice");
      v.data[offset] = byteValue(value, at);
    }
  }
  if (object.contains("status")) v.status = errorStatus(object["status"], where + ".status");
  return v;
}

// A boot mode by its name ("BOOT_IN_RECOVERY_MODE") or as a number.
EFI_BOOT_MODE bootMode(const Json& value) {
  if (value.is_string()) {
    const std::string text = value.get<std::string>();
    if (const std::optional<EFI_BOOT_MODE> named = parseBootModeName(text)) return *named;
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text.front()))) {
      fail("boot_mode", "unknown boot mode \"" + text + "\" (nearest known boot mode: \"" +
                            nearestName(text, bootModeNames()) + "\"; or a number)");
    }
  }
  return static_cast<EFI_BOOT_MODE>(number(value, "boot_mode", 0xFFFFFFFF));
}

SmbusFault smbusFault(const Json& object, const std::string& where) {
  onlyKeys(object, where, {"op", "register", "transaction", "status", "junk"});
  SmbusFault f{};
  if (object.contains("op")) {
    const std::string op = text(object["op"], where + ".op");
    if (op == "read") {
      f.op = SmbusOp::Read;
    } else if (op == "write") {
      f.op = SmbusOp::Write;
    } else if (op != "any") {
      fail(where + ".op", "expected \"read\", \"write\" or \"any\"");
    }
  }
  if (object.contains("register")) f.command = byteValue(object["register"], where + ".register");
  if (object.contains("transaction")) {
    f.transaction = static_cast<unsigned>(number(object["transaction"], where + ".transaction", 1000));
  }
  if (!object.contains("status")) fail(where, "needs a \"status\", the error the transactions it matches return");
  f.status = errorStatus(object["status"], where + ".status");
  if (object.contains("junk")) {
    if (f.op == SmbusOp::Write) fail(where + ".junk", "only a failed read leaves junk; this rule fails writes only");
    f.junk = byteValue(object["junk"], where + ".junk");
  }
  return f;
}

}  // namespace

namespace {

Scenario scenarioFrom(Json& root) {
  onlyKeys(root, "", {"name", "description", "boot_mode", "boot_mode_status", "variable_ppi", "smbus_ppi",
                      "variables", "registers", "cmos", "smbus_faults", "create_hob_status", "create_hob_null", "notify_ppi_status", "deliveries"});
  Scenario s;
  if (root.contains("name")) s.name = text(root["name"], "name");
  if (root.contains("description")) s.description = text(root["description"], "description");
  if (root.contains("boot_mode")) s.bootMode = bootMode(root["boot_mode"]);
  if (root.contains("boot_mode_status")) s.bootModeStatus = errorStatus(root["boot_mode_status"], "boot_mode_status");
  if (root.contains("variable_ppi")) s.variablePpi = boolean(root["variable_ppi"], "variable_ppi");
  if (root.contains("smbus_ppi")) s.smbusPpi = boolean(root["smbus_ppi"], "smbus_ppi");
  if (root.contains("variables")) {
    const Json& variables = root["variables"];
    if (!variables.is_object()) fail("variables", "expected an object of name: variable");
    if (variables.size() > kMaxVariables) fail("variables", "more than " + std::to_string(kMaxVariables) + " variables");
    size_t room = kMaxVariableBytes;
    for (const auto& [name, value] : variables.items()) {
      s.variables.push_back(variable(name, value, "variables." + name, room));
    }
  }
  if (root.contains("registers")) byteMap(root["registers"], "registers", s.registers);
  if (root.contains("cmos")) byteMap(root["cmos"], "cmos", s.cmos);
  if (root.contains("smbus_faults")) {
    const Json& faults = root["smbus_faults"];
    if (!faults.is_array()) fail("smbus_faults", "expected a list");
    if (faults.size() > kMaxSmbusFaults) fail("smbus_faults", "more than " + std::to_string(kMaxSmbusFaults) + " rules");
    for (size_t i = 0; i < faults.size(); ++i) {
      s.smbusFaults.push_back(smbusFault(faults[i], "smbus_faults[" + std::to_string(i) + "]"));
    }
  }
  if (root.contains("create_hob_status")) s.createHobStatus = errorStatus(root["create_hob_status"], "create_hob_status");
  if (root.contains("create_hob_null")) s.createHobNull = boolean(root["create_hob_null"], "create_hob_null");
  if (root.contains("notify_ppi_status")) s.notifyPpiStatus = errorStatus(root["notify_ppi_status"], "notify_ppi_status");
  if (root.contains("deliveries")) s.deliveries = static_cast<unsigned>(number(root["deliveries"], "deliveries", 100));
  return s;
}

// The parser's "[json.exception.parse_error.101] parse error at line 1,
// column 3: syntax error while parsing object key - invalid literal; last
// read: '{ t'; expected string literal" said without its codes: "at line 1,
// column 3: invalid literal in the object key, after '{ t'; expected string
// literal".
std::string withoutParserCodes(std::string_view text) {
  if (text.starts_with("[json.exception.")) text.remove_prefix(std::min(text.size(), text.find("] ") + 2));
  const auto strip = [&text](std::string_view prefix) {
    if (!text.starts_with(prefix)) return false;
    text.remove_prefix(prefix.size());
    return true;
  };
  strip("parse error ");
  std::string position;
  if (text.starts_with("at line ")) {
    const size_t end = std::min(text.find(": "), text.size());
    position = std::string(text.substr(0, end));
    text.remove_prefix(std::min(text.size(), end + 2));
  }
  std::string context;
  if (strip("syntax error while parsing ")) {
    const size_t end = std::min(text.find(" - "), text.size());
    context = std::string(text.substr(0, end));
    text.remove_prefix(std::min(text.size(), end + 3));
  }
  std::string expected;
  if (const size_t at = text.rfind("; expected "); at != std::string_view::npos) {
    expected = std::string(text.substr(at + 11));
    text = text.substr(0, at);
  }
  std::string lastRead;
  if (const size_t at = text.find("; last read: "); at != std::string_view::npos) {
    lastRead = std::string(text.substr(at + 13));
    text = text.substr(0, at);
  }
  std::string out = position.empty() ? "" : position + ": ";
  out += std::string(text);
  if (!context.empty()) out += " in the " + context;
  if (!lastRead.empty()) out += ", after " + lastRead;
  if (!expected.empty()) out += "; expected " + expected;
  return out;
}

}  // namespace

Scenario scenarioFromJson(const std::string& source) {
  Json root;
  try {
    root = parseRefusingDuplicateKeys(source);
  } catch (const Json::exception& e) {
    throw ScenarioError("not valid JSON " + terminalText(withoutParserCodes(e.what())));
  }
  try {
    return scenarioFrom(root);
  } catch (const Json::exception& e) {
    throw ScenarioError(terminalText(withoutParserCodes(e.what())));
  }
}

Scenario loadScenarioStream(std::istream& in) {
  constexpr const char* kName = "standard input";
  std::string text(kMaxScenarioBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (in.bad()) throw ScenarioError(std::string(kName) + ": cannot read");
  text.resize(static_cast<size_t>(in.gcount()));
  if (text.size() > kMaxScenarioBytes) {
    throw ScenarioError(std::string(kName) + ": larger than the limit of " + std::to_string(kMaxScenarioBytes >> 20) +
                        " MiB");
  }
  try {
    Scenario s = scenarioFromJson(text);
    if (s.name.empty()) s.name = kName;
    return s;
  } catch (const ScenarioError& e) {
    throw ScenarioError(std::string(kName) + ": " + e.what());
  }
}

Scenario loadScenarioFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  try {
    bytes = formats::readFileBounded(path, kMaxScenarioBytes);
  } catch (const formats::FormatError& e) {
    throw ScenarioError(terminalText(e.what()));
  }
  try {
    Scenario s = scenarioFromJson(std::string(bytes.begin(), bytes.end()));
    if (s.name.empty()) s.name = path;
    return s;
  } catch (const ScenarioError& e) {
    throw ScenarioError(terminalText(path) + ": " + e.what());
  }
}

}  // namespace velkor::sim
