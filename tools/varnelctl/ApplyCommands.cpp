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
#include "ModelJson.h"
#include "Session.h"
#include "StoreRun.h"
#include "config/AppConfig.h"
#include "config/KeyFuncName.h"
#include "config/KeyMenu.h"
#include "config/KeyNames.h"
#include "config/LangText.h"
#include "config/SensorTable.h"
#include "device/mouse/24g/Mouse24GBlock.h"
#include "device/MouseFactory.h"
#include "device/DeviceObjectParts.h"
#include "device/MouseState.h"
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

constexpr uint32_t kProgressMessage = 1067;  // WM_USER + 43
constexpr uint32_t kFullMouseApply = 0x802F;
constexpr const char* kApplyFailed = "   Update settings failed!      ";

// Partial-apply masks of the pages that own each setting.
constexpr uint32_t kApplyKeys = 0x01;
constexpr uint32_t kApplyBlock = 0x02;
constexpr uint32_t kApplyLod = 0x20;
constexpr uint32_t kApplyDebounce = 0x40;

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::string TextOr(std::string_view key, std::string fallback) {
  const std::optional<std::string> t = LookupText(key);
  return t && !t->empty() ? *t : fallback;
}

// Progress positions of the apply, one line each on stderr.
class ProgressLines final : public DeviceEventSink {
 public:
  explicit ProgressLines(std::ostream& err) : m_err(err) {}
  void PostDeviceEvent(uint32_t msg, uint32_t wParam, int32_t lParam) override {
    (void)lParam;
    if (msg != kProgressMessage) return;
    m_positions.push_back(wParam);
    m_err << "varnelctl: apply " << wParam << "%\n";
  }
  const std::vector<uint32_t>& Positions() const { return m_positions; }

 private:
  std::ostream& m_err;
  std::vector<uint32_t> m_positions;
};

// One run: configuration, store, and the mouse when the command writes to it.
struct MouseRun : ProfileStoreRun {
  explicit MouseRun(CliContext& c) : ProfileStoreRun(c), progress(c.err) {}

  bool Open() {
    if (!ProfileStoreRun::Open()) return false;
    if (list.Current() == nullptr) return Fail(1, "no current profile");
    if (gVar.nMsFw == 0) return Fail(1, "no mouse is configured ([OPT] MsFw)");
    LoadMacrosAtStartup();
    return true;
  }

  bool Fail(int rc, const std::string& text) {
    ctx.err << "varnelctl: " << text << "\n";
    ctx.rc = rc;
    return false;
  }

  // Finds the mouse; the current profile's mode follows its connection as when the main window
  // makes a profile current.
  bool Connect() {
    found = FindMouse(gVar.nMsFw, &progress);
    if (!found.device)
      return Fail(1, "this build has no device object for MsFw " + NumberHex(gVar.nMsFw));
    if (!found.Connected()) {
      if (gVar.nGoWithNoDev == 0) {
        return Fail(1, TextOr("tc_msg13", "The device is not connected") + " (no mouse found)");
      }
    } else {
      devices.SetMouse(found.device.get());
      list.SetAsCurProfile(list.Current()->dwID);
    }
    return true;
  }

  // The apply of the mouse slot: online check of a wireless mouse, ApplySetting, the failure
  // message. True when written.
  bool Apply(uint32_t flags) {
    CMouseDevBase& dev = *found.device;
    if (found.Connected() && dev.IsWireless() != 0) {
      int online = 1;
      if (dev.GetOnline(online) && online == 0) {
        session.ui().ShowMessage(TextOr("tc_power5", "The mouse is switched off"), " ");
        ctx.rc = 1;
        return false;
      }
    }
    applied = dev.ApplySetting(*list.Current(), &progress, kProgressMessage, flags);
    dev.StopNotify();
    if (!applied) {
      session.ui().ShowMessage(kApplyFailed, "Error");
      ctx.rc = 1;
    }
    return applied;
  }

  // The mode record the pages edit: the current mode (single-mode models: the first).
  ModeRec& Mode() {
    Pro8948Rec& ms = list.Current()->Ms.Pro8948;
    const size_t mode = gVar.Ms.nSingleMode != 0 ? 0 : std::min<size_t>(ms.nMode, kMsModeCount - 1);
    return ms.Mode[mode];
  }

  json Result(json extra = json::object()) {
    const ProfileRecord* rec = list.Current();
    json j = {{"ok", ctx.rc == 0},
              {"profile", {{"id", NumberHex(rec->dwID)}, {"name", ProfileName(*rec)}}},
              {"mode", rec->Ms.Pro8948.nMode}};
    j.update(extra);
    if (found.device) {
      j["applied"] = applied;
      j["progress"] = progress.Positions();
    }
    j["messages"] = MessagesJson(session.ui().Messages());
    return j;
  }

  ProgressLines progress;
  MouseFindResult found;
  bool applied = false;
};

// ---- set …: one parsed change ------------------------------------------------------------------

struct SetArgs {
  std::vector<std::string> values;
  bool apply = false;
};

// A change: checks its input against the loaded configuration (an error text, or empty) and then
// changes the profile; it names the apply mask of its page.
struct Change {
  uint32_t flags = 0;
  std::function<std::string(MouseRun&, json&)> check;  // fills "value"; no change yet
  std::function<void(MouseRun&)> commit;
  bool needsDevice = false;  // only takes effect in the mouse (the current DPI level)
};

int RunChange(CliContext& ctx, const SetArgs& args, Change change) {
  MouseRun run(ctx);
  if (!run.Open()) return ctx.rc;
  if (change.needsDevice && !args.apply)
    return run.Fail(2, "the current DPI level is kept by the mouse, not the profile: add --apply"),
           ctx.rc;
  if (args.apply && !run.Connect()) return ctx.rc;
  json value = json::object();
  if (const std::string problem = change.check(run, value); !problem.empty())
    return run.Fail(2, problem), ctx.rc;
  if (!run.Writable()) return ctx.rc;
  change.commit(run);
  run.list.Save();
  ctx.rc = 0;
  if (args.apply) run.Apply(change.flags);
  value["flags"] = NumberHex(change.flags);
  ctx.out << run.Result(std::move(value)).dump(2) << "\n";
  return ctx.rc;
}

std::string DpiStepsText(const SensorSteps* steps) {
  if (steps == nullptr || steps->nNum == 0) return "none";
  const auto d = steps->Dpis();
  if (d.size() <= 12) {
    std::string s;
    for (uint16_t v : d) s += (s.empty() ? "" : ", ") + std::to_string(v);
    return s;
  }
  return std::to_string(d.front()) + " … " + std::to_string(d.back()) + " (" +
         std::to_string(d.size()) + " steps)";
}

Change SetDpi(const std::string& text) {
  auto levels = std::make_shared<std::vector<uint32_t>>();
  Change c;
  c.flags = kApplyBlock;
  c.check = [text, levels](MouseRun&, json& value) -> std::string {
    const SensorSteps* steps = FindSensorSteps(gVar.dwCurSensor);
    size_t pos = 0;
    while (pos <= text.size()) {
      const size_t end = std::min(text.find(',', pos), text.size());
      const std::string item = text.substr(pos, end - pos);
      const auto v = ParseUnsigned32(item, NumberStyle::Decimal);
      if (!v) return "not a DPI value: \"" + item + "\" (give levels like 400,800,1600)";
      const bool isStep = steps != nullptr && std::find(steps->Dpis().begin(), steps->Dpis().end(),
                                                        *v) != steps->Dpis().end();
      if (!isStep) {
        char sensor[16];
        std::snprintf(sensor, sizeof sensor, "0x%04x", gVar.dwCurSensor);
        return std::to_string(*v) + " DPI is not a step of sensor " + sensor +
               "; its steps: " + DpiStepsText(steps);
      }
      levels->push_back(*v);
      pos = end + 1;
    }
    if (levels->empty() || levels->size() > kBlockDpiLevels)
      return "give 1 to " + std::to_string(kBlockDpiLevels) + " DPI levels";
    value["dpi"] = *levels;
    return {};
  };
  c.commit = [levels](MouseRun& run) {
    ModeRec& m = run.Mode();
    const auto colours = DefaultDpiColours();
    for (size_t i = 0; i < m.Dpi.size(); ++i) {
      MsDpiLevel& d = m.Dpi[i];
      if (i < levels->size()) {
        d.dwX = d.dwY = (*levels)[i];
        if (d.clr == 0) d.clr = colours[i];
        d.dwOff = 0;
      } else {
        d.dwOff = 1;
      }
    }
    m.bXYSeparate = 0;
    m.nDpiLevels = static_cast<uint32_t>(levels->size());
  };
  return c;
}

Change SetDpiLevel(const std::string& text) {
  auto level = std::make_shared<uint32_t>(0);
  Change c;
  c.flags = kApplyBlock;
  c.needsDevice = true;
  c.check = [text, level](MouseRun& run, json& value) -> std::string {
    const auto v = ParseUnsigned32(text, NumberStyle::Decimal);
    const ModeRec& m = run.Mode();
    if (!v || *v < 1 || *v > kBlockDpiLevels || m.Dpi[*v - 1].dwOff != 0) {
      std::string on;
      for (size_t i = 0; i < kBlockDpiLevels; ++i)
        if (m.Dpi[i].dwOff == 0) on += (on.empty() ? "" : ", ") + std::to_string(i + 1);
      return "DPI level \"" + text +
             "\" is not an enabled level (enabled: " + (on.empty() ? "none" : on) + ")";
    }
    *level = *v;
    value["dpiLevel"] = *v;
    value["dpi"] = m.Dpi[*v - 1].dwX;
    return {};
  };
  c.commit = [level](MouseRun& run) {
    // The level the apply sends as current is the connection's g_nCurDpiLevel.
    const int connection = gVar.Ms.nSingleMode != 0 || !run.found.Connected()
                               ? 1
                               : (run.found.device->IsWireless() != 0 ? 2 : 1);
    g_nCurDpiLevel[static_cast<size_t>(connection)] = static_cast<int>(*level) - 1;
  };
  return c;
}

Change SetRate(const std::string& text) {
  auto rate = std::make_shared<uint32_t>(0);
  Change c;
  c.flags = kApplyBlock;
  c.check = [text, rate](MouseRun&, json& value) -> std::string {
    const auto hz = ParseUnsigned32(text, NumberStyle::Decimal);
    // The rates are kept as hex digits that read as the rate (500 Hz = 0x500).
    const auto coded = hz ? ParseUnsigned32(std::to_string(*hz), NumberStyle::Hex) : std::nullopt;
    std::array<uint32_t, 4> rates{0x125, 0x250, 0x500, 0x1000};
    if (gVar.pSensorCfg != nullptr) rates = gVar.pSensorCfg->RATE;
    std::string allowed;
    for (uint32_t r : rates)
      if (r != 0) allowed += (allowed.empty() ? "" : ", ") + ReportRateText(r);
    if (!coded || std::find(rates.begin(), rates.end(), *coded) == rates.end())
      return "report rate \"" + text + "\" is not one of " + allowed;
    *rate = *coded;
    value["rate"] = *hz;
    return {};
  };
  c.commit = [rate](MouseRun& run) { run.Mode().dwReportRate = *rate; };
  return c;
}

// ---- set button
// ----------------------------------------------------------------------------------

struct NamedFunction {
  const char* name;
  KeyFunc code;
};

// CLI names of the button-menu functions; the menu of the model decides which are offered.
constexpr NamedFunction kFunctionNames[] = {
    {"click", kFuncLeftClick},
    {"right-click", kFuncRightClick},
    {"middle-click", kFuncMiddleClick},
    {"forward", kFuncForward},
    {"back", kFuncBack},
    {"wheel-up", kFuncWheelUp},
    {"wheel-down", kFuncWheelDown},
    {"triple-click", kFuncTripleClick},
    {"light-switch", kFuncLightOnOff},
    {"rate-switch", kFuncReportRateSwitch},
    {"effect-switch", kFuncLightEffectSwitch},
    {"disable", kFuncKeyOff},
    {"snipe", kFuncKeySnipe},
    {"dpi-up", kFuncDpiUp},
    {"dpi-down", kFuncDpiDown},
    {"dpi-cycle", kFuncDpiCycle},
    {"media-player", kFuncMediaSelect},
    {"play-pause", kFuncMediaPlayPause},
    {"next-track", kFuncMediaNext},
    {"previous-track", kFuncMediaPrevious},
    {"stop", kFuncMediaStop},
    {"mute", kFuncMediaMute},
    {"volume-up", kFuncMediaVolumeUp},
    {"volume-down", kFuncMediaVolumeDown},
    {"mail", kFuncAppMail},
    {"calculator", kFuncAppCalculator},
    {"my-computer", kFuncAppMyComputer},
    {"browser-home", kFuncAppBrowserHome},
};

void Flatten(const std::vector<KeyMenuEntry>& menu, std::vector<KeyMenuEntry>& out) {
  for (const KeyMenuEntry& e : menu) {
    out.push_back(e);
    Flatten(e.submenu, out);
  }
}

// The names the model's menu offers, for error texts.
std::string OfferedNames(const std::vector<KeyMenuEntry>& menu) {
  std::string s;
  const auto has = [&](KeyFunc code) {
    return std::any_of(menu.begin(), menu.end(),
                       [code](const KeyMenuEntry& e) { return e.code == code; });
  };
  for (const NamedFunction& f : kFunctionNames)
    if (has(f.code)) s += (s.empty() ? "" : ", ") + std::string(f.name);
  if (has(kFuncComboKey)) s += ", key:Ctrl+A";
  if (has(kFuncMacro)) s += ", macro:NAME";
  if (std::any_of(menu.begin(), menu.end(),
                  [](const KeyMenuEntry& e) { return IsDpiLockMenuCode(e.code); }))
    s += ", dpi-lock:DPI";
  return s;
}

const std::pair<const char*, uint8_t> kModifierNames[] = {
    {"ctrl", kModLCtrl},  {"shift", kModLShift},  {"alt", kModLAlt},  {"win", kModLWin},
    {"rctrl", kModRCtrl}, {"rshift", kModRShift}, {"ralt", kModRAlt}, {"rwin", kModRWin},
};

// "Ctrl+Shift+A", "F5", "Ctrl+A+B": modifiers, then one or two keys of the key-name vocabulary.
std::string ParseKeyCombination(const std::string& text, KeyItem& item) {
  std::vector<std::string> parts;
  size_t pos = 0;
  while (pos <= text.size()) {
    const size_t end = std::min(text.find('+', pos), text.size());
    parts.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  uint8_t modifiers = 0;
  std::vector<uint8_t> keys;
  for (const std::string& part : parts) {
    const auto mod = std::find_if(std::begin(kModifierNames), std::end(kModifierNames),
                                  [&](const auto& m) { return EqualsNoCase(part, m.first); });
    if (mod != std::end(kModifierNames)) {
      modifiers |= mod->second;
      continue;
    }
    const std::optional<uint8_t> vk = LookupKeyVocabulary(part);
    if (!vk || *vk == 0) return "unknown key name \"" + part + "\" in \"" + text + "\"";
    keys.push_back(*vk);
  }
  if (keys.size() > 2) return "at most two keys besides the modifiers: \"" + text + "\"";
  if (keys.empty() && modifiers == 0) return "no key in \"" + text + "\"";
  item.dwFunc = kFuncKey;
  item.byModifier = modifiers;
  item.byKey = keys.empty() ? 0 : keys[0];
  item.byKey2 = keys.size() > 1 ? keys[1] : 0;
  item.byUserSet = 1;
  return {};
}

Change SetButton(const std::string& numberText, const std::string& function) {
  auto chosen = std::make_shared<KeyItem>();
  auto index = std::make_shared<size_t>(0);
  Change c;
  c.flags = kApplyKeys;
  c.check = [numberText, function, chosen, index](MouseRun& run, json& value) -> std::string {
    const size_t buttons = std::min<size_t>(
        gVar.pSensorCfg != nullptr ? static_cast<size_t>(std::max(gVar.pSensorCfg->nKeyNum, 0))
                                   : 20,
        20);
    const auto n = ParseUnsigned32(numberText, NumberStyle::Decimal);
    if (!n || *n < 1 || *n > buttons)
      return "button \"" + numberText + "\" does not exist: this mouse has buttons 1 to " +
             std::to_string(buttons);
    *index = *n - 1;

    const Pro8948Rec& ms = run.list.Current()->Ms.Pro8948;
    std::vector<KeyItem> defKeys;
    const KeyMenuParams params = KeyMenuParamsFromConfig(true, static_cast<int>(ms.nMode), defKeys);
    std::vector<KeyMenuEntry> menu;
    Flatten(BuildKeyMenu(params), menu);
    const auto offered = [&](KeyFunc code) {
      return std::any_of(menu.begin(), menu.end(),
                         [code](const KeyMenuEntry& e) { return e.code == code; });
    };

    const ModeRec& mode = run.Mode();
    KeyItem item = mode.Keys[std::min<size_t>(mode.nCurLayer, kMsKeyLayers - 1)][*index];
    item.dwMacroID = 0, item.byModifier = 0, item.byKey = 0, item.byKey2 = 0, item.byUserSet = 0;
    item.dwExtra = 0;
    const std::string name = Lower(function);
    const std::string offeredText = "; this mouse offers: " + OfferedNames(menu);
    if (name.rfind("key:", 0) == 0) {
      if (!offered(kFuncComboKey)) return "key combinations are not offered" + offeredText;
      if (std::string problem = ParseKeyCombination(function.substr(4), item); !problem.empty())
        return problem;
    } else if (name.rfind("macro:", 0) == 0) {
      if (!offered(kFuncMacro)) return "macros are not offered" + offeredText;
      const std::string macroName = function.substr(6);
      const auto macros = TheMacroList().Snapshot();
      const auto m = std::find_if(macros.begin(), macros.end(), [&](const StMacro& s) {
        return EqualsNoCase(MacroName(s), macroName);
      });
      if (m == macros.end())
        return "no macro named \"" + macroName + "\" (see varnelctl macro list)";
      item.dwFunc = kFuncMacro;
      item.dwMacroID = m->dwID;
    } else if (name.rfind("dpi-lock:", 0) == 0) {
      const auto dpi = ParseUnsigned32(name.substr(9), NumberStyle::Decimal);
      const auto entry = std::find_if(menu.begin(), menu.end(), [&](const KeyMenuEntry& e) {
        return IsDpiLockMenuCode(e.code) && dpi && e.text == std::to_string(*dpi);
      });
      if (entry == menu.end())
        return "\"" + function + "\" is not a DPI lock of the menu" + offeredText;
      item.dwFunc = kFuncDpiLock;
      item.dwExtra = DpiLockMenuStep(entry->code) + 1;  // 1-based step
    } else {
      const auto f = std::find_if(std::begin(kFunctionNames), std::end(kFunctionNames),
                                  [&](const NamedFunction& nf) { return name == nf.name; });
      if (f == std::end(kFunctionNames))
        return "unknown function \"" + function + "\"" + offeredText;
      if (!offered(f->code))
        return "\"" + function + "\" is not offered for this mouse" + offeredText;
      item.dwFunc = f->code;
    }
    *chosen = item;
    value["button"] = *n;
    value["function"] = KeyFuncName(item);
    value["dwFunc"] = NumberHex(item.dwFunc);
    return {};
  };
  c.commit = [chosen, index](MouseRun& run) {
    ModeRec& mode = run.Mode();
    mode.Keys[std::min<size_t>(mode.nCurLayer, kMsKeyLayers - 1)][*index] = *chosen;
  };
  return c;
}

// ---- set effect / color / lod / debounce -------------------------------------------------------

Change SetEffect(const std::string& text) {
  auto effect = std::make_shared<uint32_t>(0);
  Change c;
  c.flags = kApplyBlock;
  c.check = [text, effect](MouseRun& run, json& value) -> std::string {
    const MsModel& ms = gVar.Ms;
    const size_t count = std::min(ms.LedEft.size(), run.Mode().Led.size());
    std::string on;
    for (size_t i = 0; i < count; ++i)
      if (ms.LedEft[i].bEnable != 0) on += (on.empty() ? "" : ", ") + std::to_string(i + 1);
    const auto n = ParseUnsigned32(text, NumberStyle::Decimal);
    if (!n || *n < 1 || *n > count || ms.LedEft[*n - 1].bEnable == 0)
      return "lighting effect \"" + text +
             "\" is not configured (effects: " + (on.empty() ? "none" : on) + ")";
    *effect = *n - 1;
    value["effect"] = *n;
    value["code"] = ms.LedEft[*n - 1].nCode;
    return {};
  };
  c.commit = [effect](MouseRun& run) { run.Mode().dwCurEffect = *effect; };
  return c;
}

Change SetColor(const std::string& levelText, const std::string& colourText) {
  auto level = std::make_shared<size_t>(0);
  auto colour = std::make_shared<COLORREF>(0);
  Change c;
  c.flags = kApplyBlock;
  c.check = [levelText, colourText, level, colour](MouseRun&, json& value) -> std::string {
    const auto n = ParseUnsigned32(levelText, NumberStyle::Decimal);
    if (!n || *n < 1 || *n > kBlockDpiLevels)
      return "DPI level \"" + levelText + "\" must be 1 to " + std::to_string(kBlockDpiLevels);
    std::string hex = colourText;
    if (!hex.empty() && hex[0] == '#') hex.erase(0, 1);
    const auto rgb = hex.size() == 6 ? ParseUnsigned32(hex, NumberStyle::Hex) : std::nullopt;
    if (!rgb) return "colour \"" + colourText + "\" must be RRGGBB in hex, e.g. ff8000";
    *level = *n - 1;
    *colour = MakeRgb(*rgb >> 16, (*rgb >> 8) & 0xFF, *rgb & 0xFF);
    value["level"] = *n;
    value["color"] = hex;
    return {};
  };
  c.commit = [level, colour](MouseRun& run) { run.Mode().Dpi[*level].clr = *colour; };
  return c;
}

Change SetLod(const std::string& text) {
  auto index = std::make_shared<uint8_t>(0);
  Change c;
  c.flags = kApplyLod;
  c.check = [text, index](MouseRun& run, json& value) -> std::string {
    const MsModel& ms = gVar.Ms;
    if (ms.nShowLOD == 0) return "this mouse has no lift-off setting";
    const size_t count = ms.nShowLOD == 1 ? static_cast<size_t>(std::max(ms.nLodHWNum, 0))
                                          : std::min<size_t>(run.Mode().byLodLevels, 8);
    const auto n = ParseUnsigned32(text, NumberStyle::Decimal);
    if (!n || *n < 1 || *n > count || *n > ms.byLodHW.size())
      return "lift-off level \"" + text + "\" must be 1 to " +
             std::to_string(std::min(count, ms.byLodHW.size()));
    *index = static_cast<uint8_t>(*n - 1);
    value["lod"] = *n;
    return {};
  };
  c.commit = [index](MouseRun& run) { run.Mode().byLodIndex = *index; };
  return c;
}

Change SetDebounce(const std::string& text) {
  auto index = std::make_shared<uint16_t>(0);
  Change c;
  c.flags = kApplyDebounce;
  c.check = [text, index](MouseRun&, json& value) -> std::string {
    const MsModel& ms = gVar.Ms;
    if (ms.byDebounceUi[0] == 0) return "this mouse has no debounce setting";
    std::string allowed;
    const size_t count =
        std::min<size_t>(static_cast<size_t>(std::max(ms.nDebounceNum, 0)), ms.byDebounceUi.size());
    for (size_t i = 0; i < count; ++i)
      allowed += (allowed.empty() ? "" : ", ") + std::to_string(ms.byDebounceUi[i]);
    const auto ms_ = ParseUnsigned32(text, NumberStyle::Decimal);
    for (size_t i = 0; ms_ && i < count; ++i) {
      if (ms.byDebounceUi[i] == *ms_) {
        *index = static_cast<uint16_t>(i);
        value["debounce"] = *ms_;
        return {};
      }
    }
    return "debounce \"" + text + "\" ms is not one of " + allowed;
  };
  c.commit = [index](MouseRun& run) { run.list.Current()->Ms.Pro8948.wDebounce = *index; };
  return c;
}

void CmdApply(CliContext& ctx, const std::string& flagsText) {
  const auto flags = ParseUnsigned32(flagsText, NumberStyle::Hex);
  if (!flags) {
    ctx.err << "varnelctl: --flags must be a hex value such as 0x802F\n";
    ctx.rc = 2;
    return;
  }
  MouseRun run(ctx);
  if (!run.Open() || !run.Connect()) return;
  ctx.rc = 0;
  run.Apply(*flags);
  ctx.out << run.Result({{"flags", NumberHex(*flags)}}).dump(2) << "\n";
}

}  // namespace

void AddApplyCommands(CLI::App& app, CliContext& ctx) {
  auto flags = std::make_shared<std::string>(NumberHex(kFullMouseApply));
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
    std::function<Change(const std::vector<std::string>&)> make;
  };
  const std::vector<Sub> subs = {
      {"dpi",
       "DPI levels in order, e.g. 400,800,1600 (the other levels are disabled)",
       {"LEVELS"},
       [](const auto& v) { return SetDpi(v[0]); }},
      {"dpi-level",
       "make DPI level N (from 1) current in the mouse (needs --apply)",
       {"N"},
       [](const auto& v) { return SetDpiLevel(v[0]); }},
      {"rate",
       "report rate in Hz: 125, 250, 500 or 1000",
       {"HZ"},
       [](const auto& v) { return SetRate(v[0]); }},
      {"button",
       "give button N (from 1) a function: click, right-click, middle-click, back, "
       "forward, wheel-up, wheel-down, dpi-up, dpi-down, dpi-cycle, disable, "
       "key:Ctrl+A, macro:NAME, dpi-lock:DPI, media keys …",
       {"N", "FUNCTION"},
       [](const auto& v) { return SetButton(v[0], v[1]); }},
      {"effect",
       "lighting effect N (from 1)",
       {"N"},
       [](const auto& v) { return SetEffect(v[0]); }},
      {"color",
       "colour of DPI level LEVEL (from 1) as RRGGBB",
       {"LEVEL", "RRGGBB"},
       [](const auto& v) { return SetColor(v[0], v[1]); }},
      {"lod", "lift-off level N (from 1)", {"N"}, [](const auto& v) { return SetLod(v[0]); }},
      {"debounce",
       "debounce time in ms, one of the model's values",
       {"MS"},
       [](const auto& v) { return SetDebounce(v[0]); }},
  };
  for (const Sub& s : subs) {
    auto* sub = set->add_subcommand(s.name, s.help);
    auto values = std::make_shared<std::vector<std::string>>(s.values.size());
    for (size_t i = 0; i < s.values.size(); ++i)
      sub->add_option(s.values[i], (*values)[i], s.values[i])->required();
    sub->add_flag("--apply", args->apply, "write the change into the mouse at once");
    auto make = s.make;
    sub->callback([&ctx, args, values, make] { RunChange(ctx, *args, make(*values)); });
  }
}

}  // namespace varnel::cli
