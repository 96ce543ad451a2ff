// Shared command-line handling.
#include "tools/common/CommandLine.h"

#include <vector>

#include "formats/Guid.h"
#include "tools/common/BuildCommit.h"
#include "tools/common/ExitCodes.h"
#include "tools/common/Refusal.h"

namespace velkor::tools {

namespace {

// Turns the outcome of CLI11's parse into the exit code a program should stop with, or no value
// when it should go on. On an error, parseCommandLine asks subcommandProblem whether a missing or
// unknown subcommand explains it, and otherwise prints the library's own message. The other
// functions fill in the help footer, the version flag and the GUID check, and must be applied to
// the app before it is parsed to have effect.
std::vector<std::string> subcommandNames(CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) names.push_back(sub->get_name());
  return names;
}

// "a, b or c".
std::string listed(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The last separator is " or ": three names give "a, b or c", two give "a or b", and one gets
    // none.
    if (i != 0) text += i + 1 == names.size() ? " or " : ", ";
    text += names[i];
  }
  return text;
}

// The first word of the command line that is no option, where a
// subcommand would stand.
std::optional<std::string> firstWord(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] != '-') return std::string(argv[i]);
  }
  return std::nullopt;
}

// What to say about a subcommand that was not named or is not one, if
// that is what went wrong.
std::optional<std::string> subcommandProblem(CLI::App& app, int argc, char** argv, const CLI::ParseError& e) {
  const std::vector<std::string> names = subcommandNames(app);
  // If a subcommand was recognised, or the program has none, the error lies elsewhere and the
  // library's text is kept.
  if (names.empty() || !app.get_subcommands().empty()) return std::nullopt;
  const std::optional<std::string> word = firstWord(argc, argv);
  if (!word) {
    // With no word given, only a missing requirement points to the subcommand; an unknown option,
    // say, keeps its own message.
    if (dynamic_cast<const CLI::RequiredError*>(&e) == nullptr) return std::nullopt;
    return "expected a subcommand: " + listed(names);
  }
  for (const std::string& name : names) {
    if (name == *word) return std::nullopt;
  }
  return "unknown subcommand '" + *word + "'; expected " + listed(names);
}

}  // namespace

std::optional<int> parseCommandLine(CLI::App& app, int argc, char** argv, std::string_view program) {
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {  // --help, --help-all, --version
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    const std::optional<std::string> subcommand = subcommandProblem(app, argc, argv, e);
    return refuse(program, kExitUsage, (subcommand ? *subcommand : std::string(e.what())) + " (see --help)");
  }
  return std::nullopt;
}

void describeUsage(CLI::App& app, std::string_view examples) {
  app.footer("Examples:\n" + std::string(examples) + "\n" + kExitCodeTable);
}

std::string versionText(std::string_view program) {
  return std::string(program) + " " + VELKOR_VERSION + "\ncommit " + VELKOR_BUILD_COMMIT;
}

void addVersionFlag(CLI::App& app, std::string_view program) {
  app.set_version_flag("-V,--version", versionText(program), "Print the version and the commit it was built from");
}

const CLI::Validator& guidText() {
  static const CLI::Validator validator(
      [](const std::string& text) -> std::string {
        // CLI11 takes an empty result as acceptance and other text as the error message.
        if (formats::parseGuid(text)) return "";
        return "'" + text + "' is not a GUID (expected xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx)";
      },
      "GUID");
  return validator;
}

}  // namespace velkor::tools
