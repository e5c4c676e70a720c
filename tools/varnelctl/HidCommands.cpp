#include <CLI/CLI.hpp>

#include "CommandGroups.h"

namespace varnel::cli {

void AddHidCommands(CLI::App& /*app*/, CliContext& /*ctx*/) {}

}  // namespace varnel::cli
