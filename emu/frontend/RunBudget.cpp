// Spending the run's budget.
#include "emu/frontend/RunBudget.h"

namespace velkor::emu {

// Words the reports for an exhausted budget and keeps the event count; when both instruction
// bounds are reached at once, the call's is the one named.
std::string RunBudget::instructionBoundReport() const {
  if (boundedCall_ >= limits_.instructionsPerCall) {
    return "ran past the bound of " + std::to_string(limits_.instructionsPerCall) + " instructions";
  }
  return "ran past the bound of " + std::to_string(limits_.instructionsPerRun) + " instructions over the whole run";
}

std::optional<std::string> RunBudget::event() {
  // Equality is enough, as the count rises by one from zero: with 100'000, that many events pass
  // and the next is refused uncounted.
  if (events_ == limits_.eventsPerRun) {
    return "caused more than " + std::to_string(limits_.eventsPerRun) +
           " port accesses, service calls and debug messages over the whole run";
  }
  ++events_;
  return std::nullopt;
}

std::optional<std::string> RunBudget::guestBytes(uint64_t total) const {
  // Reaching the limit exactly still passes.
  if (total <= limits_.guestBytesPerRun) return std::nullopt;
  return "the services read and wrote more than " + std::to_string(limits_.guestBytesPerRun) +
         " bytes of guest memory over the whole run";
}

}  // namespace velkor::emu
