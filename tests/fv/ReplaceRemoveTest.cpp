// `velkor-fv replace` and `remove` end to end on Debian's OVMF image: a
// file replaced sits under its GUID with its new bytes and keeps its place
// in the a-priori list; a file removed is gone from the volume and the
// list; the images stay their size, UEFIExtract finds them sound, insert,
// remove and insert again give the first image back, and what the commands
// refuse leaves the input as it was and writes nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

#include "formats/FfsLayout.h"
#include "formats/FileIo.h"
#include "formats/Limits.h"
#include "tests/fv/FvTestSupport.h"

namespace velkor::fv::test {
namespace {

using ::testing::HasSubstr;

// The size bound applies to the tool's own output too, so an image that grew past the limit would
// not be read back.
Bytes read(const std::filesystem::path& path) { return readFileBounded(path, kMaxFlashImageBytes); }

// The GUIDs of the PEI volume's a-priori list, as info --json gives them.
std::vector<std::string> aprioriOf(const std::filesystem::path& image) {
  // The exit code isn't looked at here: if info fails and prints no JSON, parse throws and the
  // test fails by that exception.
  const ProgramResult info = runTool({"info", "--json", image.string()});
  const nlohmann::json description = nlohmann::json::parse(info.out);
  std::vector<std::string> names;
  // A std::function, because the lambda has to call itself by name to reach volumes nested at any
  // depth.
  std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& value) {
    // The GUID is that of the PEI a-priori file, so lists held by files of other names are passed
    // over. Entries are collected in list order, which makes a comparison of two results a check
    // of order as well as of membership.
    if (value.is_object() && value.contains("apriori") && value["apriori"].is_array() &&
        value["guid"] == "1B45CC0A-156A-428A-AF62-49864DA0E6E6") {
      for (const auto& entry : value["apriori"]) names.push_back(entry["guid"]);
    }
    // Structured means object or array; iterating an object gives its values, so one loop serves
    // both.
    if (value.is_structured()) {
      for (const auto& item : value) walk(item);
    }
  };
  walk(description);
  return names;
}

// GoogleTest builds a new fixture for each test, so the tests share no files. `scratch` must stay
// the first member: members are initialised in the order they are declared, and the ones below
// write into it or build paths from it.
class ReplaceAndRemove : public ::testing::Test {
 protected:
  ScratchDirectory scratch;
  std::string first = scratch.file("First.ffs", makePeim({.name = testGuid(1), .ui = "First"})).string();
  std::string second = scratch.file("Second.ffs", makePeim({.name = testGuid(2), .ui = "Second"})).string();
  // Has the GUID of `first` but another image kind, size and UI name, so that a replacement can be
  // told from the original.
  std::string firstAgain =
      scratch.file("FirstAgain.ffs", makePeim({.name = testGuid(1), .image = ImageKind::Te, .imageSize = 0x600,
                                               .ui = "FirstAgain"}))
          .string();
  std::filesystem::path inserted = scratch.path() / "inserted.fd";
  std::filesystem::path out = scratch.path() / "out.fd";

  // Each test starts from an image holding both files, with both named in the a-priori list. A
  // fatal failure here keeps the test body from running on a missing image.
  void SetUp() override {
    const ProgramResult insert = runTool({"insert", "--apriori", VELKOR_OVMF_CODE, inserted.string(), first, second});
    ASSERT_EQ(insert.exitCode, 0) << insert.err;
  }

  // The header of test file `number` in the image's PEI volume, if it is there.
  static std::optional<FileHeader> peiFile(const Bytes& image, std::uint8_t number) {
    // The header is returned as a copy and not as a pointer, since `where` ends with this call.
    const CompressedPeiVolume where = findCompressedPeiVolume(image);
    const FileHeader* file = where.pei.find(testGuid(number));
    return file ? std::optional(*file) : std::nullopt;
  }
};

// The a-priori list holds GUIDs and the new file has the old one's GUID, so an unchanged list,
// order included, is what shows that the place was kept.
TEST_F(ReplaceAndRemove, ReplaceTakesTheFilesPlaceUnderItsGuidAndKeepsTheAprioriList) {
  const ProgramResult replace = runTool({"replace", inserted.string(), out.string(), firstAgain});
  ASSERT_EQ(replace.exitCode, 0) << replace.err;
  EXPECT_THAT(replace.out, HasSubstr(firstAgain + ": " + testGuid(1).text() + " at "));
  EXPECT_THAT(replace.out, HasSubstr(", in place of the file of "));
  const Bytes image = read(out);
  EXPECT_EQ(image.size(), ovmfImage().size());
  EXPECT_EQ(uefiExtractComplaints(image), "");
  ASSERT_TRUE(peiFile(image, 1));
  ASSERT_TRUE(peiFile(image, 2));
  const ProgramResult info = runTool({"info", out.string()});
  // The old UI name, "First", does not contain this text, so finding it shows that the new bytes
  // are in the volume.
  EXPECT_THAT(info.out, HasSubstr("FirstAgain"));
  EXPECT_EQ(aprioriOf(out), aprioriOf(inserted));
}

// The volume's last file replaced: its room goes back to the free space
// before the new file is placed, so that the new one starts where the old
// one did and no pad file of the old one's size is left before it.
TEST_F(ReplaceAndRemove, ReplacingTheLastFilePutsTheNewOneWhereTheOldOneWas) {
  const std::string secondAgain =
      scratch.file("SecondAgain.ffs", makePeim({.name = testGuid(2), .imageSize = 0x800, .ui = "SecondAgain"}))
          .string();
  const ProgramResult replace = runTool({"replace", inserted.string(), out.string(), secondAgain});
  ASSERT_EQ(replace.exitCode, 0) << replace.err;
  const CompressedPeiVolume was = findCompressedPeiVolume(read(inserted));
  const CompressedPeiVolume is = findCompressedPeiVolume(read(out));
  ASSERT_EQ(was.pei.files.back().name, testGuid(2)) << "the file replaced is the last";
  const FileHeader* old = was.pei.find(testGuid(2));
  const FileHeader* now = is.pei.find(testGuid(2));
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(now->offset, old->offset);
  EXPECT_GT(now->size, old->size);
  EXPECT_EQ(is.pei.files.size(), was.pei.files.size()) << "no pad file more";
  EXPECT_EQ(is.pei.files.back().name, testGuid(2));
  EXPECT_EQ(is.pei.freeOffset, (now->end() + 7) & ~std::size_t{7});
  EXPECT_EQ(uefiExtractComplaints(read(out)), "");
}

// What insert --apriori and remove write, the a-priori file rebuilt each
// time, reads back in both volume versions: in FFSv3 with the large-file
// header the file had.
TEST(FvVolumeVersions, WhatEachEditWritesReadsBack) {
  const Bytes listed = makeAprioriFile({testGuid(0xA0)});
  for (bool ffs3 : {false, true}) {
    SCOPED_TRACE(ffs3 ? "FFSv3, a large-file header" : "FFSv2");
    ScratchDirectory scratch;
    const Bytes apriori =
        ffs3 ? makeLargeFile(ffs::kPeiAprioriFile, 0x02, Bytes(listed.begin() + 24, listed.end())) : listed;
    const std::string flash =
        scratch.file("flash.fd", makeFlash(makeVolume({apriori, makePeim({.name = testGuid(0xA0)})}, 0x10000, ffs3)))
            .string();
    const std::string peim = scratch.file("First.ffs", makePeim({.name = testGuid(1)})).string();
    const std::string inserted = (scratch.path() / "inserted.fd").string();
    const std::string removed = (scratch.path() / "removed.fd").string();
    const ProgramResult insert = runTool({"insert", "--apriori", flash, inserted, peim});
    ASSERT_EQ(insert.exitCode, 0) << insert.err;
    EXPECT_EQ(aprioriOf(inserted), (std::vector<std::string>{testGuid(0xA0).text(), testGuid(1).text()}));
    const ProgramResult remove = runTool({"remove", inserted, removed, testGuid(1).text()});
    ASSERT_EQ(remove.exitCode, 0) << remove.err;
    EXPECT_EQ(aprioriOf(removed), std::vector<std::string>{testGuid(0xA0).text()});
    for (const std::string& image : {inserted, removed}) {
      const ProgramResult info = runTool({"info", image});
      EXPECT_EQ(info.exitCode, 0) << info.err;
      const CompressedPeiVolume volume = findCompressedPeiVolume(read(image));
      const FileHeader* file = volume.pei.find(ffs::kPeiAprioriFile);
      ASSERT_NE(file, nullptr);
      EXPECT_EQ(file->headerSize, ffs3 ? 32u : 24u);
    }
  }
}

// The second file is the control: it must still be found, and its a-priori entry must stay.
TEST_F(ReplaceAndRemove, RemoveTakesTheFileOutOfTheVolumeAndTheAprioriList) {
  const ProgramResult remove = runTool({"remove", inserted.string(), out.string(), testGuid(1).text()});
  ASSERT_EQ(remove.exitCode, 0) << remove.err;
  EXPECT_THAT(remove.out, HasSubstr(testGuid(1).text() + ": removed from "));
  EXPECT_THAT(remove.out, HasSubstr(", and from the a-priori list"));
  const Bytes image = read(out);
  EXPECT_EQ(image.size(), ovmfImage().size());
  EXPECT_EQ(uefiExtractComplaints(image), "");
  EXPECT_FALSE(peiFile(image, 1));
  EXPECT_TRUE(peiFile(image, 2));
  // The expected list is derived from the input's own, so the stock entries and their order are
  // checked along with the missing one.
  std::vector<std::string> expected = aprioriOf(inserted);
  std::erase(expected, testGuid(1).text());
  EXPECT_EQ(aprioriOf(out), expected);
}

// Goes through a full cycle: both files out, compared with the stock image, then both in again,
// compared with the image SetUp made.
TEST_F(ReplaceAndRemove, RemovingEveryInsertedFileGivesTheRoomAndTheListBack) {
  const ProgramResult remove =
      runTool({"remove", inserted.string(), out.string(), testGuid(1).text(), testGuid(2).text()});
  ASSERT_EQ(remove.exitCode, 0) << remove.err;
  // Equal free offsets mean that the free space starts where it does in the stock volume, so the
  // removed files leave no gap behind them.
  const CompressedPeiVolume stock = findCompressedPeiVolume(ovmfImage());
  const CompressedPeiVolume emptied = findCompressedPeiVolume(read(out));
  EXPECT_EQ(emptied.pei.freeOffset, stock.pei.freeOffset);
  EXPECT_EQ(aprioriOf(out), aprioriOf(VELKOR_OVMF_CODE));
  EXPECT_EQ(uefiExtractComplaints(read(out)), "");
  // Inserted again, the files go where they went the first time.
  const std::string again = (scratch.path() / "again.fd").string();
  // The input is the emptied image and not the stock one, so this insert depends on what remove
  // left.
  ASSERT_EQ(runTool({"insert", "--apriori", out.string(), again, first, second}).exitCode, 0);
  const std::optional<FileHeader> reinserted = peiFile(read(again), 1), original = peiFile(read(inserted), 1);
  // Both must hold a value before the offsets below are read through them.
  ASSERT_TRUE(reinserted && original);
  EXPECT_EQ(reinserted->offset, original->offset);
  EXPECT_EQ(aprioriOf(again), aprioriOf(inserted));
}

// The cases share one output path and one input. That works because none may write either, and
// both are checked after every case.
TEST_F(ReplaceAndRemove, RefusalsLeaveTheInputAndWriteNothing) {
  const Bytes before = read(inserted);
  const std::string stray = scratch.file("Stray.ffs", makePeim({.name = testGuid(9)})).string();
  // Exit code 2 marks an argument that can't be read as a GUID at all; the others are well-formed
  // requests that the image's contents rule out, and give 1.
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    const char* fault;
    int exitCode;
  } cases[] = {
      {"replace of a file the volume does not hold", {"replace", inserted.string(), out.string(), stray},
       "is not in the PEI volume", 1},
      {"remove of a file the volume does not hold", {"remove", inserted.string(), out.string(), testGuid(9).text()},
       "is not in the PEI volume", 1},
      {"remove of the PEI core", {"remove", inserted.string(), out.string(), "52C05B14-0B98-496C-BC3B-04B50211D680"},
       "a pei-core file, not a PEIM", 1},
      {"remove of a name given twice", {"remove", inserted.string(), out.string(), testGuid(1).text(), testGuid(1).text()},
       "given twice", 1},
      {"remove of no GUID", {"remove", inserted.string(), out.string(), "E17A1E13"}, "is not a GUID", 2},
  };
  // A case that did write the output would make the later ones fail too, so look at the first
  // failure.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramResult run = runTool(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_THAT(run.err, HasSubstr(c.fault));
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_EQ(read(inserted), before);
  }
}

}  // namespace
}  // namespace velkor::fv::test
