// The branch record of a test program that runs the firmware image in the
// emulator, for the coverage check: started with --branch-hits=DIR, the
// program adds the ways the image's branches went in every emulator its
// tests build, and writes them to a file of DIR when its tests are done
// (see BranchRecordMain.cpp). Started without it, nothing is recorded.
#pragma once

#include "emu/coverage/BranchCoverage.h"
#include "emu/image/ModuleImage.h"

namespace velkor::test {

// The record to attach to each emulator built on `image`, or nullptr when
// the program was not asked for one. Made for the first image asked about;
// safe to call from any thread.
emu::BranchCoverage* branchRecord(const emu::ModuleImage& image);

}  // namespace velkor::test
