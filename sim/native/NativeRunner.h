// One board and one native front-end that run scenario after scenario, for
// programs that make many runs: the board is reset to each scenario instead
// of built afresh, keeping its HOB memory and its buffers, and each run
// gives what sim::runNative would. One per thread; it is not shared.
#pragma once

#include "sim/model/Board.h"
#include "sim/native/NativeFrontEnd.h"
#include "sim/native/Run.h"

namespace velkor::sim {

class NativeRunner {
 public:
  NativeRunner();
  NativeRunner(const NativeRunner&) = delete;
  NativeRunner& operator=(const NativeRunner&) = delete;

  RunResult run(const Scenario& scenario);

 private:
  Board board_;
  NativeFrontEnd frontEnd_;
};

}  // namespace velkor::sim
