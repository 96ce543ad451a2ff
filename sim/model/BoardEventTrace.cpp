// Reading the board core's events as trace lines.
#include "sim/model/BoardEventTrace.h"

#include <string_view>

namespace velkor::sim {

// Each overload copies one event of the core into a trace record; the variable's name is taken by
// pointer and length, and its Guid must not be null.
VariableRead traceOf(const VELKOR_BOARD_VARIABLE_READ& read) {
  return {variableNameShown(std::u16string_view(read.Name, read.NameLength)), *read.Guid, read.SizeIn, read.SizeOut,
          read.Status};
}

SmbusTransaction traceOf(const VELKOR_BOARD_SMBUS_TRANSACTION& t) {
  SmbusTransaction seen{t.Address, t.Command, t.Operation, t.Pec != 0, t.Length, t.Value, t.Status};
  if (t.HasJunk) seen.junk = t.Junk;
  return seen;
}

}  // namespace velkor::sim
