// The packets of the GDB remote protocol that a session on the emulated
// image needs, answered from the engine's registers and memory: stop
// reason, the i386 target description, where the image was loaded
// (qOffsets), registers, memory, software breakpoints and watchpoints, the
// board's monitor commands, and the requests to continue, step (forwards
// or backwards), detach or kill, which the server carries out.
#pragma once

#include <cstdint>
#include <optional>
#include <array>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "emu/cpu/Engine.h"
#include "sim/Board.h"
#include "sim/Run.h"

namespace velkor::emu::gdb {

enum class Resume { None, Continue, Step, ReverseContinue, ReverseStep, Detach, Kill };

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

// A register or memory written through gdb, as it can be written again.
struct Write {
  int reg = UC_X86_REG_INVALID;  // UC_X86_REG_INVALID: memory
  uint32_t address = 0;
  std::vector<uint8_t> bytes;  // a register's value little-endian
};

// Writes it into the engine, dropping translations of code it overwrites.
void apply(Engine& engine, const Write& write);
sim::DebuggerWrite describe(const Write& write, uint64_t instruction);

class Commands {
 public:
  // Bounds on what gdb may ask the server to keep.
  static constexpr size_t kMaxBreakpoints = 256;
  static constexpr size_t kMaxWatchpoints = 32;
  static constexpr uint32_t kMaxWatchLength = 0x1000;

  // LoadAddress is where the image's address 0 lies in the guest.
  Commands(Engine& engine, uint32_t loadAddress) : engine_(&engine), loadAddress_(loadAddress) {}

  // A new run: its engine, and the board the monitor commands show.
  void attach(Engine& engine, const sim::Board* board);

  Answer handle(std::string_view packet);
  bool breakpointAt(uint32_t address) const { return breakpoints_.contains(address); }
  void clearBreakpoints();
  // The stop reply for a watchpoint that an access matches, if one does.
  std::optional<std::string> watchHit(uint32_t address, uint64_t size, bool write) const;
  bool watching() const { return !watchpoints_.empty(); }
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

  std::string readRegisters() const;
  std::string writeRegisters(std::string_view hex);
  std::string readRegister(std::string_view number) const;
  std::string writeRegister(std::string_view assignment);
  bool setRegister(size_t number, uint32_t value);
  std::string readMemory(std::string_view request) const;
  std::string writeMemory(std::string_view request);
  std::string breakpoint(std::string_view request, bool insert);
  std::string watchpoint(char type, std::string_view request, bool insert);
  std::string targetDescription(std::string_view request) const;
  Answer monitor(std::string_view hexCommand) const;

  Engine* engine_;
  const sim::Board* board_ = nullptr;
  std::array<uint8_t, 256> cmosBefore_{}, registersBefore_{};
  uint32_t loadAddress_;
  std::set<uint32_t> breakpoints_;
  std::vector<Watchpoint> watchpoints_;
  std::vector<Write> writes_;
};

}  // namespace velkor::emu::gdb
