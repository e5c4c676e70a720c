#pragma once
// The rules of the pad lighting a user changes (effect, speed, brightness, direction, colours):
// each takes what the user gave, checks it against what the pad takes and answers a change to
// make or the reason it cannot be made, as the mouse and keyboard rules do.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "settings/SettingChange.h"

namespace varnel {

struct ProfileRecord;

// The pad is always written whole: its apply has one mask.
inline constexpr uint32_t kApplyPadLighting = 0x02;

class PadSettings {
 public:
  explicit PadSettings(const ProfileRecord& record) : m_record(record) {}

  // Effect N of the pad's eleven (1 … 11); 11, or "off", is the lighting switched off.
  SettingResult Effect(std::string_view text) const;
  // Speed of the current effect, 0 … 15 (what the pad's speed takes).
  SettingResult Speed(std::string_view text) const;
  // Brightness level of the current effect, 1 … 4 (4 is the brightest, the default).
  SettingResult Brightness(std::string_view text) const;
  // Direction of the current effect: "forward" (the default, kept as 5) or "reverse" (6).
  SettingResult Direction(std::string_view text) const;
  // Colour J (1 … 7) of the current effect: RRGGBB puts it in the effect's colour list, "off"
  // takes it out.
  SettingResult EffectColour(std::string_view number, std::string_view colour) const;

 private:
  // The current effect's index, or the reason it cannot be edited.
  std::variant<uint32_t, std::string> CurrentEffect() const;

  const ProfileRecord& m_record;
};

// The brightness value kept in a pad record for level 1 … 4, and the level of a kept value.
uint32_t PadBrightnessValue(uint32_t level);
uint32_t PadBrightnessLevel(uint32_t value);

}  // namespace varnel
