// The gdb server: its socket and when it stops the run.
#include "emu/gdb/GdbServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace velkor::emu {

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
  if (listener_ >= 0) ::close(listener_);
}

void GdbServer::beforeInstruction(Engine& engine, uint32_t eip) {
  switch (state_) {
    case State::Gone:
      return;
    case State::Waiting: {
      connection_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      ::close(listener_);
      listener_ = -1;
      if (connection_ < 0) {
        state_ = State::Gone;
        return;
      }
      commands_.emplace(engine, loadAddress_);
      serve({});  // gdb asks for the stop reason itself
      return;
    }
    case State::Stepping:
      serve(commands_->breakpointAt(eip) ? gdb::kStoppedAtBreakpoint : gdb::kStopped);
      return;
    case State::Running:
      if (commands_->breakpointAt(eip)) serve(gdb::kStoppedAtBreakpoint);
      return;
  }
}

void GdbServer::runEnded(int exitCode) {
  if (state_ == State::Running || state_ == State::Stepping) {
    char reply[8];
    std::snprintf(reply, sizeof reply, "W%02x", exitCode & 0xFF);
    send(gdb::frame(reply));
  }
  disconnect();
}

// Answers packets until gdb resumes the run or leaves.
void GdbServer::serve(std::string_view stopReply) {
  if (!stopReply.empty()) send(gdb::frame(stopReply));
  while (state_ != State::Gone) {
    const std::optional<gdb::Event> event = nextEvent();
    if (!event) {
      disconnect();
      return;
    }
    if (event->kind == gdb::Event::Kind::BadChecksum) {
      send("-");
      continue;
    }
    if (event->kind == gdb::Event::Kind::Interrupt) continue;  // already stopped
    send("+");
    const gdb::Answer answer = commands_->handle(event->payload);
    if (answer.reply) send(gdb::frame(*answer.reply));
    switch (answer.resume) {
      case gdb::Resume::None:
        break;
      case gdb::Resume::Continue:
        state_ = State::Running;
        return;
      case gdb::Resume::Step:
        state_ = State::Stepping;
        return;
      case gdb::Resume::Detach:
      case gdb::Resume::Kill:
        disconnect();
        return;
    }
  }
}

std::optional<gdb::Event> GdbServer::nextEvent() {
  while (pending_.empty()) {
    char buffer[4096];
    const ssize_t got = ::recv(connection_, buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    pending_ = reader_.feed(std::string_view(buffer, static_cast<size_t>(got)));
  }
  gdb::Event event = std::move(pending_.front());
  pending_.erase(pending_.begin());
  return event;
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

// The run goes on without gdb: no breakpoint or step holds it any more.
void GdbServer::disconnect() {
  if (connection_ >= 0) ::close(connection_);
  connection_ = -1;
  if (commands_) commands_->clearBreakpoints();
  state_ = State::Gone;
}

}  // namespace velkor::emu
