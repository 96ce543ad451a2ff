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

namespace velkor::emu {

namespace {

// How often a running guest looks for gdb's interrupt: often enough for
// Ctrl-C to stop it at once, seldom enough to cost nothing.
constexpr uint64_t kInterruptPoll = 1024;
// The most console text sent in one "O" packet (hex doubles it).
constexpr size_t kConsoleChunk = 0x800;

Verdict withRewrite(Verdict verdict, bool rewritten) {
  return verdict == Verdict::Run && rewritten ? Verdict::Retranslate : verdict;
}

}  // namespace

GdbServer::GdbServer(uint16_t port, uint32_t loadAddress) : loadAddress_(loadAddress) {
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

void GdbServer::runStarting(Engine& engine, const sim::Board& board) {
  engine_ = &engine;
  board_ = &board;
  if (commands_) commands_->attach(engine, &board);
  instruction_ = 0;
  nextLogged_ = 0;
  watchHit_.reset();
  lastHit_.reset();
  replayWanted_ = false;
}

Verdict GdbServer::beforeInstruction(uint32_t eip) {
  const Verdict verdict = decide(eip);
  if (verdict != Verdict::Abandon) ++instruction_;
  return verdict;
}

Verdict GdbServer::decide(uint32_t eip) {
  if (state_ == State::Waiting) {
    connection_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    leaveListening();
    if (connection_ < 0) {
      state_ = State::Gone;
      return Verdict::Run;
    }
    // Each reply goes out in one write, at once: no waiting for the
    // acknowledgement of the one before.
    const int yes = 1;
    ::setsockopt(connection_, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    commands_.emplace(*engine_, loadAddress_);
    commands_->attach(*engine_, board_);
    state_ = State::Running;
    return serve({});  // gdb asks for the stop reason itself
  }
  const bool rewritten = applyHistory();
  const std::optional<std::string> hit = std::exchange(watchHit_, std::nullopt);
  if (hit && instruction_ > 0) lastHit_ = {instruction_ - 1, *hit};
  const Verdict onward = rewritten ? Verdict::Retranslate : Verdict::Run;
  switch (state_) {
    case State::Waiting:
    case State::Gone:
      return onward;
    case State::Replaying:
      if (searchEnd_) {
        // The hit belongs to the instruction that made the access: the
        // one before.
        if (hit) found_ = {instruction_ == 0 ? 0 : instruction_ - 1, *hit};
        if (instruction_ == *searchEnd_) {
          const auto [target, reply] = found_.value_or(std::pair{uint64_t{0}, std::string(gdb::kHistoryBegins)});
          target_ = target;
          targetReply_ = reply;
          searchEnd_.reset();
          replayWanted_ = true;
          return Verdict::Abandon;
        }
        if (commands_->breakpointAt(eip)) found_ = {instruction_, std::string(gdb::kStoppedAtBreakpoint)};
        return onward;
      }
      if (instruction_ == target_) return withRewrite(serve(targetReply_), rewritten);
      return onward;
    case State::Stepping:
      return withRewrite(serve(hit.value_or(std::string(gdb::kStopped))), rewritten);
    case State::Running:
      if (hit) return withRewrite(serve(*hit), rewritten);
      if (commands_->breakpointAt(eip)) return withRewrite(serve(gdb::kStoppedAtBreakpoint), rewritten);
      if (instruction_ % kInterruptPoll == 0 && interrupted()) {
        return withRewrite(serve(gdb::kInterrupted), rewritten);
      }
      return onward;
  }
  return onward;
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
    gdb::apply(*engine_, history_[nextLogged_].write);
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

void GdbServer::runEnded(int exitCode) {
  if (state_ == State::Running || state_ == State::Stepping || state_ == State::Replaying) {
    char reply[8];
    std::snprintf(reply, sizeof reply, "W%02x", exitCode & 0xFF);
    send(gdb::frame(reply));
  }
  disconnect();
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
    try {
      answer = commands_->handle(event->payload);
    } catch (const std::exception&) {
      answer = {std::string("E16")};  // the engine refused; the run is as it was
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
      // A change here makes a new future: what gdb wrote later in an
      // earlier pass is forgotten.
      history_.resize(nextLogged_);
      for (gdb::Write& w : fresh) history_.push_back({instruction_, std::move(w)});
      nextLogged_ = history_.size();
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
        if (answer.resume == gdb::Resume::ReverseStep) {
          // Stepping back over an access to a watched range stops as a
          // watchpoint would.
          target_ = instruction_ - 1;
          targetReply_ = lastHit_ && lastHit_->first == target_ ? lastHit_->second : std::string(gdb::kStopped);
        } else {
          searchEnd_ = instruction_;
          found_.reset();
        }
        state_ = State::Replaying;
        replayWanted_ = true;
        return Verdict::Abandon;
      case gdb::Resume::Detach:
      case gdb::Resume::Kill:
        disconnect();
        break;
    }
    break;
  }
  return wrote ? Verdict::Retranslate : Verdict::Run;
}

// Whether gdb has sent its interrupt byte; other packets that came are
// kept for when the run stops.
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

std::optional<gdb::Event> GdbServer::nextEvent() {
  while (pending_.empty()) {
    if (!receive(true)) return std::nullopt;
  }
  gdb::Event event = std::move(pending_.front());
  pending_.pop_front();
  return event;
}

// Reads what gdb sent, waiting for it or not; false when gdb has gone.
bool GdbServer::receive(bool wait) {
  for (;;) {
    char buffer[4096];
    const ssize_t got = ::recv(connection_, buffer, sizeof buffer, wait ? 0 : MSG_DONTWAIT);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && !wait && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (got <= 0) return false;
    for (gdb::Event& e : reader_.feed(std::string_view(buffer, static_cast<size_t>(got)))) {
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
// any more.
void GdbServer::disconnect() {
  if (connection_ >= 0) ::close(connection_);
  connection_ = -1;
  if (commands_) commands_->clearBreakpoints();
  state_ = State::Gone;
}

}  // namespace velkor::emu
