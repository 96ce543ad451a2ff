// Which ways the conditional branches of the firmware image went while it
// ran in the emulator, and which of its instructions ran: each emulator's
// code hook notes every instruction it runs in the image, and watches the
// instruction after every conditional branch, which is the branch's target
// when it was taken and the next instruction when it was not. Hits from any number of
// emulators on any threads add up in one record. Nothing records unless
// its caller attaches a record to the emulators it builds.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "emu/coverage/BranchTable.h"
#include "emu/engine/Engine.h"

namespace velkor::emu {

class BranchCoverage {
 public:
  explicit BranchCoverage(const ModuleImage& image);
  ~BranchCoverage();

  // Watches every instruction that `engine` runs in the image, mapped at
  // layout::kImage, for as long as the engine lives.
  void attach(Engine& engine);

  const std::vector<ConditionalBranch>& branches() const { return branches_; }
  // kWentOn and kWentAway of branches()[index], as far as seen.
  uint8_t ways(size_t index) const { return ways_[index].load(std::memory_order_relaxed); }

  // Whether the instruction at `rva` ran.
  bool ran(uint32_t rva) const { return rva < branchAt_.size() && ran_[rva].load(std::memory_order_relaxed) != 0; }

  // One line per branch that went at least one way: "0x2d2 taken",
  // "0x2d2 not-taken" or "0x2d2 both"; then one per instruction that ran,
  // "0x2d2 ran".
  std::string hitsText() const;
  // hitsText() into `path`, through a temporary file renamed over it;
  // std::runtime_error when it cannot be written.
  void writeHits(const std::string& path) const;

 private:
  struct Probe;
  static void onCode(uc_engine* uc, uint64_t address, uint32_t size, void* probe);

  std::vector<ConditionalBranch> branches_;
  std::vector<int32_t> branchAt_;  // by RVA: index into branches_, or -1
  std::unique_ptr<std::atomic<uint8_t>[]> ways_;
  std::unique_ptr<std::atomic<uint8_t>[]> ran_;  // by RVA
  std::mutex attaching_;
  std::vector<std::unique_ptr<Probe>> probes_;
};

}  // namespace velkor::emu
