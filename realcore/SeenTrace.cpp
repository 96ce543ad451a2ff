// Rendering the firmware run's trace.
#include "realcore/SeenTrace.h"

#include <cstdio>

#include "formats/OutsideText.h"
#include "sim/model/Guid.h"
#include "sim/report/JsonValues.h"
#include "sim/model/Status.h"
#include "sim/report/TraceJson.h"

namespace velkor::realcore {

namespace {

using json = nlohmann::ordered_json;

// One overload for each alternative of SeenEntry; std::visit picks by the type held, and an
// alternative added without an overload here and in JsonMaker fails to compile.
struct LineMaker {
  std::string operator()(const PpiPlaced& e) const {
    return "ppi   install " + sim::guidName(e.guid) + (e.replaced ? " (in place of the firmware's)" : "") + " -> " +
           sim::statusText(e.status);
  }
  std::string operator()(const BootModeSet& e) const {
    char mode[16];
    // At least two digits, so mode 5 prints as 0x05; a 32-bit mode takes at most ten characters
    // and fits the buffer.
    std::snprintf(mode, sizeof mode, "0x%02x", e.mode);
    return std::string("boot  set     ") + mode + " -> " + sim::statusText(e.status);
  }
  std::string operator()(const sim::TraceEntry& e) const { return sim::traceLine(e); }
};

struct JsonMaker {
  json operator()(const PpiPlaced& e) const {
    return {{"kind", "ppi"},          {"operation", "install"}, {"guid", sim::guidJson(e.guid)},
            {"status", sim::statusJson(e.status)}, {"replaced", e.replaced}};
  }
  json operator()(const BootModeSet& e) const {
    return {{"kind", "boot"}, {"operation", "set_mode"}, {"mode", e.mode}, {"status", sim::statusJson(e.status)}};
  }
  json operator()(const sim::TraceEntry& e) const { return sim::traceEntryJson(e); }
};

}  // namespace

// Written by hand because EFI_GUID, a plain C struct, has no == for a defaulted comparison to use.
// A field added to PpiPlaced must be added here too.
bool PpiPlaced::operator==(const PpiPlaced& o) const {
  return sim::sameGuid(guid, o.guid) && replaced == o.replaced && status == o.status;
}

std::string seenLine(const SeenEntry& entry) { return std::visit(LineMaker{}, entry); }

json seenJson(const SeenEntry& entry) {
  json event = std::visit(JsonMaker{}, entry);
  // Made valid UTF-8 first, as the JSON library by default throws on other bytes when it writes
  // the value out.
  event["text"] = formats::utf8Text(seenLine(entry));
  return event;
}

}  // namespace velkor::realcore
