// Options and the files they name: text that would break the one-line
// errors or an INF line is refused (and shown escaped), an unknown
// subcommand is named with the valid ones, --keep takes only a directory, --vars only what QEMU maps beside the
// CODE image, a block size has a maximum, an FFS file
// shorter than its header is refused naming it, and a TE image is checked
// before it is packaged, with the PE32 image whose alignment it keeps.
#include <gtest/gtest.h>

#include "formats/TeImage.h"
#include "tests/hostile/Refusal.h"
#include "tests/hostile/Workbench.h"

namespace velkor::hostile {
namespace {

// TE images broken in one field of their header each, and what the
// packer's refusal of them names.
const Mutation kBrokenTeImages[] = {
    {"nine bytes of VZ garbage as the image", [] { return Bytes{'V', 'Z', 1, 2, 3, 4, 5, 6, 7}; }, "TE header"},
    {"a TE section table past the end",
     [] {
       const Bytes te = teImage(3);
       return Bytes(te.begin(), te.begin() + 100);
     },
     "section table"},
    {"a TE image for x64",
     [] {
       Bytes te = teImage();
       put(te, 2, 2, 0x8664);  // machine
       return te;
     },
     "machine 0x8664"},
    {"a TE stripped size smaller than its header",
     [] {
       Bytes te = teImage();
       put(te, 6, 2, 8);  // stripped size
       return te;
     },
     "stripped size"},
    {"TE section data past the end",
     [] {
       Bytes te = teImage();
       put(te, formats::kTeHeaderSize + 20, 4, 0x7FFFFF00);  // the first section's raw data offset
       return te;
     },
     "data of section"},
};

TEST(Options, BadTextBlockSizesShortFilesAndBrokenTeImagesAreRefused) {
  const Workbench w;
  const std::string out = w.out().string();
  auto ffs = [&](const std::string& image, const std::string& ui, const std::string& version) {
    return std::vector<std::string>{kPack, "ffs", "--guid", kFileGuid, "--image", image, "--depex", w.depex.string(),
                                    "--ui", ui, "--module-version", version, "-o", out};
  };
  auto inf = [&](const std::string& name, const std::string& pe32) {
    return std::vector<std::string>{kPack, "inf", "--guid", kFileGuid, "--name", name, "--module-version", "1.0",
                                    "--pe32", pe32, "--depex", "Tiny.depex", "-o", out};
  };
  const std::string shortFfs = w.file("short.ffs", Bytes(9, 0xFF)).string();
  const std::string emptyVars = w.file("empty-vars.fd", {}).string();
  const std::string oddVars = w.file("odd-vars.fd", Bytes(4097, 0xFF)).string();
  const std::string hugeVars = w.file("huge-vars.fd", Bytes(5 << 20, 0xFF)).string();

  const Refusal refusals[] = {
      {.name = "--ui with a newline",
       .command = ffs(w.pe.string(), "Tiny\nPeim", "1"),
       .mentions = {"--ui", "Tiny\\nPeim"}},
      {.name = "--ui with an escape sequence",
       .command = ffs(w.pe.string(), "Tiny\x1b[2J", "1"),
       .mentions = {"--ui", "\\x1b"}},
      {.name = "--ui with a delete", .command = ffs(w.pe.string(), "Tiny\x7f", "1"), .mentions = {"--ui"}},
      {.name = "--module-version with a newline",
       .command = ffs(w.pe.string(), "Tiny", "1\n2"),
       .mentions = {"--module-version"}},
      {.name = "inf --name with a newline",
       .command = inf("Tiny\nPeim", "Tiny.efi"),
       .mentions = {"Tiny\\nPeim", "INF"}},
      {.name = "codeview --pdb-name with an escape sequence and a newline",
       .command = {kPack, "codeview", w.pe.string(), "--pdb-name", "Velkor\x1b[2J\nPei.pdb", "-o", out},
       .mentions = {"Velkor\\x1b[2J\\nPei.pdb"}},
      {.name = "inf --name with a carriage return", .command = inf("Tiny\rPeim", "Tiny.efi"), .mentions = {"INF"}},
      {.name = "inf --pe32 with a tab", .command = inf("Tiny", "Tiny\t.efi"), .mentions = {"INF"}},
      {.name = "fv --block-size of 2 GiB",
       .command = {kPack, "fv", w.peim.string(), "--block-size", "2147483648", "-o", out},
       .mentions = {"block size 2147483648", "larger than"}},
      {.name = "fv --block-size of 2 MiB",
       .command = {kPack, "fv", w.peim.string(), "--block-size", "2097152", "-o", out},
       .mentions = {"block size 2097152"}},
      {.name = "a number option with a newline",
       .command = {kPack, "fv", w.peim.string(), "--block-size", "1\n2", "-o", out},
       .mentions = {"--block-size", "1\\n2"},
       .exitCode = 2},
      {.name = "an unknown option with an escape sequence",
       .command = {kFv, "info", "--bo\x1b[2Jgus", w.flash.string()},
       .mentions = {"--bo\\x1b[2Jgus"},
       .exitCode = 2},
      {.name = "an unknown subcommand",
       .command = {kFv, "inf", w.flash.string()},
       .mentions = {"unknown subcommand 'inf'", "info"},
       .exitCode = 2},
      {.name = "an unknown subcommand with an escape sequence",
       .command = {kPack, "f\x1b[2Jfs", w.pe.string()},
       .mentions = {"f\\x1b[2Jfs", "ffs"},
       .exitCode = 2},
      {.name = "sim --keep naming a file",
       .command = {kSim, "--firmware", kOvmfCode, "--keep", w.pe.string()},
       .mentions = {w.pe.string(), "cannot keep the boot's files there"}},
      {.name = "sim --vars of no bytes",
       .command = {kSim, "--firmware", kOvmfCode, "--vars", emptyVars},
       .mentions = {emptyVars, "4 KiB flash sectors", "holds 0 bytes"}},
      {.name = "sim --vars of a sector and a byte",
       .command = {kSim, "--firmware", kOvmfCode, "--vars", oddVars},
       .mentions = {oddVars, "holds 4097 bytes"}},
      {.name = "sim --vars too large to map beside the CODE image",
       .command = {kSim, "--firmware", kOvmfCode, "--vars", hugeVars},
       .mentions = {hugeVars, "exceed the 8 MiB of system flash"}},
      {.name = "remove of a malformed GUID",
       .command = {kFv, "remove", w.flash.string(), out, "43424140-4544\n"},
       .mentions = {"guids", "is not a GUID", "43424140-4544\\n"},
       .exitCode = 2},
      {.name = "insert of a PE32 image as the FFS file",
       .command = {kFv, "insert", w.flash.string(), out, w.pe.string()},
       .mentions = {w.pe.string() + " is a PE32 image, not an FFS file (make one with velkor-pack ffs)"}},
      {.name = "replace of a TE image as the FFS file",
       .command = {kFv, "replace", w.flash.string(), out, w.te.string()},
       .mentions = {w.te.string() + " is a TE image, not an FFS file"}},
      {.name = "pack fv of a PE32 image",
       .command = {kPack, "fv", w.pe.string(), "-o", out},
       .mentions = {w.pe.string() + " is a PE32 image, not an FFS file"}},
      {.name = "info of an FFS file",
       .command = {kFv, "info", "--json", w.peim.string()},
       .mentions = {w.peim.string() + " is an FFS file, not a flash image"}},
      {.name = "remove from a PE32 image",
       .command = {kFv, "remove", w.pe.string(), out, kFileGuid},
       .mentions = {w.pe.string() + " is a PE32 image, not a flash image"}},
      {.name = "remove of the PEI volume's only PEIM",
       .command = {kFv, "remove", w.flash.string(), out, "43424140-4544-4746-4849-4A4B4C4D4EA0"},
       .mentions = {w.flash.string(), "neither a PEI core nor a PEIM"}},
      {.name = "pack fv of a file shorter than its header",
       .command = {kPack, "fv", shortFfs, "-o", out},
       .mentions = {shortFfs, "too short"}},
      {.name = "insert of a file shorter than its header",
       .command = {kFv, "insert", w.flash.string(), out, shortFfs},
       .mentions = {shortFfs, "too short"}},
      {.name = "a TE image without the PE32 image of its alignment",
       .command = ffs(w.te.string(), "Tiny", "1"),
       .mentions = {w.te.string(), "--align-as"}},
      {.name = "--align-as naming a TE image",
       .command = [&] {
         std::vector<std::string> command = ffs(w.te.string(), "Tiny", "1");
         command.insert(command.end(), {"--align-as", w.te.string()});
         return command;
       }(),
       .mentions = {w.te.string(), "--align-as takes a PE32 image"}},
  };
  for (Refusal refusal : refusals) {
    refusal.inputs = {w.pe, w.peim, w.flash};
    refusal.output = w.out();
    expectRefusal(refusal);
  }
  for (const Mutation& m : kBrokenTeImages) {
    const std::string te = w.file("broken.te", m.file()).string();
    expectRefusal({.name = m.name,
                   .command = ffs(te, "Tiny", "1"),
                   .inputs = {w.pe, w.peim, w.flash, te},
                   .output = w.out(),
                   .mentions = {te, m.fault}});
  }
}

// The counterpart to the refusals above: an unspoiled TE image with a PE32 image for --align-as
// must pass, which shows that TE images are not simply turned away.
TEST(Options, ASoundTeImageIsPackaged) {
  const Workbench w;
  // A TE header has no field for the section alignment, so the PE32 image has to supply it.
  const test::ProgramResult r = test::runProgram({kPack, "ffs", "--guid", kFileGuid, "--image", w.te.string(),
                                                  "--align-as", w.pe.string(), "--depex", w.depex.string(), "--ui",
                                                  "Tiny", "--module-version", "1", "-o", w.out().string()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

}  // namespace
}  // namespace velkor::hostile
