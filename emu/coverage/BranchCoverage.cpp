// Recording the ways the image's branches went.
#include "emu/coverage/BranchCoverage.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "emu/engine/GuestLayout.h"

namespace velkor::emu {

// Learns which way each conditional branch went by looking at where execution lands next. The
// constructor lists the image's branches and indexes them by RVA, attach() gives each engine a
// Probe of its own, and onCode() settles the probe's pending branch before it looks up the current
// instruction. The flags for ways and instructions run are relaxed atomics shared by all engines,
// while a pending branch belongs to one probe. The hooks hold raw pointers to the probes, so the
// record must outlive the runs of the engines it is attached to.
struct BranchCoverage::Probe {
  BranchCoverage* coverage;
  int32_t pending = -1;  // the branch just run, whose way the next instruction shows
};

BranchCoverage::BranchCoverage(const ModuleImage& image)
    : branches_(conditionalBranches(image)),
      branchAt_(image.pe.sizeOfImage, -1),
      ways_(std::make_unique<std::atomic<uint8_t>[]>(branches_.size())),
      ran_(std::make_unique<std::atomic<uint8_t>[]>(image.pe.sizeOfImage)) {
  for (size_t rva = 0; rva < branchAt_.size(); ++rva) ran_[rva].store(0, std::memory_order_relaxed);
  for (size_t i = 0; i < branches_.size(); ++i) {
    if (branches_[i].rva < branchAt_.size()) branchAt_[branches_[i].rva] = static_cast<int32_t>(i);
    ways_[i].store(0, std::memory_order_relaxed);
  }
}

// Defined here because destroying probes_ needs the complete Probe, which the header only
// declares.
BranchCoverage::~BranchCoverage() = default;

void BranchCoverage::attach(Engine& engine) {
  Probe* probe = nullptr;
  {
    std::lock_guard<std::mutex> hold(attaching_);
    probes_.push_back(std::make_unique<Probe>(Probe{this}));
    // The Probe sits behind a unique_ptr, so this pointer stays good when a later attach() makes
    // the vector grow.
    probe = probes_.back().get();
  }
  uc_hook hook;
  const uint64_t end = layout::kImage + static_cast<uint64_t>(branchAt_.size()) - 1;
  if (uc_hook_add(engine.uc(), &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&onCode), probe, layout::kImage, end) !=
      UC_ERR_OK) {
    throw std::runtime_error("unicorn: cannot add the branch coverage hook");
  }
}

void BranchCoverage::onCode(uc_engine*, uint64_t address, uint32_t, void* user) {
  auto* probe = static_cast<Probe*>(user);
  BranchCoverage& c = *probe->coverage;
  const uint64_t rva = address - layout::kImage;
  // Read before writing, so that threads running the same code share the line.
  if (rva < c.branchAt_.size() && c.ran_[rva].load(std::memory_order_relaxed) == 0) {
    c.ran_[rva].store(1, std::memory_order_relaxed);
  }
  if (probe->pending >= 0) {
    const ConditionalBranch& b = c.branches_[static_cast<size_t>(probe->pending)];
    // For a branch at 0x2d2 with target 0x2f7 and fallthrough 0x2d4, arriving at 0x2f7 gives
    // kWentAway and arriving at 0x2d4 gives kWentOn; anywhere else records nothing.
    const uint8_t way = rva == b.target ? kWentAway : rva == b.fallthrough ? kWentOn : 0;
    if (way != 0) c.ways_[static_cast<size_t>(probe->pending)].fetch_or(way, std::memory_order_relaxed);
  }
  probe->pending = rva < c.branchAt_.size() ? c.branchAt_[rva] : -1;
}

std::string BranchCoverage::hitsText() const {
  std::string out;
  for (size_t i = 0; i < branches_.size(); ++i) {
    const uint8_t w = ways(i);
    if (w == 0) continue;
    char line[48];
    std::snprintf(line, sizeof line, "0x%x %s\n", branches_[i].rva,
                  w == (kWentOn | kWentAway) ? "both" : w == kWentAway ? "taken" : "not-taken");
    out += line;
  }
  for (size_t rva = 0; rva < branchAt_.size(); ++rva) {
    if (ran_[rva].load(std::memory_order_relaxed) == 0) continue;
    char line[32];
    std::snprintf(line, sizeof line, "0x%zx ran\n", rva);
    out += line;
  }
  return out;
}

void BranchCoverage::writeHits(const std::string& path) const {
  // The temporary lies beside `path`, and the block below closes its stream before the rename.
  const std::string temporary = path + ".part";
  {
    std::ofstream file(temporary, std::ios::trunc);
    file << hitsText();
    if (!file) throw std::runtime_error("cannot write the branch hits to " + temporary);
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    throw std::runtime_error("cannot rename " + temporary + " to " + path);
  }
}

}  // namespace velkor::emu
