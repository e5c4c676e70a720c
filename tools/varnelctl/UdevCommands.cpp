// varnelctl udev-rules / install-udev-rules: the rule file that gives the user at the seat
// access to the configured devices' hidraw nodes.
#include <CLI/CLI.hpp>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "CommandGroups.h"
#include "Session.h"
#include "config/AppConfig.h"
#include "hid/UdevRules.h"

namespace varnel::cli {

namespace {

// dest starts at kUdevRulesDir; the single shared instance receives --dest and --no-reload.
struct InstallOptions {
  std::filesystem::path dest = kUdevRulesDir;
  bool noReload = false;
};

int CmdUdevRules(const GlobalOptions& g, std::ostream& out, std::ostream& err) {
  Session s(g);
  // The configuration must be loaded first because ConfiguredUdevIds reads the loaded
  // configuration in gVar.
  if (!s.Load(err)) return 1;
  out << MakeUdevRules(ConfiguredUdevIds(gVar));
  return 0;
}

// One udevadm step; a failure is reported and the installation goes on.
void RunUdevadm(const std::filesystem::path& udevadm, const std::vector<std::string>& args,
                std::ostream& err) {
  // The command string is used only in messages; RunProgram gets the arguments as a separate list.
  std::string command = "udevadm";
  for (const std::string& a : args) command += " " + a;
  std::string why;
  const auto status = RunProgram(udevadm, args, &why);
  // An empty status means udevadm could not be started at all; a non-zero status means it ran and
  // failed. Both are only reported.
  if (!status)
    err << "varnelctl: " << command << " could not run: " << why << "\n";
  else if (*status != 0)
    err << "varnelctl: " << command << " failed (exit status " << *status << ")\n";
}

int CmdInstallUdevRules(const GlobalOptions& g, const InstallOptions& options, std::ostream& out,
                        std::ostream& err) {
  Session s(g);
  if (!s.Load(err)) return 1;
  const std::string text = MakeUdevRules(ConfiguredUdevIds(gVar));
  const UdevInstallResult result = InstallUdevRules(options.dest, text);
  if (!result.ok) {
    err << "varnelctl: cannot write " << result.file.string() << ": " << result.error << "\n";
    // On a permission failure a hint to run as root is added; every write failure ends with exit
    // code 1.
    if (result.permissionDenied)
      err << "varnelctl: the folder is not writable for this user; run it as root, e.g. "
             "\"sudo varnelctl install-udev-rules\"\n";
    return 1;
  }
  out << "wrote " << result.file.string() << ":\n" << text;
  // With --no-reload the command succeeds once the file is written.
  if (options.noReload) return 0;
  const auto udevadm = FindUdevadm();
  if (!udevadm) {
    err << "varnelctl: udevadm not found; the rules apply once udev reloads them\n";
    // A missing udevadm is not an error: the rules are already written, so the exit code stays 0.
    return 0;
  }
  // The reload comes before the trigger, so the re-triggered hidraw devices are matched against
  // the new rules.
  RunUdevadm(*udevadm, {"control", "--reload"}, err);
  RunUdevadm(*udevadm, {"trigger", "--subsystem-match=hidraw"}, err);
  return 0;
}

}  // namespace

void AddUdevCommands(CLI::App& app, CliContext& ctx) {
  auto* rules = app.add_subcommand(
      "udev-rules", "print the udev rule file that gives the user access to the configured devices");
  // The callback's return value becomes the process exit code through ctx.rc.
  rules->callback([&ctx] { ctx.rc = CmdUdevRules(ctx.g, ctx.out, ctx.err); });

  auto options = std::make_shared<InstallOptions>();
  auto* install = app.add_subcommand(
      "install-udev-rules",
      std::string("write the udev rule file as DIR/") + kUdevRulesFileName + " and reload udev");
  install->add_option("--dest", options->dest, "rules folder")
      ->default_str(kUdevRulesDir);
  install->add_flag("--no-reload", options->noReload,
                    "do not run udevadm control --reload and udevadm trigger");
  install->callback(
      [&ctx, options] { ctx.rc = CmdInstallUdevRules(ctx.g, *options, ctx.out, ctx.err); });
}

}  // namespace varnel::cli
