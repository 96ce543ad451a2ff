// velkor-gdb-report: how fast a gdb session on the emulated image is. It
// starts `velkor-sim --image --gdb 0`, puts itself between the server and
// a batch gdb that attaches and runs `stepi N`, counts the packets gdb
// sends, and prints packets per second and the time of one stepi. The
// relay forwards each chunk as it comes, with TCP_NODELAY on both sides,
// so that it adds no wait of its own. Then, in a second session, what a
// step back costs deep in a run: VelkorPeiInit's first bytes become a
// counted loop, run to a breakpoint after about two million instructions
// and again after a hundred million more, and gdb times `reverse-stepi`
// at each depth.
#include <CLI/CLI.hpp>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "emu/gdb/GdbPacket.h"
#include "tools/common/CommandLine.h"

// The program runs two children and one relay thread. The simulator starts first and names its
// port on stderr; a listener on a port picked by the kernel is then opened, and gdb is started
// with that port as its target. The thread accepts gdb, connects on to the simulator and fills one
// RelayFigures, which main reads after joining the thread. Figures are printed only when both
// children exit with 0 and at least one packet was seen.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Written by the relay thread and read by main after the join, so it needs no lock. An empty first
// means that no packet came, which main treats as a failed session.
struct RelayFigures {
  uint64_t packets = 0;
  std::optional<Clock::time_point> first, last;
};

// A child with its standard output and error going where given.
pid_t spawn(const std::vector<std::string>& command, int outFd, int errFd) {
  // The duplicates made by adddup2 do not carry close-on-exec, so the child keeps its standard
  // streams while the pipe and socket descriptors opened here with CLOEXEC stay out of it.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<char*> argv;
  // The pointers refer to the strings in command, which must outlive the posix_spawn call.
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn does not search PATH, so the first word has to be a path to the program.
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int waitFor(pid_t pid) {
  int status = 0;
  // A signal can interrupt the wait before the child has ended, so EINTR retries.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by a signal maps to 128 plus its number, as shells do: signal 9 gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int tcpSocket() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int yes = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  return fd;
}

sockaddr_in loopback(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Forwards between gdb and the server until either closes.
void relay(int gdb, int server, RelayFigures& figures) {
  // Kept outside the loop because a chunk can end in the middle of a packet.
  velkor::emu::gdb::PacketReader reader;
  pollfd fds[2] = {{gdb, POLLIN, 0}, {server, POLLIN, 0}};
  for (;;) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int side = 0; side < 2; ++side) {
      // Hang-ups and errors also go to recv, whose result then ends the relay; skipping them would
      // make poll return at once again and again.
      if ((fds[side].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      char buffer[16384];
      const ssize_t got = recv(fds[side].fd, buffer, sizeof buffer, 0);
      if (got <= 0) return;
      if (side == 0) {
        // Only gdb's side is parsed and counted. The time is taken before the chunk is forwarded,
        // so it marks the packet's arrival.
        for (const auto& event : reader.feed(std::string_view(buffer, static_cast<size_t>(got)))) {
          if (event.kind != velkor::emu::gdb::Event::Kind::Packet) continue;
          ++figures.packets;
          figures.last = Clock::now();
          if (!figures.first) figures.first = figures.last;
        }
      }
      // send may take only part of the chunk, so the rest is offered again. MSG_NOSIGNAL turns a
      // closed peer into an error return instead of a SIGPIPE that would end the program.
      for (ssize_t done = 0; done < got;) {
        const ssize_t sent = send(fds[1 - side].fd, buffer + done, static_cast<size_t>(got - done), MSG_NOSIGNAL);
        if (sent <= 0) return;
        done += sent;
      }
    }
  }
}

// The port of velkor-sim's line saying where it waits for gdb.
std::optional<uint16_t> readPort(int errFd) {
  // Text is gathered over several reads, since the line need not arrive in one piece.
  std::string text;
  const std::regex line(R"(waiting for gdb on 127\.0\.0\.1:([0-9]+))");
  char chunk[256];
  for (;;) {
    const ssize_t got = read(errFd, chunk, sizeof chunk);
    if (got <= 0) return std::nullopt;
    text.append(chunk, static_cast<size_t>(got));
    std::smatch match;
    if (std::regex_search(text, match, line)) return static_cast<uint16_t>(std::stoi(match[1]));
    // Tested after the search, so a matching line wins; a finished line without a match ends the
    // wait.
    if (text.find('\n') != std::string::npos) return std::nullopt;
  }
}

}  // namespace

namespace {

// `mov ecx, N / dec ecx / jnz back / jmp $`: 2N + 1 instructions to the
// jump, where the breakpoint waits.
std::string countedLoop(uint32_t loops) {
  char text[160];
  std::snprintf(text, sizeof text,
                "set {unsigned char[10]}$pc = {0xb9, %u, %u, %u, %u, 0x49, 0x75, 0xfd, 0xeb, 0xfe}", loops & 0xff,
                loops >> 8 & 0xff, loops >> 16 & 0xff, loops >> 24);
  return text;
}

// gdb prints "step back at DEPTH: MS ms" for a reverse-stepi it times.
const char* kTimedStepBack =
    "python exec(\"import time\\n"
    "def timed_back(depth):\\n"
    "  t = time.perf_counter()\\n"
    "  gdb.execute('reverse-stepi', to_string=True)\\n"
    "  print('step back at %s instructions: %.1f ms' % (depth, 1000 * (time.perf_counter() - t)))\\n"
    "gdb.timed_back = timed_back\")";

// The lines gdb printed for each depth, or nothing when the session failed.
std::optional<std::string> stepBackCosts(const std::string& sim, const std::string& image, const std::string& debugFile,
                                         const std::string& gdbPath, int devNull) {
  int simErr[2], gdbOut[2];
  if (pipe2(simErr, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t simPid = spawn({sim, "--image", image, "--gdb", "0"}, devNull, simErr[1]);
  close(simErr[1]);
  const std::optional<uint16_t> port = simPid > 0 ? readPort(simErr[0]) : std::nullopt;
  close(simErr[0]);
  if (!port || pipe2(gdbOut, O_CLOEXEC) != 0) return std::nullopt;
  // Snapshots come every million instructions from the call's start, so
  // these depths are near the worst case: most of an interval to replay.
  constexpr uint32_t kFirst = 950'000, kSecond = 49'500'000;
  std::vector<std::string> command = {gdbPath, "-batch", "-nx", debugFile, "-ex",
                                      "target remote 127.0.0.1:" + std::to_string(*port), "-ex", kTimedStepBack};
  for (const std::string& c :
       {std::string("break VelkorPeiInit"), std::string("continue"), std::string("delete"), countedLoop(kFirst),
        std::string("break *($pc + 8)"), std::string("continue"),
        std::string("python gdb.timed_back('" + std::to_string(2 * kFirst + 1) + "')"), std::string("stepi"),
        std::string("set $pc = $pc - 8"), countedLoop(kSecond), std::string("continue"),
        std::string("python gdb.timed_back('" + std::to_string(2 * (kFirst + kSecond) + 3) + " more or less')"),
        std::string("kill")}) {
    command.push_back("-ex");
    command.push_back(c);
  }
  const pid_t gdbPid = spawn(command, gdbOut[1], devNull);
  close(gdbOut[1]);
  std::string text;
  char chunk[4096];
  for (ssize_t got; (got = read(gdbOut[0], chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<size_t>(got));
  close(gdbOut[0]);
  waitFor(gdbPid);
  waitFor(simPid);
  std::string lines;
  const std::regex line(R"(step back at [^\n]*\n)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it) {
    lines += "  " + it->str();
  }
  if (lines.empty()) return std::nullopt;
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Packets per second of a gdb session on the emulated image, through `stepi N`."};
  std::string sim = VELKOR_SIM, image = VELKOR_IMAGE_EFI, debugFile = VELKOR_IMAGE_DEBUG, gdbPath = GDB;
  unsigned steps = 1000;
  app.add_option("--sim", sim, "velkor-sim to measure")->capture_default_str();
  app.add_option("--image", image, "The firmware image")->capture_default_str();
  app.add_option("--debug-file", debugFile, "Its debug file, for gdb")->capture_default_str();
  app.add_option("--steps", steps, "Instructions to step")->capture_default_str();
  if (auto exit = velkor::tools::parseCommandLine(app, argc, argv, "velkor-gdb-report")) return *exit;

  const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  int simErr[2];
  if (devNull < 0 || pipe2(simErr, O_CLOEXEC) != 0) {
    std::fprintf(stderr, "velkor-gdb-report: cannot make a pipe\n");
    return 1;
  }
  const pid_t simPid = spawn({sim, "--image", image, "--gdb", "0"}, devNull, simErr[1]);
  close(simErr[1]);
  const std::optional<uint16_t> serverPort = simPid > 0 ? readPort(simErr[0]) : std::nullopt;
  close(simErr[0]);
  if (!serverPort) {
    std::fprintf(stderr, "velkor-gdb-report: %s did not start its gdb server\n", sim.c_str());
    return 1;
  }

  const int listener = tcpSocket();
  sockaddr_in address = loopback(0);
  socklen_t length = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::fprintf(stderr, "velkor-gdb-report: cannot listen for gdb\n");
    return 1;
  }
  const std::string relayPort = std::to_string(ntohs(address.sin_port));
  const pid_t gdbPid = spawn({gdbPath, "-batch", "-nx", debugFile, "-ex", "target remote 127.0.0.1:" + relayPort,
                              "-ex", "stepi " + std::to_string(steps), "-ex", "detach"},
                             devNull, devNull);
  RelayFigures figures;
  std::thread relaying([&] {
    const int gdb = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    const int server = tcpSocket();
    const sockaddr_in to = loopback(*serverPort);
    if (gdb >= 0 && connect(server, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
      const int yes = 1;
      setsockopt(gdb, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
      relay(gdb, server, figures);
    }
    if (gdb >= 0) close(gdb);
    close(server);
  });
  const int gdbExit = gdbPid > 0 ? waitFor(gdbPid) : 1;
  relaying.join();
  const int simExit = waitFor(simPid);
  if (gdbExit != 0 || simExit != 0 || !figures.first) {
    std::fprintf(stderr, "velkor-gdb-report: the session failed (gdb exit %d, velkor-sim exit %d)\n", gdbExit,
                 simExit);
    return 1;
  }
  const double seconds = std::chrono::duration<double>(*figures.last - *figures.first).count();
  std::printf("gdb session: attach, stepi %u, detach\n", steps);
  std::printf("  %llu packets in %.3f s: %.0f packets per second, %.3f ms per stepi\n",
              static_cast<unsigned long long>(figures.packets), seconds,
              seconds > 0 ? static_cast<double>(figures.packets) / seconds : 0.0, 1000.0 * seconds / steps);
  const std::optional<std::string> costs = stepBackCosts(sim, image, debugFile, gdbPath, devNull);
  if (!costs) {
    std::fprintf(stderr, "velkor-gdb-report: the step-back session failed\n");
    return 1;
  }
  std::printf("gdb session: reverse-stepi deep in a run\n%s", costs->c_str());
  return 0;
}
