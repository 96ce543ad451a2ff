// The gdb server: its socket, when it stops the run, and its history.
#include "emu/gdb/GdbServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "emu/engine/GuestLayout.h"

namespace velkor::emu {

namespace {

using Clock = std::chrono::steady_clock;

// How often a running guest looks for gdb's interrupt and for a second
// gdb: often enough for Ctrl-C to stop it at once, seldom enough to cost
// nothing.
constexpr uint64_t kInterruptPoll = 1024;
// The most console text sent in one "O" packet (hex doubles it).
constexpr size_t kConsoleChunk = 0x800;
// A replay longer than this shows its progress, this often.
constexpr auto kProgressEvery = std::chrono::seconds(1);

constexpr int kRefusalWaitMs = 2000;
constexpr std::string_view kAlreadyAttached = "E.a debugger is already attached to this run";
constexpr std::string_view kTooManyPending = "E0c";  // ENOMEM: sent while the guest ran, past the bound

Verdict withRewrite(Verdict verdict, bool rewritten) {
  return verdict == Verdict::Run && rewritten ? Verdict::Retranslate : verdict;
}

}  // namespace

GdbServer::GdbServer(uint16_t port, uint32_t loadAddress, uint64_t snapshotInterval)
    : loadAddress_(loadAddress), snapshotInterval_(snapshotInterval) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) throw GdbServerError(std::string("cannot open a socket for gdb: ") + std::strerror(errno));
  const int yes = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 1) != 0) {
    const std::string reason = std::strerror(errno);
    ::close(listener_);
    throw GdbServerError("cannot listen for gdb on 127.0.0.1:" + std::to_string(port) + ": " + reason);
  }
  socklen_t length = sizeof address;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
}

GdbServer::~GdbServer() {
  disconnect();
  leaveListening();
}

void GdbServer::leaveListening() {
  if (listener_ >= 0) ::close(listener_);
  listener_ = -1;
}

void GdbServer::runStarting(Engine& engine, sim::Board& board, Rewinder& rewinder) {
  engine_ = &engine;
  board_ = &board;
  rewinder_ = &rewinder;
  if (commands_) commands_->attach(engine, &board, &eventInstructions_);
  instruction_ = 0;
  call_ = 0;
  callStart_ = 0;
  nextLogged_ = 0;
  eventInstructions_.clear();
  watchHit_.reset();
  lastHit_.reset();
  replayWanted_ = false;
}

void GdbServer::callStarting() {
  ++call_;
  callStart_ = instruction_;
  snapshotAtCallStart_ = true;
}

Verdict GdbServer::beforeInstruction(uint32_t eip) {
  const Verdict verdict = decide(eip);
  if (verdict == Verdict::Run || verdict == Verdict::Retranslate) ++instruction_;
  return verdict;
}

Verdict GdbServer::decide(uint32_t eip) {
  if (state_ == State::Waiting) {
    connection_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection_ < 0) {
      leaveListening();
      state_ = State::Gone;
      return Verdict::Run;
    }
    // Each reply goes out in one write, at once: no waiting for the
    // acknowledgement of the one before.
    const int yes = 1;
    ::setsockopt(connection_, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    commands_.emplace(*engine_, loadAddress_);
    if (linkBase_) commands_->imageLinkedAt(*linkBase_, fixups_);
    commands_->attach(*engine_, board_, &eventInstructions_);
    state_ = State::Running;
    keepSnapshot();
    return serve({});  // gdb asks for the stop reason itself
  }
  if (state_ == State::Gone) return applyHistory() ? Verdict::Retranslate : Verdict::Run;
  if (eip == layout::kReturnToCore) keepCallEnd();
  // A replay that crosses calls: each call before the snapshot's goes at
  // once to its end, and at the start of the snapshot's call, to it.
  if (jump_ && call_ < jump_->call && instruction_ == callStart_ && call_ <= callEnds_.size() &&
      callEnds_[call_ - 1].callStart == instruction_) {
    const Kept end = callEnds_[call_ - 1];
    return rewindTo(end);
  }
  if (jump_ && call_ == jump_->call && instruction_ == jump_->callStart) {
    const Kept kept = *jump_;
    jump_.reset();
    return rewindTo(kept);
  }
  if (!jump_ && (snapshotAtCallStart_ || instruction_ >= nextSnapshot_)) keepSnapshot();
  snapshotAtCallStart_ = false;
  if (board_->trace().size() > eventInstructions_.size()) eventInstructions_.resize(board_->trace().size(), instruction_);
  const bool rewritten = applyHistory();
  const std::optional<std::string> hit = std::exchange(watchHit_, std::nullopt);
  if (hit && instruction_ > 0) lastHit_ = {instruction_ - 1, *hit};
  const Verdict onward = rewritten ? Verdict::Retranslate : Verdict::Run;
  switch (state_) {
    case State::Waiting:
    case State::Gone:
      return onward;
    case State::Replaying:
      return replaying(eip, hit.has_value(), hit, onward);
    case State::Stepping:
      return withRewrite(serve(hit.value_or(std::string(gdb::kStopped))), rewritten);
    case State::Running:
      if (hit) return withRewrite(serve(*hit), rewritten);
      if (commands_->breakpointAt(eip)) return withRewrite(serve(gdb::kStoppedAtBreakpoint), rewritten);
      if (instruction_ % kInterruptPoll == 0) {
        refuseOthers();
        if (interrupted()) return withRewrite(serve(gdb::kInterrupted), rewritten);
      }
      return onward;
  }
  return onward;
}

Verdict GdbServer::replaying(uint32_t eip, bool hit, const std::optional<std::string>& hitReply, Verdict onward) {
  const bool rewritten = onward == Verdict::Retranslate;
  if (instruction_ % kInterruptPoll == 0 && !jump_) {
    refuseOthers();
    // Ctrl-C stops the replay where it is, a point of the same history.
    if (interrupted()) {
      searchEnd_.reset();
      return withRewrite(serve(gdb::kInterrupted), rewritten);
    }
    showProgress();
  }
  if (searchEnd_) {
    // The hit belongs to the instruction that made the access: the one
    // before.
    if (hit) found_ = {instruction_ == 0 ? 0 : instruction_ - 1, *hitReply};
    if (instruction_ == *searchEnd_) {
      searchEnd_.reset();
      if (found_) {
        const auto [target, reply] = *found_;
        return goBackTo(target, reply);
      }
      if (searchStart_ == 0) return goBackTo(0, std::string(gdb::kHistoryBegins));
      return searchBack(searchStart_);
    }
    if (commands_->breakpointAt(eip)) found_ = {instruction_, std::string(gdb::kStoppedAtBreakpoint)};
    return onward;
  }
  if (instruction_ != target_) return onward;
  if (!targetReply_) {
    state_ = State::Running;
    return withRewrite(serve({}), rewritten);
  }
  return withRewrite(serve(*targetReply_), rewritten);
}

void GdbServer::memoryAccessed(uint32_t address, uint64_t size, bool write) {
  if (!commands_ || watchHit_ || state_ == State::Gone || !commands_->watching()) return;
  watchHit_ = commands_->watchHit(address, size, write);
}

// gdb's writes made at this instruction in an earlier pass, made again;
// true when there were any.
bool GdbServer::applyHistory() {
  bool any = false;
  while (nextLogged_ < history_.size() && history_[nextLogged_].instruction == instruction_) {
    gdb::apply(*engine_, board_, history_[nextLogged_].write);
    ++nextLogged_;
    any = true;
  }
  return any;
}

std::vector<sim::DebuggerWrite> GdbServer::writes() const {
  std::vector<sim::DebuggerWrite> out;
  for (size_t i = 0; i < nextLogged_; ++i) out.push_back(gdb::describe(history_[i].write, history_[i].instruction));
  return out;
}

size_t GdbServer::writeRoom() const {
  if (history_.size() >= kMaxLoggedWrites || loggedBytes_ >= kMaxLoggedBytes) return 0;
  return kMaxLoggedBytes - loggedBytes_;
}

// A change here makes a new future: what gdb wrote later in an earlier
// pass is forgotten, with the snapshots taken after it.
void GdbServer::logWrites(std::vector<gdb::Write> fresh) {
  if (fresh.empty()) return;
  history_.resize(nextLogged_);
  loggedBytes_ = 0;
  for (const LoggedWrite& w : history_) loggedBytes_ += w.write.bytes.size();
  for (gdb::Write& w : fresh) {
    loggedBytes_ += w.bytes.size();
    history_.push_back({instruction_, std::move(w)});
  }
  nextLogged_ = history_.size();
  forgetSnapshotsAfter(instruction_);
}

void GdbServer::keepSnapshot() {
  if (!snapshots_.empty() && snapshots_.back().instruction >= instruction_) return;
  Kept kept{instruction_, call_, callStart_, rewinder_->save()};
  snapshotBytes_ += kept.state->bytes();
  snapshots_.push_back(std::move(kept));
  nextSnapshot_ = instruction_ + snapshotInterval_;
  if (snapshotBytes_ <= kMaxSnapshotBytes && snapshots_.size() <= kMaxSnapshots) return;
  // Over the bound: every other one goes, but the first of each call, and
  // the interval doubles.
  std::vector<Kept> kept2;
  snapshotBytes_ = 0;
  for (size_t i = 0; i < snapshots_.size(); ++i) {
    const bool callStart = snapshots_[i].instruction == snapshots_[i].callStart;
    if (callStart || i % 2 == 0 || i + 1 == snapshots_.size()) {
      snapshotBytes_ += snapshots_[i].state->bytes();
      kept2.push_back(std::move(snapshots_[i]));
    }
  }
  snapshots_ = std::move(kept2);
  snapshotInterval_ *= 2;
}

// The end of the call in progress, at its return to the core, the first
// time this history gets there.
void GdbServer::keepCallEnd() {
  if (call_ == 0 || callEnds_.size() != call_ - 1 || callEnds_.size() >= kMaxCallEnds) return;
  callEnds_.push_back({instruction_, call_, callStart_, rewinder_->save()});
}

void GdbServer::forgetSnapshotsAfter(uint64_t instruction) {
  while (!callEnds_.empty() && callEnds_.back().instruction > instruction) callEnds_.pop_back();
  while (!snapshots_.empty() && snapshots_.back().instruction > instruction) {
    snapshotBytes_ -= snapshots_.back().state->bytes();
    snapshots_.pop_back();
  }
  nextSnapshot_ = std::min(nextSnapshot_, instruction + snapshotInterval_);
}

const GdbServer::Kept* GdbServer::snapshotAtOrBefore(uint64_t instruction) const {
  const auto after = std::upper_bound(snapshots_.begin(), snapshots_.end(), instruction,
                                      [](uint64_t i, const Kept& k) { return i < k.instruction; });
  return after == snapshots_.begin() ? nullptr : &*(after - 1);
}

// Puts the run back to the snapshot: here, when it is of the call in
// progress; otherwise by a replay that jumps to it at its call's start.
Verdict GdbServer::rewindTo(const Kept& kept) {
  if (kept.call != call_) {
    jump_ = kept;
    replayWanted_ = true;
    return Verdict::Abandon;
  }
  rewinder_->restore(*kept.state);
  instruction_ = kept.instruction;
  callStart_ = kept.callStart;
  nextLogged_ = static_cast<size_t>(
      std::lower_bound(history_.begin(), history_.end(), instruction_,
                       [](const LoggedWrite& w, uint64_t i) { return w.instruction < i; }) -
      history_.begin());
  watchHit_.reset();
  eventInstructions_.resize(std::min(eventInstructions_.size(), board_->trace().size()));
  return Verdict::Rewound;
}

// The run is to stop before instruction `target` with `reply`.
Verdict GdbServer::goBackTo(uint64_t target, std::string reply) {
  target_ = target;
  targetReply_ = std::move(reply);
  state_ = State::Replaying;
  const Kept* from = snapshotAtOrBefore(target);
  replayFrom_ = from->instruction;
  return rewindTo(*from);
}

// A reverse continue: the stretch before `end`, from the last snapshot
// before it, searched for the last stop.
Verdict GdbServer::searchBack(uint64_t end) {
  const Kept* from = snapshotAtOrBefore(end - 1);
  searchStart_ = from->instruction;
  searchEnd_ = end;
  found_.reset();
  state_ = State::Replaying;
  replayFrom_ = from->instruction;
  return rewindTo(*from);
}

// A fresh run of the scenario: gdb's changes and the snapshots go, the
// breakpoints and watchpoints stay.
Verdict GdbServer::restartRun(bool announce) {
  history_.clear();
  loggedBytes_ = 0;
  nextLogged_ = 0;
  snapshots_.clear();
  callEnds_.clear();
  snapshotBytes_ = 0;
  nextSnapshot_ = 0;
  jump_.reset();
  searchEnd_.reset();
  target_ = 0;
  targetReply_ = announce ? std::optional<std::string>(gdb::kStopped) : std::nullopt;
  state_ = State::Replaying;
  replayWanted_ = true;
  return Verdict::Abandon;
}

bool GdbServer::runEnded(int exitCode) {
  const bool waiting = state_ == State::Running || state_ == State::Stepping || state_ == State::Replaying;
  if (waiting) {
    char reply[8];
    std::snprintf(reply, sizeof reply, "W%02x", exitCode & 0xFF);
    send(gdb::frame(reply));
  }
  if (!waiting || !commands_ || !commands_->extended()) {
    disconnect();
    return false;
  }
  // The extended protocol: gdb stays, and may run the scenario again.
  commands_->detachRun();
  engine_ = nullptr;
  board_ = nullptr;
  while (state_ != State::Gone) {
    const std::optional<gdb::Event> event = nextEvent();
    if (!event) break;
    if (event->kind == gdb::Event::Kind::BadChecksum) {
      send("-");
      continue;
    }
    if (event->kind == gdb::Event::Kind::Interrupt) continue;
    const gdb::Answer answer = commands_->handle(event->payload);
    send("+" + (answer.reply ? gdb::frame(*answer.reply) : std::string()));
    switch (answer.resume) {
      case gdb::Resume::Restart:
      case gdb::Resume::RestartQuietly:
        restartRun(answer.resume == gdb::Resume::Restart);
        replayWanted_ = false;
        return true;
      case gdb::Resume::Detach:
      case gdb::Resume::Kill:
        disconnect();
        return false;
      default:
        if (answer.resume != gdb::Resume::None) send(gdb::frame("W00"));
        continue;
    }
  }
  disconnect();
  return false;
}

// Answers packets until gdb resumes the run or leaves.
Verdict GdbServer::serve(std::string_view stopReply) {
  bool wrote = false;
  if (!stopReply.empty()) send(gdb::frame(stopReply));
  while (state_ != State::Gone) {
    const std::optional<gdb::Event> event = nextEvent();
    if (!event) {
      disconnect();
      break;
    }
    if (event->kind == gdb::Event::Kind::BadChecksum) {
      send("-");
      continue;
    }
    if (event->kind == gdb::Event::Kind::Interrupt) continue;  // already stopped
    gdb::Answer answer;
    commands_->allowWrites(writeRoom(), kMaxLoggedWrites - std::min(history_.size(), kMaxLoggedWrites));
    try {
      answer = commands_->handle(event->payload);
    } catch (const std::exception&) {
      answer = {std::string(gdb::kErrorRequest)};  // the engine refused; the run is as it was
    }
    std::string out = "+";
    for (size_t i = 0; i < answer.console.size(); i += kConsoleChunk) {
      const std::string_view chunk = std::string_view(answer.console).substr(i, kConsoleChunk);
      out += gdb::frame("O" + gdb::toHex(std::span(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size())));
    }
    if (answer.reply) out += gdb::frame(*answer.reply);
    send(out);

    std::vector<gdb::Write> fresh = commands_->takeWrites();
    if (!fresh.empty()) {
      logWrites(std::move(fresh));
      wrote = true;
    }
    switch (answer.resume) {
      case gdb::Resume::None:
        continue;
      case gdb::Resume::Continue:
        state_ = State::Running;
        break;
      case gdb::Resume::Step:
        state_ = State::Stepping;
        break;
      case gdb::Resume::ReverseStep:
      case gdb::Resume::ReverseContinue:
        if (instruction_ == 0) {
          send(gdb::frame(gdb::kHistoryBegins));
          continue;
        }
        replayBegan_ = lastProgress_ = Clock::now();
        if (answer.resume == gdb::Resume::ReverseStep) {
          // Stepping back over an access to a watched range stops as a
          // watchpoint would.
          const uint64_t target = instruction_ - 1;
          return goBackTo(target, lastHit_ && lastHit_->first == target ? lastHit_->second : std::string(gdb::kStopped));
        }
        searchOrigin_ = instruction_;
        return searchBack(instruction_);
      case gdb::Resume::Restart:
      case gdb::Resume::RestartQuietly:
        return restartRun(answer.resume == gdb::Resume::Restart);
      case gdb::Resume::Detach:
      case gdb::Resume::Kill:
        disconnect();
        break;
    }
    break;
  }
  return wrote ? Verdict::Retranslate : Verdict::Run;
}

// During a long replay: how far it has come, on gdb's console.
void GdbServer::showProgress() {
  const Clock::time_point now = Clock::now();
  if (now - replayBegan_ < kProgressEvery || now - lastProgress_ < kProgressEvery) return;
  lastProgress_ = now;
  if (searchEnd_) {
    // A reverse continue searches the stretches back from where it began.
    const uint64_t searched = searchOrigin_ - std::min(searchOrigin_, *searchEnd_) +
                              (instruction_ - std::min(instruction_, searchStart_));
    sendConsole("reverse-continue: " + std::to_string(searched) + " of the " + std::to_string(searchOrigin_) +
                " instructions before it searched; Ctrl-C stops here\n");
    return;
  }
  sendConsole("replaying: " + std::to_string(instruction_ - std::min(instruction_, replayFrom_)) + " of " +
              std::to_string(target_ - std::min(target_, replayFrom_)) + " instructions; Ctrl-C stops here\n");
}

void GdbServer::sendConsole(std::string_view text) {
  send(gdb::frame("O" + gdb::toHex(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()))));
}

// Whether gdb has sent its interrupt byte; other packets that came are
// kept for when the run stops, up to a bound past which each is refused.
bool GdbServer::interrupted() {
  if (!receive(false)) {
    disconnect();
    return false;
  }
  const auto found = std::find_if(pending_.begin(), pending_.end(),
                                  [](const gdb::Event& e) { return e.kind == gdb::Event::Kind::Interrupt; });
  if (found == pending_.end()) return false;
  pending_.erase(found);
  return true;
}

// Another gdb that connects while one is attached is told so and closed.
void GdbServer::refuseOthers() {
  if (listener_ < 0) return;
  pollfd fd{listener_, POLLIN, 0};
  while (::poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN) != 0) {
    const int other = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (other < 0) return;
    // The refusal answers gdb's first packet, which gdb shows; sent before
    // it, gdb would drop it unread. A peer that says nothing is closed
    // after a moment.
    gdb::PacketReader firstPacket;
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(kRefusalWaitMs);
    for (bool got = false; !got && Clock::now() < until;) {
      pollfd first{other, POLLIN, 0};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      if (::poll(&first, 1, static_cast<int>(std::max<long long>(left, 0))) <= 0) break;
      char bytes[512];
      const ssize_t n = ::recv(other, bytes, sizeof bytes, MSG_DONTWAIT);
      if (n <= 0) break;
      got = !firstPacket.feed(std::string_view(bytes, static_cast<size_t>(n))).empty();
    }
    const std::string refusal = "+" + gdb::frame(kAlreadyAttached);
    ::send(other, refusal.data(), refusal.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(other, SHUT_RDWR);
    ::close(other);
  }
}

std::optional<gdb::Event> GdbServer::nextEvent() {
  while (pending_.empty()) {
    if (!receive(true)) return std::nullopt;
  }
  gdb::Event event = std::move(pending_.front());
  pending_.pop_front();
  return event;
}

// Reads what gdb sent, waiting for it or not; false when gdb has gone.
// While it waits, a second gdb is refused at once.
bool GdbServer::receive(bool wait) {
  for (;;) {
    if (wait && listener_ >= 0) {
      pollfd fds[2] = {{connection_, POLLIN, 0}, {listener_, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0 && errno != EINTR) return false;
      if ((fds[1].revents & POLLIN) != 0) refuseOthers();
      if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    }
    char buffer[4096];
    const ssize_t got = ::recv(connection_, buffer, sizeof buffer, wait ? 0 : MSG_DONTWAIT);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && !wait && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (got <= 0) return false;
    for (gdb::Event& e : reader_.feed(std::string_view(buffer, static_cast<size_t>(got)))) {
      const bool packet = e.kind != gdb::Event::Kind::Interrupt;
      const size_t held = std::count_if(pending_.begin(), pending_.end(),
                                        [](const gdb::Event& p) { return p.kind != gdb::Event::Kind::Interrupt; });
      if (!wait && packet && held >= kMaxPendingPackets) {
        send("+" + gdb::frame(kTooManyPending));
        continue;
      }
      pending_.push_back(std::move(e));
    }
    return true;
  }
}

void GdbServer::send(std::string_view bytes) {
  while (!bytes.empty() && connection_ >= 0) {
    const ssize_t sent = ::send(connection_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) {
      disconnect();
      return;
    }
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
}

// The run goes on without gdb: no breakpoint, watchpoint or step holds it
// any more, and nobody else may attach.
void GdbServer::disconnect() {
  if (connection_ >= 0) ::close(connection_);
  connection_ = -1;
  if (commands_) commands_->clearBreakpoints();
  state_ = State::Gone;
  leaveListening();
}

}  // namespace velkor::emu
