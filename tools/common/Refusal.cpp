// The one refusal printer of the host programs.
#include "tools/common/Refusal.h"

#include <iostream>

#include "formats/FileKind.h"
#include "formats/OutsideText.h"

namespace velkor::tools {

namespace {

// `what`, cut at a character boundary when it is longer than the bound.
std::string bounded(std::string_view what) {
  if (what.size() <= kMaxRefusalBytes) return formats::terminalText(what);
  std::size_t cut = kMaxRefusalBytes;
  while (cut > 0 && (static_cast<unsigned char>(what[cut]) & 0xC0) == 0x80) --cut;
  return formats::terminalText(what.substr(0, cut)) + "... (" + std::to_string(what.size() - cut) +
         " more bytes left out)";
}

// What makes a file of the kind that was expected, for a user who gave
// another kind.
std::string madeBy(const std::string& expected) {
  if (expected == formats::kind::kFfsFile) return " (make one with velkor-pack ffs)";
  if (expected == formats::kind::kTeImage) return " (make one with velkor-pack te)";
  if (expected == formats::kind::kVolume) return " (make one with velkor-pack fv)";
  if (expected == formats::kind::kFlashImage) return " (velkor-fv insert puts FFS files into one)";
  return "";
}

}  // namespace

int refuse(std::string_view program, ExitCode code, std::string_view what) {
  std::cerr << program << ": error: " << bounded(what) << "\n" << std::flush;
  return code;
}

int runRefusing(std::string_view program, const std::function<int()>& body) {
  try {
    return body();
  } catch (const CommandLineError& e) {
    return refuse(program, kExitUsage, e.what());
  } catch (const formats::WrongKindError& e) {
    return refuse(program, kExitRefused, e.what() + madeBy(e.expected));
  } catch (const std::bad_alloc&) {
    return refuse(program, kExitRefused, "out of memory");
  } catch (const std::exception& e) {
    return refuse(program, kExitRefused, e.what());
  }
}

}  // namespace velkor::tools
