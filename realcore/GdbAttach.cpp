// The port for QEMU's gdb stub and the commands that attach to it.
#include "realcore/GdbAttach.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "formats/FileIo.h"
#include "formats/FormatError.h"
#include "formats/HexText.h"
#include "formats/Limits.h"
#include "formats/PeImage.h"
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

ModuleSymbols symbolsFor(const std::string& debugFile, const ModuleImage& image) {
  formats::Bytes file;
  formats::PeHeaders link;
  try {
    file = formats::readFileBounded(debugFile, formats::kMaxPeImageBytes);
  } catch (const formats::FormatError& e) {
    throw FirmwareError(std::string(e.what()) + " (the module's symbols for gdb)");
  }
  try {
    link = formats::parsePeImage(file);
  } catch (const formats::FormatError& e) {
    throw FirmwareError(debugFile + ": not the module's symbols for gdb: " + e.what());
  }
  // The link with its debug sections has larger headers than the image and
  // a lower image base to keep every section at the image's addresses, so
  // its entry point's address, not its image base, is where the image's is.
  const std::uint32_t linkedEntry = link.imageBase + link.addressOfEntryPoint;
  return {std::filesystem::absolute(debugFile).string(),
          static_cast<std::uint32_t>(image.entryPoint - linkedEntry)};
}

std::string gdbCommands(const ModuleSymbols& symbols, std::uint16_t port) {
  return "# Attaches to the boot velkor-sim holds and loads the module's symbols where\n"
         "# this boot's PEI core has its image.\n"
         "set confirm off\n"
         "add-symbol-file " + gdbWord(symbols.debugFile) + " -o " + formats::hexNumber(symbols.offset) + "\n"
         "set confirm on\n"
         "target remote 127.0.0.1:" + std::to_string(port) + "\n";
}

}  // namespace velkor::realcore
