// The JSON form of each trace entry.
#include "sim/report/TraceJson.h"

#include "formats/OutsideText.h"
#include "platform/Smbus2.h"
#include "sim/report/JsonValues.h"
#include "sim/model/SmbusOperationName.h"

namespace velkor::sim {

using formats::utf8Text;

namespace {

using json = nlohmann::ordered_json;

// Renders a trace as a JSON array with one object per folded entry. traceJson folds the trace and
// hands each entry to traceEntryJson, which lets FieldMaker choose the fields by the entry's type
// and then adds the rendered line. Fields that do not apply, or that a failed call did not
// produce, are null, so entries of one type have the same keys.
json optionalNumber(const std::optional<unsigned>& value) { return value ? json(*value) : json(nullptr); }

// The visitor for TraceEntry, with one overload per event type; std::visit does not compile if an
// alternative has no matching overload, so a new event type needs one here. The nested braces
// become an object because each inner list is a pair that starts with a string.
struct FieldMaker {
  json operator()(const PpiInstalled& e) const {
    return {{"kind", "ppi"}, {"operation", "install"}, {"guid", guidJson(e.guid)}};
  }
  json operator()(const NotifyRegistered& e) const {
    return {{"kind", "ppi"}, {"operation", "notify"}, {"guid", guidJson(e.guid)}, {"flags", e.flags},
            {"status", statusJson(e.status)}};
  }
  json operator()(const PpiLocated& e) const {
    return {{"kind", "ppi"}, {"operation", "locate"}, {"guid", guidJson(e.guid)}, {"instance", e.instance},
            {"status", statusJson(e.status)}};
  }
  json operator()(const BootModeRead& e) const {
    // The mode means nothing after a failed call, so null is written in its place.
    return {{"kind", "boot"}, {"operation", "get_mode"},
            {"mode", EFI_ERROR(e.status) ? json(nullptr) : json(e.mode)}, {"status", statusJson(e.status)}};
  }
  json operator()(const HobCreated& e) const {
    return {{"kind", "hob"}, {"operation", "create"}, {"type", e.type}, {"length", e.length},
            {"status", statusJson(e.status)}, {"hob", optionalNumber(e.index)}};
  }
  json operator()(const MemorySet& e) const {
    // The offset is relative to a HOB, so it is null when the memory set belongs to none. Size and
    // value are given either way.
    return {{"kind", "mem"}, {"operation", "set"}, {"hob", optionalNumber(e.hob)},
            {"offset", e.hob ? json(e.offset) : json(nullptr)}, {"size", e.size}, {"value", e.value}};
  }
  json operator()(const VariableRead& e) const {
    return {{"kind", "var"}, {"operation", "get"}, {"name", utf8Text(e.name)}, {"guid", guidJson(e.guid)},
            {"size_in", e.sizeIn}, {"size_out", e.sizeOut}, {"status", statusJson(e.status)}};
  }
  json operator()(const SmbusTransaction& e) const {
    const auto name = smbusOperationName(e.operation);
    // Only a byte read gets its value from the device. Other operations keep theirs even on
    // failure, as it is not a result of the read.
    const bool read = e.operation == EfiSmbusReadByte;
    // A failed read hands back no byte.
    const json value = read && EFI_ERROR(e.status) ? json(nullptr) : json(e.value);
    // An operation code without a name gives a null operation, while operation_code still holds
    // the number.
    return {{"kind", "smbus"}, {"operation", name ? json(*name) : json(nullptr)}, {"operation_code", e.operation},
            {"address", e.address}, {"register", e.command}, {"pec", e.pec}, {"length", e.length},
            {"value", value}, {"status", statusJson(e.status)}, {"junk", e.junk ? json(*e.junk) : json(nullptr)}};
  }
  json operator()(const PortAccess& e) const {
    // A single access carries a count of 1, so it has the same keys as the folded delay writes,
    // which are also of kind "port".
    return {{"kind", "port"}, {"operation", e.write ? "out" : "in"}, {"port", e.port}, {"value", e.value},
            {"count", 1}};
  }
  json operator()(const DebugText& e) const { return {{"kind", "debug"}, {"message", utf8Text(e.text)}}; }
  json operator()(const ModuleCalled& e) const { return {{"kind", "call"}, {"function", e.function}}; }
  json operator()(const ModuleReturned& e) const {
    return {{"kind", "ret"}, {"function", e.function}, {"status", statusJson(e.status)}};
  }
  json operator()(const Violation& e) const { return {{"kind", "violation"}, {"what", utf8Text(e.what)}}; }
  json operator()(const CmosAccess& e) const {
    return {{"kind", "cmos"}, {"operation", e.write ? "write" : "read"}, {"index", e.index}, {"value", e.value},
            {"delay_writes", e.delayWrites}, {"index_port", e.indexPort}};
  }
  json operator()(const DelayWrites& e) const {
    // Stands for a run of identical writes: port and value are the fixed delay constants, and
    // count tells how many there were.
    return {{"kind", "port"}, {"operation", "out"}, {"port", kDelayPort}, {"value", kDelayValue}, {"count", e.count}};
  }
};

}  // namespace

nlohmann::ordered_json traceEntryJson(const TraceEntry& entry) {
  json object = std::visit(FieldMaker{}, entry);
  // Added after the visit so that all kinds get it, as the last key of the object.
  object["text"] = traceLine(entry);
  return object;
}

nlohmann::ordered_json traceJson(const Trace& trace) {
  json events = json::array();
  // Works on the folded trace, so one object can stand for several recorded events, and positions
  // in the array need not match those in the raw trace.
  for (const TraceEntry& entry : foldTrace(trace)) events.push_back(traceEntryJson(entry));
  return events;
}

}  // namespace velkor::sim
