// Grouping port accesses into CMOS accesses and delay runs.
#include "sim/model/TraceFold.h"

#include <optional>

namespace velkor::sim {

namespace {

const PortAccess* portAt(const Trace& trace, size_t i) {
  return i < trace.size() ? std::get_if<PortAccess>(&trace[i]) : nullptr;
}

size_t countDelayWrites(const Trace& trace, size_t& i) {
  size_t count = 0;
  while (const PortAccess* p = portAt(trace, i)) {
    if (!p->write || p->port != kDelayPort || p->value != kDelayValue) break;
    ++count;
    ++i;
  }
  return count;
}

// Folds index write, delays, data access, delays into one entry when the
// events at `i` form a CMOS access; leaves `i` alone otherwise.
std::optional<CmosAccess> foldCmosAccess(const Trace& trace, size_t& i) {
  const PortAccess* index = portAt(trace, i);
  if (index == nullptr || !index->write || (index->port != kCmosLowerIndexPort && index->port != kCmosUpperIndexPort)) {
    return std::nullopt;
  }
  size_t next = i + 1;
  size_t delays = countDelayWrites(trace, next);
  const PortAccess* data = portAt(trace, next);
  if (data == nullptr || data->port != index->port + 1) return std::nullopt;
  ++next;
  delays += countDelayWrites(trace, next);
  i = next;
  return CmosAccess{data->write, index->port, index->value, data->value, delays};
}

}  // namespace

std::vector<TraceEntry> foldTrace(const Trace& trace) {
  std::vector<TraceEntry> entries;
  for (size_t i = 0; i < trace.size();) {
    if (auto cmos = foldCmosAccess(trace, i)) {
      entries.emplace_back(*cmos);
    } else if (size_t delays = countDelayWrites(trace, i); delays > 0) {
      entries.emplace_back(DelayWrites{delays});
    } else {
      std::visit([&entries](const auto& event) { entries.emplace_back(event); }, trace[i]);
      ++i;
    }
  }
  return entries;
}

}  // namespace velkor::sim
