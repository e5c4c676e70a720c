#pragma once
// The rules of the mouse settings a user changes (DPI levels, the current level, report rate,
// buttons, lighting effect, level colours, lift-off, debounce): each takes what the user gave,
// checks it against the model and the profile, and answers either a change to make or the reason
// it cannot be made. Nothing changes until the caller commits the change, so a refused value
// leaves the profile as it was. The command line and the window both call these.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "device/HidDev.h"
#include "settings/SettingChange.h"

namespace varnel {

struct ProfileRecord;
struct ModeRec;
struct MsModel;
class MacroList;

// Apply masks of the pages that own the settings.
inline constexpr uint32_t kApplyKeys = 0x01;
inline constexpr uint32_t kApplyBlock = 0x02;
inline constexpr uint32_t kApplyPointer = 0x08;
inline constexpr uint32_t kApplyLod = 0x20;
inline constexpr uint32_t kApplyDebounce = 0x40;

// The mode record the pages edit: the profile's current mode (single-mode models: the first).
size_t EditedModeIndex(const ProfileRecord& record, const MsModel& model);
ModeRec& EditedMode(ProfileRecord& record, const MsModel& model);
const ModeRec& EditedMode(const ProfileRecord& record, const MsModel& model);

class MouseSettings {
 public:
  // record: the current profile; caps: what the model offers for the sensor in use; macros: the
  // macro list buttons may name.
  MouseSettings(const ProfileRecord& record, const DeviceCaps& caps, const MsModel& model,
                const MacroList& macros)
      : m_record(record), m_caps(caps), m_model(model), m_macros(macros) {}

  // "400,800,1600": these levels on in order, the others off.
  SettingResult DpiLevels(std::string_view text) const;
  // Level N (from 1) current in the mouse; it must be an enabled level of the edited mode.
  SettingResult CurrentDpiLevel(std::string_view text) const;
  // Report rate in Hz, one of the sensor's rates.
  SettingResult Rate(std::string_view text) const;
  // Button N (from 1) gets a function, as far as the model's button menu offers it and the
  // menu's choosing rules allow: a function name (click, dpi-up, snipe, custom-key, pubg-option,
  // …), key:MODS+KEY, macro:NAME, dpi-lock:DPI, snipe:RRGGBB (key snipe with its colour), ex:N
  // (extra key N from 1) or gun:NAME[,SCOPE] (a PUBG gun preset, scope 0 … 2).
  SettingResult Button(std::string_view number, std::string_view function) const;
  // Lighting effect N (from 1) of the model's effect list.
  SettingResult Effect(std::string_view text) const;
  // Colour RRGGBB (a leading # allowed) of DPI level N (from 1).
  SettingResult Colour(std::string_view level, std::string_view colour) const;
  // Lift-off level N (from 1).
  SettingResult LiftOff(std::string_view text) const;
  // Debounce time in ms, one of the model's values.
  SettingResult Debounce(std::string_view text) const;
  // Mode N (from 1) current in the mouse and the profile, for a mouse whose modes the program
  // switches.
  SettingResult CurrentMode(std::string_view text) const;

 private:
  const ModeRec& Mode() const;

  const ProfileRecord& m_record;
  const DeviceCaps& m_caps;
  const MsModel& m_model;
  const MacroList& m_macros;
};

}  // namespace varnel
