// The one error a firmware image or its link map can give when it cannot
// be run: a single line that says which file and what is wrong with it.
#pragma once

#include <stdexcept>

namespace velkor::emu {

struct ImageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace velkor::emu
