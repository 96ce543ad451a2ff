// The port for QEMU's gdb stub and the commands that attach to it.
#include "realcore/GdbAttach.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "formats/FileIo.h"
#include "formats/FormatError.h"
#include "formats/HexText.h"
#include "formats/Limits.h"
#include "formats/FfsFile.h"
#include "formats/FfsLayout.h"
#include "formats/PeImage.h"
#include "formats/Sections.h"
#include "formats/TeImage.h"
#include "formats/FfsCheck.h"
#include "realcore/FirmwareError.h"

namespace velkor::realcore {

namespace {

// A path as gdb reads a file name argument: in double quotes, with its
// backslashes and double quotes escaped.
std::string gdbWord(const std::string& path) {
  std::string quoted = "\"";
  for (char c : path) {
    if (c == '\\' || c == '"') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// A code section as the linker placed it: its name, address and size.
struct PlacedCode {
  std::string name;
  std::uint32_t address = 0;
  std::uint32_t size = 0;
  bool operator==(const PlacedCode&) const = default;
};

std::vector<PlacedCode> placedCode(const std::vector<formats::PeSection>& sections, std::uint32_t imageBase) {
  std::vector<PlacedCode> code;
  for (const formats::PeSection& s : sections) {
    if ((s.characteristics & formats::kSectionExecute) != 0) code.push_back({s.name, imageBase + s.rva, s.virtualSize});
  }
  return code;
}

// The booted file's image, read as velkor-fv reads it, its code sections
// and the address of its entry point as linked.
std::pair<std::vector<PlacedCode>, std::uint32_t> linkedImageOf(const std::string& moduleFfs) {
  const formats::PeimFile file = formats::checkPeimFile(moduleFfs, formats::readFileBounded(moduleFfs, formats::kMaxPeImageBytes));
  const formats::ByteView data = formats::fileData(file.bytes, file.header);
  for (const formats::SectionInfo& section : formats::readSections(data, moduleFfs)) {
    const formats::ByteView image = formats::sectionData(data, section);
    if (section.type == formats::ffs::kSectionPe32) {
      const formats::PeHeaders pe = formats::parsePeImage(image);
      return {placedCode(pe.sections, pe.imageBase), pe.imageBase + pe.addressOfEntryPoint};
    }
    if (section.type == formats::ffs::kSectionTe) {
      const formats::TeHeaders te = formats::parseTeImage(image);
      const auto base = static_cast<std::uint32_t>(te.imageBase);
      return {placedCode(te.sections, base), base + te.addressOfEntryPoint};
    }
  }
  throw formats::FormatError(moduleFfs + ": no PE32 or TE section");
}

}  // namespace

std::uint16_t loopbackPortForGdb(std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw FirmwareError(std::string("cannot open a socket: ") + std::strerror(errno));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    const std::string why = std::strerror(errno);
    close(fd);
    throw FirmwareError("127.0.0.1:" + std::to_string(port) + ": cannot serve gdb there: " + why);
  }
  close(fd);
  return ntohs(address.sin_port);
}

namespace {

formats::PeHeaders linkOf(const std::string& debugFile) {
  formats::Bytes file;
  try {
    file = formats::readFileBounded(debugFile, formats::kMaxPeImageBytes);
  } catch (const formats::FormatError& e) {
    throw FirmwareError(std::string(e.what()) + " (the module's symbols for gdb)");
  }
  try {
    return formats::parsePeImage(file);
  } catch (const formats::FormatError& e) {
    throw FirmwareError(debugFile + ": not the module's symbols for gdb: " + e.what());
  }
}

}  // namespace

void checkSymbolsMatch(const std::string& debugFile, const std::string& moduleFfs) {
  const formats::PeHeaders link = linkOf(debugFile);
  std::pair<std::vector<PlacedCode>, std::uint32_t> booted;
  try {
    booted = linkedImageOf(moduleFfs);
  } catch (const formats::FormatError& e) {
    throw FirmwareError(e.what());
  }
  if (booted.first != placedCode(link.sections, link.imageBase) ||
      booted.second != link.imageBase + link.addressOfEntryPoint) {
    throw FirmwareError(debugFile + ": not the link of the image in " + moduleFfs +
                        ": its code or entry point lies elsewhere, so gdb would stop nowhere");
  }
}

ModuleSymbols symbolsFor(const std::string& debugFile, const ModuleImage& image) {
  const formats::PeHeaders link = linkOf(debugFile);
  // The link with its debug sections has larger headers than the image and
  // a lower image base to keep every section at the image's addresses, so
  // its entry point's address, not its image base, is where the image's is.
  const std::uint32_t linkedEntry = link.imageBase + link.addressOfEntryPoint;
  const auto offset = static_cast<std::uint32_t>(image.entryPoint - linkedEntry);
  ModuleSymbols symbols{std::filesystem::absolute(debugFile).string(), offset};
  for (const formats::PeSection& section : link.sections) {
    if ((section.characteristics & formats::kSectionExecute) == 0) continue;
    const std::uint32_t begin = offset + link.imageBase + section.rva;
    const std::uint32_t end = begin + section.virtualSize;
    if (symbols.codeEnd == 0 || begin < symbols.codeBegin) symbols.codeBegin = begin;
    if (end > symbols.codeEnd) symbols.codeEnd = end;
  }
  return symbols;
}

// At the first instruction of a routine gdb has no symbols for, its own
// unwinder reads a frame pointer the routine has not set up yet and gets the
// caller wrong, so `next` over a PEI service call would stop in the core.
// There the return address is at the stack pointer: this unwinder takes it
// when it is just after a call instruction in the module's code.
constexpr const char* kUnwinder = R"(python
import gdb
from gdb.unwinder import Unwinder, register_unwinder

class VelkorFrameId:
    def __init__(self, sp, pc):
        self.sp = sp
        self.pc = pc

class CalledFromTheModule(Unwinder):
    def __init__(self, begin, end):
        super().__init__("velkor: called from the module")
        self.begin, self.end = begin, end

    def just_after_call(self, address):
        try:
            before = bytes(gdb.selected_inferior().read_memory(address - 6, 6))
        except gdb.MemoryError:
            return False
        modrm = lambda b: (b >> 3) & 7 == 2
        return (before[1] == 0xE8 or (before[4] == 0xFF and modrm(before[5]) and before[5] >= 0xC0)
                or (before[3] == 0xFF and modrm(before[4]) and 0x40 <= before[4] < 0x80)
                or (before[0] == 0xFF and modrm(before[1]) and (before[1] == 0x15 or 0x80 <= before[1] < 0xC0)))

    def __call__(self, pending):
        pc = int(pending.read_register("eip"))
        if self.begin <= pc < self.end:
            return None
        esp = pending.read_register("esp")
        sp = int(esp)
        try:
            ret = int.from_bytes(bytes(gdb.selected_inferior().read_memory(sp, 4)), "little")
        except gdb.MemoryError:
            return None
        if not (self.begin < ret <= self.end and self.just_after_call(ret)):
            return None
        caller_sp = esp + 4
        unwind = pending.create_unwind_info(VelkorFrameId(caller_sp, pending.read_register("eip")))
        unwind.add_saved_register("eip", gdb.Value(ret).cast(pending.read_register("eip").type))
        unwind.add_saved_register("esp", caller_sp)
        return unwind

register_unwinder(None, CalledFromTheModule(%BEGIN%, %END%), replace=True)
end
)";

std::string gdbCommands(const ModuleSymbols& symbols, std::uint16_t port) {
  std::string unwinder = kUnwinder;
  unwinder.replace(unwinder.find("%BEGIN%"), 7, formats::hexNumber(symbols.codeBegin));
  unwinder.replace(unwinder.find("%END%"), 5, formats::hexNumber(symbols.codeEnd));
  return "# Attaches to the boot velkor-sim holds and loads the module's symbols where\n"
         "# this boot's PEI core has its image.\n"
         "set confirm off\n"
         "add-symbol-file " + gdbWord(symbols.debugFile) + " -o " + formats::hexNumber(symbols.offset) + "\n"
         "set confirm on\n" + unwinder +
         "target remote 127.0.0.1:" + std::to_string(port) + "\n";
}

}  // namespace velkor::realcore
