// velkor-sim's words for a bad command line.
#include "tools/velkor-sim/SimCommandLine.h"

#include <charconv>
#include <iostream>
#include <regex>
#include <vector>

#include "formats/OutsideText.h"
#include "sim/scenario/NearestName.h"
#include "tools/common/Refusal.h"
#include "tools/common/ExitCodes.h"

namespace velkor::tools::sim {

namespace {

// Every long and short name of the options, "--json", "-V".
std::vector<std::string> optionNames(const CLI::App& app) {
  // The parser keeps names without their dashes, so they are put back to match what the user
  // types. A positional argument has no such names and adds nothing.
  std::vector<std::string> names;
  for (const CLI::Option* option : app.get_options()) {
    for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
    for (const std::string& name : option->get_snames()) names.push_back("-" + name);
  }
  return names;
}

// "--jsn" -> "unknown option --jsn (nearest: --json)".
std::string unknownOption(const CLI::App& app, const std::string& given) {
  // The value is cut off before the search, so "--jsn=1" is looked up as "--jsn", while the
  // message shows the word as given. Without '=' find returns npos and substr takes the whole
  // word.
  const std::string name = given.substr(0, given.find('='));
  const std::string nearest = velkor::sim::nearestName(name, optionNames(app));
  return "unknown option " + given + (nearest.empty() ? "" : " (nearest: " + nearest + ")");
}

// Where argv names `option` ("--deliveries", "--deliveries=3").
unsigned timesGiven(const CLI::Option& option, int argc, char** argv) {
  unsigned count = 0;
  // Starts at 1 to pass over the program's name.
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    for (const std::string& name : option.get_lnames()) {
      // The '=' belongs to the prefix, so "--deliveries=3" counts but a longer option that merely
      // begins with the same letters does not.
      if (word == "--" + name || word.starts_with("--" + name + "=")) ++count;
    }
    for (const std::string& name : option.get_snames()) {
      if (word == "-" + name) ++count;
    }
  }
  return count;
}

// An option's value missing or given twice; the parser says only that it
// expected a number of them.
std::string valueMismatch(const CLI::App& app, const std::string& message, int argc, char** argv) {
  // The name is taken from the front of the parser's message, up to the colon. If that matches no
  // option, the message is returned as it came.
  const std::string name = message.substr(0, message.find(':'));
  for (const CLI::Option* option : app.get_options()) {
    if (option->get_name() != name && "--" + option->get_single_name() != name) continue;
    // Repetition is tested first, because the parser raises the same error for both mistakes and
    // an option given twice would otherwise be told that it needs a value.
    if (timesGiven(*option, argc, argv) > 1) return name + " is given more than once; give it once";
    return name + " needs a value: " + option->get_type_name();
  }
  return message;
}

// The parser's "--stats requires --image", "--image excludes --firmware".
std::string optionPairing(const std::string& message) {
  // Static, so that each pattern is compiled once. A message of any other shape falls through
  // unchanged.
  static const std::regex needs(R"(^(\S+) requires (\S+)$)");
  static const std::regex excludes(R"(^(\S+) excludes (\S+)$)");
  std::smatch match;
  if (std::regex_match(message, match, needs)) return match[1].str() + " goes only with " + match[2].str();
  if (std::regex_match(message, match, excludes)) {
    return match[1].str() + " and " + match[2].str() + " cannot be given together: choose one";
  }
  return message;
}

}  // namespace

int refusal(const std::string& what) { return tools::refuse("velkor-sim", tools::kExitRefused, what); }

int commandLineMistake(const std::string& what) {
  return tools::refuse("velkor-sim", tools::kExitUsage, what + " (see --help)");
}

// Nothing returned means the run may go on; a number is the exit code to end with, its message
// already printed.
std::optional<int> parseSimCommandLine(CLI::App& app, int argc, char** argv) {
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {  // --help
    return app.exit(e);
  } catch (const CLI::ArgumentMismatch& e) {
    return commandLineMistake(valueMismatch(app, e.what(), argc, argv));
  } catch (const CLI::RequiresError& e) {
    return commandLineMistake(optionPairing(e.what()));
  } catch (const CLI::ExcludesError& e) {
    return commandLineMistake(optionPairing(e.what()));
  } catch (const CLI::ParseError& e) {
    return commandLineMistake(e.what());
  }
  // The argument makes this include words left over in subcommands.
  const std::vector<std::string> extras = app.remaining(true);
  if (extras.empty()) return std::nullopt;
  const std::string& first = extras.front();
  // A lone "-" is not taken for an option and goes on to the lines below.
  if (first.size() > 1 && first[0] == '-') return commandLineMistake(unknownOption(app, first));
  // Returns on its first pass: the loop only asks whether a subcommand was given, and names it.
  for (const CLI::App* sub : app.get_subcommands()) {
    return commandLineMistake("'" + first + "': " + sub->get_name() + " takes nothing more");
  }
  return commandLineMistake("'" + first + "' is a second scenario; velkor-sim runs one scenario at a time");
}

NumberArgument numberArgument(const std::string& option, const std::string& text, std::uint64_t max,
                              const std::string& what, const std::string& allowed) {
  std::uint64_t value = 0;
  // from_chars skips no spaces and takes no sign for an unsigned value, so " 5", "+5" and "-5" all
  // fail.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  // The end must be reached as well, since "12x" parses as 12 without an error.
  const bool digits = !text.empty() && error == std::errc() && end == text.data() + text.size();
  if (digits && value <= max) return {value, ""};
  // With a max of 100, "250" is all digits but too large, and a number beyond 64 bits sets
  // result_out_of_range; both say "out of range". "12x" or an empty text says "not" and what was
  // wanted.
  return {std::nullopt, option + " " + text + ": " + (digits || error == std::errc::result_out_of_range
                                                          ? "out of range"
                                                          : "not " + what) +
                            "; " + allowed};
}

}  // namespace velkor::tools::sim
