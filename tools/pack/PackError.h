// The one error type of the packager: a message that reads as one line
// after "velkor-pack: error: ".
#pragma once

#include <stdexcept>
#include <string>

namespace velkor::pack {

class PackError : public std::runtime_error {
 public:
  explicit PackError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace velkor::pack
