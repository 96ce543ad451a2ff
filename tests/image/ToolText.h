// Reading what the tools the image tests run print and leave behind.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace velkor::image_test {

std::string readText(const std::filesystem::path& path);

std::vector<std::string> splitLines(const std::string& text);

// The value after "Key: " on the first line that starts with it once
// leading blanks are skipped; empty when no line does.
std::string fieldValue(const std::string& text, const std::string& key);

}  // namespace velkor::image_test
