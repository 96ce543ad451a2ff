// Child processes as their users meet them: what a program wrote where it
// was sent, how a child ended, and one line for a program that cannot start.
#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>

#include "process/ChildProcess.h"
#include "tests/support/ProgramRun.h"

namespace velkor::process {
namespace {

// Fills in the command and the output and leaves the other fields at the defaults of ProgramStart,
// so the tables below can state a program in one expression.
ProgramStart programOf(std::vector<std::string> command, std::string output = "") {
  ProgramStart program;
  program.command = std::move(command);
  program.output = std::move(output);
  return program;
}

TEST(ChildProcess, AProgramsStreamsGoWhereTheyAreSentWithTheEnvironmentGiven) {
  test::ScratchDirectory dir;
  ProgramStart program;
  // The child's shell expands $VELKOR_WORD, so "given" in the output file shows that the
  // environment reached the child. Exit code 3 cannot be mistaken for success or for a general
  // failure of 1.
  program.command = {"sh", "-c", "echo out $VELKOR_WORD; echo err >&2; exit 3"};
  program.output = (dir.path() / "out").string();
  program.error = (dir.path() / "err").string();
  program.environment = std::vector<std::string>{"VELKOR_WORD=given", "PATH=/usr/bin:/bin"};
  const ChildEnd end = Child::start(program).wait();
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(end.exitCode, 3);
  EXPECT_EQ(test::fileText(dir.path() / "out"), "out given\n");
  EXPECT_EQ(test::fileText(dir.path() / "err"), "err\n");

  // The same program runs again into the same file. The text appears once, so the file starts anew
  // at each start, and "err" follows "out given" because both streams share it without overwriting
  // each other.
  program.error.clear();
  program.errorToOutput = true;
  Child::start(program).wait();
  EXPECT_EQ(test::fileText(dir.path() / "out"), "out given\nerr\n");
}

TEST(ChildProcess, WhatCannotStartIsOneLine) {
  // The second row names a program that exists and an output whose directory does not. The message
  // still begins with the program, not with the output path.
  const struct {
    const char* name;
    ProgramStart program;
    const char* message;
  } rows[] = {
      {"no such program", programOf({"velkor-no-such-program"}),
       "velkor-no-such-program: cannot start: No such file or directory"},
      {"an output that cannot be made", programOf({"true"}, "/nonexistent/dir/out"),
       "true: cannot start: No such file or directory"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    try {
      // The failure must be thrown by start itself, not come back later as an exit code from wait.
      Child::start(row.program);
      ADD_FAILURE() << "started";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), row.message);
    }
  }
}

TEST(ChildProcess, ForkedWorkEndsWithItsCodeOrItsSignal) {
  // The value returned by the function becomes the exit code of the child.
  EXPECT_EQ(Child::fork([] { return 7; }).wait().exitCode, 7);
  // SIGTERM ends the child inside raise, so its return 0 is not reached and the end is reported as
  // a signal instead of an exit.
  const ChildEnd killed = Child::fork([] {
                            std::raise(SIGTERM);
                            return 0;
                          }).wait();
  EXPECT_FALSE(killed.exited);
  EXPECT_EQ(killed.signal, SIGTERM);

  // The sleep is long enough for poll to find the child still running. SIGKILL cannot be caught or
  // ignored, so wait returns soon afterwards and not after 30 seconds.
  Child sleeper = Child::start(programOf({"sleep", "30"}));
  EXPECT_FALSE(sleeper.poll());
  sleeper.signal(SIGKILL);
  const ChildEnd end = sleeper.wait();
  EXPECT_EQ(end.signal, SIGKILL);
}

}  // namespace
}  // namespace velkor::process
