// Explaining a run from its trace.
#include "sim/RunExplanation.h"

#include <cstdio>

#include "module/VelkorGuids.h"
#include "sim/Guid.h"
#include "sim/HexText.h"
#include "sim/Status.h"

namespace velkor::sim {

namespace {

// The events of one delivery, from its call to its return.
struct Delivery {
  std::vector<const TraceEvent*> events;
  EFI_STATUS result = EFI_SUCCESS;
};

std::vector<Delivery> splitDeliveries(const Trace& trace) {
  std::vector<Delivery> out;
  Delivery* current = nullptr;
  for (const TraceEvent& event : trace) {
    if (const auto* called = std::get_if<ModuleCalled>(&event); called && called->function != "_ModuleEntryPoint") {
      out.emplace_back();
      current = &out.back();
    } else if (const auto* returned = std::get_if<ModuleReturned>(&event);
               returned && current && returned->function != "_ModuleEntryPoint") {
      current->result = returned->status;
      current = nullptr;
    } else if (current) {
      current->events.push_back(&event);
    }
  }
  return out;
}

std::string defaultsReason(const Delivery& d) {
  std::string firstBoot;
  for (const TraceEvent* e : d.events) {
    if (const auto* v = std::get_if<VariableRead>(e); v && v->name == "MonotonicCounter" && EFI_ERROR(v->status)) {
      firstBoot = "first boot: MonotonicCounter could not be read (" + statusText(v->status) + ")";
    }
    if (const auto* b = std::get_if<BootModeRead>(e)) {
      if (EFI_ERROR(b->status)) return "GetBootMode failed (" + statusText(b->status) + ")";
      if (b->mode == 0x04) return "boot mode 0x04: boot with default settings";
      if (b->mode == 0x20) return "boot mode 0x20: recovery boot";
    }
  }
  return firstBoot.empty() ? "unknown" : firstBoot;
}

std::string earlyEndReason(const Delivery& d) {
  for (const TraceEvent* e : d.events) {
    if (const auto* l = std::get_if<PpiLocated>(e); l && EFI_ERROR(l->status)) {
      return guidName(l->guid) + " was not found (" + statusText(l->status) + ")";
    }
    if (const auto* v = std::get_if<VariableRead>(e); v && v->name == "Setup" && EFI_ERROR(v->status)) {
      return "the Setup variable could not be read (" + statusText(v->status) + ")";
    }
  }
  return "the notification returned before choosing a path";
}

std::string normalReason(const Delivery& d) {
  bool levelRead = false;
  std::string recorded = "no valid level, nothing recorded";
  for (const TraceEvent* e : d.events) {
    if (const auto* t = std::get_if<SmbusTransaction>(e); t && t->operation == 4 && (t->command == 0x10 || t->command == 0x00)) {
      levelRead = true;
    }
    if (const auto* p = std::get_if<PortAccess>(e); p && p->write && p->port == 0x73) {
      recorded = "level " + hexByte(p->value) + " recorded";
    }
  }
  if (!levelRead) return "gate closed: level registers not read, nothing recorded";
  return "gate open: " + recorded;
}

}  // namespace

std::vector<DeliveryExplanation> explainDeliveries(const Trace& trace) {
  std::vector<DeliveryExplanation> out;
  for (const Delivery& d : splitDeliveries(trace)) {
    DeliveryExplanation x;
    x.result = d.result;
    bool normalEnd = false, defaultsEnd = false;
    for (const TraceEvent* e : d.events) {
      if (const auto* t = std::get_if<DebugText>(e)) {
        normalEnd = normalEnd || t->text.find("VelkorPeiInit - End") != std::string::npos;
        defaultsEnd = defaultsEnd || t->text.find("VelkorPeiEntryPoint[End]") != std::string::npos;
      }
    }
    if (defaultsEnd) {
      x.path = "defaults";
      x.reason = defaultsReason(d);
    } else if (normalEnd) {
      x.path = "normal";
      x.reason = normalReason(d);
    } else {
      x.path = "ended early";
      x.reason = earlyEndReason(d);
    }
    out.push_back(x);
  }
  return out;
}

}  // namespace velkor::sim
