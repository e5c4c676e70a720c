#include "settings/MouseSettings.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "config/AppConfig.h"
#include "config/KeyFuncName.h"
#include "config/KeyMenu.h"
#include "config/KeyNames.h"
#include "config/ValueFormats.h"
#include "device/mouse/MouseHwCodes.h"
#include "macro/MacroFiles.h"
#include "macro/MacroList.h"
#include "platform/NumberText.h"
#include "platform/TextCodec.h"
#include "store/ProfileRecord.h"

namespace varnel {

namespace {

std::string Lower(std::string_view text) {
  std::string s(text);
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::optional<uint32_t> Decimal(std::string_view text) {
  return ParseUnsigned32(std::string(text), NumberStyle::Decimal);
}

std::string DpiStepsText(const std::vector<uint32_t>& d) {
  if (d.empty()) return "none";
  if (d.size() <= 12) {
    std::string s;
    for (uint32_t v : d) s += (s.empty() ? "" : ", ") + std::to_string(v);
    return s;
  }
  return std::to_string(d.front()) + " … " + std::to_string(d.back()) + " (" +
         std::to_string(d.size()) + " steps)";
}

struct NamedFunction {
  const char* name;
  KeyFunc code;
};

// The names of the button-menu functions; the menu of the model decides which are offered.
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

// Index of the edited mode record: the current mode (single-mode models: the first).
size_t EditedModeIndex(const ProfileRecord& record, const MsModel& model) {
  return model.nSingleMode != 0 ? 0 : std::min<size_t>(record.Ms.Pro8948.nMode, kMsModeCount - 1);
}

}  // namespace

ModeRec& EditedMode(ProfileRecord& record, const MsModel& model) {
  return record.Ms.Pro8948.Mode[EditedModeIndex(record, model)];
}

const ModeRec& EditedMode(const ProfileRecord& record, const MsModel& model) {
  return record.Ms.Pro8948.Mode[EditedModeIndex(record, model)];
}

const ModeRec& MouseSettings::Mode() const { return EditedMode(m_record, m_model); }

SettingResult MouseSettings::DpiLevels(std::string_view textView) const {
  const std::string text(textView);
  std::vector<uint32_t> levels;
  size_t pos = 0;
  while (pos <= text.size()) {
    const size_t end = std::min(text.find(',', pos), text.size());
    const std::string item = text.substr(pos, end - pos);
    const auto v = Decimal(item);
    if (!v) return "not a DPI value: \"" + item + "\" (give levels like 400,800,1600)";
    if (std::find(m_caps.dpiSteps.begin(), m_caps.dpiSteps.end(), *v) == m_caps.dpiSteps.end()) {
      char sensor[16];
      std::snprintf(sensor, sizeof sensor, "0x%04x", m_caps.sensor);
      return std::to_string(*v) + " DPI is not a step of sensor " + sensor +
             "; its steps: " + DpiStepsText(m_caps.dpiSteps);
    }
    levels.push_back(*v);
    pos = end + 1;
  }
  const size_t most = std::min(m_caps.dpiLevels, kMsDpiLevels);
  if (levels.empty() || levels.size() > most)
    return "give 1 to " + std::to_string(most) + " DPI levels";
  SettingChange c;
  c.flags = kApplyBlock;
  c.value["dpi"] = levels;
  const MsModel& model = m_model;
  c.commit = [levels, &model](ProfileRecord& record) {
    ModeRec& m = EditedMode(record, model);
    const auto colours = DefaultDpiColours();
    for (size_t i = 0; i < m.Dpi.size(); ++i) {
      MsDpiLevel& d = m.Dpi[i];
      if (i < levels.size()) {
        d.dwX = d.dwY = levels[i];
        if (d.clr == 0) d.clr = colours[i];
        d.dwOff = 0;
      } else {
        d.dwOff = 1;
      }
    }
    m.bXYSeparate = 0;
    m.nDpiLevels = static_cast<uint32_t>(levels.size());
  };
  return c;
}

SettingResult MouseSettings::CurrentDpiLevel(std::string_view textView) const {
  const std::string text(textView);
  const auto v = Decimal(text);
  const ModeRec& m = Mode();
  const size_t levels = std::min(m_caps.dpiLevels, kMsDpiLevels);
  if (!v || *v < 1 || *v > levels || m.Dpi[*v - 1].dwOff != 0) {
    std::string on;
    for (size_t i = 0; i < levels; ++i)
      if (m.Dpi[i].dwOff == 0) on += (on.empty() ? "" : ", ") + std::to_string(i + 1);
    return "DPI level \"" + text + "\" is not an enabled level (enabled: " +
           (on.empty() ? "none" : on) + ")";
  }
  SettingChange c;
  c.flags = kApplyBlock;
  c.value["dpiLevel"] = *v;
  c.value["dpi"] = m.Dpi[*v - 1].dwX;
  c.deviceDpiLevel = static_cast<int>(*v) - 1;
  return c;
}

SettingResult MouseSettings::Rate(std::string_view textView) const {
  const std::string text(textView);
  const auto hz = Decimal(text);
  // The rates are kept as hex digits that read as the rate (500 Hz = 0x500).
  uint32_t rate = 0;
  bool known = false;
  if (hz) {
    if (const auto coded = ParseUnsigned32(std::to_string(*hz), NumberStyle::Hex)) {
      rate = *coded;
      known = true;
    }
  }
  const std::vector<uint32_t>& rates = m_caps.rateCodes;
  std::string allowed;
  for (uint32_t r : rates) allowed += (allowed.empty() ? "" : ", ") + ReportRateText(r);
  if (!known || std::find(rates.begin(), rates.end(), rate) == rates.end())
    return "report rate \"" + text + "\" is not one of " + allowed;
  SettingChange c;
  c.flags = kApplyBlock;
  c.value["rate"] = *hz;
  const MsModel& model = m_model;
  c.commit = [rate, &model](ProfileRecord& record) {
    EditedMode(record, model).dwReportRate = rate;
  };
  return c;
}

SettingResult MouseSettings::Button(std::string_view numberView,
                                    std::string_view functionView) const {
  const std::string numberText(numberView), function(functionView);
  const size_t buttons = m_caps.buttons;
  const auto n = Decimal(numberText);
  if (!n || *n < 1 || *n > buttons)
    return "button \"" + numberText + "\" does not exist: this mouse has buttons 1 to " +
           std::to_string(buttons);
  const size_t index = *n - 1;

  const Pro8948Rec& ms = m_record.Ms.Pro8948;
  std::vector<KeyItem> defKeys;
  const KeyMenuParams params =
      KeyMenuParamsFromConfig(true, static_cast<int>(ms.nMode), defKeys, m_caps.sensor);
  std::vector<KeyMenuEntry> menu;
  Flatten(BuildKeyMenu(params), menu);
  const auto offered = [&](KeyFunc code) {
    return std::any_of(menu.begin(), menu.end(),
                       [code](const KeyMenuEntry& e) { return e.code == code; });
  };

  const ModeRec& mode = Mode();
  KeyItem item = mode.Keys[std::min<size_t>(mode.nCurLayer, kMsKeyLayers - 1)][index];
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
    const auto macros = m_macros.Snapshot();
    const auto m = std::find_if(macros.begin(), macros.end(), [&](const StMacro& s) {
      return EqualsNoCase(MacroName(s), macroName);
    });
    if (m == macros.end()) return "no macro named \"" + macroName + "\" (see varnelctl macro list)";
    item.dwFunc = kFuncMacro;
    item.dwMacroID = m->dwID;
  } else if (name.rfind("dpi-lock:", 0) == 0) {
    const auto dpi = Decimal(name.substr(9));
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
    if (f == std::end(kFunctionNames)) return "unknown function \"" + function + "\"" + offeredText;
    if (!offered(f->code))
      return "\"" + function + "\" is not offered for this mouse" + offeredText;
    item.dwFunc = f->code;
  }
  SettingChange c;
  c.flags = kApplyKeys;
  c.value["button"] = *n;
  c.value["function"] = KeyFuncName(item);
  c.value["dwFunc"] = NumberHex(item.dwFunc);
  const MsModel& model = m_model;
  c.commit = [item, index, &model](ProfileRecord& record) {
    ModeRec& m = EditedMode(record, model);
    m.Keys[std::min<size_t>(m.nCurLayer, kMsKeyLayers - 1)][index] = item;
  };
  return c;
}

SettingResult MouseSettings::Effect(std::string_view textView) const {
  const std::string text(textView);
  const std::vector<uint32_t>& effects = m_caps.effects;
  std::string on;
  for (uint32_t e : effects) on += (on.empty() ? "" : ", ") + std::to_string(e);
  const auto n = Decimal(text);
  if (!n || std::find(effects.begin(), effects.end(), *n) == effects.end())
    return "lighting effect \"" + text + "\" is not configured (effects: " +
           (on.empty() ? "none" : on) + ")";
  SettingChange c;
  c.flags = kApplyBlock;
  c.value["effect"] = *n;
  c.value["code"] = m_model.LedEft[*n - 1].nCode;
  const uint32_t effect = *n - 1;
  const MsModel& model = m_model;
  c.commit = [effect, &model](ProfileRecord& record) {
    EditedMode(record, model).dwCurEffect = effect;
  };
  return c;
}

SettingResult MouseSettings::Colour(std::string_view levelView, std::string_view colourView) const {
  const std::string levelText(levelView), colourText(colourView);
  const size_t levels = std::min(m_caps.dpiLevels, kMsDpiLevels);
  const auto n = Decimal(levelText);
  if (!n || *n < 1 || *n > levels)
    return "DPI level \"" + levelText + "\" must be 1 to " + std::to_string(levels);
  std::string hex = colourText;
  if (!hex.empty() && hex[0] == '#') hex.erase(0, 1);
  const auto rgb = hex.size() == 6 ? ParseUnsigned32(hex, NumberStyle::Hex) : std::nullopt;
  if (!rgb) return "colour \"" + colourText + "\" must be RRGGBB in hex, e.g. ff8000";
  SettingChange c;
  c.flags = kApplyBlock;
  c.value["level"] = *n;
  c.value["color"] = hex;
  const size_t level = *n - 1;
  const COLORREF colour = MakeRgb(*rgb >> 16, (*rgb >> 8) & 0xFF, *rgb & 0xFF);
  const MsModel& model = m_model;
  c.commit = [level, colour, &model](ProfileRecord& record) {
    EditedMode(record, model).Dpi[level].clr = colour;
  };
  return c;
}

SettingResult MouseSettings::LiftOff(std::string_view textView) const {
  const std::string text(textView);
  const MsModel& ms = m_model;
  if (ms.nShowLOD == 0) return "this mouse has no lift-off setting";
  const size_t count = ms.nShowLOD == 1 ? static_cast<size_t>(std::max(ms.nLodHWNum, 0))
                                        : std::min<size_t>(Mode().byLodLevels, 8);
  const auto n = Decimal(text);
  if (!n || *n < 1 || *n > count || *n > ms.byLodHW.size())
    return "lift-off level \"" + text + "\" must be 1 to " +
           std::to_string(std::min(count, ms.byLodHW.size()));
  SettingChange c;
  c.flags = kApplyLod;
  c.value["lod"] = *n;
  const uint8_t index = static_cast<uint8_t>(*n - 1);
  const MsModel& model = m_model;
  c.commit = [index, &model](ProfileRecord& record) {
    EditedMode(record, model).byLodIndex = index;
  };
  return c;
}

SettingResult MouseSettings::Debounce(std::string_view textView) const {
  const std::string text(textView);
  if (m_caps.debounceMs.empty()) return "this mouse has no debounce setting";
  std::string allowed;
  for (uint32_t v : m_caps.debounceMs) allowed += (allowed.empty() ? "" : ", ") + std::to_string(v);
  const auto ms = Decimal(text);
  for (size_t i = 0; ms && i < m_caps.debounceMs.size(); ++i) {
    if (m_caps.debounceMs[i] == *ms) {
      SettingChange c;
      c.flags = kApplyDebounce;
      c.value["debounce"] = *ms;
      const uint16_t index = static_cast<uint16_t>(i);
      c.commit = [index](ProfileRecord& record) { record.Ms.Pro8948.wDebounce = index; };
      return c;
    }
  }
  return "debounce \"" + text + "\" ms is not one of " + allowed;
}

}  // namespace varnel
