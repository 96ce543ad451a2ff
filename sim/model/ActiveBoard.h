// The board that the host instances of port I/O and the debug-text observer
// forward to while the native module runs. Port I/O has no context
// argument, so the host build needs this one piece of ambient state.
#pragma once

namespace velkor::sim {

class Board;

// The board in force on this thread, or nullptr.
Board* activeBoard();

// Makes a board active for the scope's lifetime, restoring the previous one.
class ActiveBoardScope {
 public:
  explicit ActiveBoardScope(Board& board);
  ~ActiveBoardScope();
  ActiveBoardScope(const ActiveBoardScope&) = delete;
  ActiveBoardScope& operator=(const ActiveBoardScope&) = delete;

 private:
  Board* previous_;
};

}  // namespace velkor::sim
