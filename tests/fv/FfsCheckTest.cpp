// The one FFS check and its users: the library's check on bytes, the
// inserter, the packer and the trial image of a real-core boot, each given
// every case of the shared table, taking the sound files and refusing the
// others in the same words.
#include <gtest/gtest.h>

#include <filesystem>

#include "formats/FfsCheck.h"
#include "formats/FormatError.h"
#include "realcore/FirmwareError.h"
#include "realcore/FlashImage.h"
#include "tests/fv/FfsCases.h"
#include "tests/fv/FvTestSupport.h"

namespace velkor::fv::test {
namespace {

// The refusal's one line, or empty when the file is taken.
std::string libraryAnswer(const FfsCase& c, bool peim) {
  try {
    if (peim) {
      checkPeimFile("case.ffs", c.file);
    } else {
      checkFfsFile(c.file, "case.ffs");
    }
  } catch (const FormatError& e) {
    return e.what();
  }
  return "";
}

void expectAnswer(const FfsCase& c, bool peim, int exitCode, const std::string& err) {
  const bool refused = !c.mention.empty() && (peim || !c.peimOnly);
  if (!refused) {
    EXPECT_EQ(exitCode, 0) << err;
    return;
  }
  EXPECT_EQ(exitCode, 1) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find(c.mention), std::string::npos) << err;
}

TEST(FfsCheck, TheLibraryTakesAndRefusesEachCase) {
  for (const FfsCase& c : ffsCases()) {
    SCOPED_TRACE(c.name);
    for (bool peim : {true, false}) {
      const std::string answer = libraryAnswer(c, peim);
      expectAnswer(c, peim, answer.empty() ? 0 : 1, answer.empty() ? "" : answer + "\n");
      if (!answer.empty()) {
        EXPECT_NE(answer.find("case.ffs"), std::string::npos) << answer;
      }
    }
  }
}

TEST(FfsCheck, TheInserterTakesAndRefusesEachCase) {
  for (const FfsCase& c : ffsCases()) {
    SCOPED_TRACE(c.name);
    ScratchDirectory scratch;
    const std::filesystem::path out = scratch.path() / "out.fd";
    const std::string file = scratch.file("case.ffs", c.file).string();
    const ProgramResult r = runTool({"insert", VELKOR_OVMF_CODE, out.string(), file});
    expectAnswer(c, true, r.exitCode, r.err);
    if (r.exitCode != 0) {
      EXPECT_EQ(r.err.rfind("velkor-fv: error: " + file, 0), 0u) << r.err;
      EXPECT_FALSE(std::filesystem::exists(out));
    }
  }
}

TEST(FfsCheck, ThePackerTakesAndRefusesEachCase) {
  for (const FfsCase& c : ffsCases()) {
    SCOPED_TRACE(c.name);
    ScratchDirectory scratch;
    const std::filesystem::path out = scratch.path() / "out.fv";
    const std::string file = scratch.file("case.ffs", c.file).string();
    const ProgramResult r = velkor::test::runProgram({VELKOR_PACK, "fv", file, "-o", out.string()});
    expectAnswer(c, false, r.exitCode, r.err);
    if (r.exitCode != 0) {
      EXPECT_EQ(r.err.rfind("velkor-pack: error: " + file, 0), 0u) << r.err;
      EXPECT_FALSE(std::filesystem::exists(out));
    }
  }
}

TEST(FfsCheck, TheTrialImageTakesAndRefusesEachCase) {
  const FlashImage code = realcore::readCodeImage(VELKOR_OVMF_CODE);
  for (const FfsCase& c : ffsCases()) {
    SCOPED_TRACE(c.name);
    ScratchDirectory scratch;
    const std::filesystem::path out = scratch.path() / "flash.fd";
    const std::string file = scratch.file("case.ffs", c.file).string();
    std::string err;
    try {
      realcore::writeTrialImage(code, VELKOR_OVMF_CODE, {file}, realcore::Placement::AfterMemory, out.string());
    } catch (const realcore::FirmwareError& e) {
      err = std::string(e.what()) + "\n";
    }
    expectAnswer(c, true, err.empty() ? 0 : 1, err);
    if (!err.empty()) {
      EXPECT_NE(err.find(file), std::string::npos) << err;
      EXPECT_FALSE(std::filesystem::exists(out));
    }
  }
}

}  // namespace
}  // namespace velkor::fv::test
