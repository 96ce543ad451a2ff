// The gdb server of `velkor-sim --image --gdb PORT`: listens on
// 127.0.0.1, holds the run before the image's first instruction until gdb
// attaches, and from then on stops it where gdb asks (software breakpoints,
// single steps) to answer gdb's packets. When gdb detaches, kills or goes
// away, the run goes on to its end undisturbed; when the run ends while
// gdb waits, gdb is told the image exited.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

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

  void beforeInstruction(Engine& engine, uint32_t eip) override;

  // The run is over, with the exit code velkor-sim is about to return.
  void runEnded(int exitCode);

 private:
  enum class State { Waiting, Running, Stepping, Gone };

  void serve(std::string_view stopReply);
  std::optional<gdb::Event> nextEvent();
  void send(std::string_view bytes);
  void disconnect();

  int listener_ = -1;
  int connection_ = -1;
  uint16_t port_ = 0;
  uint32_t loadAddress_;
  State state_ = State::Waiting;
  std::optional<gdb::Commands> commands_;
  gdb::PacketReader reader_;
  std::vector<gdb::Event> pending_;
};

}  // namespace velkor::emu
