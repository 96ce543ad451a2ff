// The one error of velkor-fv: a single line saying what in the input the
// tool does not understand or cannot fit. Main prints it and exits non-zero.
#pragma once

#include <stdexcept>

namespace velkor::fv {

struct FvError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace velkor::fv
