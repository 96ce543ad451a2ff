// Never exit 0 with a broken image: `insert` checks the whole input with
// the parser `info` uses and refuses what `info` would reject, even where
// the fault lies outside what it changes, and it reads its output back.
#include <gtest/gtest.h>

#include "tests/hostile/Refusal.h"
#include "tests/hostile/Workbench.h"

namespace velkor::hostile {
namespace {

TEST(NeverExitZeroWithABrokenImage, InsertRefusesEveryImageInfoRejects) {
  const Workbench w;
  // A second volume in the compressed stream, after the PEI volume, whose
  // only file has a bad header checksum.
  Bytes brokenFile = ffsFile(0x11, 0x07, section(0x19, Bytes(16, 0)));
  brokenFile[16] ^= 0x01;
  Bytes outerOverlap = smallFlash();
  put(outerOverlap, kOuterVolumeAt + 48, 2, 0x50);
  resealVolumeHeader(outerOverlap, kOuterVolumeAt);
  const struct {
    const char* name;
    Bytes image;
    const char* fault;
  } images[] = {
      {"a broken volume beside the PEI volume", smallFlash({.moreVolumeImages = {volume({brokenFile}, 0x1000)}}),
       "bad file header checksum"},
      {"a volume header length overlapping its first file", outerOverlap, "header length 0x50"},
  };
  for (const auto& image : images) {
    const std::string in = w.file("broken.fd", image.image).string();
    const test::ProgramResult info = test::runProgram({kFv, "info", in});
    EXPECT_NE(info.exitCode, 0) << image.name << ": info accepts it:\n" << info.out;
    expectRefusal({.name = image.name,
                   .command = {kFv, "insert", in, w.out().string(), w.peim.string()},
                   .inputs = {in, w.peim},
                   .output = w.out(),
                   .mentions = {in + ": ", image.fault}});
  }
}

TEST(NeverExitZeroWithABrokenImage, WhatInsertWritesInfoReads) {
  const Workbench w;
  const test::ProgramResult insert =
      test::runProgram({kFv, "insert", w.flash.string(), w.out().string(), w.peim.string()});
  ASSERT_EQ(insert.exitCode, 0) << insert.err;
  const test::ProgramResult info = test::runProgram({kFv, "info", w.out().string()});
  EXPECT_EQ(info.exitCode, 0) << info.err;
  EXPECT_NE(info.out.find("43424140-4544-4746-4849-4A4B4C4D4E01"), std::string::npos) << info.out;
}

}  // namespace
}  // namespace velkor::hostile
