#pragma once
// Each group of varnelctl commands adds its subcommands to the parser here; RunCli calls every
// group in turn. A command's callback stores its exit code in ctx.rc.
#include <iosfwd>

#include "Cli.h"

namespace CLI {
class App;
}

namespace varnel::cli {

struct CliContext {
  GlobalOptions& g;
  std::ostream& out;
  std::ostream& err;
  int& rc;
};

void AddHidCommands(CLI::App& app, CliContext& ctx);      // hid …, emu …
void AddUdevCommands(CLI::App& app, CliContext& ctx);     // udev-rules, install-udev-rules
void AddProfileCommands(CLI::App& app, CliContext& ctx);  // profiles …, keycfg …
void AddMacroCommands(CLI::App& app, CliContext& ctx);    // macro …
void AddRecoilCommands(CLI::App& app, CliContext& ctx);   // recoil …
void AddDeviceCommands(CLI::App& app, CliContext& ctx);   // devices, read
void AddApplyCommands(CLI::App& app, CliContext& ctx);    // apply, set …
void AddUpdateCommands(CLI::App& app, CliContext& ctx);   // update …
void AddMusicCommands(CLI::App& app, CliContext& ctx);    // music …
void AddLedCommands(CLI::App& app, CliContext& ctx);      // led …

}  // namespace varnel::cli
