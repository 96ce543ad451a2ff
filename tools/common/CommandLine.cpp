// Shared command-line handling.
#include "tools/common/CommandLine.h"

#include <iostream>

#include "formats/Sections.h"

namespace velkor::tools {

std::optional<int> parseCommandLine(CLI::App& app, int argc, char** argv, std::string_view program,
                                    std::string_view noSubcommand) {
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {  // --help, --help-all, --version
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << program << ": error: ";
    if (!noSubcommand.empty() && app.get_subcommands().empty()) {
      std::cerr << noSubcommand;
    } else {
      std::cerr << formats::printableText(e.what());
    }
    std::cerr << " (see --help)\n";
    return 2;
  }
  return std::nullopt;
}

}  // namespace velkor::tools
