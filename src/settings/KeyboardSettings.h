#pragma once
// The rules of the keyboard settings a user changes (key functions and their Fn layer, lighting
// effect, speed, brightness, direction, colours, random colours, game groups and their key
// colours, debounce, sleep time): each takes what the user gave, checks it against the model and
// the profile, and answers either a change to make or the reason it cannot be made, as the mouse
// rules do. Nothing changes until the caller commits the change.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "config/KeyItem.h"
#include "settings/SettingChange.h"

namespace varnel {

struct ProfileRecord;
struct KbModel;
class MacroList;

// Apply masks of the keyboard's pages.
inline constexpr uint32_t kApplyKbKeys = 0x01;        // macros and key matrix
inline constexpr uint32_t kApplyKbLighting = 0x02;    // configuration block and colour table
inline constexpr uint32_t kApplyKbGameGroups = 0x04;  // key colours of every game group
inline constexpr uint32_t kApplyKbCurrentGroup = 0x10;  // key colours of the current game group

// The functions the key editor offers in its list, in its order: the media and application
// keys, then the brightness keys whose texts the language file has (tc_kbmedia_briup for the
// screen, tc_kb_briup for the keyboard's own lighting).
std::vector<KeyFunc> KbKeyFunctionList();

class KeyboardSettings {
 public:
  // record: the current profile; model: [KB]; effectCount: the effects the lighting page lists
  // (ProfileDevices::KbEffectCount); macros: the macro list keys may name.
  KeyboardSettings(const ProfileRecord& record, const KbModel& model, size_t effectCount,
                   const MacroList& macros)
      : m_record(record), m_model(model), m_effectCount(effectCount), m_macros(macros) {}

  // The key named keyName (a key name of the key-name vocabulary, e.g. "f5", "num1", "caps") gets
  // a function: "default" (its function in the model's key table), "key:MODS+KEY" (a key or
  // combination), a name of the editor's list ("play-pause", "calculator", …) or "macro:NAME".
  // With a leading "fn:" the key's Fn layer gets it instead (keys with an Fn slot only; the Fn
  // layer holds neither a macro nor a second key).
  SettingResult Key(std::string_view keyName, std::string_view function) const;
  // Lighting effect N (from 1) of the listed effects.
  SettingResult Effect(std::string_view text) const;
  // Speed and brightness level of the current effect, within the model's SpeedNum / BriNum.
  SettingResult Speed(std::string_view text) const;
  SettingResult Brightness(std::string_view text) const;
  // Direction of the current effect: 1 (or "forward") or 2 (or "reverse").
  SettingResult Direction(std::string_view text) const;
  // Colour J (1 … 7) of the current effect, RRGGBB (a leading # allowed).
  SettingResult EffectColour(std::string_view number, std::string_view colour) const;
  // Random colours of the current effect: on or off.
  SettingResult Random(std::string_view text) const;
  // Game group N (from 1) current.
  SettingResult GameGroup(std::string_view text) const;
  // The colour of one key in game group GROUP (from 1): RRGGBB, or "off".
  SettingResult KeyColour(std::string_view group, std::string_view keyName,
                          std::string_view colour) const;
  // Debounce time in ms (1 … 256; the profile keeps ms − 1), where the model places the control.
  SettingResult Debounce(std::string_view text) const;
  // Sleep time, one of the model's SleepTime values, where the model has them.
  SettingResult Sleep(std::string_view text) const;

 private:
  // The current effect's index, or the reason it cannot be edited.
  std::variant<size_t, std::string> CurrentEffect() const;
  // The level of speed (word 0) or brightness (word 1) of the current effect.
  SettingResult Level(std::string_view text, size_t word) const;

  const ProfileRecord& m_record;
  const KbModel& m_model;
  size_t m_effectCount;
  const MacroList& m_macros;
};

}  // namespace varnel
