// The FormatString fuzzer's corpus on the firmware image: each input,
// decoded as the fuzzer decodes it, is formatted by the host build and by
// the image's own FormatString with Size 1, the input's Size, a Size that
// holds the whole text and, when the whole text fitted, Size 0; the two
// must leave the same bytes in the whole buffer and return the same count.
// The checked-in seeds always run, and so does what the fuzz runs of this
// build tree have added to them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "emu/image/ImageError.h"
#include "fuzz/CountedFormat.h"
#include "fuzz/FormatInput.h"
#include "tests/emu/ImageFormatter.h"

namespace velkor::test {
namespace {

constexpr UINT32 kWholeSize = 4096;
// Bytes past the cut in which the engine must write nothing.
constexpr std::size_t kBeyondCut = 64;

// The fuzz runs' directory may not exist yet; the seeds' must.
std::vector<std::filesystem::path> filesIn(const char* dir) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  return files;
}

std::vector<uint8_t> slurp(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<FormatArgument> guestArguments(const std::vector<fuzz::FormatValue>& values) {
  std::vector<FormatArgument> out;
  for (const fuzz::FormatValue& v : values) {
    switch (v.kind) {
      case fuzz::ArgumentKind::Width:
      case fuzz::ArgumentKind::Int32:
        out.emplace_back(static_cast<uint32_t>(v.integer));
        break;
      case fuzz::ArgumentKind::Int64:
        out.emplace_back(v.integer);
        break;
      case fuzz::ArgumentKind::Text:
        out.emplace_back(v.text);
        break;
      case fuzz::ArgumentKind::WideText:
        out.emplace_back(v.wideText);
        break;
      case fuzz::ArgumentKind::Guid:
        out.emplace_back(v.guid);
        break;
    }
  }
  return out;
}

// The host's slots hold the values where the guest's words point to copies.
fuzz::ArgumentSlots hostSlots(const std::vector<fuzz::FormatValue>& values) {
  fuzz::ArgumentSlots slots{};
  for (size_t i = 0; i < values.size(); ++i) {
    const fuzz::FormatValue& v = values[i];
    switch (v.kind) {
      case fuzz::ArgumentKind::Text:
        slots[i] = reinterpret_cast<uint64_t>(v.text.c_str());
        break;
      case fuzz::ArgumentKind::WideText:
        slots[i] = reinterpret_cast<uint64_t>(v.wideText.c_str());
        break;
      case fuzz::ArgumentKind::Guid:
        slots[i] = reinterpret_cast<uint64_t>(&v.guid);
        break;
      default:
        slots[i] = v.integer;
        break;
    }
  }
  return slots;
}

TEST(FormatCorpus, TheImageFormatsEveryInputAsTheHostBuildDoes) {
  std::vector<std::filesystem::path> files = filesIn(VELKOR_FORMAT_SEEDS);
  ASSERT_FALSE(files.empty()) << "no seeds in " << VELKOR_FORMAT_SEEDS;
  const std::vector<std::filesystem::path> found = filesIn(VELKOR_FORMAT_CORPUS);
  files.insert(files.end(), found.begin(), found.end());
  ImageFormatter* image = nullptr;
  try {
    image = &shippedFormatter();
  } catch (const emu::ImageError& e) {
    FAIL() << "cannot call the firmware image's FormatString: " << e.what();
  }
  size_t disagreeing = 0;
  size_t replayed = 0;
  for (const std::filesystem::path& file : files) {
    const std::vector<uint8_t> bytes = slurp(file);
    const std::optional<fuzz::FormatInput> input = fuzz::decodeFormatInput(bytes.data(), bytes.size(), fuzz::kArgumentSlots);
    if (!input) continue;
    ++replayed;
    const fuzz::ArgumentSlots slots = hostSlots(input->arguments);
    const std::vector<FormatArgument> arguments = guestArguments(input->arguments);
    const auto both = [&](UINT32 size, std::size_t capacity) {
      FormatBytes host{std::vector<CHAR8>(capacity, static_cast<CHAR8>(kUnwritten)), 0};
      host.count = fuzz::countedFormat(host.buffer.data(), size, input->format.c_str(), slots).result;
      const ImageFormatter::Outcome guest = image->format(input->format, arguments, size, capacity);
      const std::string what = file.filename().string() + ", the format \"" + input->format + "\"";
      if (const std::optional<std::string> differ = formatDisagreement(what, size, host, guest)) {
        if (disagreeing++ < 10) ADD_FAILURE() << *differ;
      }
      return host;
    };
    both(1, 1 + kBeyondCut);
    both(input->size, input->size + kBeyondCut);
    const FormatBytes whole = both(kWholeSize, kWholeSize + kBeyondCut);
    if (whole.count >= 0 && static_cast<UINT32>(whole.count) < kWholeSize - 1) both(0, whole.count + 1 + kBeyondCut);
  }
  EXPECT_GT(replayed, 0u) << "none of the " << files.size() << " inputs decodes to a format call";
  EXPECT_EQ(disagreeing, 0u) << "calls in which the image and the host build disagree, of " << replayed
                             << " inputs; the first 10 shown above";
}

}  // namespace
}  // namespace velkor::test
