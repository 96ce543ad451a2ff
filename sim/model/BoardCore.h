// The board core's state built from a scenario: the one way the host turns
// a scenario into what the core's rules work on, for the board model and
// for the scenario the companion board PEIM is handed.
#pragma once

#include <string>
#include <vector>

#include "board/BoardState.h"
#include "sim/model/Scenario.h"

namespace velkor::sim {

// The core's state and the storage it points into, its own, so that a copy
// (a debugger's snapshot of the board) is a board of its own.
struct BoardCore {
  std::vector<std::u16string> names;
  std::vector<std::vector<uint8_t>> data;
  std::vector<VELKOR_BOARD_VARIABLE> variables;
  std::vector<VELKOR_BOARD_FAULT> faults;
  VELKOR_BOARD_STATE state{};

  BoardCore() = default;
  BoardCore(const BoardCore& other) { *this = other; }
  BoardCore& operator=(const BoardCore& other);

  // The state of `scenario`, no transaction made yet.
  void load(const Scenario& scenario);
  // The next transaction fails with `status` and has no effect, before
  // any rule of the scenario applies.
  void failNext(EFI_STATUS status);

 private:
  // Points the state and the variables at this core's own storage.
  void point();
};

}  // namespace velkor::sim
