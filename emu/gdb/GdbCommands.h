// The packets of the GDB remote protocol that a session on the emulated
// image needs, answered from the engine's registers and memory: stop
// reason, the i386 target description, where the image was loaded
// (qOffsets), registers, memory and its CRC, software breakpoints and
// watchpoints, the board's monitor commands, and the requests to continue,
// step (forwards or backwards), restart, detach or kill, which the server
// carries out. Each packet has one row in a table of names and handlers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "emu/engine/Engine.h"
#include "emu/gdb/GdbWrite.h"
#include "sim/model/Board.h"

namespace velkor::emu::gdb {

enum class Resume {
  None,
  Continue,
  Step,
  ReverseContinue,
  ReverseStep,
  Restart,         // from the entry point, with a stop reply there
  RestartQuietly,  // from the entry point, held there without a reply
  Detach,
  Kill,
};

struct Answer {
  std::optional<std::string> reply;  // nothing: the packet takes no reply
  Resume resume = Resume::None;
  std::string console{};  // text for gdb's console, sent before the reply
};

// Stop replies: at a software breakpoint, whose address EIP already holds;
// after a step or any other stop; on an interrupt; at either end of the
// history that reverse execution moves in.
inline constexpr std::string_view kStoppedAtBreakpoint = "T05swbreak:;";
inline constexpr std::string_view kStopped = "S05";
inline constexpr std::string_view kInterrupted = "S02";
inline constexpr std::string_view kHistoryBegins = "T05replaylog:begin;";

// The errors the packets answer with.
inline constexpr std::string_view kErrorMemory = "E14";  // EFAULT
inline constexpr std::string_view kErrorRequest = "E16";
inline constexpr std::string_view kErrorFull = "E1c";  // ENOSPC

class Commands {
 public:
  // Bounds on what gdb may ask the server to keep.
  static constexpr size_t kMaxBreakpoints = 256;
  static constexpr size_t kMaxWatchpoints = 32;
  static constexpr uint32_t kMaxWatchLength = 0x1000;

  // LoadAddress is where the image's address 0 lies in the guest.
  Commands(Engine& engine, uint32_t loadAddress) : engine_(&engine), loadAddress_(loadAddress) {}

  // A new run: its engine, the board the monitor shows and changes, and
  // for each event of the board's trace the instructions run when it
  // happened. Without a run (one that ended), only the packets that need
  // none are answered.
  void attach(Engine& engine, sim::Board* board, const std::vector<uint64_t>* eventInstructions);
  void detachRun();
  // The image as linked: its link base and the RVAs of its 32-bit fixups,
  // so that a CRC of its sections at their link addresses (gdb's
  // compare-sections) is taken over its bytes as the linker left them.
  void imageLinkedAt(uint32_t linkBase, std::vector<uint32_t> fixups);

  Answer handle(std::string_view packet);
  bool breakpointAt(uint32_t address) const { return breakpoints_.contains(address); }
  void clearBreakpoints();
  // The stop reply for a watchpoint that an access matches, if one does.
  std::optional<std::string> watchHit(uint32_t address, uint64_t size, bool write) const;
  bool watching() const { return !watchpoints_.empty(); }
  // Whether gdb asked for the extended protocol, in which the session
  // outlives a run and may start it again.
  bool extended() const { return extended_; }
  // How much more gdb may change in this run, in bytes and in changes; a
  // change past it is refused.
  void allowWrites(size_t bytes, size_t changes) {
    roomBytes_ = bytes;
    roomChanges_ = changes;
  }
  // What the packets handled since the last call wrote.
  std::vector<Write> takeWrites() { return std::exchange(writes_, {}); }

 private:
  enum class WatchKind { Write, Read, Access };
  struct Watchpoint {
    WatchKind kind;
    uint32_t address;
    uint32_t length;
    bool operator==(const Watchpoint&) const = default;
  };
  // One packet: its name, and whether longer packets that begin with it
  // are its too; the handler gets what follows the name.
  struct Handler {
    std::string_view name;
    bool prefix;
    bool needsRun;
    Answer (Commands::*answer)(std::string_view name, std::string_view arguments);
  };
  static const Handler kHandlers[];

  Answer stopReason(std::string_view, std::string_view);
  Answer readRegisters(std::string_view, std::string_view);
  Answer writeRegisters(std::string_view, std::string_view hex);
  Answer readRegister(std::string_view, std::string_view number);
  Answer writeRegister(std::string_view, std::string_view assignment);
  Answer readMemory(std::string_view, std::string_view request);
  Answer writeMemory(std::string_view, std::string_view request);
  Answer memoryCrc(std::string_view, std::string_view request);
  Answer breakpoint(std::string_view name, std::string_view request);
  Answer watchpoint(std::string_view name, std::string_view request);
  Answer monitor(std::string_view, std::string_view hexCommand);
  Answer supported(std::string_view, std::string_view);
  Answer targetDescription(std::string_view, std::string_view request);
  Answer libraries(std::string_view, std::string_view request);
  Answer file(std::string_view, std::string_view request);
  Answer offsets(std::string_view, std::string_view);
  Answer attached(std::string_view, std::string_view);
  Answer extendedMode(std::string_view, std::string_view);
  Answer resume(std::string_view name, std::string_view);
  Answer acknowledged(std::string_view, std::string_view);

  uint32_t registerValue(size_t number) const;
  bool setRegister(size_t number, uint32_t value);
  Answer monitorCommand(const std::string& command);
  std::optional<std::vector<uint8_t>> linkedBytes(uint32_t address, uint32_t length) const;
  // Keeps the change, made already, when there is room for it.
  bool record(Write write);

  Engine* engine_;
  sim::Board* board_ = nullptr;
  const std::vector<uint64_t>* eventInstructions_ = nullptr;
  std::array<uint8_t, 256> cmosBefore_{}, registersBefore_{};
  uint32_t loadAddress_;
  std::optional<uint32_t> linkBase_;
  std::vector<uint32_t> fixups_;  // sorted
  bool extended_ = false;
  std::set<uint32_t> breakpoints_;
  std::vector<Watchpoint> watchpoints_;
  std::vector<Write> writes_;
  size_t roomBytes_ = SIZE_MAX;
  size_t roomChanges_ = SIZE_MAX;
};

// What a change past the room gets on gdb's console.
inline constexpr std::string_view kNoRoomForWrites =
    "gdb's changes to one run are bounded (4096 changes, 256 KiB); start the run again to make more\n";

}  // namespace velkor::emu::gdb
