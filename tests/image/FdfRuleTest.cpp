// The FDF rules shipped beside the binary INF: each says at its top which
// FDF section it is, holds that one section, and takes its sections only
// from files that the INF lists and the build makes. The TE rule takes the
// INF's PE32 image, which the platform build converts, and the INF lists
// no TE image, which that build would convert into a second TE section.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/image/ImagesUnderTest.h"
#include "tests/image/ToolText.h"

namespace velkor::image_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// "PE32|VelkorPei.efi|*" lines of the INF's [Binaries.IA32]: file by type.
std::map<std::string, std::string> infBinaries() {
  std::map<std::string, std::string> files;
  const std::regex line(R"(^\s*([A-Z0-9_]+)\|([^|]+)\|\*\s*$)");
  for (const std::string& text : splitLines(readText(kImageDir + "/VelkorPei.inf"))) {
    std::smatch match;
    if (std::regex_match(text, match, line)) files[match[1]] = match[2];
  }
  return files;
}

// The "TYPE TYPE ... |.ext" lines of a rule: extension by section type.
std::vector<std::pair<std::string, std::string>> ruleFiles(const std::string& rule) {
  std::vector<std::pair<std::string, std::string>> files;
  const std::regex line(R"(^\s*([A-Z0-9_]+)\s+[A-Z0-9_]+\b.*\|\s*(\.[A-Za-z0-9]+)\s*$)");
  for (const std::string& text : splitLines(rule)) {
    std::smatch match;
    if (std::regex_match(text, match, line)) files.emplace_back(match[1], match[2]);
  }
  return files;
}

std::vector<std::string> sectionHeaders(const std::string& rule) {
  std::vector<std::string> headers;
  for (const std::string& text : splitLines(rule)) {
    if (!text.empty() && text[0] == '[') headers.push_back(text);
  }
  return headers;
}

struct Form {
  const char* file;
  std::vector<std::pair<std::string, std::string>> sections;  // type, extension
  std::vector<std::string> infTypes;                          // what the INF lists each section's file as
};

TEST(FdfRule, EachFormNamesOnlyFilesTheInfListsAndTheBuildMakes) {
  const std::map<std::string, std::string> binaries = infBinaries();
  ASSERT_FALSE(binaries.empty()) << readText(kImageDir + "/VelkorPei.inf");
  EXPECT_EQ(binaries.count("TE"), 0u) << readText(kImageDir + "/VelkorPei.inf");
  const Form forms[] = {
      {"VelkorPeiRule.fdf.inc", {{"PEI_DEPEX", ".depex"}, {"PE32", ".efi"}}, {"PEI_DEPEX", "PE32"}},
      {"VelkorPeiTeRule.fdf.inc", {{"PEI_DEPEX", ".depex"}, {"TE", ".efi"}}, {"PEI_DEPEX", "PE32"}},
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(form.file);
    const std::string rule = readText(kImageDir + "/" + form.file);
    const std::vector<std::string> lines = splitLines(rule);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "## @file");
    EXPECT_THAT(lines[1] + lines[2] + lines[3], HasSubstr("[Rule.Common.PEIM.BINARY]"));
    EXPECT_THAT(sectionHeaders(rule), ElementsAre("[Rule.Common.PEIM.BINARY]"));
    EXPECT_THAT(rule, HasSubstr("FILE PEIM = $(NAMED_GUID) {"));

    const auto files = ruleFiles(rule);
    ASSERT_EQ(files, form.sections) << rule;
    for (std::size_t i = 0; i < files.size(); ++i) {
      const auto& [type, extension] = files[i];
      SCOPED_TRACE(type);
      const auto listed = binaries.find(form.infTypes[i]);
      ASSERT_NE(listed, binaries.end()) << "the INF lists no " << form.infTypes[i] << " file";
      EXPECT_TRUE(listed->second.ends_with(extension)) << listed->second;
      EXPECT_TRUE(std::filesystem::exists(kImageDir + "/" + listed->second)) << listed->second;
    }
  }
}

}  // namespace
}  // namespace velkor::image_test
