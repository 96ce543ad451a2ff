// What a call into the guest starts with and must keep, as cdecl has it:
// EFLAGS with DF clear, and the callee-saved registers, which get values
// that point nowhere so that a callee that uses one without saving it is
// caught on return. EBP's is 0, which also marks the outermost frame for
// a debugger, so that gdb's backtrace ends there instead of reading the
// caller's frame from a bogus address; the emulated front-end's calls,
// which a debugger follows, give EBP the PEI core's frame instead and end
// the backtrace by the return stub's frame information. Shared by every
// way of calling into the image.
#pragma once

#include <unicorn/unicorn.h>

#include <cstdint>

namespace velkor::emu {

inline constexpr uint32_t kInitialEflags = 0x2;  // reserved bit; DF clear

struct KeptRegister {
  int id;
  const char* name;
  uint32_t marker;
};
inline constexpr KeptRegister kKeptRegisters[] = {
    {UC_X86_REG_EBX, "EBX", 0xB0B0B0B0},
    {UC_X86_REG_ESI, "ESI", 0xE5E5E5E5},
    {UC_X86_REG_EDI, "EDI", 0xEDEDEDED},
    {UC_X86_REG_EBP, "EBP", 0},
};

}  // namespace velkor::emu
