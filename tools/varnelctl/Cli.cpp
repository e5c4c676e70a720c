/*
 * Builds the varnelctl command parser with CLI11, runs one command and turns the outcome into an
 * exit code. RunCli binds the global options to a GlobalOptions, adds the config, text and keys
 * commands itself, and hands the other command groups a CliContext that shares the options, the
 * streams and rc. Each command callback stores its exit code in rc, and rc is what a successful
 * parse returns. Parse errors return 2 with a message from UsageProblem, and help requests go
 * through CLI11's own exit.
 */
#include "Cli.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <ostream>

#include "CommandGroups.h"
#include "Commands.h"

namespace varnel::cli {

namespace {

// CLI11's message, with an unexpected word named even when the parser only says that a
// subcommand was required.
std::string UsageProblem(const CLI::App& app, const CLI::ParseError& e) {
  // Walks down to the deepest subcommand that was given, taking the first one chosen at each
  // level; for "keys bogus" that is keys.
  const CLI::App* level = &app;
  for (auto subs = level->get_subcommands(); !subs.empty(); subs = level->get_subcommands())
    level = subs.front();
  const std::vector<std::string> rest = level->remaining();
  // Only a missing-subcommand error with leftover words is rewritten; any other error, or one with
  // nothing left over, keeps CLI11's text.
  if (rest.empty() || dynamic_cast<const CLI::RequiredError*>(&e) == nullptr) return e.what();
  std::string text = "unknown command \"";
  text.append(rest.front()).append("\"");
  if (level != &app) text.append(" after \"").append(level->get_name()).append("\"");
  std::string names;
  // An empty filter lists every subcommand of that level, so "keys bogus" ends with "expected one
  // of: name, vk, func, menu".
  for (const CLI::App* sub : level->get_subcommands({})) {
    if (!names.empty()) names.append(", ");
    names.append(sub->get_name());
  }
  if (!names.empty()) text.append("; expected one of: ").append(names);
  return text;
}

}  // namespace

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  CLI::App app{"varnelctl: configure gaming mice, keyboards and mouse pads", "varnelctl"};
  app.require_subcommand(1);
  GlobalOptions g;
  // An empty folder would silently mean the default one.
  const auto notEmpty = [](const std::string& value) {
    return value.empty() ? std::string("the folder must not be empty") : std::string();
  };
  app.add_option("--app-dir", g.appDir, "application folder (cfg.ini, text files, skins)")
      ->check(notEmpty);
  app.add_option("--data-dir", g.dataDir, "per-user data folder (profiles, macros, lang.ini)")
      ->check(notEmpty);
  app.add_option("--emulate", g.emulate, "run against the emulated devices of this description");
  app.add_option("--trace", g.trace, "append every HID transfer to this file as JSON lines");
  auto* yes = app.add_flag("--yes", g.yes, "answer yes to every question");
  app.add_flag("--no", g.no, "answer no to every question")->excludes(yes);
  std::string device = "mouse";
  app.add_option("--device", device, "the device slot a command works on")
      ->check(CLI::IsMember({"mouse", "keyboard", "pad"}))
      ->capture_default_str();
  // Runs after parsing and before the subcommand callbacks, so every command sees the slot; the
  // dereference relies on the IsMember check having let through only mouse, keyboard or pad.
  app.parse_complete_callback([&g, &device] { g.slot = *SlotFromName(device); });

  // Each callback assigns it through a reference, so it must outlive the parse.
  int rc = 0;
  auto* config = app.add_subcommand("config", "print the loaded configuration as JSON");
  config->callback([&] { rc = CmdConfig(g, out, err); });

  std::string key;
  auto* text = app.add_subcommand("text", "print the loaded language text of one key");
  text->add_option("KEY", key, "text key, e.g. tc_title or tc_msg3")->required();
  text->callback([&] { rc = CmdText(g, key, out, err); });

  auto* keys = app.add_subcommand("keys", "key names, function texts and the button menu");
  keys->require_subcommand(1);
  // Shared by name, vk and func: keys takes exactly one subcommand, so only one of them fills and
  // reads it.
  std::string keyArg;
  auto* keyName = keys->add_subcommand("name", "print the display name of a virtual-key code");
  keyName->add_option("VK", keyArg, "virtual-key code, decimal or 0x-hex")->required();
  keyName->callback([&] { rc = CmdKeysName(g, keyArg, out, err); });
  auto* keyVk = keys->add_subcommand("vk", "print the virtual-key code of a key name");
  keyVk->add_option("NAME", keyArg, "key name of the effect files, e.g. esc or num5")->required();
  keyVk->callback([&] { rc = CmdKeysVk(keyArg, out, err); });
  auto* keyFunc = keys->add_subcommand("func", "print the function text of a key item");
  keyFunc->add_option("ITEM-JSON", keyArg, "key item as JSON, e.g. {\"dwFunc\":\"0x01000011\"}")
      ->required();
  keyFunc->callback([&] { rc = CmdKeysFunc(g, keyArg, out, err); });
  KeyMenuOptions menuOptions;
  auto* keyMenu = keys->add_subcommand("menu", "print the button-function menu as JSON");
  keyMenu->add_flag("--profile", menuOptions.profile, "a current profile exists");
  keyMenu->add_option("--mode", menuOptions.mode, "the profile's mode 0, 1 or 2 (implies --profile)");
  keyMenu->callback([&] { rc = CmdKeysMenu(g, menuOptions, out, err); });

  // The groups' callbacks keep references to ctx and its members, which live until RunCli returns
  // after the parse.
  CliContext ctx{g, out, err, rc};
  AddHidCommands(app, ctx);
  AddUdevCommands(app, ctx);
  AddProfileCommands(app, ctx);
  AddMacroCommands(app, ctx);
  AddRecoilCommands(app, ctx);
  AddDeviceCommands(app, ctx);
  AddApplyCommands(app, ctx);
  AddUpdateCommands(app, ctx);
  AddMusicCommands(app, ctx);
  AddLedCommands(app, ctx);

  // "--data-dir=" with nothing after the sign would take the next word as the folder.
  for (const std::string& a : args) {
    // Caught before parsing because only these exact words are the empty case; "--app-dir"
    // followed by a separate empty word still reaches the notEmpty check.
    if (a == "--app-dir=" || a == "--data-dir=") {
      err << "varnelctl: " << a.substr(0, a.size() - 1) << ": the folder must not be empty\n"
          << "Run with --help for more information.\n";
      return 2;
    }
  }
  // CLI11 wants argv order with the program name first.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp& e) {
    // Prints the help to out and returns CLI11's exit code for a help request.
    return app.exit(e, out, err);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e, out, err);
  } catch (const CLI::ParseError& e) {
    // Bad usage: exit code 2, with the word that was not understood.
    err << "varnelctl: " << UsageProblem(app, e) << "\n"
        << "Run with --help for more information.\n";
    return 2;
  }
  return rc;
}

}  // namespace varnel::cli
