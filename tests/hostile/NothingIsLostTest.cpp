// Nothing is lost: outputs are written whole or not at all. A failed write
// (a file-size limit, a device) leaves the destination as it was and no
// partial file beside it; an output that is also an input is refused
// unless --in-place asks for it; and `insert --in-place IN IN` works.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "tests/hostile/Refusal.h"
#include "tests/hostile/Workbench.h"

namespace velkor::hostile {
namespace {

namespace fs = std::filesystem;

using test::fileText;

TEST(NothingIsLost, InsertInPlaceWritesTheImageWhole) {
  const Workbench w;
  const std::string image = w.flash.string();
  const std::string before = fileText(image);
  const test::ProgramResult insert = test::runProgram({kFv, "insert", "--in-place", image, image, w.peim.string()});
  ASSERT_EQ(insert.exitCode, 0) << insert.err;
  EXPECT_EQ(fileText(image).size(), before.size());
  EXPECT_NE(fileText(image), before);
  const test::ProgramResult info = test::runProgram({kFv, "info", image});
  EXPECT_EQ(info.exitCode, 0) << info.err;
  EXPECT_NE(info.out.find("43424140-4544-4746-4849-4A4B4C4D4E01"), std::string::npos) << info.out;
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(w.folder())) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names.size(), 5u) << "a temporary file was left behind";
}

// A name of 255 characters, the file system's limit, is written like any
// other: the temporary file beside it has a short name of its own.
TEST(NothingIsLost, OutputsNamedAtTheFileSystemsLimitAreWritten) {
  const Workbench w;
  // The limit is on one path component, so the folder in front does not count towards it. A
  // temporary name made by adding a suffix to this one would be too long to create.
  const fs::path longName = w.folder() / std::string(255, 'o');
  const std::vector<std::vector<std::string>> commands = {
      {kFv, "insert", w.flash.string(), longName.string(), w.peim.string()},
      {kPack, "te", kShippedImage, "-o", longName.string()},
      {kPack, "ffs", "--guid", kFileGuid, "--image", w.pe.string(), "--depex", w.depex.string(), "--ui", "Tiny",
       "--module-version", "1", "-o", longName.string()},
  };
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(command[1]);
    // Each command must create the file itself, or the check below could pass on what the command
    // before it wrote. Removing a file that does not exist is no error, so the first round passes
    // here too.
    fs::remove(longName);
    const test::ProgramResult r = test::runProgram(command);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::is_regular_file(longName));
  }
}

TEST(NothingIsLost, FailedWritesAndOutputsOverInputsLeaveEveryFileAsItWas) {
  const Workbench w;
  const fs::path old = w.file("old.bin", Bytes(100, 0x5A));
  const fs::path link = w.folder() / "link-to-tiny.efi";
  fs::create_symlink(w.pe, link);
  const fs::path flashLink = w.folder() / "link-to-flash.fd";
  fs::create_symlink(w.flash, flashLink);
  const std::string te = w.te.string(), pe = w.pe.string(), flash = w.flash.string(), peim = w.peim.string();
  // The small flash with the PEIM in it, for replace and remove.
  const std::string withPeim = (w.folder() / "with-peim.fd").string();
  ASSERT_EQ(test::runProgram({kFv, "insert", flash, withPeim, peim}).exitCode, 0);
  const std::string peimGuid = "43424140-4544-4746-4849-4A4B4C4D4E01";
  // Where velkor-sim --firmware keeps a boot: its flash image is the first file written there.
  const fs::path keep = w.folder() / "keep";
  fs::create_directory(keep);
  const std::vector<std::string> ffs = {kPack, "ffs", "--guid", kFileGuid, "--image", pe, "--depex",
                                        w.depex.string(), "--ui", "Tiny", "--module-version", "1", "-o"};
  auto ffsTo = [&](const std::string& out) {
    std::vector<std::string> command = ffs;
    command.push_back(out);
    return command;
  };
  const test::RunLimits smallDisk = {.fileSizeBytes = 512, .cpuSeconds = 60};
  const Refusal refusals[] = {
      {.name = "insert over one of its FFS files",
       .command = {kFv, "insert", flash, peim, peim},
       .inputs = {w.flash},
       .output = w.peim,
       .mentions = {peim, "overwrite the input"}},
      {.name = "pack te over its input",
       .command = {kPack, "te", pe, "-o", pe},
       .output = w.pe,
       .mentions = {pe, "overwrite the input"}},
      {.name = "pack te over its input through a link",
       .command = {kPack, "te", pe, "-o", link.string()},
       .output = w.pe,
       .mentions = {link.string(), "overwrite the input"}},
      {.name = "pack ffs over its image", .command = ffsTo(pe), .output = w.pe, .mentions = {pe, "overwrite the input"}},
      {.name = "pack fv over its file",
       .command = {kPack, "fv", peim, "-o", peim},
       .output = w.peim,
       .mentions = {peim, "overwrite the input"}},
      {.name = "insert over its image without --in-place",
       .command = {kFv, "insert", flash, flash, peim},
       .inputs = {w.flash, w.peim},
       .mentions = {flash, "is the input image; give --in-place"}},
      {.name = "replace over its image without --in-place",
       .command = {kFv, "replace", withPeim, withPeim, peim},
       .inputs = {withPeim, w.peim},
       .mentions = {withPeim, "give --in-place"}},
      {.name = "remove over its image through a link without --in-place",
       .command = {kFv, "remove", flash, flashLink.string(), peimGuid},
       .inputs = {w.flash},
       .mentions = {flashLink.string(), "give --in-place"}},
      {.name = "replace over one of its FFS files",
       .command = {kFv, "replace", withPeim, peim, peim},
       .inputs = {withPeim},
       .output = w.peim,
       .mentions = {peim, "overwrite the input"}},
      {.name = "remove on a full disk",
       .command = {kFv, "remove", withPeim, old.string(), peimGuid},
       .inputs = {withPeim},
       .output = old,
       .mentions = {old.string(), "cannot write the file"},
       .limits = smallDisk},
      {.name = "replace to a device",
       .command = {kFv, "replace", withPeim, "/dev/full", peim},
       .inputs = {withPeim, w.peim},
       .mentions = {"/dev/full", "not a regular file"}},
      {.name = "insert on a full disk",
       .command = {kFv, "insert", flash, old.string(), peim},
       .inputs = {w.flash, w.peim},
       .output = old,
       .mentions = {old.string(), "cannot write the file"},
       .limits = smallDisk},
      {.name = "pack ffs on a full disk",
       .command = ffsTo(old.string()),
       .inputs = {w.pe},
       .output = old,
       .mentions = {old.string(), "cannot write the file"},
       .limits = smallDisk},
      {.name = "pack te on a full disk",
       .command = {kPack, "te", kShippedImage, "-o", old.string()},
       .inputs = {kShippedImage},
       .output = old,
       .mentions = {old.string(), "cannot write the file"},
       .limits = smallDisk},
      {.name = "pack fv on a full disk",
       .command = {kPack, "fv", peim, "-o", old.string()},
       .inputs = {w.peim},
       .output = old,
       .mentions = {old.string(), "cannot write the file"},
       .limits = smallDisk},
      {.name = "sim --firmware keeping its boot on a full disk",
       .command = {kSim, "--firmware", kOvmfCode, "--keep", keep.string()},
       .inputs = {kOvmfCode},
       .output = keep / "flash.fd",
       .mentions = {(keep / "flash.fd").string(), "cannot write the file"},
       .limits = smallDisk},
      {.name = "pack te to a device",
       .command = {kPack, "te", kShippedImage, "-o", "/dev/full"},
       .inputs = {kShippedImage},
       .mentions = {"/dev/full", "not a regular file"}},
      {.name = "insert to a device",
       .command = {kFv, "insert", flash, "/dev/full", peim},
       .inputs = {w.flash, w.peim},
       .mentions = {"/dev/full", "not a regular file"}},
  };
  for (const Refusal& refusal : refusals) expectRefusal(refusal);
  EXPECT_EQ(fileText(old), std::string(100, 0x5A));
}

// velkor-sim --firmware --keep DIR writes only files it makes itself:
// an input lying in DIR under a kept name, a link there (to the scenario)
// and a folder taking a kept file's name are refused in one line before a
// boot, and a run refused after the flash image was made leaves DIR as it
// was, an earlier boot's files there too, and no DIR where there was none.
TEST(NothingIsLost, KeepWritesOnlyFilesItMakesAndNothingWhenRefused) {
  const Workbench w;
  const fs::path scenario = w.file("scenario.json", Bytes{'{', '}', '\n'});
  const fs::path withInput = w.folder() / "holds-the-firmware", withLink = w.folder() / "holds-a-link",
                 withFolder = w.folder() / "holds-a-folder", earlier = w.folder() / "earlier-boot",
                 missing = w.folder() / "not-yet";
  for (const fs::path& dir : {withInput, withLink, withFolder, earlier}) fs::create_directory(dir);
  fs::copy_file(kOvmfCode, withInput / "flash.fd");
  fs::create_symlink(scenario, withLink / "console.log");
  fs::create_directory(withFolder / "events.bin");
  const fs::path earlierLog = earlier / "console.log";
  std::ofstream(earlierLog) << "an earlier boot\n";
  // Room for the flash image but not beside that many bytes of CODE: refused
  // once the image is made.
  const fs::path bigVars = w.folder() / "big-vars.fd";
  std::ofstream(bigVars).close();
  fs::resize_file(bigVars, 6 << 20);
  const Refusal refusals[] = {
      {.name = "the firmware given lies in DIR under the flash image's name",
       .command = {kSim, "--firmware", (withInput / "flash.fd").string(), "--keep", withInput.string()},
       .inputs = {withInput / "flash.fd"},
       .output = withInput / "flash.fd",
       .mentions = {(withInput / "flash.fd").string(), "would overwrite the input"}},
      {.name = "a link in DIR to the scenario, under a log's name",
       .command = {kSim, "--firmware", kOvmfCode, "--keep", withLink.string(), scenario.string()},
       .inputs = {scenario},
       .output = withLink / "console.log",
       .mentions = {(withLink / "console.log").string(), "is a symbolic link"}},
      {.name = "a folder taking a kept file's name",
       .command = {kSim, "--firmware", kOvmfCode, "--keep", withFolder.string()},
       .output = withFolder / "events.bin",
       .mentions = {(withFolder / "events.bin").string(), "is a directory"}},
      {.name = "a run refused after its flash image, over an earlier boot",
       .command = {kSim, "--firmware", kOvmfCode, "--vars", bigVars.string(), "--keep", earlier.string()},
       .inputs = {earlierLog},
       .output = earlier / "flash.fd",
       .mentions = {bigVars.string(), "exceed the 8 MiB of system flash"}},
      {.name = "a run refused after its flash image, into a DIR it made",
       .command = {kSim, "--firmware", kOvmfCode, "--vars", bigVars.string(), "--keep", (missing / "boot").string()},
       .output = missing,
       .mentions = {bigVars.string(), "exceed the 8 MiB of system flash"}},
  };
  for (const Refusal& refusal : refusals) expectRefusal(refusal);
  EXPECT_TRUE(fs::is_symlink(withLink / "console.log"));
}

// Paths reach QEMU's option parser whole, where a comma would end a value:
// a kept folder and a scratch folder (TMPDIR) with commas boot as any other.
TEST(NothingIsLost, PathsWithCommasBootAsAnyOther) {
  const Workbench w;
  const fs::path keep = w.folder() / "k,x";
  const fs::path tmp = w.folder() / "tmp,dir";
  fs::create_directory(tmp);
  const struct {
    const char* name;
    std::vector<std::string> command;
  } rows[] = {
      {"--keep k,x", {kSim, "--firmware", kOvmfCode, "--keep", keep.string()}},
      {"TMPDIR with a comma", {"/usr/bin/env", "TMPDIR=" + tmp.string(), kSim, "--firmware", kOvmfCode}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const test::ProgramResult r = test::runProgram(row.command, {.cpuSeconds = 120});
    EXPECT_EQ(r.exitCode, 0) << r.err << r.out;
    EXPECT_THAT(r.out, ::testing::HasSubstr("Against the native run: agrees"));
  }
  EXPECT_FALSE(fileText(keep / "events.bin").empty());
  EXPECT_TRUE(fs::is_empty(tmp)) << "the scratch folder was left";
}

// A TMPDIR where no scratch folder can be made is a refusal in one line.
TEST(NothingIsLost, AScratchFolderThatCannotBeMadeIsOneLine) {
  const Workbench w;
  for (const fs::path& tmp : {w.folder() / "missing", w.flash}) {
    SCOPED_TRACE(tmp.string());
    const test::ProgramResult r =
        test::runProgram({"/usr/bin/env", "TMPDIR=" + tmp.string(), kSim, "--firmware", kOvmfCode});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, ::testing::MatchesRegex("velkor-sim: error: [^\n]*cannot make a scratch directory there[^\n]*\n"));
  }
}

}  // namespace
}  // namespace velkor::hostile
