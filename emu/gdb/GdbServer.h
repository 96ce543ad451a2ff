// The gdb server of `velkor-sim --image --gdb PORT`: listens on
// 127.0.0.1, holds the run before the image's first instruction until gdb
// attaches, and from then on stops it where gdb asks (software breakpoints,
// watchpoints, single steps, an interrupt) to answer gdb's packets. When
// gdb detaches, kills or goes away, the run goes on to its end
// undisturbed; when the run ends while gdb waits, gdb is told the image
// exited.
//
// Runs are deterministic, so going back in time is replaying: a reverse
// step or continue ends the run and has it replayed from the start on a
// fresh board up to the instruction it is to stop at, with every register
// and memory write gdb made applied again at the instruction where gdb
// made it. A step back costs a replay of the run up to that point; a
// reverse continue two (one to find the last stop before where it began,
// one to stop there).
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "emu/gdb/Debugger.h"
#include "emu/gdb/GdbCommands.h"
#include "emu/gdb/GdbPacket.h"

namespace velkor::emu {

// A one-line reason why the server cannot listen.
class GdbServerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class GdbServer final : public Debugger {
 public:
  // Listens on 127.0.0.1:Port; port 0 takes any free one. LoadAddress is
  // where the image lies in the guest, for qOffsets.
  GdbServer(uint16_t port, uint32_t loadAddress);
  ~GdbServer() override;
  GdbServer(const GdbServer&) = delete;
  GdbServer& operator=(const GdbServer&) = delete;

  uint16_t port() const { return port_; }
  // In a process that hands the run to a child: gives up this process's
  // hold on the listening socket, so that once the child has its client
  // nobody else can connect.
  void leaveListening();

  void runStarting(Engine& engine, const sim::Board& board) override;
  Verdict beforeInstruction(uint32_t eip) override;
  void memoryAccessed(uint32_t address, uint64_t size, bool write) override;
  bool holdsRun() const override { return state_ != State::Gone && state_ != State::Waiting; }
  bool wantsReplay() const override { return replayWanted_; }
  std::vector<sim::DebuggerWrite> writes() const override;

  // The run is over, with the exit code velkor-sim is about to return.
  void runEnded(int exitCode);

 private:
  enum class State { Waiting, Running, Stepping, Replaying, Gone };
  struct LoggedWrite {
    uint64_t instruction;
    gdb::Write write;
  };

  Verdict decide(uint32_t eip);
  Verdict serve(std::string_view stopReply);
  bool applyHistory();
  bool interrupted();
  std::optional<gdb::Event> nextEvent();
  bool receive(bool wait);
  void send(std::string_view bytes);
  void disconnect();

  int listener_ = -1;
  int connection_ = -1;
  uint16_t port_ = 0;
  uint32_t loadAddress_;
  State state_ = State::Waiting;
  Engine* engine_ = nullptr;
  const sim::Board* board_ = nullptr;
  std::optional<gdb::Commands> commands_;
  gdb::PacketReader reader_;
  std::deque<gdb::Event> pending_;

  // Where the run is: the instructions it has run so far.
  uint64_t instruction_ = 0;
  // The first watchpoint the instruction in progress hit, and the last
  // instruction that hit one, with its stop reply.
  std::optional<std::string> watchHit_;
  std::optional<std::pair<uint64_t, std::string>> lastHit_;
  // gdb's writes, in the order made, each at the instruction before which
  // it was made.
  std::vector<LoggedWrite> history_;
  size_t nextLogged_ = 0;  // the first not yet applied in this run
  // The replay in progress: the run is to stop before instruction
  // `target_` with `targetReply_`. A reverse continue first replays up to
  // where it began (`searchEnd_`), noting the last stop on the way.
  bool replayWanted_ = false;
  uint64_t target_ = 0;
  std::string targetReply_;
  std::optional<uint64_t> searchEnd_;
  std::optional<std::pair<uint64_t, std::string>> found_;
};

}  // namespace velkor::emu
