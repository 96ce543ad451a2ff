// The main of the test programs that run the firmware image: GoogleTest's,
// plus --branch-hits=DIR. The coverage check runs each test in a process of
// its own, so each process writes its hits to a file named after the tests
// it ran, and the check reads every file of DIR.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "tests/support/BranchRecord.h"

namespace velkor::test {

namespace {

constexpr std::string_view kHitsOption = "--branch-hits=";
constexpr size_t kLongestName = 160;

struct ProgramRecord {
  std::mutex lock;
  std::optional<std::filesystem::path> directory;
  std::unique_ptr<emu::BranchCoverage> coverage;
};

ProgramRecord& programRecord() {
  static ProgramRecord record;
  return record;
}

// The program's name and its test filter, as a file name: a discovered
// test's filter is its full name.
std::string hitsFileName(const char* program) {
  std::string name = std::filesystem::path(program).filename().string() + "." + GTEST_FLAG_GET(filter);
  for (char& c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                       c == '-' || c == '_';
    if (!plain) c = '_';
  }
  if (name.size() > kLongestName) {
    name = name.substr(0, kLongestName) + "-" + std::to_string(std::hash<std::string>{}(name));
  }
  return name + ".hits";
}

}  // namespace

emu::BranchCoverage* branchRecord(const emu::ModuleImage& image) {
  ProgramRecord& record = programRecord();
  std::lock_guard<std::mutex> hold(record.lock);
  if (!record.directory) return nullptr;
  if (!record.coverage) record.coverage = std::make_unique<emu::BranchCoverage>(image);
  return record.coverage.get();
}

}  // namespace velkor::test

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  velkor::test::ProgramRecord& record = velkor::test::programRecord();
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument.starts_with(velkor::test::kHitsOption)) {
      record.directory = argument.substr(velkor::test::kHitsOption.size());
    } else {
      std::fprintf(stderr, "%s: unknown option %s\n", argv[0], argv[i]);
      return 2;
    }
  }
  const int failed = RUN_ALL_TESTS();
  if (record.coverage) {
    try {
      std::filesystem::create_directories(*record.directory);
      record.coverage->writeHits((*record.directory / velkor::test::hitsFileName(argv[0])).string());
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
      return 1;
    }
  }
  return failed;
}
