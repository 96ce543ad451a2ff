// The gdb server of `velkor-sim --image --gdb PORT`: listens on
// 127.0.0.1, holds the run before the image's first instruction until gdb
// attaches, and from then on stops it where gdb asks (software breakpoints,
// watchpoints, single steps, an interrupt) to answer gdb's packets. When
// gdb detaches, kills or goes away, the run goes on to its end
// undisturbed; when the run ends while gdb waits, gdb is told the image
// exited, and in the extended protocol may start it again. A second gdb is
// told at once that one is attached.
//
// Runs are deterministic, so going back in time is replaying: as the run
// goes, the server keeps snapshots of it (one at the start and one at the
// end of each call, and one every so many instructions), and a reverse
// step puts the run back to the last snapshot before its target (passing
// over the calls before its own by their ends) and runs on from there,
// with every change gdb made applied again at the instruction where gdb
// made it. A reverse continue searches back from where it began, one
// stretch between snapshots at a time, for the last stop. A long replay
// shows its progress on gdb's console, and Ctrl-C stops it where it is.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "emu/debugger/Debugger.h"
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
  // What one session may make the server hold: packets that came while
  // the guest ran, gdb's changes to the run (each is replayed and listed in
  // the report), and snapshots.
  static constexpr size_t kMaxPendingPackets = 64;
  static constexpr size_t kMaxLoggedWrites = 4096;
  static constexpr size_t kMaxLoggedBytes = 256 * 1024;
  static constexpr size_t kMaxSnapshotBytes = size_t{256} << 20;
  static constexpr size_t kMaxSnapshots = 512;
  // Snapshots of calls' ends, by which a replay passes over the calls
  // before the one it goes back into, kept for the first calls.
  static constexpr size_t kMaxCallEnds = 64;
  // Instructions between snapshots, doubled whenever the snapshots pass
  // their bound. The emulator runs some 40 million instructions a second
  // under the debugger, so a step back replays at most about 25 ms.
  static constexpr uint64_t kSnapshotInterval = 1'000'000;

  // Listens on 127.0.0.1:Port; port 0 takes any free one. LoadAddress is
  // where the image lies in the guest, for qOffsets.
  GdbServer(uint16_t port, uint32_t loadAddress, uint64_t snapshotInterval = kSnapshotInterval);
  ~GdbServer() override;
  GdbServer(const GdbServer&) = delete;
  GdbServer& operator=(const GdbServer&) = delete;

  uint16_t port() const { return port_; }
  // The image as linked (see gdb::Commands::imageLinkedAt).
  void imageLinkedAt(uint32_t linkBase, std::vector<uint32_t> fixups) {
    linkBase_ = linkBase;
    fixups_ = std::move(fixups);
  }
  // In a process that hands the run to a child: gives up this process's
  // hold on the listening socket, so that only the child answers.
  void leaveListening();

  void runStarting(Engine& engine, sim::Board& board, Rewinder& rewinder) override;
  void callStarting() override;
  Verdict beforeInstruction(uint32_t eip) override;
  void memoryAccessed(uint32_t address, uint64_t size, bool write) override;
  bool holdsRun() const override { return state_ != State::Gone && state_ != State::Waiting; }
  bool wantsReplay() const override { return replayWanted_; }
  std::vector<sim::DebuggerWrite> writes() const override;

  // The run is over, with the exit code velkor-sim gives it. True when gdb
  // asked for it to be run again from the start (the extended protocol's
  // `run`), which the caller then does with this server.
  bool runEnded(int exitCode);

 private:
  enum class State { Waiting, Running, Stepping, Replaying, Gone };
  struct LoggedWrite {
    uint64_t instruction;
    gdb::Write write;
  };
  struct Kept {
    uint64_t instruction;
    unsigned call;
    uint64_t callStart;  // the instruction at which its call began
    std::shared_ptr<const RunSnapshot> state;
  };

  Verdict decide(uint32_t eip);
  Verdict replaying(uint32_t eip, bool hit, const std::optional<std::string>& hitReply, Verdict onward);
  Verdict serve(std::string_view stopReply);
  Verdict goBackTo(uint64_t target, std::string reply);
  Verdict searchBack(uint64_t end);
  Verdict restartRun(bool announce);
  Verdict rewindTo(const Kept& kept);
  void keepSnapshot();
  void keepCallEnd();
  void forgetSnapshotsAfter(uint64_t instruction);
  const Kept* snapshotAtOrBefore(uint64_t instruction) const;
  bool applyHistory();
  void logWrites(std::vector<gdb::Write> fresh);
  size_t writeRoom() const;
  void showProgress();
  bool interrupted();
  void refuseOthers();
  std::optional<gdb::Event> nextEvent();
  bool receive(bool wait);
  void send(std::string_view bytes);
  void sendConsole(std::string_view text);
  void disconnect();

  int listener_ = -1;
  int connection_ = -1;
  uint16_t port_ = 0;
  uint32_t loadAddress_;
  std::optional<uint32_t> linkBase_;
  std::vector<uint32_t> fixups_;
  State state_ = State::Waiting;
  Engine* engine_ = nullptr;
  sim::Board* board_ = nullptr;
  Rewinder* rewinder_ = nullptr;
  std::optional<gdb::Commands> commands_;
  gdb::PacketReader reader_;
  std::deque<gdb::Event> pending_;

  // Where the run is: the instructions it has run so far, the call in
  // progress (counted from 1) and where it began.
  uint64_t instruction_ = 0;
  unsigned call_ = 0;
  uint64_t callStart_ = 0;
  // For each event of the board's trace, the instructions run when it
  // happened.
  std::vector<uint64_t> eventInstructions_;
  // The first watchpoint the instruction in progress hit, and the last
  // instruction that hit one, with its stop reply.
  std::optional<std::string> watchHit_;
  std::optional<std::pair<uint64_t, std::string>> lastHit_;
  // gdb's writes, in the order made, each at the instruction before which
  // it was made.
  std::vector<LoggedWrite> history_;
  size_t loggedBytes_ = 0;
  size_t nextLogged_ = 0;  // the first not yet applied in this run

  // Snapshots in the order of their instructions, all of this timeline,
  // and of the end of each call that returned, by call.
  std::vector<Kept> snapshots_;
  std::vector<Kept> callEnds_;
  size_t snapshotBytes_ = 0;
  uint64_t snapshotInterval_;
  uint64_t nextSnapshot_ = 0;
  bool snapshotAtCallStart_ = false;

  // The replay in progress: the run is to stop before instruction
  // `target_` with `targetReply_` (none: held without a reply). A replay
  // that crosses calls begins afresh and jumps to `jump_` at the start of
  // its call. A reverse continue first replays the stretch before
  // `searchEnd_`, from `searchStart_`, noting the last stop on the way.
  bool replayWanted_ = false;
  uint64_t target_ = 0;
  std::optional<std::string> targetReply_;
  std::optional<Kept> jump_;
  std::optional<uint64_t> searchEnd_;
  uint64_t searchStart_ = 0;
  uint64_t searchOrigin_ = 0;  // where the reverse continue began
  std::optional<std::pair<uint64_t, std::string>> found_;
  // For the progress a long replay shows.
  std::chrono::steady_clock::time_point replayBegan_, lastProgress_;
  uint64_t replayFrom_ = 0;
};

}  // namespace velkor::emu
