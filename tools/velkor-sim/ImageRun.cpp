// Loading the image, running it isolated, and naming what went wrong.
#include "tools/velkor-sim/ImageRun.h"

#include <csignal>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <utility>

#include "emu/image/ModuleImage.h"
#include "emu/gdb/GdbServer.h"
#include "emu/engine/GuestLayout.h"
#include "emu/image/ImageError.h"
#include "emu/isolation/IsolatedRun.h"
#include "emu/frontend/RunEmulated.h"
#include "formats/FileIo.h"
#include "formats/FileKind.h"
#include "formats/FormatError.h"
#include "formats/Limits.h"
#include "formats/OutsideText.h"
#include "tools/common/ExitCodes.h"
#include "tools/velkor-sim/SimCommandLine.h"

namespace velkor::tools::sim {

namespace {

// A firmware file of another kind handed to --image is named for what it
// is; the emulator runs the PE32 form only.
std::string imageRefusal(const std::string& imagePath, const emu::ImageError& refusal) {
  try {
    const std::vector<std::uint8_t> bytes = formats::readFileBounded(imagePath, formats::kMaxFlashImageBytes);
    const std::optional<std::string> kind = formats::fileKind(formats::ByteView(bytes.data(), bytes.size()));
    if (kind && *kind != "a PE32 image") {
      return imagePath + " is " + *kind + ", not a PE32 image (--image runs the PE32 form, VelkorPei.efi)";
    }
  } catch (const formats::FormatError&) {
  }
  return refusal.what();
}

}  // namespace

int runImage(const velkor::sim::Scenario& scenario, const std::string& imagePath, const std::string& mapPath,
             ReportOptions options, std::optional<uint16_t> gdbPort) {
  emu::ModuleImage firmware;
  try {
    firmware = emu::loadModuleImage(imagePath, mapPath.empty() ? emu::mapPathFor(imagePath) : mapPath);
  } catch (const emu::ImageError& e) {
    return refusal(imageRefusal(imagePath, e));
  }
  // The server listens before the run's child starts, so that a port in use
  // is told at once and the line saying where to attach is not held back
  // with the child's standard error; the child inherits the socket.
  std::unique_ptr<emu::GdbServer> gdb;
  if (gdbPort) {
    try {
      gdb = std::make_unique<emu::GdbServer>(*gdbPort, emu::layout::kImage);
      gdb->imageLinkedAt(firmware.pe.preferredBase, firmware.pe.fixups);
    } catch (const emu::GdbServerError& e) {
      return refusal(e.what());
    }
    std::fprintf(stderr, "velkor-sim: waiting for gdb on 127.0.0.1:%u, stopped before the entry point\n", gdb->port());
  }
  emu::IsolatedOutcome outcome;
  try {
    outcome = emu::runIsolated([&]() -> int {
      // gdb's `run` in the extended protocol starts the scenario again:
      // each run prints its report.
      for (;;) {
        emu::EmulatedRun run;
        try {
          run = emu::runEmulated(scenario, firmware, {}, gdb.get());
        } catch (const emu::ImageError& e) {
          return refusal(imagePath + ": " + e.what());
        }
        const int exitCode = printReport(scenario, {std::move(run.result), std::move(run.stats)}, options);
        if (!gdb || !gdb->runEnded(exitCode)) return exitCode;
        std::fflush(stdout);
      }
    }, [&] {
      if (gdb) gdb->leaveListening();
    });
  } catch (const std::runtime_error& e) {
    return refusal(imagePath + ": " + e.what());
  }
  if (outcome.signal == 0) return outcome.exitCode;
  if (outcome.signal == SIGPIPE) std::raise(SIGPIPE);  // a reader that went away, as for any tool
  return refusal(imagePath + ": " + emu::deathReport(outcome, firmware));
}

}  // namespace velkor::tools::sim
