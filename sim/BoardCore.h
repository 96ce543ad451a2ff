// The board core's state built from a scenario: the one way the host turns
// a scenario into what the core's rules work on, for the board model and
// for the scenario the companion board PEIM is handed.
#pragma once

#include <vector>

#include "board/BoardState.h"
#include "sim/Scenario.h"

namespace velkor::sim {

// The core's state and the arrays it points into. The names and data are
// the scenario's own: it must outlive the state and stay unchanged.
struct BoardCore {
  std::vector<VELKOR_BOARD_VARIABLE> variables;
  std::vector<VELKOR_BOARD_FAULT> faults;
  VELKOR_BOARD_STATE state{};

  BoardCore() = default;
  BoardCore(const BoardCore&) = delete;
  BoardCore& operator=(const BoardCore&) = delete;

  // The state of `scenario`, no transaction made yet; reuses the arrays.
  void load(const Scenario& scenario);
};

}  // namespace velkor::sim
