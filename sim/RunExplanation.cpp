// Explaining a run from its trace.
#include "sim/RunExplanation.h"

#include <cstdio>
#include <optional>
#include <utility>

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

struct Reason {
  DeliveryReason why;
  std::string sentence;
};

Reason defaultsReason(const Delivery& d) {
  std::optional<Reason> firstBoot;
  for (const TraceEvent* e : d.events) {
    if (const auto* v = std::get_if<VariableRead>(e); v && v->name == "MonotonicCounter" && EFI_ERROR(v->status)) {
      firstBoot = Reason{DeliveryReason::FirstBoot,
                         "first boot: MonotonicCounter could not be read (" + statusText(v->status) + ")"};
    }
    if (const auto* b = std::get_if<BootModeRead>(e)) {
      if (EFI_ERROR(b->status)) return {DeliveryReason::BootModeFailed, "GetBootMode failed (" + statusText(b->status) + ")"};
      if (b->mode == 0x04) return {DeliveryReason::DefaultSettings, "boot mode 0x04: boot with default settings"};
      if (b->mode == 0x20) return {DeliveryReason::RecoveryBoot, "boot mode 0x20: recovery boot"};
    }
  }
  return firstBoot.value_or(Reason{DeliveryReason::Unexplained, "unknown"});
}

Reason earlyEndReason(const Delivery& d) {
  for (const TraceEvent* e : d.events) {
    if (const auto* l = std::get_if<PpiLocated>(e); l && EFI_ERROR(l->status)) {
      return {DeliveryReason::PpiNotFound, guidName(l->guid) + " was not found (" + statusText(l->status) + ")"};
    }
    if (const auto* v = std::get_if<VariableRead>(e); v && v->name == "Setup" && EFI_ERROR(v->status)) {
      return {DeliveryReason::SetupUnreadable,
              "the Setup variable could not be read (" + statusText(v->status) + ")"};
    }
  }
  return {DeliveryReason::Unexplained, "the notification returned before choosing a path"};
}

Reason normalReason(const Delivery& d) {
  bool levelRead = false;
  std::optional<uint8_t> recorded;
  for (const TraceEvent* e : d.events) {
    if (const auto* t = std::get_if<SmbusTransaction>(e); t && t->operation == 4 && (t->command == 0x10 || t->command == 0x00)) {
      levelRead = true;
    }
    if (const auto* p = std::get_if<PortAccess>(e); p && p->write && p->port == 0x73) recorded = p->value;
  }
  if (!levelRead) return {DeliveryReason::GateClosed, "gate closed: level registers not read, nothing recorded"};
  if (!recorded) return {DeliveryReason::NoValidLevel, "gate open: no valid level, nothing recorded"};
  return {DeliveryReason::LevelRecorded, "gate open: level " + hexByte(*recorded) + " recorded"};
}

}  // namespace

std::string_view pathName(DeliveryPath path) {
  switch (path) {
    case DeliveryPath::Normal: return "normal";
    case DeliveryPath::Defaults: return "defaults";
    case DeliveryPath::EndedEarly: break;
  }
  return "ended early";
}

std::string_view reasonKey(DeliveryReason reason) {
  switch (reason) {
    case DeliveryReason::LevelRecorded: return "level_recorded";
    case DeliveryReason::NoValidLevel: return "no_valid_level";
    case DeliveryReason::GateClosed: return "gate_closed";
    case DeliveryReason::BootModeFailed: return "boot_mode_failed";
    case DeliveryReason::DefaultSettings: return "default_settings";
    case DeliveryReason::RecoveryBoot: return "recovery_boot";
    case DeliveryReason::FirstBoot: return "first_boot";
    case DeliveryReason::PpiNotFound: return "ppi_not_found";
    case DeliveryReason::SetupUnreadable: return "setup_unreadable";
    case DeliveryReason::Unexplained: break;
  }
  return "unexplained";
}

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
    Reason reason;
    if (defaultsEnd) {
      x.path = DeliveryPath::Defaults;
      reason = defaultsReason(d);
    } else if (normalEnd) {
      x.path = DeliveryPath::Normal;
      reason = normalReason(d);
    } else {
      x.path = DeliveryPath::EndedEarly;
      reason = earlyEndReason(d);
    }
    x.why = reason.why;
    x.reason = std::move(reason.sentence);
    out.push_back(x);
  }
  return out;
}

}  // namespace velkor::sim
