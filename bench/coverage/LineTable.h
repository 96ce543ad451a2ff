// The image's DWARF line table, as llvm-dwarfdump --debug-line prints it:
// which source file and line each address of the code comes from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velkor::coverage {

struct SourceLine {
  std::string file;  // as the compiler named it: the include directory and the name
  unsigned line;
};

class LineTable {
 public:
  // Reads the text of llvm-dwarfdump --debug-line; std::runtime_error
  // naming the place when it is not that text.
  static LineTable read(const std::string& path);

  // The line whose code holds `address`, if any line does.
  std::optional<SourceLine> at(uint32_t address) const;

 private:
  struct Range {
    uint32_t begin, end;
    size_t file;
    unsigned line;
  };
  std::vector<std::string> files_;
  std::vector<Range> ranges_;  // by begin, not overlapping
};

}  // namespace velkor::coverage
