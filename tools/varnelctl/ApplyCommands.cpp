// varnelctl apply and varnelctl set …: write the current profile into the mouse, and change the
// current profile's mouse settings (saved to the store, written at once with --apply).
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
#include "settings/MouseSettings.h"
#include "macro/MacroFiles.h"
#include "macro/MacroList.h"
#include "platform/NumberText.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "store/ProList.h"
#include "store/ProfileRecord.h"

namespace varnel::cli {

using nlohmann::json;

namespace {

// One run: configuration, store, and the mouse when the command writes to it.
struct MouseRun : ProfileStoreRun {
  explicit MouseRun(CliContext& c) : ProfileStoreRun(c), device(c, c.g.slot) {}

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

  // What the model offers: the found mouse's, or (without a device object) the configuration's.
  DeviceCaps Caps() {
    if (device.found.device) return device.found.device->Capabilities();
    if (const FamilyRow* f = ConfiguredFamily(DeviceSlot::Mouse); f && f->make)
      return f->make(gVar.nMsFw, nullptr, nullptr)->Capabilities();
    return MouseCaps(gVar.Ms, gVar.dwCurSensor, kMsDpiLevels);
  }

  json Result(json extra = json::object()) {
    const ProfileRecord* rec = list.Current();
    json j = {{"ok", ctx.rc == 0},
              {"profile", {{"id", NumberHex(rec->dwID)}, {"name", ProfileName(*rec)}}},
              {"mode", rec->Ms.Pro8948.nMode}};
    j.update(extra);
    device.AddTo(j);
    j["messages"] = MessagesJson(session.ui().Messages());
    return j;
  }

  SlotDevice device;
};

// ---- set …: one change, checked by the settings rules ------------------------------------------

struct SetArgs {
  std::vector<std::string> values;
  bool apply = false;
};

using MakeChange =
    std::function<SettingResult(const MouseSettings&, const std::vector<std::string>&)>;

// needsDevice: the change only takes effect in the mouse (the current DPI level).
int RunChange(CliContext& ctx, const SetArgs& args, const std::vector<std::string>& values,
              const MakeChange& make, bool needsDevice) {
  if (ctx.g.slot != DeviceSlot::Mouse) {
    ctx.err << "varnelctl: set changes mouse settings (--device mouse)\n";
    return ctx.rc = 2;
  }
  MouseRun run(ctx);
  if (!run.Open(true)) return ctx.rc;
  if (needsDevice && !args.apply)
    return run.Fail(2, "the current DPI level is kept by the mouse, not the profile: add --apply"),
           ctx.rc;
  if (args.apply && !run.Connect()) return ctx.rc;
  const DeviceCaps caps = run.Caps();
  const MouseSettings settings(*run.list.Current(), caps, gVar.Ms, TheMacroList());
  SettingResult result = make(settings, values);
  if (auto* problem = std::get_if<std::string>(&result)) return run.Fail(2, *problem), ctx.rc;
  SettingChange& change = std::get<SettingChange>(result);
  if (change.commit) change.commit(*run.list.Current());
  if (change.deviceDpiLevel && run.device.found.device)
    run.device.found.device->SetCurrentDpiLevel(*change.deviceDpiLevel);
  // A change that was not saved is not claimed, and not written into the mouse either.
  const bool saved = run.list.Save();
  ctx.rc = saved ? 0 : 1;
  if (!saved) ctx.err << "varnelctl: the change was not saved\n";
  if (saved && args.apply) run.Apply(change.flags);
  json value = change.value;
  value["flags"] = NumberHex(change.flags);
  ctx.out << JsonText(run.Result(std::move(value))) << "\n";
  return ctx.rc;
}

void CmdApply(CliContext& ctx, const std::string& flagsText) {
  const auto flags = ParseUnsigned32(flagsText, NumberStyle::Hex);
  if (!flags) {
    ctx.err << "varnelctl: --flags must be a hex value such as 0x802F\n";
    ctx.rc = 2;
    return;
  }
  const uint32_t known = KnownApplyFlags(ctx.g.slot);
  if ((*flags & ~known) != 0) {
    ctx.err << "varnelctl: --flags " << NumberHex(*flags) << " has bits no "
            << SlotName(ctx.g.slot) << " apply knows (" << NumberHex(*flags & ~known)
            << "); known: " << NumberHex(known) << "\n";
    ctx.rc = 2;
    return;
  }
  MouseRun run(ctx);
  if (!run.Open() || !run.Connect()) return;
  ctx.rc = 0;
  run.Apply(*flags);
  ctx.out << JsonText(run.Result({{"flags", NumberHex(*flags)}})) << "\n";
}

}  // namespace

void AddApplyCommands(CLI::App& app, CliContext& ctx) {
  auto flags = std::make_shared<std::string>(NumberHex(FullApplyFlags(DeviceSlot::Mouse)));
  auto* apply = app.add_subcommand("apply", "write the current profile into the mouse");
  apply
      ->add_option("--flags", *flags,
                   "what to write, hex (0x01 keys, 0x02 DPI/rate/lighting, "
                   "0x08 pointer settings, 0x20 lift-off, 0x40 debounce)")
      ->capture_default_str();
  apply->callback([&ctx, flags] { CmdApply(ctx, *flags); });

  auto args = std::make_shared<SetArgs>();
  auto* set =
      app.add_subcommand("set", "change the current profile's mouse settings and save them");
  set->require_subcommand(1);
  struct Sub {
    const char* name;
    const char* help;
    std::vector<const char*> values;
    MakeChange make;
  };
  const std::vector<Sub> subs = {
      {"dpi",
       "DPI levels in order, e.g. 400,800,1600 (the other levels are disabled)",
       {"LEVELS"},
       [](const MouseSettings& m, const auto& v) { return m.DpiLevels(v[0]); }},
      {"dpi-level",
       "make DPI level N (from 1) current in the mouse (needs --apply)",
       {"N"},
       [](const MouseSettings& m, const auto& v) { return m.CurrentDpiLevel(v[0]); }},
      {"rate",
       "report rate in Hz: 125, 250, 500 or 1000",
       {"HZ"},
       [](const MouseSettings& m, const auto& v) { return m.Rate(v[0]); }},
      {"button",
       "give button N (from 1) a function: click, right-click, middle-click, back, "
       "forward, wheel-up, wheel-down, dpi-up, dpi-down, dpi-cycle, disable, "
       "key:Ctrl+A, macro:NAME, dpi-lock:DPI, snipe:RRGGBB, ex:N, gun:NAME[,SCOPE], media keys …",
       {"N", "FUNCTION"},
       [](const MouseSettings& m, const auto& v) { return m.Button(v[0], v[1]); }},
      {"effect",
       "lighting effect N (from 1)",
       {"N"},
       [](const MouseSettings& m, const auto& v) { return m.Effect(v[0]); }},
      {"color",
       "colour of DPI level LEVEL (from 1) as RRGGBB",
       {"LEVEL", "RRGGBB"},
       [](const MouseSettings& m, const auto& v) { return m.Colour(v[0], v[1]); }},
      {"lod",
       "lift-off level N (from 1)",
       {"N"},
       [](const MouseSettings& m, const auto& v) { return m.LiftOff(v[0]); }},
      {"debounce",
       "debounce time in ms, one of the model's values",
       {"MS"},
       [](const MouseSettings& m, const auto& v) { return m.Debounce(v[0]); }},
  };
  for (const Sub& s : subs) {
    auto* sub = set->add_subcommand(s.name, s.help);
    auto values = std::make_shared<std::vector<std::string>>(s.values.size());
    for (size_t i = 0; i < s.values.size(); ++i)
      sub->add_option(s.values[i], (*values)[i], s.values[i])->required();
    sub->add_flag("--apply", args->apply, "write the change into the mouse at once");
    auto make = s.make;
    const bool needsDevice = std::string_view(s.name) == "dpi-level";
    sub->callback([&ctx, args, values, make, needsDevice] {
      RunChange(ctx, *args, *values, make, needsDevice);
    });
  }
}

}  // namespace varnel::cli
