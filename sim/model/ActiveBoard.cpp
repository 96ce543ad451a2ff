// The board in force on this thread.
#include "sim/model/ActiveBoard.h"

namespace velkor::sim {

namespace {
thread_local Board* gActiveBoard = nullptr;
}

Board* activeBoard() { return gActiveBoard; }

ActiveBoardScope::ActiveBoardScope(Board& board) : previous_(gActiveBoard) { gActiveBoard = &board; }
ActiveBoardScope::~ActiveBoardScope() { gActiveBoard = previous_; }

}  // namespace velkor::sim
