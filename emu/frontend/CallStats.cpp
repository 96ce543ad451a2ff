// Naming each measured call by the path it took.
#include "emu/frontend/CallStats.h"

namespace velkor::emu {

// Labels calls by walking the measurements and the deliveries side by side.
std::vector<std::string> callLabels(const std::vector<CallStats>& stats,
                                    const std::vector<sim::DeliveryFacts>& deliveries) {
  std::vector<std::string> labels;
  size_t delivery = 0;
  for (const CallStats& s : stats) {
    if (s.function == "_ModuleEntryPoint") {
      labels.push_back("entry point");
    } else if (delivery < deliveries.size()) {
      // Only notifications use up a delivery: after an entry point, the second call takes
      // deliveries[0].
      const sim::DeliveryPath path = deliveries[delivery++].path;
      const std::string name(sim::pathName(path));
      // An early end is no path, so its name stands alone.
      labels.push_back("notification, " + (path == sim::DeliveryPath::EndedEarly ? name : name + " path"));
    } else {
      labels.push_back("notification");
    }
  }
  return labels;
}

}  // namespace velkor::emu
