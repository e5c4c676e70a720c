// varnelctl apply and varnelctl set …: write the current profile into the device of the chosen
// slot, and change the current profile's mouse or keyboard settings (saved to the store, written
// at once with --apply).
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "CommandGroups.h"
#include "Commands.h"
#include "DeviceRun.h"
#include "ModelJson.h"
#include "Session.h"
#include "StoreRun.h"
#include "config/AppConfig.h"
#include "config/KeyFuncName.h"
#include "config/KeyMenu.h"
#include "config/KeyNames.h"
#include "config/LangText.h"
#include "config/SensorTable.h"
#include "device/ApplyWorker.h"
#include "device/DeviceObjectParts.h"
#include "device/FamilyTable.h"
#include "device/mouse/MouseCaps.h"
#include "settings/KeyboardSettings.h"
#include "settings/MouseSettings.h"
#include "settings/PadSettings.h"
#include "macro/MacroFiles.h"
#include "macro/MacroList.h"
#include "platform/Log.h"
#include "platform/NumberText.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "store/ProList.h"
#include "store/ProfileRecord.h"

namespace varnel::cli {

using nlohmann::json;

namespace {

// One run: configuration, store, and the slot's device when the command writes to it.
struct SlotRun : ProfileStoreRun {
  // The device is bound to the slot chosen by the global options when the run is made.
  explicit SlotRun(CliContext& c) : ProfileStoreRun(c), device(c, c.g.slot) {}

  // Needs a current profile and a configured selector for the slot, and macros are loaded only
  // after both checks pass. For example, --device keyboard with no keyboard configured fails with
  // rc 1, naming the slot's [OPT] key.
  bool Open(bool write = false) {
    if (!ProfileStoreRun::Open(write)) return false;
    if (list.Current() == nullptr) return Fail(1, "no current profile");
    const DeviceSlot slot = ctx.g.slot;
    if (SlotSelector(slot) == 0)
      return Fail(1, "no " + std::string(SlotName(slot)) + " is configured ([OPT] " +
                         std::string(SelectorKey(slot)) + ")");
    LoadMacrosAtStartup();
    return true;
  }

  bool Fail(int rc, const std::string& text) { return device.Fail(rc, text); }
  bool Connect() { return device.Connect(list, devices); }
  bool Apply(uint32_t flags) { return device.Apply(*list.Current(), flags); }

  // What the mouse model offers: the found mouse's, or (without a device object) the
  // configuration's.
  DeviceCaps MouseCapabilities() {
    // Order of preference: the found device's own capabilities, then a device object made by the
    // configured family's make, then capabilities derived from the configured mouse and sensor.
    if (device.found.device) return device.found.device->Capabilities();
    if (const FamilyRow* f = ConfiguredFamily(DeviceSlot::Mouse); f && f->make)
      return f->make(gVar.nMsFw, nullptr, nullptr)->Capabilities();
    return MouseCaps(gVar.Ms, gVar.dwCurSensor, kMsDpiLevels);
  }

  json Result(json extra = json::object()) {
    const ProfileRecord* rec = list.Current();
    // ok reflects ctx.rc at the moment the result is built, so callers set rc first; rec is
    // non-null because Open refused a run without a current profile.
    json j = {{"ok", ctx.rc == 0},
              {"profile", {{"id", NumberHex(rec->dwID)}, {"name", ProfileName(*rec)}}}};
    // The mode is the mouse's.
    if (ctx.g.slot == DeviceSlot::Mouse) j["mode"] = rec->Ms.Pro8948.nMode;
    // Keys in extra overwrite any of the same name set above.
    j.update(extra);
    device.AddTo(j);
    j["messages"] = MessagesJson(session.ui().Messages());
    return j;
  }

  SlotDevice device;
};

// ---- set …: one change, checked by the settings rules of the slot ------------------------------

struct SetArgs {
  std::vector<std::string> values;
  // Set by --apply on whichever set subcommand runs.
  bool apply = false;
  std::optional<int> mode;  // --mode N: the mouse mode (from 1) the change is made in
};

using Values = std::vector<std::string>;
using MouseChange = std::function<SettingResult(const MouseSettings&, const Values&)>;
using KeyboardChange = std::function<SettingResult(const KeyboardSettings&, const Values&)>;
using PadChange = std::function<SettingResult(const PadSettings&, const Values&)>;

// One set command: its rule for each slot that has the setting (null: the slot has none).
struct SetCommand {
  const char* name;
  const char* help;
  // Names of the positional values, in the order the change function reads them from Values.
  std::vector<const char*> values;
  // A null function means the command does not exist for that slot; SlotsOf and RunChange test the
  // three functions this way.
  MouseChange mouse;
  KeyboardChange keyboard;
  PadChange pad;
};

// "mouse", "keyboard or pad", …: the slots a command changes.
std::string SlotsOf(const SetCommand& command, const char* prefix) {
  std::vector<std::string> slots;
  if (command.mouse) slots.push_back(std::string(prefix) + "mouse");
  if (command.keyboard) slots.push_back(std::string(prefix) + "keyboard");
  if (command.pad) slots.push_back(std::string(prefix) + "pad");
  std::string s;
  for (size_t i = 0; i < slots.size(); ++i)
    s += (i == 0 ? "" : i + 1 == slots.size() ? " or " : ", ") + slots[i];
  return s;
}

// Runs one set subcommand. It checks the slot and --mode, opens the store for writing (and the
// device where needed), runs the command's rule on a settings view of the current record, commits,
// pushes device-side state, saves, optionally applies, and prints the JSON result. It returns
// ctx.rc.
int RunChange(CliContext& ctx, const SetArgs& args, const Values& values,
              const SetCommand& command) {
  const DeviceSlot slot = ctx.g.slot;
  const bool mouse = slot == DeviceSlot::Mouse && command.mouse;
  const bool keyboard = slot == DeviceSlot::Keyboard && command.keyboard;
  const bool pad = slot == DeviceSlot::Pad && command.pad;
  // For example, "set key" with --device mouse fails here with rc 2, before the store is opened.
  if (!mouse && !keyboard && !pad) {
    ctx.err << "varnelctl: set " << command.name << " changes " << SlotsOf(command, "")
            << " settings (" << SlotsOf(command, "--device ") << ")\n";
    return ctx.rc = 2;
  }
  const std::string_view name = command.name;
  // --mode is registered on every command that has a mouse rule, but the slot can still be
  // keyboard or pad (as for effect), so it is refused here.
  if (args.mode && !mouse)
    return ctx.err << "varnelctl: --mode is a mouse option\n", ctx.rc = 2;
  // The current DPI level lives in the mouse, not in the profile; the mode is switched in both.
  const bool needsDevice = mouse && name == "dpi-level";
  const bool switchesDevice = mouse && name == "mode";
  SlotRun run(ctx);
  if (!run.Open(true)) return ctx.rc;
  // Checked after the store opens, so this error goes through the run's device with rc 2.
  if (needsDevice && !args.apply)
    return run.Fail(2, "the current DPI level is kept by the mouse, not the profile: add --apply"),
           ctx.rc;
  // mode connects even without --apply because a mode change is pushed to the mouse at once.
  if ((args.apply || switchesDevice) && !run.Connect()) return ctx.rc;
  // The changes below are made in place on the store's record; every later failure path puts nMode
  // back before returning.
  ProfileRecord& record = *run.list.Current();
  // --mode N: the change is made in mode N; the profile's own current mode stays.
  const uint32_t currentMode = record.Ms.Pro8948.nMode;
  bool modeSwitch = false;
  SettingResult result;
  if (mouse) {
    const DeviceCaps caps = run.MouseCapabilities();
    modeSwitch = caps.modeSwitch;
    if (args.mode) {
      // A single-mode mouse rejects every --mode. Otherwise N must be 1 to caps.modes, so with 5
      // modes, --mode 6 fails with "1 to 5".
      if (gVar.Ms.nSingleMode != 0 || *args.mode < 1 || static_cast<size_t>(*args.mode) > caps.modes)
        return run.Fail(2, "--mode must be one of the mouse's modes 1 to " +
                               std::to_string(gVar.Ms.nSingleMode != 0 ? 1 : caps.modes)),
               ctx.rc;
      // The record holds mode N-1 while the settings view works on it; --mode 2 sets nMode to 1.
      record.Ms.Pro8948.nMode = static_cast<uint32_t>(*args.mode - 1);
    }
    result = command.mouse(MouseSettings(record, caps, gVar.Ms, TheMacroList()), values);
  } else if (keyboard) {
    // The keyboard view also takes the number of lighting effects that the devices layer reports.
    const KeyboardSettings settings(record, gVar.Kb, run.devices.KbEffectCount(), TheMacroList());
    result = command.keyboard(settings, values);
  } else {
    result = command.pad(PadSettings(record), values);
  }
  // The rule answers with either an error text or a SettingChange; on a text, nothing has been
  // committed and only the mode needs restoring.
  if (auto* problem = std::get_if<std::string>(&result)) {
    record.Ms.Pro8948.nMode = currentMode;
    return run.Fail(2, *problem), ctx.rc;
  }
  SettingChange& change = std::get<SettingChange>(result);
  // A change without commit leaves the record as it is.
  if (change.commit) change.commit(record);
  if (args.mode) {
    record.Ms.Pro8948.nMode = currentMode;
    // The result reports the edited mode as given on the command line, counted from 1.
    change.value["editedMode"] = *args.mode;
  }
  // dpi-level only reaches this point with --apply, so a connection was made above.
  if (change.deviceDpiLevel && run.device.found.device)
    run.device.found.device->SetCurrentDpiLevel(*change.deviceDpiLevel);
  // The mouse switches first: a mode it did not take is not saved as the profile's.
  if (change.deviceMode && run.device.found.Connected() &&
      !run.device.found.device->SetCurProfile(*change.deviceMode)) {
    LogPrint("SetMode err=0x%x", run.device.found.device->LastTransferError());
    record.Ms.Pro8948.nMode = currentMode;
    return run.Fail(1, "the mouse did not switch to mode " + std::to_string(*change.deviceMode + 1)),
           ctx.rc;
  }
  // A change that was not saved is not claimed, and not written into the device either.
  const bool saved = run.list.Save();
  ctx.rc = saved ? 0 : 1;
  if (!saved) ctx.err << "varnelctl: the change was not saved\n";
  if (saved && args.apply && change.flags != 0) {
    // Applying a mode other than the stored one: with stored mode 0 and --mode 3, a copy with
    // nMode 2 is written. If the mouse has a mode switch, it is then set back to mode 0.
    if (args.mode && static_cast<uint32_t>(*args.mode - 1) != currentMode) {
      // An apply writes the block of the profile's current mode: mode N is written as the
      // current one, and the mouse is given its own mode back where the apply switched it.
      auto edited = std::make_unique<ProfileRecord>(record);
      // The change goes to a copy, so the saved record keeps its own current mode.
      edited->Ms.Pro8948.nMode = static_cast<uint32_t>(*args.mode - 1);
      run.device.Apply(*edited, change.flags);
      if (modeSwitch && run.device.found.Connected())
        run.device.found.device->SetCurProfile(static_cast<int>(currentMode));
    } else {
      // No --mode, or --mode equal to the stored mode: the record itself is applied.
      run.Apply(change.flags);
    }
  }
  json value = change.value;
  // The flags the change asks for are reported even when nothing was applied.
  value["flags"] = NumberHex(change.flags);
  ctx.out << JsonText(run.Result(std::move(value))) << "\n";
  return ctx.rc;
}

// flagsText: the --flags option; nullopt: the slot's full apply.
void CmdApply(CliContext& ctx, const std::optional<std::string>& flagsText) {
  const DeviceSlot slot = ctx.g.slot;
  // Without --flags, the slot's full set is used; a text that does not parse as hex ends with rc 2
  // before anything is opened.
  const auto flags = flagsText ? ParseUnsigned32(*flagsText, NumberStyle::Hex)
                               : std::optional<uint32_t>(FullApplyFlags(slot));
  if (!flags) {
    ctx.err << "varnelctl: --flags must be a hex value such as 0x802F\n";
    ctx.rc = 2;
    return;
  }
  const uint32_t known = KnownApplyFlags(slot);
  // Bits the slot's apply does not know are refused: if the known set were 0x802F, --flags 0x8010
  // would have the unknown bits 0x10.
  if ((*flags & ~known) != 0) {
    ctx.err << "varnelctl: --flags " << NumberHex(*flags) << " has bits no " << SlotName(slot)
            << " apply knows (" << NumberHex(*flags & ~known) << "); known: " << NumberHex(known)
            << "\n";
    ctx.rc = 2;
    return;
  }
  SlotRun run(ctx);
  // Opened without write, since apply only reads the profile.
  if (!run.Open() || !run.Connect()) return;
  // The return value of Apply is not used here; the printed result is built from ctx.rc after it.
  ctx.rc = 0;
  run.Apply(*flags);
  ctx.out << JsonText(run.Result({{"flags", NumberHex(*flags)}})) << "\n";
}

const std::vector<SetCommand>& SetCommands() {
  // Built once on first use and kept for the life of the program, which the subcommand callbacks
  // rely on when they capture &command.
  static const std::vector<SetCommand> commands = {
      {"dpi",
       "mouse: DPI levels in order, e.g. 400,800,1600 (the other levels are disabled)",
       {"LEVELS"},
       [](const MouseSettings& m, const Values& v) { return m.DpiLevels(v[0]); },
       nullptr,
       nullptr},
      {"dpi-level",
       "mouse: make DPI level N (from 1) current in the mouse (needs --apply)",
       {"N"},
       [](const MouseSettings& m, const Values& v) { return m.CurrentDpiLevel(v[0]); },
       nullptr,
       nullptr},
      {"mode",
       "mouse: make on-board mode N (from 1) current in the mouse and the profile (a mouse with "
       "a mode button; the mouse is switched at once)",
       {"N"},
       [](const MouseSettings& m, const Values& v) { return m.CurrentMode(v[0]); },
       nullptr,
       nullptr},
      {"rate",
       "mouse: report rate in Hz: 125, 250, 500 or 1000",
       {"HZ"},
       [](const MouseSettings& m, const Values& v) { return m.Rate(v[0]); },
       nullptr,
       nullptr},
      {"button",
       "mouse: give button N (from 1) a function: click, right-click, middle-click, back, "
       "forward, wheel-up, wheel-down, dpi-up, dpi-down, dpi-cycle, disable, "
       "key:Ctrl+A, macro:NAME, dpi-lock:DPI, snipe:RRGGBB, ex:N, gun:NAME[,SCOPE], media keys …",
       {"N", "FUNCTION"},
       [](const MouseSettings& m, const Values& v) { return m.Button(v[0], v[1]); },
       nullptr,
       nullptr},
      {"effect",
       "lighting effect N (from 1) of the mouse, (--device keyboard) the keyboard or (--device pad) "
       "the pad (11 or off: the pad's lighting off)",
       {"N"},
       [](const MouseSettings& m, const Values& v) { return m.Effect(v[0]); },
       [](const KeyboardSettings& k, const Values& v) { return k.Effect(v[0]); },
       [](const PadSettings& p, const Values& v) { return p.Effect(v[0]); }},
      {"color",
       "mouse: colour of DPI level LEVEL (from 1) as RRGGBB",
       {"LEVEL", "RRGGBB"},
       [](const MouseSettings& m, const Values& v) { return m.Colour(v[0], v[1]); },
       nullptr,
       nullptr},
      {"lod",
       "mouse: lift-off level N (from 1)",
       {"N"},
       [](const MouseSettings& m, const Values& v) { return m.LiftOff(v[0]); },
       nullptr,
       nullptr},
      {"debounce",
       "debounce time in ms: one of the mouse model's values, or 1 to 256 for a keyboard "
       "whose model has the setting (--device keyboard)",
       {"MS"},
       [](const MouseSettings& m, const Values& v) { return m.Debounce(v[0]); },
       [](const KeyboardSettings& k, const Values& v) { return k.Debounce(v[0]); },
       nullptr},
      {"key",
       "keyboard: give key KEY (a key name as keys vk takes it, e.g. f5, caps, num1) a "
       "function: default, key:Ctrl+A, macro:NAME, media-player, play-pause, next-track, "
       "previous-track, stop, mute, volume-up, volume-down, mail, calculator, my-computer, "
       "browser-home, and where the language has their texts brightness-up, brightness-down, "
       "backlight-up, backlight-down; fn:FUNCTION sets the Fn layer of a key that has one",
       {"KEY", "FUNCTION"},
       nullptr,
       [](const KeyboardSettings& k, const Values& v) { return k.Key(v[0], v[1]); },
       nullptr},
      {"speed",
       "keyboard: speed level of the current lighting effect (the model's SpeedNum range); pad: "
       "0 to 15",
       {"N"},
       nullptr,
       [](const KeyboardSettings& k, const Values& v) { return k.Speed(v[0]); },
       [](const PadSettings& p, const Values& v) { return p.Speed(v[0]); }},
      {"brightness",
       "keyboard: brightness level of the current lighting effect (the model's BriNum range); "
       "pad: 1 to 4",
       {"N"},
       nullptr,
       [](const KeyboardSettings& k, const Values& v) { return k.Brightness(v[0]); },
       [](const PadSettings& p, const Values& v) { return p.Brightness(v[0]); }},
      {"direction",
       "keyboard: direction of the current lighting effect: 1 (forward) or 2 (reverse); pad: "
       "forward or reverse",
       {"DIRECTION"},
       nullptr,
       [](const KeyboardSettings& k, const Values& v) { return k.Direction(v[0]); },
       [](const PadSettings& p, const Values& v) { return p.Direction(v[0]); }},
      {"effect-color",
       "keyboard: colour J (1 to 7) of the current lighting effect as RRGGBB; pad: RRGGBB, or "
       "off to leave the colour out",
       {"J", "RRGGBB"},
       nullptr,
       [](const KeyboardSettings& k, const Values& v) { return k.EffectColour(v[0], v[1]); },
       [](const PadSettings& p, const Values& v) { return p.EffectColour(v[0], v[1]); }},
      {"random",
       "keyboard: random colours of the current lighting effect: on or off",
       {"STATE"},
       nullptr,
       [](const KeyboardSettings& k, const Values& v) { return k.Random(v[0]); },
       nullptr},
      {"game-group",
       "keyboard: make game group N (from 1) current",
       {"N"},
       nullptr,
       [](const KeyboardSettings& k, const Values& v) { return k.GameGroup(v[0]); },
       nullptr},
      {"key-color",
       "keyboard: colour of key KEY (a key name) in game group GROUP (from 1): RRGGBB, or off",
       {"GROUP", "KEY", "COLOUR"},
       nullptr,
       [](const KeyboardSettings& k, const Values& v) { return k.KeyColour(v[0], v[1], v[2]); },
       nullptr},
      {"sleep",
       "keyboard: sleep time, one of the model's SleepTime values",
       {"TIME"},
       nullptr,
       [](const KeyboardSettings& k, const Values& v) { return k.Sleep(v[0]); },
       nullptr},
  };
  return commands;
}

}  // namespace

void AddApplyCommands(CLI::App& app, CliContext& ctx) {
  // Shared storage outlives this function, so the callback can read the parsed text later.
  auto flags = std::make_shared<std::string>();
  auto* apply = app.add_subcommand("apply", "write the current profile into the device (--device)");
  CLI::Option* flagsOption = apply->add_option(
      "--flags", *flags,
      "what to write, hex; default: everything (0x802F for the mouse, 0x8007 for the keyboard "
      "and the pad). Mouse: 0x01 keys, 0x02 DPI/rate/lighting, 0x08 pointer settings, "
      "0x20 lift-off, 0x40 debounce. Keyboard: 0x01 keys, 0x02 lighting and settings, "
      "0x04 key colours of every game group, 0x10 of the current one. Pad: always written "
      "whole");
  apply->callback([&ctx, flags, flagsOption] {
    // count() tells an absent --flags from a given one, so an absent option means a full apply
    // rather than an empty string.
    CmdApply(ctx, flagsOption->count() > 0 ? std::optional<std::string>(*flags) : std::nullopt);
  });

  // One SetArgs is shared by all set subcommands; require_subcommand(1) makes exactly one of them
  // run, so their options never mix.
  auto args = std::make_shared<SetArgs>();
  auto* set = app.add_subcommand(
      "set", "change a setting of the current profile for the mouse, (--device keyboard) the "
             "keyboard or (--device pad) the pad and save it");
  set->require_subcommand(1);
  for (const SetCommand& command : SetCommands()) {
    auto* sub = set->add_subcommand(command.name, command.help);
    // Each subcommand gets its own value slots sized to its positional names, so v[0] and v[1]
    // line up with command.values.
    auto values = std::make_shared<Values>(command.values.size());
    for (size_t i = 0; i < command.values.size(); ++i)
      sub->add_option(command.values[i], (*values)[i], command.values[i])->required();
    sub->add_flag("--apply", args->apply, "write the change into the device at once");
    // mode and dpi-level act on the mouse's current state, so they get no --mode option.
    if (command.mouse && std::string_view(command.name) != "mode" &&
        std::string_view(command.name) != "dpi-level")
      sub->add_option("--mode", args->mode,
                      "mouse: make the change in on-board mode N (from 1) instead of the "
                      "profile's current mode");
    // &command refers into the static SetCommands vector, so it is still valid when the callback
    // runs.
    sub->callback(
        [&ctx, args, values, &command] { RunChange(ctx, *args, *values, command); });
  }
}

}  // namespace varnel::cli
