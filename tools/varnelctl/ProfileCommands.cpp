#include <CLI/CLI.hpp>

#include "CommandGroups.h"

namespace varnel::cli {

void AddProfileCommands(CLI::App& /*app*/, CliContext& /*ctx*/) {}

}  // namespace varnel::cli
