// Reading llvm-dwarfdump's line tables: per table its include directories
// and file names, then rows of address, line, column, file and flags, each
// sequence closed by an end_sequence row.
#include "bench/coverage/LineTable.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace velkor::coverage {

namespace {

// The text between the first pair of double quotes.
std::string quoted(const std::string& line) {
  // A lone quote makes open and close equal and so gives an empty string, as a line without quotes
  // does.
  const size_t open = line.find('"'), close = line.rfind('"');
  return open == std::string::npos || close <= open ? std::string() : line.substr(open + 1, close - open - 1);
}

// The N of "...[  N]...".
unsigned bracketed(const std::string& line) {
  // stoul skips the padding after the bracket and stops at the closing one, so "[  3]" gives 3.
  // Text that is no number throws a std::logic_error, which read turns into an error naming the
  // place.
  const size_t open = line.find('[');
  return open == std::string::npos ? 0 : static_cast<unsigned>(std::stoul(line.substr(open + 1)));
}

}  // namespace

// Goes through the text line by line, with the current table's directories and files as state.
// Lines of no known form are passed over.
LineTable LineTable::read(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error(path + ": cannot open the line table");
  LineTable table;
  std::map<unsigned, std::string> directories;
  // File numbers hold within one table, so both maps are emptied at each new one. `known` outlives
  // them and gives a source file named by several tables a single place in files_.
  std::map<unsigned, size_t> files;  // this table's file numbers, into files_
  std::map<std::string, size_t> known;
  unsigned pendingFile = 0;
  std::string pendingName;
  struct Row {
    uint32_t address = 0;
    size_t file = 0;
    unsigned line = 0;
  };
  Row open;  // the row whose range the next row closes, when isOpen
  bool isOpen = false;
  std::string line;
  for (unsigned number = 1; std::getline(in, line); ++number) {
    const std::string where = path + ":" + std::to_string(number);
    try {
      if (line.starts_with("debug_line[")) {
        directories.clear();
        files.clear();
        // Drops a row left open by the table before, so that no range stretches from one table
        // into the next.
        isOpen = false;
      } else if (line.starts_with("include_directories[")) {
        directories[bracketed(line)] = quoted(line);
      } else if (line.starts_with("file_names[")) {
        // A file entry spans several lines. Its number and name wait here until the dir_index
        // line, which completes the entry, so both must come before it.
        pendingFile = bracketed(line);
      } else if (line.find(" name: \"") != std::string::npos) {
        pendingName = quoted(line);
      } else if (line.find(" dir_index: ") != std::string::npos) {
        const unsigned dir = static_cast<unsigned>(std::stoul(line.substr(line.find(':') + 1)));
        std::string name = pendingName;
        // Directory "/src/module" and name "a.cpp" give "/src/module/a.cpp". An absolute name, or
        // one whose directory is not listed, stays as it is.
        if (!name.starts_with("/") && directories.contains(dir)) name = directories[dir] + "/" + name;
        const auto [it, added] = known.emplace(name, table.files_.size());
        if (added) table.files_.push_back(name);
        files[pendingFile] = it->second;
      } else if (line.starts_with("0x")) {
        std::istringstream fields(line);
        std::string address;
        unsigned row = 0, column = 0, file = 0;
        if (!(fields >> address >> row >> column >> file)) throw std::runtime_error("expected a line table row");
        const auto at = static_cast<uint32_t>(std::stoul(address, nullptr, 16));
        if (isOpen && at > open.address && open.line != 0) {
          table.ranges_.push_back({open.address, at, open.file, open.line});
        }
        // This row's address lies just past the sequence, so it closes the last range but opens
        // none. Otherwise the gap up to the next sequence would be given to a line.
        if (line.find("end_sequence") != std::string::npos) {
          isOpen = false;
        } else {
          if (!files.contains(file)) throw std::runtime_error("row names file " + std::to_string(file) + ", which the table does not list");
          open = Row{at, files[file], row};
          isOpen = true;
        }
      }
    } catch (const std::logic_error&) {
      // stoul throws std::invalid_argument and std::out_of_range, which are logic errors, so the
      // handler below would not catch them.
      throw std::runtime_error(where + ": not a line table line");
    } catch (const std::runtime_error& e) {
      throw std::runtime_error(where + ": " + e.what());
    }
  }
  // Sequences need not come in address order, and the binary search in `at` depends on it.
  std::sort(table.ranges_.begin(), table.ranges_.end(), [](const Range& a, const Range& b) { return a.begin < b.begin; });
  return table;
}

std::optional<SourceLine> LineTable::at(uint32_t address) const {
  // Finds the first range that begins after the address, so the one before it is the only one that
  // can hold it. With ranges 0x10 to 0x14 and 0x20 to 0x28, address 0x16 leads to the first and
  // fails its end check, as it lies in the gap.
  auto after = std::upper_bound(ranges_.begin(), ranges_.end(), address,
                                [](uint32_t a, const Range& r) { return a < r.begin; });
  // The address lies before the first range, or the table is empty.
  if (after == ranges_.begin()) return std::nullopt;
  const Range& r = *std::prev(after);
  if (address >= r.end) return std::nullopt;
  return SourceLine{files_[r.file], r.line};
}

}  // namespace velkor::coverage
