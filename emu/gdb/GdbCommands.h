// The packets of the GDB remote protocol that a session on the emulated
// image needs, answered from the engine's registers and memory: stop
// reason, the i386 target description, where the image was loaded
// (qOffsets), registers, memory, software breakpoints, and the requests to
// continue, step, detach or kill, which the server carries out.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "emu/cpu/Engine.h"

namespace velkor::emu::gdb {

enum class Resume { None, Continue, Step, Detach, Kill };

struct Answer {
  std::optional<std::string> reply;  // nothing: the packet takes no reply
  Resume resume = Resume::None;
};

// The stop reply for a stop at a software breakpoint, whose address EIP
// already holds, and for any other stop (a step, the first stop).
inline constexpr std::string_view kStoppedAtBreakpoint = "T05swbreak:;";
inline constexpr std::string_view kStopped = "S05";

class Commands {
 public:
  // LoadAddress is where the image's address 0 lies in the guest.
  Commands(Engine& engine, uint32_t loadAddress) : engine_(engine), loadAddress_(loadAddress) {}

  Answer handle(std::string_view packet);
  bool breakpointAt(uint32_t address) const { return breakpoints_.contains(address); }
  void clearBreakpoints() { breakpoints_.clear(); }

 private:
  std::string readRegisters() const;
  std::string writeRegisters(std::string_view hex);
  std::string readRegister(std::string_view number) const;
  std::string writeRegister(std::string_view assignment);
  std::string readMemory(std::string_view request) const;
  std::string writeMemory(std::string_view request);
  std::string breakpoint(std::string_view request, bool insert);
  std::string targetDescription(std::string_view request) const;

  Engine& engine_;
  uint32_t loadAddress_;
  std::set<uint32_t> breakpoints_;
};

}  // namespace velkor::emu::gdb
