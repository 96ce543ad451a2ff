// Times FormatString against the C library's snprintf on the module's seven
// debug messages, a GUID ("%g") and a status ("%r"), each pair producing the
// same text into a 256-byte buffer, then prints each pair's times and ratio
// and the totals over the five messages without a conversion and over all
// seven. Run: format_bench [Google Benchmark options]; by default it runs
// 50 short repetitions of each benchmark in random order and the summary
// uses each side's fastest repetition.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "debug/FormatString.h"

namespace {

constexpr std::size_t kBufferSize = 256;  // DebugMessage's buffer
const std::string kVelkor = "FormatString";
const std::string kLibc = "snprintf";

// A format the compiler cannot see through, so that snprintf is called as
// such and not folded into a copy of a literal.
const char* opaque(const char* format) {
  benchmark::DoNotOptimize(format);
  return format;
}

struct Pair {
  std::string name;
  bool inFive;   // one of the five messages without a conversion
  bool inSeven;  // one of the module's seven messages
};

std::vector<Pair>& pairs() {
  static std::vector<Pair> all;
  return all;
}

// Formats once with each side and stops the program when the two texts
// differ, so that every pair measures the same work.
template <typename Velkor, typename Libc>
void checkSameText(const std::string& name, Velkor velkor, Libc libc) {
  char ours[kBufferSize];
  char theirs[kBufferSize];
  velkor(ours);
  libc(theirs);
  if (std::strcmp(ours, theirs) != 0) {
    std::fprintf(stderr, "format_bench: %s: FormatString gave \"%s\", snprintf \"%s\"\n", name.c_str(), ours, theirs);
    std::exit(1);
  }
}

// The fastest of the repetitions: other work on the machine only ever adds
// time, so the minimum is the steadiest figure of a formatter's own cost.
double fastest(const std::vector<double>& times) { return *std::min_element(times.begin(), times.end()); }

template <typename Format>
void registerSide(const std::string& name, Format format) {
  benchmark::RegisterBenchmark(name.c_str(),
                               [format](benchmark::State& state) {
                                 char buffer[kBufferSize];
                                 for (auto _ : state) {
                                   benchmark::DoNotOptimize(format(buffer));
                                   benchmark::ClobberMemory();
                                 }
                               })
      ->ComputeStatistics("min", fastest);
}

template <typename Velkor, typename Libc>
void registerPair(Pair pair, Velkor velkor, Libc libc) {
  checkSameText(pair.name, velkor, libc);
  registerSide(pair.name + "/" + kVelkor, velkor);
  registerSide(pair.name + "/" + kLibc, libc);
  pairs().push_back(std::move(pair));
}

// A message whose FormatString and snprintf forms share format and
// arguments.
template <typename... Args>
void registerMessage(const char* name, bool inFive, const char* format, Args... args) {
  registerPair(
      {name, inFive, true},
      [format, args...](char* buffer) { return FormatString(buffer, kBufferSize, opaque(format), args...); },
      [format, args...](char* buffer) { return std::snprintf(buffer, kBufferSize, opaque(format), args...); });
}

const char* const kMessages[] = {
    "[KelOcDebug] VelkorPeiEntryPoint[Start]\n",
    "[KelOcDebug] VelkorPeiInit[Start]\n",
    "[KelOcDebug] GetVariable MonotonicCounter\n",
    "[KelOcDebug] GetVariable MonotonicCounter IsFirstBoot = %d.\n",
    "[KelOcDebug] GetVariable Setup Data.\n",
    "[KelOcDebug] VelkorPeiInit - End, VELKOR_CMOS = 0x%x\n",
    "[KelOcDebug] VelkorPeiEntryPoint[End]\n",
};
constexpr int kIsFirstBoot = 1;
constexpr unsigned kRecordedLevel = 0x7F;

const EFI_GUID kGuid = {0x9CA93627, 0xB65B, 0x4324, {0xA2, 0x02, 0xC0, 0xB4, 0x61, 0x76, 0x45, 0x43}};
constexpr EFI_STATUS kStatus = 0x8000000E;

// All seven messages in one go, as one boot sends them.
void registerAllSeven() {
  auto velkor = [](char* buffer) {
    INT32 total = FormatString(buffer, kBufferSize, opaque(kMessages[0]));
    total += FormatString(buffer, kBufferSize, opaque(kMessages[1]));
    total += FormatString(buffer, kBufferSize, opaque(kMessages[2]));
    total += FormatString(buffer, kBufferSize, opaque(kMessages[3]), kIsFirstBoot);
    total += FormatString(buffer, kBufferSize, opaque(kMessages[4]));
    total += FormatString(buffer, kBufferSize, opaque(kMessages[5]), kRecordedLevel);
    total += FormatString(buffer, kBufferSize, opaque(kMessages[6]));
    return total;
  };
  auto libc = [](char* buffer) {
    int total = std::snprintf(buffer, kBufferSize, opaque(kMessages[0]));
    total += std::snprintf(buffer, kBufferSize, opaque(kMessages[1]));
    total += std::snprintf(buffer, kBufferSize, opaque(kMessages[2]));
    total += std::snprintf(buffer, kBufferSize, opaque(kMessages[3]), kIsFirstBoot);
    total += std::snprintf(buffer, kBufferSize, opaque(kMessages[4]));
    total += std::snprintf(buffer, kBufferSize, opaque(kMessages[5]), kRecordedLevel);
    total += std::snprintf(buffer, kBufferSize, opaque(kMessages[6]));
    return total;
  };
  registerPair({"AllSevenMessages", false, false}, velkor, libc);
}

void registerAll() {
  registerMessage("Message1EntryStart", true, kMessages[0]);
  registerMessage("Message2InitStart", true, kMessages[1]);
  registerMessage("Message3GetCounter", true, kMessages[2]);
  registerMessage("Message4FirstBoot", false, kMessages[3], kIsFirstBoot);
  registerMessage("Message5SetupData", true, kMessages[4]);
  registerMessage("Message6InitEnd", false, kMessages[5], kRecordedLevel);
  registerMessage("Message7EntryEnd", true, kMessages[6]);
  registerPair(
      {"Guid", false, false},
      [](char* buffer) { return FormatString(buffer, kBufferSize, opaque("%g"), &kGuid); },
      [](char* buffer) {
        return std::snprintf(buffer, kBufferSize, opaque("%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x"),
                             kGuid.Data1, kGuid.Data2, kGuid.Data3, kGuid.Data4[0], kGuid.Data4[1], kGuid.Data4[2],
                             kGuid.Data4[3], kGuid.Data4[4], kGuid.Data4[5], kGuid.Data4[6], kGuid.Data4[7]);
      });
  registerPair(
      {"Status", false, false}, [](char* buffer) { return FormatString(buffer, kBufferSize, opaque("%r"), kStatus); },
      [](char* buffer) { return std::snprintf(buffer, kBufferSize, opaque("%s"), "EFI_NOT_FOUND"); });
  registerAllSeven();
}

// Shows the usual console table and keeps each benchmark's real time per
// iteration in nanoseconds: the fastest repetition when repetitions are
// asked for, the single run otherwise.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      bool minimum = run.run_type == Run::RT_Aggregate && run.aggregate_name == "min";
      if (run.run_type != Run::RT_Iteration && !minimum) continue;
      std::string name = run.run_name.function_name;
      if (minimum || !fromMinimum_.count(name)) {
        nanoseconds_[name] = run.GetAdjustedRealTime() * toNanoseconds(run.time_unit);
        if (minimum) fromMinimum_[name] = true;
      }
    }
  }

  // Real time in ns of one side of a pair, or a negative value when that
  // benchmark did not run (filtered out).
  double time(const std::string& pair, const std::string& side) const {
    auto found = nanoseconds_.find(pair + "/" + side);
    return found == nanoseconds_.end() ? -1.0 : found->second;
  }

 private:
  static double toNanoseconds(benchmark::TimeUnit unit) {
    switch (unit) {
      case benchmark::kNanosecond: return 1.0;
      case benchmark::kMicrosecond: return 1e3;
      case benchmark::kMillisecond: return 1e6;
      case benchmark::kSecond: return 1e9;
    }
    return 1.0;
  }
  std::map<std::string, double> nanoseconds_;
  std::map<std::string, bool> fromMinimum_;
};

void printRow(const std::string& name, double velkor, double libc) {
  std::printf("%-34s %14.1f %12.1f %8.2f\n", name.c_str(), velkor, libc, velkor / libc);
}

void printSummary(const RecordingReporter& reporter) {
  std::printf("\n%-34s %14s %12s %8s\n", "pair", "FormatString ns", "snprintf ns", "ratio");
  double five[2] = {0, 0};
  double seven[2] = {0, 0};
  bool complete = true;
  for (const auto& pair : pairs()) {
    double velkor = reporter.time(pair.name, kVelkor);
    double libc = reporter.time(pair.name, kLibc);
    if (velkor < 0 || libc < 0) {
      complete = complete && !pair.inSeven;
      continue;
    }
    printRow(pair.name, velkor, libc);
    if (pair.inFive) five[0] += velkor, five[1] += libc;
    if (pair.inSeven) seven[0] += velkor, seven[1] += libc;
  }
  if (!complete) return;
  std::printf("\n");
  printRow("five messages without conversion", five[0], five[1]);
  printRow("all seven messages (sum)", seven[0], seven[1]);
}


// Many short repetitions in random order, so that both sides of a pair
// meet the same load on the machine; the summary takes each side's
// fastest. Options given on the command line come later and so win.
const char* const kDefaultOptions[] = {
    "--benchmark_repetitions=50",
    "--benchmark_min_time=0.004",
    "--benchmark_enable_random_interleaving=true",
    "--benchmark_report_aggregates_only=true",
};

}  // namespace

int main(int argc, char** argv) {
  registerAll();
  std::vector<char*> arguments(argv, argv + 1);
  for (const char* option : kDefaultOptions) arguments.push_back(const_cast<char*>(option));
  arguments.insert(arguments.end(), argv + 1, argv + argc);
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) return 1;
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  printSummary(reporter);
  return 0;
}
