/*
 * Mouse settings are checked here before anything changes, for the shared rules of the command
 * line and the window. Each public method parses one user word against the sensor's capabilities
 * (m_caps), the model and the current profile, and returns either a refusal text or a
 * SettingChange. A change holds an apply mask, a value map for reporting and usually a commit
 * lambda that edits a ProfileRecord later. Every lambda finds its mode record again through
 * EditedMode at commit time, and it holds the model by reference, so the model must outlive the
 * change.
 */
#include "settings/MouseSettings.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <variant>
#include <vector>

#include "config/AppConfig.h"
#include "config/KeyFuncName.h"
#include "config/KeyMenu.h"
#include "config/KeyNames.h"
#include "config/SensorKeys.h"
#include "config/SensorTable.h"
#include "config/ValueFormats.h"
#include "device/mouse/MouseHwCodes.h"
#include "macro/MacroFiles.h"
#include "macro/MacroList.h"
#include "platform/NumberText.h"
#include "platform/TextCodec.h"
#include "settings/SettingWords.h"
#include "store/ProfileRecord.h"

namespace varnel {

namespace {

// Lists up to 12 steps in full and longer lists as a range; for example, 20 steps from 100 to 2000
// give "100 … 2000 (20 steps)".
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

// Appends each entry before its submenu, depth first, so that lookups by code also find entries
// that are only reachable through submenus.
void Flatten(const std::vector<KeyMenuEntry>& menu, std::vector<KeyMenuEntry>& out) {
  for (const KeyMenuEntry& e : menu) {
    out.push_back(e);
    Flatten(e.submenu, out);
  }
}

// The names the model's menu offers, for error texts.
std::string OfferedNames(const std::vector<KeyMenuEntry>& menu) {
  // Function names appear in FunctionNames order; the parameterised forms follow as samples of
  // their syntax.
  std::string s;
  const auto has = [&](KeyFunc code) {
    return std::any_of(menu.begin(), menu.end(),
                       [code](const KeyMenuEntry& e) { return e.code == code; });
  };
  for (const NamedFunction& f : FunctionNames())
    if (has(f.code)) s += (s.empty() ? "" : ", ") + std::string(f.name);
  if (has(kFuncKeySnipe)) s += ", snipe:RRGGBB";
  if (has(kFuncComboKey)) s += ", key:Ctrl+A";
  if (has(kFuncMacro)) s += ", macro:NAME";
  if (std::any_of(menu.begin(), menu.end(),
                  [](const KeyMenuEntry& e) { return IsDpiLockMenuCode(e.code); }))
    s += ", dpi-lock:DPI";
  if (std::any_of(menu.begin(), menu.end(),
                  [](const KeyMenuEntry& e) { return KeyFuncType(e.code) == kFuncTypeExKey; }))
    s += ", ex:N";
  if (has(kFuncPubgMenuGun)) s += ", gun:NAME[,SCOPE]";
  return s;
}

// The guns of the PUBG gun presets, by gun number.
constexpr const char* kGunNames[] = {"m4", "akm", "m16", "ump9", "scar-l", "tompson", "uzi"};
// Scopes 0, 1 and 2 are accepted; ParseGun refuses 3 and above.
constexpr uint32_t kGunScopes = 3;

// "gun:NAME[,SCOPE]": the preset with the configured gun value and rate and the gun's colour.
std::variant<GunAnswer, std::string> ParseGun(std::string_view text, const MsModel& model) {
  // The name is matched without regard to case, while the error text quotes it as typed.
  const size_t comma = text.find(',');
  const std::string name = LowerWord(text.substr(0, comma));
  const auto gun = std::find(std::begin(kGunNames), std::end(kGunNames), name);
  if (gun == std::end(kGunNames)) {
    std::string names;
    for (const char* g : kGunNames) names += (names.empty() ? "" : ", ") + std::string(g);
    return "unknown gun \"" + std::string(text.substr(0, comma)) + "\" (guns: " + names + ")";
  }
  uint32_t scope = 0;
  if (comma != std::string_view::npos) {
    const auto s = DecimalWord(text.substr(comma + 1));
    if (!s || *s >= kGunScopes) return std::string("the scope of a gun is 0, 1 or 2");
    scope = *s;
  }
  const auto number = static_cast<uint32_t>(gun - std::begin(kGunNames));
  KeyItem preset;
  // Packs the gun number into two fields with the scope between them; for example, "akm,2" gives
  // number 1, so 1 | 2<<4 | 1<<8 = 0x121.
  FillGunItem(preset, number | scope << 4 | number << 8, SensorKeyContextFromMs(model));
  return GunAnswer{std::nullopt, preset.dwExtra, preset.clrGun};
}

}  // namespace

size_t EditedModeIndex(const ProfileRecord& record, const MsModel& model) {
  // Single-mode models always edit mode 0. Otherwise the profile's nMode is clamped, so an
  // out-of-range value edits the last mode instead of reading past the array.
  return model.nSingleMode != 0 ? 0 : std::min<size_t>(record.Ms.Pro8948.nMode, kMsModeCount - 1);
}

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
  // Splits on commas. For "400,800", the first pass takes "400" and moves pos to 4, the second
  // takes "800" and moves pos to 8, which is past size 7, so the loop ends.
  while (pos <= text.size()) {
    const size_t end = std::min(text.find(',', pos), text.size());
    const std::string item = text.substr(pos, end - pos);
    const auto v = DecimalWord(item);
    if (!v) return "not a DPI value: \"" + item + "\" (give levels like 400,800,1600)";
    // Each level must be an exact sensor step. Duplicates are not refused, and each one fills its
    // own slot in the given order.
    if (std::find(m_caps.dpiSteps.begin(), m_caps.dpiSteps.end(), *v) == m_caps.dpiSteps.end()) {
      char sensor[16];
      std::snprintf(sensor, sizeof sensor, "0x%04x", m_caps.sensor);
      return std::to_string(*v) + " DPI is not a step of sensor " + sensor +
             "; its steps: " + DpiStepsText(m_caps.dpiSteps);
    }
    levels.push_back(*v);
    pos = end + 1;
  }
  // The limit is the smaller of the sensor's level count and the record's array size.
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
    // Levels past the given count are turned off rather than cleared, so their old DPI and colour
    // remain stored.
    for (size_t i = 0; i < m.Dpi.size(); ++i) {
      MsDpiLevel& d = m.Dpi[i];
      if (i < levels.size()) {
        d.dwX = d.dwY = levels[i];
        // Only an unset colour gets the default, so colours the user chose stay when the levels
        // change.
        if (d.clr == 0) d.clr = colours[i];
        d.dwOff = 0;
      } else {
        d.dwOff = 1;
      }
    }
    // X and Y are written with the same value, so separate X/Y mode is switched off.
    m.bXYSeparate = 0;
    m.nDpiLevels = static_cast<uint32_t>(levels.size());
  };
  return c;
}

SettingResult MouseSettings::CurrentDpiLevel(std::string_view textView) const {
  const std::string text(textView);
  const auto v = DecimalWord(text);
  const ModeRec& m = Mode();
  const size_t levels = std::min(m_caps.dpiLevels, kMsDpiLevels);
  // Refuses a level that is out of range or turned off in the edited mode; the error then lists
  // the enabled levels, or "none".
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
  // No commit is set, so the profile is not edited. The change carries only the zero-based level
  // for the device, and the level's X DPI for reporting.
  c.deviceDpiLevel = static_cast<int>(*v) - 1;
  return c;
}

SettingResult MouseSettings::Rate(std::string_view textView) const {
  const std::string text(textView);
  const auto hz = DecimalWord(text);
  // The rates are kept as hex digits that read as the rate (500 Hz = 0x500).
  uint32_t rate = 0;
  bool known = false;
  if (hz) {
    // The decimal text of the rate is read as hex, so "1000" becomes 0x1000, and that code must
    // then appear in the sensor's rateCodes.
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
  const auto n = DecimalWord(numberText);
  if (!n || *n < 1 || *n > buttons)
    return "button \"" + numberText + "\" does not exist: this mouse has buttons 1 to " +
           std::to_string(buttons);
  const size_t index = *n - 1;

  const Pro8948Rec& ms = m_record.Ms.Pro8948;
  std::vector<KeyItem> defKeys;
  // The menu is built for the profile's nMode, not for the mode index EditedMode picks.
  const KeyMenuParams params =
      KeyMenuParamsFromConfig(true, static_cast<int>(ms.nMode), defKeys, m_caps.sensor);
  std::vector<KeyMenuEntry> menu;
  Flatten(BuildKeyMenu(params), menu);
  const auto offered = [&](KeyFunc code) {
    return std::any_of(menu.begin(), menu.end(),
                       [code](const KeyMenuEntry& e) { return e.code == code; });
  };

  const ModeRec& mode = Mode();
  KeyChoiceParams choice = KeyChoiceParamsFromConfig(m_caps.sensor);
  // The current layer index is clamped the same way the commit clamps it.
  choice.layer = mode.Keys[std::min<size_t>(mode.nCurLayer, kMsKeyLayers - 1)];
  choice.button = index;
  const ModeRec& mode2 = ms.Mode[1];
  // The PUBG layer always comes from mode index 1.
  choice.pubgLayer = mode2.Keys[std::min<size_t>(mode2.nCurLayer, kMsKeyLayers - 1)];
  const auto macros = m_macros.Snapshot();
  choice.hasMacros = !macros.empty();

  // The menu entry the name stands for and, for an entry with a dialog, the dialog's answer.
  const std::string name = LowerWord(function);
  const std::string offeredText = "; this mouse offers: " + OfferedNames(menu);
  KeyFunc code = 0;
  std::optional<KeyDialogAnswer> answer;
  if (name.rfind("key:", 0) == 0) {
    KeyCaptureAnswer key;
    if (std::string problem = ParseKeyCombination(function.substr(4), key); !problem.empty())
      return problem;
    code = kFuncComboKey;
    answer = key;
  } else if (name.rfind("macro:", 0) == 0) {
    const std::string macroName = function.substr(6);
    const auto m = std::find_if(macros.begin(), macros.end(), [&](const StMacro& s) {
      return EqualsNoCase(MacroName(s), macroName);
    });
    if (m == macros.end()) return "no macro named \"" + macroName + "\" (see varnelctl macro list)";
    code = kFuncMacro;
    answer = MacroAnswer{m->dwID};
  } else if (name.rfind("dpi-lock:", 0) == 0) {
    const auto dpi = DecimalWord(name.substr(9));
    const auto entry = std::find_if(menu.begin(), menu.end(), [&](const KeyMenuEntry& e) {
      // Matches a DPI-lock entry whose menu text equals the decimal DPI. A non-numeric DPI matches
      // nothing.
      return IsDpiLockMenuCode(e.code) && dpi && e.text == std::to_string(*dpi);
    });
    if (entry == menu.end())
      return "\"" + function + "\" is not a DPI lock of the menu" + offeredText;
    code = entry->code;
  } else if (name == "snipe" || name.rfind("snipe:", 0) == 0) {
    // A bare "snipe" carries colour 0.
    const auto colour = name == "snipe" ? COLORREF{0} : ParseRgbWord(name.substr(6));
    if (!colour) return "the colour of a key snipe must be RRGGBB in hex, e.g. snipe:ff0000";
    code = kFuncKeySnipe;
    answer = SnipeColourAnswer{*colour};
  } else if (name.rfind("ex:", 0) == 0) {
    const auto ex = DecimalWord(name.substr(3));
    if (!ex || *ex < 1) return "extra key \"" + function + "\" must be ex:N with N from 1";
    // The offset is capped at 0xFF, so "ex:300" gives kFuncExKey + 0xFF. The capped code must
    // still appear in the menu.
    code = kFuncExKey + std::min<uint32_t>(*ex - 1, 0xFF);
  } else if (name.rfind("gun:", 0) == 0) {
    auto gun = ParseGun(std::string_view(function).substr(4), m_model);
    if (auto* problem = std::get_if<std::string>(&gun)) return *problem;
    code = kFuncPubgMenuGun;
    answer = std::get<GunAnswer>(gun);
  } else {
    const auto names = FunctionNames();
    const auto f = std::find_if(names.begin(), names.end(),
                                [&](const NamedFunction& nf) { return name == nf.name; });
    if (f == names.end()) return "unknown function \"" + function + "\"" + offeredText;
    code = f->code;
  }
  // Every parsed form, including prefixed ones, must map to a code present in the flattened menu.
  if (!offered(code)) return "\"" + function + "\" is not offered for this mouse" + offeredText;

  // The choosing rules return a refusal, a dialog request or a finished KeyItem. A dialog can only
  // be completed from an answer parsed above; otherwise the choice is refused.
  KeyChoice chosen = ChooseKeyMenuEntry(code, choice);
  if (const auto* refusal = std::get_if<KeyChoiceRefusal>(&chosen)) return refusal->text;
  if (const auto* request = std::get_if<KeyDialogRequest>(&chosen)) {
    std::optional<KeyItem> completed;
    if (answer) completed = CompleteKeyChoice(*request, *answer);
    if (!completed) return "\"" + function + "\" needs a dialog the command line does not offer";
    chosen = *completed;
  }
  const KeyItem item = std::get<KeyItem>(chosen);
  SettingChange c;
  c.flags = kApplyKeys;
  c.value["button"] = *n;
  c.value["function"] = KeyFuncName(item);
  c.value["dwFunc"] = NumberHex(item.dwFunc);
  const MsModel& model = m_model;
  c.commit = [item, index, &model](ProfileRecord& record) {
    ModeRec& m = EditedMode(record, model);
    // The layer is read from the record when the change is committed, so a layer switch made in
    // between moves the target.
    m.Keys[std::min<size_t>(m.nCurLayer, kMsKeyLayers - 1)][index] = item;
  };
  return c;
}

SettingResult MouseSettings::Effect(std::string_view textView) const {
  const std::string text(textView);
  const std::vector<uint32_t>& effects = m_caps.effects;
  std::string on;
  for (uint32_t e : effects) on += (on.empty() ? "" : ", ") + std::to_string(e);
  const auto n = DecimalWord(text);
  // N must be one of the numbers in the sensor's effect list, not just a position in it. The
  // profile stores N − 1.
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
  const auto n = DecimalWord(levelText);
  // Any level up to the limit is accepted, including levels that are turned off.
  if (!n || *n < 1 || *n > levels)
    return "DPI level \"" + levelText + "\" must be 1 to " + std::to_string(levels);
  const std::optional<COLORREF> colour = ParseRgbWord(colourText);
  if (!colour) return "colour \"" + colourText + "\" must be RRGGBB in hex, e.g. ff8000";
  std::string hex = colourText;
  // Only the reported value drops the '#'; the colour itself comes from ParseRgbWord.
  if (!hex.empty() && hex[0] == '#') hex.erase(0, 1);
  SettingChange c;
  c.flags = kApplyBlock;
  c.value["level"] = *n;
  c.value["color"] = hex;
  const size_t level = *n - 1;
  const COLORREF clr = *colour;
  const MsModel& model = m_model;
  c.commit = [level, clr, &model](ProfileRecord& record) {
    EditedMode(record, model).Dpi[level].clr = clr;
  };
  return c;
}

SettingResult MouseSettings::LiftOff(std::string_view textView) const {
  const std::string text(textView);
  const MsModel& ms = m_model;
  if (ms.nShowLOD == 0) return "this mouse has no lift-off setting";
  // With nShowLOD 1 the count comes from the model's nLodHWNum, where a negative value counts as
  // 0. Any other nonzero value takes the mode's byLodLevels, capped at 8; for example, 10 levels
  // give 8. Both are also capped by byLodHW's size.
  const size_t count = ms.nShowLOD == 1 ? static_cast<size_t>(std::max(ms.nLodHWNum, 0))
                                        : std::min<size_t>(Mode().byLodLevels, 8);
  const auto n = DecimalWord(text);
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
  const auto ms = DecimalWord(text);
  for (size_t i = 0; ms && i < m_caps.debounceMs.size(); ++i) {
    if (m_caps.debounceMs[i] == *ms) {
      SettingChange c;
      c.flags = kApplyDebounce;
      c.value["debounce"] = *ms;
      // The profile stores the position in debounceMs, not the milliseconds; with values {2, 4,
      // 8}, "4" stores 1. The setting is profile-wide, not per mode.
      const uint16_t index = static_cast<uint16_t>(i);
      c.commit = [index](ProfileRecord& record) { record.Ms.Pro8948.wDebounce = index; };
      return c;
    }
  }
  return "debounce \"" + text + "\" ms is not one of " + allowed;
}

SettingResult MouseSettings::CurrentMode(std::string_view textView) const {
  const std::string text(textView);
  // Without program-switched modes, the refusal says whether the mouse has a single mode or its
  // mode follows the connection.
  if (!m_caps.modeSwitch)
    return m_model.nSingleMode != 0 || m_caps.modes <= 1
               ? std::string("this mouse has one mode")
               : std::string("this mouse's mode follows its connection (cable or receiver)");
  const auto n = DecimalWord(text);
  if (!n || *n < 1 || *n > m_caps.modes)
    return "mode \"" + text + "\" is not one of the mouse's modes 1 to " +
           std::to_string(m_caps.modes);
  SettingChange c;
  const auto mode = static_cast<uint32_t>(*n - 1);
  // No apply mask is set. The commit changes the profile's mode, and deviceMode passes the same
  // zero-based number to the device.
  c.commit = [mode](ProfileRecord& record) { record.Ms.Pro8948.nMode = mode; };
  c.deviceMode = static_cast<int>(mode);
  return c;
}

}  // namespace varnel
