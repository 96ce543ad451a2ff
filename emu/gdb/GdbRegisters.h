// The registers as gdb's i386 target description numbers them: the
// sixteen general, pointer, flag and segment registers, the x87 registers,
// and the control registers a PEI engineer looks at (cr0, cr3, cr4, efer),
// each read from the engine as the CPU holds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "emu/engine/Engine.h"

namespace velkor::emu::gdb {

// How gdb may change a register.
enum class RegisterWrite {
  Value,      // to any value
  Same,       // only to the value it has: the engine keeps it (segments, control registers)
  Ignored,    // accepted and dropped: the x87 registers, which the module never uses
};

struct RegisterInfo {
  const char* name;
  int id;          // the engine's
  unsigned bytes;  // in the packets
  RegisterWrite write;
};

inline constexpr size_t kGeneralRegisterCount = 16;

// By gdb's number; nothing past the description.
const RegisterInfo* registerInfo(size_t number);
size_t registerCount();

// The value in target byte order, as hex.
std::string numberedRegisterHex(const Engine& engine, size_t number);
// The whole register block of a 'g' reply.
std::string allRegistersHex(const Engine& engine);

// The target description, target.xml.
std::string_view targetXml();

}  // namespace velkor::emu::gdb
