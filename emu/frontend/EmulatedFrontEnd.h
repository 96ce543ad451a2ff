// The front-end that runs the real firmware image in a 32-bit x86
// emulator against the board model: the PE32 loaded into guest memory,
// the services table and the PPIs trapping into the board, IN and OUT on
// the board's port bus, HOB memory shared with the board, and each debug
// message read from the guest where the image hands it to its observer.
//
// A slot the module has no business calling is the board's to answer, as
// natively: a violation, EFI_NOT_AVAILABLE_YET, and the call goes on. A
// call that goes wrong (an access outside mapped memory, an unknown
// instruction, a run past a bound of the run's budget) is stopped with a
// one-line report naming the guest EIP; the report is recorded as a
// violation and the call returns EFI_ABORTED.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "emu/frontend/CallStats.h"
#include "emu/debugger/Debugger.h"
#include "emu/engine/Engine.h"
#include "emu/image/ModuleImage.h"
#include "emu/frontend/RunBudget.h"
#include "sim/model/Board.h"
#include "sim/model/FrontEnd.h"

namespace velkor::emu {

class BranchCoverage;

// What an emulated call returns when it was stopped.
inline constexpr EFI_STATUS kCallAborted = sim::kCallStopped;

class EmulatedFrontEnd final : public sim::FrontEnd, private Rewinder {
 public:
  // Builds the guest and attaches to the board. Throws ImageError when the
  // image cannot be placed in the guest.
  EmulatedFrontEnd(sim::Board& board, ModuleImage image, EmulatorLimits limits = {});

  // Starts afresh on the same board, which its owner has just reset, as if
  // built afresh for it: the stack cleared, the image, tables and traps as
  // loaded (a debugger may have written them), no calls measured. The HOB
  // memory stays mapped, the image keeps its place, and the emulator the
  // code it has already translated. An attached debugger is told.
  void restart();

  EFI_STATUS callEntryPoint() override;
  EFI_STATUS callNotification(const sim::NotifyRegistration& registration, uint64_t ppi) override;
  uint64_t ppiAddress(sim::BoardPpi ppi) override;
  uint64_t hobMemoryBase() override;

  // From now on, Debugger sees each instruction before it runs and each
  // guest memory access, and may put the run back to snapshots it asks
  // for. Once, before the first call.
  void attachDebugger(Debugger* debugger);

  // From now on, every instruction the image runs adds to `coverage`,
  // which must outlive this front-end.
  void recordBranches(BranchCoverage& coverage);

  // One entry per call, in order.
  const std::vector<CallStats>& stats() const { return stats_; }

 private:
  struct MemoryFault {
    uc_mem_type type;
    uint32_t address;
  };
  // The state of the call in progress.
  struct Call {
    uint32_t lowestEsp = 0;
    uint32_t lastImagePc = 0;
    std::optional<std::string> stopped;  // the report
    std::optional<MemoryFault> fault;
  };

  struct Snapshot;

  void mapImage();
  void loadPristineMemory();
  void addHooks();
  std::unique_ptr<RunSnapshot> save() override;
  void restore(const RunSnapshot& snapshot) override;
  EFI_STATUS call(const std::string& function, uint32_t address, std::vector<uint32_t> args);
  std::string faultReport(uc_err error) const;
  void checkConvention(const std::string& function, uint32_t argsAt);

  bool consultDebugger(uint32_t address);
  // Runs before every instruction of the image, so its frame holds no
  // strings: its reports are made in functions of their own.
  void onImageCode(uint32_t address);
  [[gnu::noinline]] void stopAtInstructionBound();
  void onTrap(uint32_t address);
  void onReturnToCore(uint32_t address);
  uint32_t onPortIn(uint32_t port, int size);
  void onPortOut(uint32_t port, int size, uint32_t value);
  void readDebugText(uint32_t esp);
  void stop(const std::string& what);
  bool spend(std::optional<std::string> over);
  std::string where(uint32_t address) const;

  static void codeHook(uc_engine* uc, uint64_t address, uint32_t size, void* self);
  static void trapHook(uc_engine* uc, uint64_t address, uint32_t size, void* self);
  static void returnHook(uc_engine* uc, uint64_t address, uint32_t size, void* self);
  static uint32_t inHook(uc_engine* uc, uint32_t port, int size, void* self);
  static void outHook(uc_engine* uc, uint32_t port, int size, uint32_t value, void* self);
  static void accessHook(uc_engine* uc, uc_mem_type type, uint64_t address, int size, int64_t value, void* self);
  static bool invalidMemoryHook(uc_engine* uc, uc_mem_type type, uint64_t address, int size, int64_t value, void* self);
  static void interruptHook(uc_engine* uc, uint32_t number, void* self);
  template <typename Work>
  void guarded(Work work);
  // Within a handler: stops the call with the report of the exception.
  [[gnu::noinline]] void stopForException();

  sim::Board* board_;
  ModuleImage image_;
  EmulatorLimits limits_;
  RunBudget budget_;
  std::vector<uint8_t> stack_;  // the guest's stack, mapped through callbacks
  Engine engine_;
  uint32_t imageSize_ = 0;  // mapped, whole pages
  std::vector<uint8_t> pristineImage_;  // the image's pages as loaded
  std::optional<uint32_t> observer_;
  Debugger* debugger_ = nullptr;
  // The instruction the debugger has already been shown, whose code is
  // being translated afresh before it runs.
  std::optional<uint32_t> retranslated_;
  bool restart_ = false;  // the call stopped for those translations
  bool abandoned_ = false;  // the debugger ended the run: no more calls run
  bool running_ = false;
  Call call_;
  std::vector<CallStats> stats_;
};

}  // namespace velkor::emu
