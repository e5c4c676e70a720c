/*
 * Turns words from configuration commands into keyboard setting changes. Each setter checks the
 * words against the model's limits and the current profile record, and returns either a problem
 * message or a SettingChange. A change carries apply flags, a value map describing the choice, and
 * a commit lambda that later writes into a ProfileRecord; no record is changed here. All lighting
 * setters except Effect work on the record's current effect, found through CurrentEffect, so an
 * out-of-range current effect blocks them until an effect is chosen. Key names go through FindKey,
 * which turns them into an index of the model's key table.
 */
#include "settings/KeyboardSettings.h"

#include <algorithm>
#include <set>
#include <string>

#include "config/AppConfig.h"
#include "config/KbKeys.h"
#include "config/KeyFuncName.h"
#include "config/KeyMenu.h"
#include "config/KeyNames.h"
#include "config/LangText.h"
#include "macro/MacroList.h"
#include "platform/NumberText.h"
#include "platform/TextCodec.h"
#include "settings/SettingWords.h"
#include "store/ProfileDefaults.h"
#include "store/ProfileRecord.h"

namespace varnel {

namespace {

// The media and application keys of the editor's list, in its order.
constexpr KeyFunc kListedFunctions[] = {
    kFuncMediaSelect, kFuncMediaPlayPause, kFuncMediaNext,       kFuncMediaPrevious,
    kFuncMediaStop,   kFuncMediaMute,      kFuncMediaVolumeUp,   kFuncMediaVolumeDown,
    0x04000030,       0x04000031,          0x04000032,           0x04000034,
};

// Colour slots per effect: the numbers 1 to 7 that EffectColour takes map to slots 0 to 6.
constexpr size_t kEffectColours = 7;
// Entries equal to this are skipped when KeyColour checks the keys excluded from colouring.
constexpr uint32_t kNoKey = 255;  // an unused entry of KeyNotToSetColor

// Joins values with ", " for messages, e.g. {1, 3} gives "1, 3"; an empty list reads "none".
std::string JoinNumbers(const std::vector<uint32_t>& values) {
  std::string s;
  for (uint32_t v : values) s += (s.empty() ? "" : ", ") + std::to_string(v);
  return s.empty() ? "none" : s;
}

// The key a key name stands for in the model's key table.
std::variant<KbKeyMatch, std::string> FindKey(std::string_view keyName) {
  // A name missing from the vocabulary and a name with code zero are both reported as unknown
  // names.
  const std::optional<uint8_t> vk = LookupKeyVocabulary(keyName);
  if (!vk || *vk == 0)
    return "unknown key name " + Quoted(keyName) +
           " (key names as varnelctl keys vk takes them, e.g. f5, num1, caps, shift)";
  const KbKeyMatch match = FindKbKeyByVk(*vk);
  // Callers use the match directly as an index into Keys and g_defKEY, so it must fall inside the
  // key table.
  if (match.tableIndex < 0 || static_cast<size_t>(match.tableIndex) >= kKbKeyCount)
    return "this keyboard has no key " + Quoted(keyName);
  return match;
}

// The Fn layer of a key seen as a key item of its own, for naming.
KeyItem FnLayerItem(const KeyItem& key) {
  // Only the Fn function, modifier, key and extra value are copied, so KeyFuncName names the Fn
  // layer as if it were a base function.
  KeyItem item;
  item.dwFunc = key.dwFnFunc;
  item.byModifier = key.byFnModifier;
  item.byKey = key.byFnKey;
  item.dwExtra = key.dwFnExtra;
  return item;
}

// The base function of a key, as the key editor stores it (macro ID, modifier, keys, the
// user-set byte and the extra value replaced).
void SetBase(KeyItem& key, KeyFunc code, uint32_t macroId = 0, const KeyCaptureAnswer& keys = {},
             uint8_t userSet = 0) {
  // Every field the editor stores is overwritten, so an earlier macro ID or second key does not
  // survive a change of function.
  key.dwFunc = code;
  key.dwMacroID = macroId;
  key.byModifier = keys.modifiers;
  key.byKey = keys.key;
  key.byKey2 = keys.key2;
  key.byUserSet = userSet;
  key.dwExtra = 0;
}

void SetFnLayer(KeyItem& key, KeyFunc code, const KeyCaptureAnswer& keys = {}) {
  // The Fn layer has no second key, macro ID or user-set byte, and its extra value is cleared here
  // too.
  key.dwFnFunc = code;
  key.byFnModifier = keys.modifiers;
  key.byFnKey = keys.key;
  key.dwFnExtra = 0;
}

// The levels of a speed or brightness control from [KB] SpeedNum / BriNum: byte 0 the number of
// levels, byte 1 the first level, byte 2 the last (0x040104: four levels 1 … 4).
struct LevelRange {
  uint32_t first = 0;
  uint32_t last = 0;
  // Empty only when last is below first, e.g. 0x000301 gives first 3 and last 0, which Level
  // reports as no setting.
  bool Empty() const { return last < first; }
};
// Byte 0, the count, is not read: the first and last levels alone bound what Level accepts.
LevelRange Levels(uint32_t packed) { return {(packed >> 8) & 0xFF, (packed >> 16) & 0xFF}; }

// Builds the list for the unknown-function message: the three fixed forms, then the name of each
// listed function that has one.
std::string OfferedFunctions() {
  std::string s = "default, key:Ctrl+A, macro:NAME";
  for (KeyFunc code : KbKeyFunctionList())
    if (const auto name = FunctionNameOf(code)) s += ", " + std::string(*name);
  return s;
}

}  // namespace

// Starts from the twelve fixed entries. Each brightness pair is added only when its tc_ entry is
// non-empty.
std::vector<KeyFunc> KbKeyFunctionList() {
  std::vector<KeyFunc> list(std::begin(kListedFunctions), std::end(kListedFunctions));
  if (!tc_kbmedia_briup.empty()) {
    list.push_back(MakeKeyFunc(kFuncTypeMedia, kDataBrightnessUp));
    list.push_back(MakeKeyFunc(kFuncTypeMedia, kDataBrightnessDown));
  }
  if (!tc_kb_briup.empty()) {
    list.push_back(kFuncKbBrightnessUp);
    list.push_back(kFuncKbBrightnessDown);
  }
  return list;
}

SettingResult KeyboardSettings::Key(std::string_view keyName, std::string_view functionView) const {
  auto found = FindKey(keyName);
  if (auto* problem = std::get_if<std::string>(&found)) return *problem;
  const auto index = static_cast<size_t>(std::get<KbKeyMatch>(found).tableIndex);
  // The one table index in m_nKeyNotToSet is locked against reassignment.
  if (index == m_model.m_nKeyNotToSet)
    return "key " + Quoted(keyName) + " may not be reassigned on this keyboard";

  std::string function(functionView);
  // A case-insensitive "fn:" prefix selects the Fn layer. The rest is parsed the same way for
  // either layer.
  const bool fnLayer = StartsWithNoCase(function, "fn:");
  if (fnLayer) function.erase(0, 3);
  const KeyItem& current = m_record.Kb.Keys[index];
  // A negative nFnInx marks a key without an Fn slot.
  if (fnLayer && current.nFnInx < 0)
    return "key " + Quoted(keyName) +
           " has no Fn layer on this keyboard: fn: is only for keys with an Fn slot";

  // The prefixes are matched on the lower-cased word, but key combinations and macro names are cut
  // from the original text, so their case is kept.
  const std::string name = LowerWord(function);
  KeyItem next = current;
  // "default" copies the key's entry in g_defKEY for the chosen layer. The extra value is copied
  // afterwards because SetBase and SetFnLayer clear it.
  if (name == "default") {
    const KeyItem& def = g_defKEY[index];
    if (fnLayer) {
      SetFnLayer(next, def.dwFnFunc, {def.byFnModifier, def.byFnKey, 0});
      next.dwFnExtra = def.dwFnExtra;
    } else {
      SetBase(next, def.dwFunc, def.dwMacroID, {def.byModifier, def.byKey, def.byKey2},
              def.byUserSet);
      next.dwExtra = def.dwExtra;
    }
  } else if (name.rfind("key:", 0) == 0) {
    KeyCaptureAnswer keys;
    if (std::string problem = ParseKeyCombination(function.substr(4), keys); !problem.empty())
      return problem;
    // The Fn layer holds only one key, so a second key is refused rather than dropped.
    if (fnLayer && keys.key2 != 0)
      return "the Fn layer of a key holds one key besides the modifiers, not " +
             Quoted(function.substr(4));
    // A base key combination is stored with user-set byte 1; the Fn layer has no such byte.
    if (fnLayer)
      SetFnLayer(next, kFuncKey, keys);
    else
      SetBase(next, kFuncKey, 0, keys, 1);
  } else if (name.rfind("macro:", 0) == 0) {
    if (fnLayer) return std::string("the Fn layer of a key cannot hold a macro");
    const std::string macroName = function.substr(6);
    const auto macros = m_macros.Snapshot();
    const auto m = std::find_if(macros.begin(), macros.end(), [&](const StMacro& s) {
      return EqualsNoCase(MacroName(s), macroName);
    });
    if (m == macros.end())
      return "no macro named " + Quoted(macroName) + " (see varnelctl macro list)";
    // The keyboard keeps a limited number of macros: a macro no other key uses needs a free one.
    std::set<uint32_t> used;
    // Counts the distinct macro IDs on every other macro key. This key's own macro takes no slot,
    // since it is being replaced.
    for (size_t i = 0; i < m_record.Kb.Keys.size(); ++i) {
      const KeyItem& k = m_record.Kb.Keys[i];
      if (i != index && k.Type() == kFuncTypeMacro) used.insert(k.dwMacroID);
    }
    const auto slots = static_cast<size_t>(std::max(hwParam.nMacroBufferNum, 0));
    // A macro that another key already uses needs no new slot. For example, with 4 slots and 4
    // different macros on other keys, only one of those 4 can be chosen. A negative
    // nMacroBufferNum counts as zero slots.
    if (used.count(m->dwID) == 0 && used.size() >= slots)
      return LookupTextOr("tc_msg26", "this keyboard holds at most " + std::to_string(slots) +
                                          " different macros");
    SetBase(next, kFuncMacro, m->dwID);
  } else {
    // Any other word must exactly match the lower-cased name of a listed function.
    const std::vector<KeyFunc> list = KbKeyFunctionList();
    const auto code = std::find_if(list.begin(), list.end(), [&](KeyFunc c) {
      const auto n = FunctionNameOf(c);
      return n && *n == name;
    });
    if (code == list.end())
      return "unknown function " + Quoted(function) + "; this keyboard offers: " +
             OfferedFunctions() + " (with fn: before them for the Fn layer of a key)";
    if (fnLayer)
      SetFnLayer(next, *code);
    else
      SetBase(next, *code);
  }

  // The reported name and code describe the layer that was changed, not always the base function.
  const KeyItem shown = fnLayer ? FnLayerItem(next) : next;
  SettingChange c;
  // Models with a nonzero nWheelMode also have their lighting reapplied after a key change.
  c.flags = kApplyKbKeys | (m_model.nWheelMode != 0 ? kApplyKbLighting : 0);
  c.value["key"] = std::string(keyName);
  c.value["keyIndex"] = index;
  c.value["fn"] = fnLayer;
  c.value["function"] = KeyFuncName(shown);
  c.value["dwFunc"] = NumberHex(shown.dwFunc);
  // The lambda holds a full copy of the new key item, so a commit replaces the whole entry, both
  // layers included.
  c.commit = [next, index](ProfileRecord& record) { record.Kb.Keys[index] = next; };
  return c;
}

SettingResult KeyboardSettings::Effect(std::string_view text) const {
  // An effect is offered when its bit in dwLedMask is clear, numbered from 1 for the user. For
  // example, mask 0b10 with three effects offers 1 and 3. The stored value is the number minus
  // one.
  std::vector<uint32_t> offered;
  const size_t count = std::min(m_effectCount, kKbLedRecords);
  for (size_t i = 0; i < count; ++i)
    if (((m_model.dwLedMask >> i) & 1) == 0) offered.push_back(static_cast<uint32_t>(i + 1));
  const auto n = DecimalWord(text);
  if (!n || std::find(offered.begin(), offered.end(), *n) == offered.end())
    return "lighting effect " + Quoted(text) + " is not one of this keyboard's effects (" +
           JoinNumbers(offered) + ")";
  const uint32_t effect = *n - 1;
  const KbPart& kb = m_record.Kb;
  // Choosing the game-group effect while the current group is within the model's count also
  // resends the game groups.
  const bool groupEffect =
      effect == m_model.nGaoshouIndex && kb.wCurGameGroup < m_model.nGaoshouGroupNum;
  SettingChange c;
  c.flags = kApplyKbLighting | (groupEffect ? kApplyKbGameGroups : 0);
  c.value["effect"] = *n;
  c.value["name"] = effect < tc_kb_led.size() ? tc_kb_led[effect] : std::string();
  c.commit = [effect](ProfileRecord& record) { record.Kb.dwCurEffect = effect; };
  return c;
}

std::variant<size_t, std::string> KeyboardSettings::CurrentEffect() const {
  const uint32_t effect = m_record.Kb.dwCurEffect;
  // The stored effect is zero-based. A value at or past the usable count is refused, and the
  // message shows it one-based.
  if (effect >= std::min(m_effectCount, kKbLedRecords))
    return "the current lighting effect (" + std::to_string(effect + 1) +
           ") is not one of this keyboard's effects: choose one with set effect first";
  return static_cast<size_t>(effect);
}

SettingResult KeyboardSettings::Level(std::string_view text, size_t word) const {
  // word picks both the bounds (dwSpeedNum or dwBriNum) and the dwParam entry that gets written: 0
  // for speed, 1 for brightness.
  const bool speed = word == 0;
  const std::string what = speed ? "speed" : "brightness";
  const LevelRange levels = Levels(speed ? m_model.dwSpeedNum : m_model.dwBriNum);
  if (levels.Empty()) return "this keyboard has no " + what + " setting";
  // The model check comes first, so a keyboard without the control reports that even when the
  // current effect is out of range.
  auto effect = CurrentEffect();
  if (auto* problem = std::get_if<std::string>(&effect)) return *problem;
  const size_t e = std::get<size_t>(effect);
  const auto v = DecimalWord(text);
  if (!v || *v < levels.first || *v > levels.last)
    return what + " " + Quoted(text) + " must be " + std::to_string(levels.first) + " to " +
           std::to_string(levels.last);
  SettingChange c;
  c.flags = kApplyKbLighting;
  c.value[what] = *v;
  c.value["effect"] = e + 1;
  const uint32_t level = *v;
  c.commit = [e, word, level](ProfileRecord& record) { record.Kb.Led[e].dwParam[word] = level; };
  return c;
}

SettingResult KeyboardSettings::Speed(std::string_view text) const { return Level(text, 0); }
SettingResult KeyboardSettings::Brightness(std::string_view text) const { return Level(text, 1); }

SettingResult KeyboardSettings::Direction(std::string_view text) const {
  auto effect = CurrentEffect();
  if (auto* problem = std::get_if<std::string>(&effect)) return *problem;
  const size_t e = std::get<size_t>(effect);
  const std::string name = LowerWord(text);
  uint32_t direction = 0;
  // Digits and words are both accepted. The value goes to dwParam[2] of the current effect.
  if (name == "1" || name == "forward") direction = 1;
  if (name == "2" || name == "reverse") direction = 2;
  if (direction == 0)
    return "direction " + Quoted(text) + " must be 1 (forward) or 2 (reverse)";
  SettingChange c;
  c.flags = kApplyKbLighting;
  c.value["direction"] = direction;
  c.value["effect"] = e + 1;
  c.commit = [e, direction](ProfileRecord& record) { record.Kb.Led[e].dwParam[2] = direction; };
  return c;
}

SettingResult KeyboardSettings::EffectColour(std::string_view number,
                                             std::string_view colourText) const {
  auto effect = CurrentEffect();
  if (auto* problem = std::get_if<std::string>(&effect)) return *problem;
  const size_t e = std::get<size_t>(effect);
  const auto j = DecimalWord(number);
  if (!j || *j < 1 || *j > kEffectColours)
    return "effect colour " + Quoted(number) + " must be 1 to " + std::to_string(kEffectColours);
  const std::optional<COLORREF> colour = ParseRgbWord(colourText);
  if (!colour) return "colour " + Quoted(colourText) + " must be RRGGBB in hex, e.g. ff8000";
  SettingChange c;
  c.flags = kApplyKbLighting;
  c.value["effect"] = e + 1;
  c.value["number"] = *j;
  c.value["color"] = RgbWord(*colour);
  // The colour number is 1-based, so number 3 writes clr[2].
  const size_t slot = *j - 1;
  const COLORREF clr = *colour;
  c.commit = [e, slot, clr](ProfileRecord& record) { record.Kb.Led[e].clr[slot] = clr; };
  return c;
}

SettingResult KeyboardSettings::Random(std::string_view text) const {
  auto effect = CurrentEffect();
  if (auto* problem = std::get_if<std::string>(&effect)) return *problem;
  const size_t e = std::get<size_t>(effect);
  const std::string name = LowerWord(text);
  if (name != "on" && name != "off") return "random colours " + Quoted(text) + " must be on or off";
  // On and off are stored as 1 and 0 in dwParam[3] of the current effect.
  const uint32_t on = name == "on" ? 1 : 0;
  SettingChange c;
  c.flags = kApplyKbLighting;
  c.value["random"] = on == 1;
  c.value["effect"] = e + 1;
  c.commit = [e, on](ProfileRecord& record) { record.Kb.Led[e].dwParam[3] = on; };
  return c;
}

SettingResult KeyboardSettings::GameGroup(std::string_view text) const {
  // The group count is the model's, capped at kKbGameGroups. The model must also show the groups
  // for the setting to exist.
  const uint32_t groups = std::min<uint32_t>(m_model.nGaoshouGroupNum, kKbGameGroups);
  if (groups == 0 || m_model.nShowGaoshouGroup == 0) return "this keyboard has no game groups";
  const auto n = DecimalWord(text);
  if (!n || *n < 1 || *n > groups)
    return "game group " + Quoted(text) + " must be 1 to " + std::to_string(groups);
  SettingChange c;
  c.flags = kApplyKbLighting | kApplyKbGameGroups;
  c.value["gameGroup"] = *n;
  // Groups are numbered from 1 for the user and stored from 0.
  const auto group = static_cast<uint16_t>(*n - 1);
  c.commit = [group](ProfileRecord& record) { record.Kb.wCurGameGroup = group; };
  return c;
}

SettingResult KeyboardSettings::KeyColour(std::string_view groupText, std::string_view keyName,
                                          std::string_view colourText) const {
  const uint32_t groups = std::min<uint32_t>(m_model.nGaoshouGroupNum, kKbGameGroups);
  if (groups == 0 || m_model.nShowGaoshouGroup == 0) return "this keyboard has no game groups";
  const auto n = DecimalWord(groupText);
  if (!n || *n < 1 || *n > groups)
    return "game group " + Quoted(groupText) + " must be 1 to " + std::to_string(groups);
  auto found = FindKey(keyName);
  if (auto* problem = std::get_if<std::string>(&found)) return *problem;
  const KbKeyMatch key = std::get<KbKeyMatch>(found);
  const auto index = static_cast<size_t>(key.tableIndex);
  const auto& excluded = m_model.byKeyNotToSetColor;
  // Indices listed in byKeyNotToSetColor cannot be coloured. Unused entries of 255 match no key.
  if (std::any_of(excluded.begin(), excluded.end(),
                  [index](uint8_t k) { return k != kNoKey && k == index; }))
    return "key " + Quoted(keyName) + " takes no colour of its own on this keyboard";
  // A key of the key table may still have no slot in the game colour table; the lookup also takes
  // the firmware value in gVar.
  const std::optional<size_t> slot = KbGameColourIndex(key, gVar.nKbFw);
  if (!slot) return "this keyboard has no key " + Quoted(keyName);
  const bool off = EqualsNoCase(colourText, "off");
  // "off", in any case, stores colour 0 and is reported as "off" rather than as a hex colour.
  const std::optional<COLORREF> colour = off ? COLORREF{0} : ParseRgbWord(colourText);
  if (!colour)
    return "colour " + Quoted(colourText) + " must be RRGGBB in hex, e.g. ff8000, or off";
  const size_t group = *n - 1;
  // The current group's colours go to the keyboard on their own; another group's with all groups.
  const bool current = group == m_record.Kb.wCurGameGroup;
  SettingChange c;
  c.flags = kApplyKbLighting | (current ? kApplyKbCurrentGroup : kApplyKbGameGroups);
  c.value["gameGroup"] = *n;
  c.value["key"] = std::string(keyName);
  c.value["keyIndex"] = index;
  c.value["color"] = off ? std::string("off") : RgbWord(*colour);
  const COLORREF clr = *colour;
  const size_t at = *slot;
  c.commit = [group, at, clr](ProfileRecord& record) { record.Kb.GameColors[group][at] = clr; };
  return c;
}

SettingResult KeyboardSettings::Debounce(std::string_view text) const {
  // An all-zero debounce point marks a model without the setting.
  if (m_model.ptDebounce == Point{}) return "this keyboard has no debounce setting";
  constexpr uint32_t kMost = 256;  // the keyboard takes ms − 1 in one byte
  const auto ms = DecimalWord(text);
  if (!ms || *ms < 1 || *ms > kMost)
    return "debounce " + Quoted(text) + " must be 1 to " + std::to_string(kMost) + " ms";
  SettingChange c;
  c.flags = kApplyKbLighting;
  c.value["debounce"] = *ms;
  // Stored as ms − 1: 1 ms stores 0, and 256 ms stores 255.
  const auto stored = static_cast<uint16_t>(*ms - 1);
  c.commit = [stored](ProfileRecord& record) { record.Kb.wDebounce = stored; };
  return c;
}

SettingResult KeyboardSettings::Sleep(std::string_view text) const {
  // A zero first sleep time marks a model without the setting.
  if (m_model.bySleepTime[0] == 0) return "this keyboard has no sleep setting";
  std::vector<uint32_t> values;
  // At least one time is offered, even when nSleepTimeNum is zero or negative, and never more than
  // the table holds. For example, nSleepTimeNum 3 offers the first three entries.
  const size_t count = std::min<size_t>(static_cast<size_t>(std::max(m_model.nSleepTimeNum, 1)),
                                        m_model.bySleepTime.size());
  for (size_t i = 0; i < count; ++i) values.push_back(m_model.bySleepTime[i]);
  const auto v = DecimalWord(text);
  if (!v || std::find(values.begin(), values.end(), *v) == values.end())
    return "sleep time " + Quoted(text) + " is not one of " + JoinNumbers(values);
  SettingChange c;
  c.flags = kApplyKbLighting;
  c.value["sleep"] = *v;
  // The chosen time itself is stored, not its position in the list.
  const auto value = static_cast<uint16_t>(*v);
  c.commit = [value](ProfileRecord& record) { record.Kb.wSleepTime = value; };
  return c;
}

}  // namespace varnel
