// The emulated front-end: the guest's memory, its calls and its hooks.
#include "emu/frontend/EmulatedFrontEnd.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "debug/DebugMessage.h"
#include "emu/coverage/BranchCoverage.h"
#include "emu/engine/Cdecl.h"
#include "emu/engine/FlatCpu.h"
#include "emu/engine/GuestLayout.h"
#include "emu/engine/RunningEngine.h"
#include "emu/frontend/ServiceSlots.h"
#include "emu/image/ImageError.h"
#include "emu/image/ImageMapping.h"
#include "formats/HexText.h"
#include "sim/model/Guid.h"

namespace velkor::emu {

namespace {

using namespace layout;
using formats::hexNumber;

// Runs calls into the image on the emulated CPU and carries its service calls and port accesses to
// the board. The constructor maps and loads the guest's memory and adds the hooks; call() then
// lays out a stack frame and starts the CPU, and the hooks measure, serve and stop the run. They
// share call_, the state of the call in progress, and budget_, its bounds. The first reason to
// stop is kept in call_.stopped, which call() reports as a board violation. restart() prepares a
// new run, while save() and restore() move within one.
constexpr uint32_t kMaxStackBytes = 0x30000;
const char* exceptionName(uint32_t number) {
  switch (number) {
    case 0:
      return "divide error";
    case 1:
      return "debug";
    case 3:
      return "breakpoint";
    case 4:
      return "overflow";
    case 5:
      return "bound range exceeded";
    case 6:
      return "invalid opcode";
    case 13:
      return "general protection";
    case 14:
      return "page fault";
    default:
      return "interrupt";
  }
}

// The guard is the page from 0x3F000 up to kStackBottom: a fault at 0x3FFFC gets the note, one at
// 0x3EFFC does not.
std::string guardNote(uint32_t address) {
  return address < kStackBottom && address >= kStackBottom - kPage ? " (the stack's guard page: the stack overflowed)"
                                                                   : "";
}

// Writes `bytes` at `address` when they differ from what is there,
// dropping the translations of code there.
void reload(Engine& engine, uint32_t address, std::span<const uint8_t> bytes) {
  std::vector<uint8_t> now(bytes.size());
  // Bytes that are unchanged keep their translations, so putting back an image that was not
  // written costs a comparison only.
  if (engine.peek(address, now) && std::equal(now.begin(), now.end(), bytes.begin())) return;
  engine.load(address, bytes);
  engine.forgetCode(address, bytes.size());
}

std::vector<uint8_t> peekAll(const Engine& engine, uint32_t address, uint32_t size) {
  std::vector<uint8_t> bytes(size);
  engine.peek(address, bytes);
  return bytes;
}

// What EBP holds when a call begins, its arguments at `argsAt`.
uint32_t callerFrame(uint32_t argsAt) { return argsAt - 8; }

void checkHook(uc_err error) {
  if (error != UC_ERR_OK) throw std::runtime_error(std::string("unicorn: cannot add a hook: ") + uc_strerror(error));
}

}  // namespace

EmulatedFrontEnd::EmulatedFrontEnd(sim::Board& board, ModuleImage image, EmulatorLimits limits)
    : board_(&board), image_(std::move(image)), limits_(limits), budget_(limits) {
  // Whole pages only, as the library maps nothing smaller. The largest stack ends at 0x40000 +
  // 0x30000 = 0x70000, below the HOB memory at 0x80000.
  if (limits_.stackBytes == 0 || limits_.stackBytes % kPage != 0 || limits_.stackBytes > kMaxStackBytes) {
    throw std::invalid_argument("emulator stack of " + std::to_string(limits_.stackBytes) +
                                " bytes: expected a multiple of 4 KiB up to 192 KiB");
  }
  engine_.map(kTables, kPage, UC_PROT_READ);
  engine_.map(kTraps, kPage, UC_PROT_READ | UC_PROT_EXEC);
  stack_.assign(limits_.stackBytes, 0);
  // The engine keeps this pointer into stack_, so the vector must not be resized afterwards;
  // restart() and restore() overwrite its elements in place.
  engine_.mapThroughCallbacks(kStackBottom, limits_.stackBytes, stack_.data());
  // The guest works on the board's own bytes here, so what either side writes is there for the
  // other without copying.
  engine_.mapHost(kHobMemory, sim::HobMemory::kSize, UC_PROT_READ | UC_PROT_WRITE, board_->hobMemory().bytes());
  mapImage();
  // Needs the image mapped and imageSize_ set, which mapImage() does; addHooks() needs that size
  // as well.
  loadPristineMemory();
  addHooks();
  board_->attach(*this);
}

// The tables, the traps and the image as loaded, and the CPU's segments.
void EmulatedFrontEnd::loadPristineMemory() {
  // The tables and the descriptor table are written straight into the page, without reload(), so
  // the page is compared before and after to see whether translations must go.
  const std::vector<uint8_t> tables = peekAll(engine_, kTables, kPage);
  writeTables(engine_);
  setUpFlatCpu(engine_);
  if (peekAll(engine_, kTables, kPage) != tables) engine_.forgetCode(kTables, kPage);
  std::vector<uint8_t> traps(kPage, kHltOpcode);
  // The first 0x100 bytes become RET and the rest HLT, kReturnToCore at offset 0x800 included;
  // returnHook ends the run there.
  std::fill(traps.begin(), traps.begin() + (kTrapsEnd - kTraps), kRetOpcode);
  reload(engine_, kTraps, traps);
  // Built on first use and kept for later restarts. Padding with zeros to the mapped size means
  // that bytes a run wrote past the loaded contents are cleared too.
  if (pristineImage_.empty()) {
    pristineImage_ = image_.pe.loadedAt(kImage);
    pristineImage_.resize(imageSize_, 0);
  }
  reload(engine_, kImage, pristineImage_);
}

// Puts guest memory, budget and measurements back to where a new run begins. The board is not
// reset here, and the debugger is told last, once the engine is ready to be looked at.
void EmulatedFrontEnd::restart() {
  if (running_) throw std::logic_error("the emulator cannot start afresh within a call");
  std::fill(stack_.begin(), stack_.end(), 0);
  loadPristineMemory();
  engine_.restartGuestBytes();
  budget_ = RunBudget(limits_);
  stats_.clear();
  call_ = Call{};
  abandoned_ = false;
  if (debugger_ != nullptr) debugger_->runStarting(engine_, *board_, *this);
}

// Everything a call's state is made of: the CPU, the guest memory that
// may change (the stack, the image, tables and traps, which gdb may write;
// the HOB memory with the board), the board, and the call's budget and
// measurements.
struct EmulatedFrontEnd::Snapshot final : RunSnapshot {
  Snapshot(const sim::Board& board, const RunBudget& budget) : board(board), budget(budget) {}
  ~Snapshot() override {
    if (context != nullptr) uc_context_free(context);
  }
  // The snapshot owns its CPU context, and a copy would free it a second time.
  Snapshot(const Snapshot&) = delete;
  Snapshot& operator=(const Snapshot&) = delete;

  size_t bytes() const override {
    return sizeof *this + contextSize + stack.size() + image.size() + tables.size() + traps.size() +
           sim::HobMemory::kSize + board.trace().size() * sizeof(sim::TraceEvent);
  }

  uc_context* context = nullptr;
  size_t contextSize = 0;
  std::vector<uint8_t> stack, image, tables, traps;
  sim::Board board;
  RunBudget budget;
  Call call;
  std::vector<CallStats> stats;
  uint64_t guestBytes = 0;
};

std::unique_ptr<RunSnapshot> EmulatedFrontEnd::save() {
  auto snapshot = std::make_unique<Snapshot>(*board_, budget_);
  // The context goes straight into the snapshot, so that its destructor releases it if saving
  // fails.
  if (uc_context_alloc(engine_.uc(), &snapshot->context) != UC_ERR_OK ||
      uc_context_save(engine_.uc(), snapshot->context) != UC_ERR_OK) {
    throw std::runtime_error("unicorn: cannot save the CPU's state");
  }
  snapshot->contextSize = uc_context_size(engine_.uc());
  snapshot->stack = stack_;
  snapshot->image = peekAll(engine_, kImage, imageSize_);
  snapshot->tables = peekAll(engine_, kTables, kPage);
  snapshot->traps = peekAll(engine_, kTraps, kPage);
  snapshot->call = call_;
  snapshot->stats = stats_;
  snapshot->guestBytes = engine_.guestBytesTouched();
  return snapshot;
}

void EmulatedFrontEnd::restore(const RunSnapshot& saved) {
  // The cast is unchecked: only snapshots made by save() may be passed in.
  const auto& snapshot = static_cast<const Snapshot&>(saved);
  if (uc_context_restore(engine_.uc(), snapshot.context) != UC_ERR_OK) {
    throw std::runtime_error("unicorn: cannot restore the CPU's state");
  }
  // Copied in place, as the engine holds the address of these bytes. The stack is not executable,
  // so it has no translations to drop, unlike the three ranges below.
  std::copy(snapshot.stack.begin(), snapshot.stack.end(), stack_.begin());
  reload(engine_, kImage, snapshot.image);
  reload(engine_, kTables, snapshot.tables);
  reload(engine_, kTraps, snapshot.traps);
  *board_ = snapshot.board;
  budget_ = snapshot.budget;
  call_ = snapshot.call;
  stats_ = snapshot.stats;
  engine_.setGuestBytesTouched(snapshot.guestBytes);
}

void EmulatedFrontEnd::recordBranches(BranchCoverage& coverage) { coverage.attach(engine_); }

void EmulatedFrontEnd::mapImage() {
  imageSize_ = emu::mapImage(engine_, image_.pe);
  // Without an observer address observer_ stays unset, and onImageCode() then reads no debug text.
  if (image_.observerRva) observer_ = kImage + *image_.observerRva;
}

void EmulatedFrontEnd::addHooks() {
  // The hooks are given `this`, so the front-end must stay at its address while the engine lives.
  // Ranges include their last address, hence the -1, and a range whose start lies above its end,
  // as 1 to 0, covers the whole address space.
  uc_engine* uc = engine_.uc();
  uc_hook hook;
  checkHook(
      uc_hook_add(uc, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&codeHook), this, kImage, kImage + imageSize_ - 1));
  checkHook(uc_hook_add(uc, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&trapHook), this, kTraps, kTrapsEnd - 1));
  checkHook(
      uc_hook_add(uc, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&returnHook), this, kReturnToCore, kReturnToCore));
  checkHook(uc_hook_add(uc, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(&inHook), this, 1, 0, UC_X86_INS_IN));
  checkHook(uc_hook_add(uc, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(&outHook), this, 1, 0, UC_X86_INS_OUT));
  checkHook(uc_hook_add(uc, &hook, UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(&invalidMemoryHook), this, 1, 0));
  checkHook(uc_hook_add(uc, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(&interruptHook), this, 1, 0));
}

void EmulatedFrontEnd::attachDebugger(Debugger* debugger) {
  debugger_ = debugger;
  if (debugger_ == nullptr) return;
  uc_hook hook;
  // Added only for a debugger, so that a run without one does not pay for a callback on each
  // memory access.
  checkHook(uc_hook_add(engine_.uc(), &hook, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(&accessHook),
                        this, 1, 0));
  engine_.observeAccesses([this](uint32_t address, uint64_t size, bool write) {
    debugger_->memoryAccessed(address, size, write);
  });
  // Comes last, as the debugger may use the engine at once and its accesses are to be observed.
  debugger_->runStarting(engine_, *board_, *this);
}

EFI_STATUS EmulatedFrontEnd::callEntryPoint() {
  // The first argument, the file handle, is null; the second points at the services table pointer.
  return call("_ModuleEntryPoint", kImage + image_.pe.entryRva, {0, kPeiServices});
}

EFI_STATUS EmulatedFrontEnd::callNotification(const sim::NotifyRegistration& registration, uint64_t ppi) {
  return call("notify " + sim::guidName(registration.guid), static_cast<uint32_t>(registration.function),
              {kPeiServices, static_cast<uint32_t>(registration.descriptor), static_cast<uint32_t>(ppi)});
}

uint64_t EmulatedFrontEnd::ppiAddress(sim::BoardPpi ppi) {
  switch (ppi) {
    case sim::BoardPpi::Variable:
      return kVariablePpi;
    case sim::BoardPpi::Smbus:
      return kSmbusPpi;
    case sim::BoardPpi::Trigger:
      break;
  }
  return kTriggerPpi;
}

uint64_t EmulatedFrontEnd::hobMemoryBase() { return kHobMemory; }

// Calls a guest function as the PEI core does: cdecl arguments on the
// stack, a return address at which the run ends, the result in EAX.
EFI_STATUS EmulatedFrontEnd::call(const std::string& function, uint32_t address, std::vector<uint32_t> args) {
  // Once the debugger has abandoned the run, further calls return at once, until restart() clears
  // the flag.
  if (abandoned_) return kCallAborted;
  if (running_) {
    board_->violation(function + " was delivered while the image was running, which the emulator cannot nest");
    // A refused call still gets an entry, with nothing measured, so that the statistics keep their
    // place in the order of calls.
    stats_.push_back({function, 0, 0, false});
    return kCallAborted;
  }
  // With a stack of 0x10000 bytes and three arguments, argsAt is 0x50000 - 12 = 0x4FFF4. The
  // return address goes to 0x4FFF0, where ESP starts, and EBP becomes 0x4FFEC, so that EBP + 8 is
  // argsAt.
  const uint32_t argsAt = kStackBottom + limits_.stackBytes - 4 * static_cast<uint32_t>(args.size());
  for (size_t i = 0; i < args.size(); ++i) engine_.writeU32(argsAt + 4 * static_cast<uint32_t>(i), args[i]);
  engine_.writeU32(argsAt - 4, kReturnToCore);
  // Sets EBP to its marker as well, which is replaced below; checkConvention() makes the same
  // exception.
  for (const KeptRegister& r : kKeptRegisters) engine_.setReg(r.id, r.marker);
  // EBP as the PEI core's frame would leave it: just below the return
  // address, so that a debugger finds the arguments at EBP + 8 from the
  // first instruction on, as the callee's own frame will have them. The
  // return to the core ends a debugger's backtrace by its own frame
  // information.
  engine_.setReg(UC_X86_REG_EBP, callerFrame(argsAt));
  for (int id : {UC_X86_REG_EAX, UC_X86_REG_ECX, UC_X86_REG_EDX}) engine_.setReg(id, 0);
  engine_.setReg(UC_X86_REG_EFLAGS, kInitialEflags);
  engine_.setReg(UC_X86_REG_ESP, argsAt - 4);

  call_ = Call{};
  budget_.startCall();
  // The depth starts at the return address, so even a function that pushes nothing is measured at
  // 4 bytes.
  call_.lowestEsp = argsAt - 4;
  running_ = true;
  if (debugger_ != nullptr) debugger_->callStarting();
  // The run ends at the return to the PEI core, whose hook stops it after
  // showing it to a debugger: the address it is told to run to is never
  // reached.
  constexpr uint32_t kNeverReached = kReturnToCore + 1;
  uc_err error;
  {
    const RunningEngine marked(engine_.uc());
    error = uc_emu_start(engine_.uc(), address, kNeverReached, 0, 0);
    // Stopped for fresh translations of code the debugger wrote, or put
    // back to a snapshot: on from where it stopped.
    while (error == UC_ERR_OK && restart_ && !call_.stopped) {
      // Cleared before going on, so that another request made during the resumed run is noticed by
      // the loop.
      restart_ = false;
      error = uc_emu_start(engine_.uc(), engine_.reg(UC_X86_REG_EIP), kNeverReached, 0, 0);
    }
  }
  restart_ = false;
  retranslated_.reset();
  running_ = false;
  // A reason recorded by a hook wins over the library's error, as it is the more exact one.
  if (!call_.stopped && error != UC_ERR_OK) call_.stopped = faultReport(error);
  // No error and no recorded reason, yet not at the return address: the CPU halted, for instance
  // on an HLT in the trap page.
  if (!call_.stopped && engine_.reg(UC_X86_REG_EIP) != kReturnToCore) {
    const uint32_t eip = engine_.reg(UC_X86_REG_EIP);
    call_.stopped = "stopped at EIP " + hexNumber(eip, 8) + " (" + where(eip) + "): halted before returning";
  }
  // The stack grows down, so the depth is a difference from argsAt: a lowest ESP of 0x4FF00 under
  // 0x4FFF4 gives 0xF4, or 244 bytes.
  stats_.push_back({function, budget_.callInstructions(), argsAt - call_.lowestEsp, !call_.stopped});
  if (call_.stopped) {
    board_->violation(function + " " + *call_.stopped);
    return kCallAborted;
  }
  // Checked only after a proper return, since registers mean nothing in a call cut short. A
  // violation is recorded, but the function's status is still returned.
  checkConvention(function, argsAt);
  return engine_.reg(UC_X86_REG_EAX);
}

std::string EmulatedFrontEnd::faultReport(uc_err error) const {
  const uint32_t eip = engine_.reg(UC_X86_REG_EIP);
  std::string what = uc_strerror(error);
  // The access that invalidMemoryHook() noted tells more than the library's error text, which
  // stays for the types not listed.
  if (call_.fault) {
    const uint32_t at = call_.fault->address;
    switch (call_.fault->type) {
      case UC_MEM_READ_UNMAPPED:
        what = "read of unmapped memory at " + hexNumber(at, 8) + guardNote(at);
        break;
      case UC_MEM_WRITE_UNMAPPED:
        what = "write to unmapped memory at " + hexNumber(at, 8) + guardNote(at);
        break;
      case UC_MEM_FETCH_UNMAPPED:
        // EIP has already left the image here, so the last image instruction seen is what shows
        // where the jump came from.
        what = "execution at unmapped address " + hexNumber(at, 8) + ", reached from " + where(call_.lastImagePc);
        break;
      case UC_MEM_WRITE_PROT:
        what = "write to read-only memory at " + hexNumber(at, 8) + " (" + where(at) + ")";
        break;
      case UC_MEM_READ_PROT:
        what = "read of unreadable memory at " + hexNumber(at, 8) + " (" + where(at) + ")";
        break;
      case UC_MEM_FETCH_PROT:
        what = "execution of non-executable memory at " + hexNumber(at, 8) + " (" + where(at) + "), reached from " +
               where(call_.lastImagePc);
        break;
      default:
        break;
    }
  } else if (error == UC_ERR_INSN_INVALID) {
    what = "unknown instruction";
    uint8_t bytes[4];
    // Without the bytes, when fewer than four are mapped at EIP, the report keeps its plain
    // wording.
    if (engine_.peek(eip, bytes)) {
      char text[32];
      std::snprintf(text, sizeof text, " (bytes %02x %02x %02x %02x)", bytes[0], bytes[1], bytes[2], bytes[3]);
      what += text;
    }
  }
  return "stopped at EIP " + hexNumber(eip, 8) + " (" + where(eip) + "): " + what;
}

void EmulatedFrontEnd::checkConvention(const std::string& function, uint32_t argsAt) {
  for (const KeptRegister& r : kKeptRegisters) {
    if (engine_.reg(r.id) != (r.id == UC_X86_REG_EBP ? callerFrame(argsAt) : r.marker)) {
      board_->violation(function + " returned with " + r.name + " changed, which cdecl keeps for the caller");
    }
  }
  const uint32_t esp = engine_.reg(UC_X86_REG_ESP);
  // RET pops the return address from argsAt - 4, which leaves ESP at argsAt. A callee that also
  // popped three arguments would end 12 bytes higher.
  if (esp != argsAt) {
    board_->violation(function + " returned with ESP at " + hexNumber(esp, 8) + " instead of " + hexNumber(argsAt, 8) +
                     " (cdecl: the caller pops the arguments)");
  }
}

// True when the instruction is to run now. An instruction whose code was
// written while the debugger held it is stopped before it runs and run
// again from fresh translations; the debugger sees it once.
bool EmulatedFrontEnd::consultDebugger(uint32_t address) {
  if (debugger_ == nullptr) return true;
  // Second arrival at an instruction the debugger has already passed, now freshly translated: it
  // runs without being shown again.
  if (retranslated_ == address) {
    retranslated_.reset();
    restart_ = false;
    return true;
  }
  switch (debugger_->beforeInstruction(address)) {
    case Verdict::Run:
      return true;
    case Verdict::Retranslate:
      // A new EIP makes the CPU library go on from there by itself.
      retranslated_ = engine_.reg(UC_X86_REG_EIP);
      restart_ = true;
      uc_emu_stop(engine_.uc());
      return false;
    case Verdict::Rewound:
      // On from the snapshot's instruction, which the debugger sees anew.
      retranslated_.reset();
      restart_ = true;
      uc_emu_stop(engine_.uc());
      return false;
    case Verdict::Abandon:
      break;
  }
  // Set before stopping, so that the scenario's remaining calls into the image are refused by
  // call().
  abandoned_ = true;
  stop("ended by the debugger, to be replayed");
  return false;
}

void EmulatedFrontEnd::onImageCode(uint32_t address) {
  // The debugger comes before the budget, so that an instruction put off for retranslation or a
  // rewind is not counted until it really runs.
  if (call_.stopped || (debugger_ != nullptr && !consultDebugger(address))) return;
  // The argument says whether the bound applies, which it does not while a debugger holds the run.
  if (!budget_.instruction(debugger_ == nullptr || !debugger_->holdsRun())) {
    stopAtInstructionBound();
    return;
  }
  const uint32_t esp = engine_.reg(UC_X86_REG_ESP);
  // ESP is read before the instruction runs, so a push shows at the next one. The return address
  // pushed by a call to a service is seen in onTrap().
  if (esp < call_.lowestEsp) call_.lowestEsp = esp;
  call_.lastImagePc = address;
  // At the observer's first instruction nothing has been pushed yet: ESP points at the return
  // address and ESP + 4 at the text pointer.
  if (observer_ && *observer_ == address) readDebugText(esp);
}

void EmulatedFrontEnd::stopAtInstructionBound() { stop(budget_.instructionBoundReport()); }

void EmulatedFrontEnd::readDebugText(uint32_t esp) {
  // Each message is charged as an event before it is read, so that a guest printing in a loop
  // reaches a bound.
  if (!spend(budget_.event())) return;
  const uint32_t text = engine_.readU32(esp + 4);
  std::string message;
  // Bounded by the size of the buffer, terminator included, so that a text without one cannot be
  // read on through memory.
  for (uint32_t i = 0; i < DEBUG_MESSAGE_BUFFER_SIZE; ++i) {
    const uint8_t c = engine_.readU8(text + i);
    if (c == 0) {
      board_->debugText(message);
      // Takes the engine's running total, not the bytes of this message alone.
      spend(budget_.guestBytes(engine_.guestBytesTouched()));
      return;
    }
    message += static_cast<char>(c);
  }
  throw GuestFault{"debug text at " + hexNumber(text, 8) + " has no terminator within the " +
                   std::to_string(DEBUG_MESSAGE_BUFFER_SIZE) + "-byte buffer of DebugMessage"};
}

void EmulatedFrontEnd::onTrap(uint32_t address) {
  // Runs before the RET in the slot: whatever is put in EAX here is what the caller finds when
  // that RET returns to it.
  if (call_.stopped || !consultDebugger(address)) return;
  if (!spend(budget_.event())) return;
  const uint32_t esp = engine_.reg(UC_X86_REG_ESP);
  call_.lowestEsp = std::min(call_.lowestEsp, esp);
  const Slot* slot = slotAt(address);
  if (slot == nullptr) {
    stop("jump into the trap page outside any slot");
    return;
  }
  if (slot->handler == nullptr) {
    const EFI_STATUS status = board_->unusedService(slot->name);
    // Only slots that return a status get one; for the others EAX keeps what the guest had in it.
    if (slot->kind == PeiSlotStatusFunction) engine_.setReg(UC_X86_REG_EAX, status);
    return;
  }
  SlotCall slotCall{*board_, engine_, esp};
  try {
    // A handler that returns no value leaves EAX alone.
    if (const std::optional<uint32_t> eax = slot->handler(slotCall)) engine_.setReg(UC_X86_REG_EAX, *eax);
    spend(budget_.guestBytes(engine_.guestBytesTouched()));
  } catch (const GuestFault& fault) {
    // Puts the service's name in front and passes the fault on to guarded(), which ends the call
    // with it.
    throw GuestFault{std::string(slot->name) + ": " + fault.what};
  }
}

// The image returned to the PEI core: the call ends here, once a debugger
// has seen it (gdb's `finish` stops here).
void EmulatedFrontEnd::onReturnToCore(uint32_t address) {
  if (call_.stopped || !consultDebugger(address)) return;
  // EIP stays at kReturnToCore, by which call() recognizes a completed call.
  uc_emu_stop(engine_.uc());
}

uint32_t EmulatedFrontEnd::onPortIn(uint32_t port, int size) {
  // All ones stands in for a value when the call is ending; the board is not asked.
  if (call_.stopped || !spend(budget_.event())) return 0xFFFFFFFF;
  if (size != 1) {
    char what[96];
    // The library gives the size in bytes, so a size of 2 is reported as a 16-bit IN.
    std::snprintf(what, sizeof what, "%d-bit IN from port 0x%02x; the board's ports are byte-wide", 8 * size, port);
    stop(what);
    return 0xFFFFFFFF;
  }
  return board_->portRead(static_cast<uint16_t>(port));
}

void EmulatedFrontEnd::onPortOut(uint32_t port, int size, uint32_t value) {
  // The board is not touched once the call has stopped or this event passes the budget.
  if (call_.stopped || !spend(budget_.event())) return;
  if (size != 1) {
    char what[96];
    std::snprintf(what, sizeof what, "%d-bit OUT to port 0x%02x; the board's ports are byte-wide", 8 * size, port);
    stop(what);
    return;
  }
  board_->portWrite(static_cast<uint16_t>(port), static_cast<uint8_t>(value));
}

void EmulatedFrontEnd::stop(const std::string& what) {
  // The first reason is kept, as later ones may only follow from it.
  if (call_.stopped) return;
  const uint32_t eip = engine_.reg(UC_X86_REG_EIP);
  std::string place = where(eip);
  // In a service slot EIP names the service only, so the caller is taken from the return address
  // at ESP. Access is checked first because readU32() would throw on a bad ESP, possibly while
  // another fault is being reported.
  if (slotAt(eip) != nullptr) {
    const uint32_t esp = engine_.reg(UC_X86_REG_ESP);
    if (engine_.hasAccess(esp, 4, UC_PROT_READ)) place += ", called from " + where(engine_.readU32(esp));
  }
  call_.stopped = "stopped at EIP " + hexNumber(eip, 8) + " (" + place + "): " + what;
  uc_emu_stop(engine_.uc());
}

// Stops the call when the budget says a bound is passed; false then.
bool EmulatedFrontEnd::spend(std::optional<std::string> over) {
  if (!over) return true;
  stop(*over);
  return false;
}

std::string EmulatedFrontEnd::where(uint32_t address) const {
  // Each range is tested by its start and then by the distance from it, which cannot overflow.
  // Slots are looked up before the trap page, since they lie within it.
  if (address >= kImage && address - kImage < imageSize_) return image_.describe(address - kImage);
  if (const Slot* slot = slotAt(address)) return std::string(slot->table) + " " + slot->name;
  if (address >= kTraps && address - kTraps < kPage) return "trap page";
  if (address >= kTables && address - kTables < kPage) return "services table and PPIs";
  if (address >= kStackBottom && address - kStackBottom < limits_.stackBytes) return "stack";
  if (address >= kHobMemory && address - kHobMemory < sim::HobMemory::kSize) return "HOB memory";
  return "unmapped";
}

// The handlers live in a function of their own, so that the hooks, which
// run for every instruction, keep no strings in their frames.
template <typename Work>
void EmulatedFrontEnd::guarded(Work work) {
  // Exceptions are caught here because they must not unwind through the CPU library's C code,
  // which called the hook.
  try {
    work();
  } catch (...) {
    stopForException();
  }
}

void EmulatedFrontEnd::stopForException() {
  try {
    // Throws the exception being handled again to sort it by type, so this may be called only from
    // within a catch block.
    throw;
  } catch (const GuestFault& fault) {
    stop(fault.what);
  } catch (const std::exception& e) {
    stop(std::string("emulator fault: ") + e.what());
  }
}

// As guarded(), without a lambda whose captures the frame would have to
// hold: this hook runs for every instruction of the image.
void EmulatedFrontEnd::codeHook(uc_engine*, uint64_t address, uint32_t, void* self) {
  auto* f = static_cast<EmulatedFrontEnd*>(self);
  try {
    f->onImageCode(static_cast<uint32_t>(address));
  } catch (...) {
    f->stopForException();
  }
}

void EmulatedFrontEnd::trapHook(uc_engine*, uint64_t address, uint32_t, void* self) {
  auto* f = static_cast<EmulatedFrontEnd*>(self);
  f->guarded([&] { f->onTrap(static_cast<uint32_t>(address)); });
}

void EmulatedFrontEnd::returnHook(uc_engine*, uint64_t address, uint32_t, void* self) {
  auto* f = static_cast<EmulatedFrontEnd*>(self);
  f->guarded([&] { f->onReturnToCore(static_cast<uint32_t>(address)); });
}

uint32_t EmulatedFrontEnd::inHook(uc_engine*, uint32_t port, int size, void* self) {
  auto* f = static_cast<EmulatedFrontEnd*>(self);
  // Remains the result if the board's port read throws.
  uint32_t value = 0xFFFFFFFF;
  f->guarded([&] { value = f->onPortIn(port, size); });
  return value;
}

void EmulatedFrontEnd::outHook(uc_engine*, uint32_t port, int size, uint32_t value, void* self) {
  auto* f = static_cast<EmulatedFrontEnd*>(self);
  f->guarded([&] { f->onPortOut(port, size, value); });
}

void EmulatedFrontEnd::accessHook(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t, void* self) {
  auto* f = static_cast<EmulatedFrontEnd*>(self);
  f->debugger_->memoryAccessed(static_cast<uint32_t>(address), static_cast<uint64_t>(size), type == UC_MEM_WRITE);
}

bool EmulatedFrontEnd::invalidMemoryHook(uc_engine*, uc_mem_type type, uint64_t address, int, int64_t, void* self) {
  auto* f = static_cast<EmulatedFrontEnd*>(self);
  // Keeps the first fault of the call for faultReport(). Returning false leaves the access
  // unresolved, so the library ends the run with an error.
  if (!f->call_.fault) f->call_.fault = MemoryFault{type, static_cast<uint32_t>(address)};
  return false;
}

void EmulatedFrontEnd::interruptHook(uc_engine*, uint32_t number, void* self) {
  auto* f = static_cast<EmulatedFrontEnd*>(self);
  f->guarded(
      [&] { f->stop("CPU exception or interrupt " + std::to_string(number) + " (" + exceptionName(number) + ")"); });
}

}  // namespace velkor::emu
