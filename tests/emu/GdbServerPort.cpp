/*
 * Polls a running velkor-sim's error output every 20 milliseconds until it ends with a newline,
 * then returns the number between the two fixed texts of its waiting line, or 0.
 */
#include "tests/emu/GdbServerPort.h"

#include <charconv>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>

namespace velkor::test {

int gdbServerPort(const BackgroundProgram& sim) {
  constexpr std::string_view before = "velkor-sim: waiting for gdb on 127.0.0.1:";
  constexpr std::string_view after = ", stopped before the entry point\n";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string err = sim.errSoFar();
    // Output without its newline may still be growing, so it is not judged yet.
    if (err.ends_with('\n')) {
      if (!err.starts_with(before) || !err.ends_with(after)) return 0;
      const char* digits = err.data() + before.size();
      const char* end = err.data() + err.size() - after.size();
      int port = 0;
      const auto [stop, error] = std::from_chars(digits, end, port);
      // Characters left after the digits count as a failure too.
      return error == std::errc{} && stop == end ? port : 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return 0;
}

}  // namespace velkor::test
