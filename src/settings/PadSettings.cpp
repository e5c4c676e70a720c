/*
 * Pad lighting edits are checked here, each producing a SettingChange with the pad lighting mask
 * and the one-based effect number. Effect changes the profile's current effect. Speed, brightness,
 * direction and colours edit the parameters of the effect currently stored, which CurrentEffect
 * checks first, so these methods refuse while the profile names no valid effect. Brightness levels
 * 1 to 4 are stored as the values of kBrightness, and the two helper functions convert in both
 * directions.
 */
#include "settings/PadSettings.h"

#include <array>
#include <string>

#include "settings/SettingWords.h"
#include "store/ProfileRecord.h"

namespace varnel {

namespace {

constexpr uint32_t kEffects = kPadLedRecords;       // 11, the last one "off"
constexpr uint32_t kMaxSpeed = 15;                  // the low nibble of the speed byte
constexpr std::array<uint32_t, 4> kBrightness = {32, 80, 112, 256};
constexpr uint32_t kForward = 5;
constexpr uint32_t kReverse = 6;
constexpr uint32_t kColours = 7;
constexpr COLORREF kNoColour = 0xFFFFFFFF;  // no RRGGBB word gives it

// Every pad change starts here, so each result reports the one-based effect it touches.
SettingChange Change(uint32_t effect) {
  SettingChange c;
  c.flags = kApplyPadLighting;
  c.value["effect"] = effect + 1;
  return c;
}

}  // namespace

uint32_t PadBrightnessValue(uint32_t level) {
  // An out-of-range level takes the brightest value, so 0 and 5 both give 256.
  return level >= 1 && level <= kBrightness.size() ? kBrightness[level - 1] : kBrightness.back();
}

uint32_t PadBrightnessLevel(uint32_t value) {
  for (size_t i = 0; i < kBrightness.size(); ++i)
    if (kBrightness[i] == value) return static_cast<uint32_t>(i + 1);
  // For example, a stored 80 reads as level 2, and 100 reads as level 4.
  return static_cast<uint32_t>(kBrightness.size());  // what the pad shows for any other value
}

SettingResult PadSettings::Effect(std::string_view text) const {
  const std::string word = LowerWord(text);
  // "off" is the last effect, so it stores index 10, the same as typing 11.
  const auto n = word == "off" ? std::optional<uint32_t>(kEffects) : DecimalWord(text);
  if (!n || *n < 1 || *n > kEffects)
    return "effect " + Quoted(text) + " must be 1 to " + std::to_string(kEffects) + " (" +
           std::to_string(kEffects) + " or off: lighting off)";
  SettingChange c = Change(*n - 1);
  const uint32_t e = *n - 1;
  c.commit = [e](ProfileRecord& record) { record.Pad.dwCurEffect = e; };
  return c;
}

std::variant<uint32_t, std::string> PadSettings::CurrentEffect() const {
  // A damaged or foreign record may name no effect: nothing of it is edited then.
  const uint32_t e = m_record.Pad.dwCurEffect;
  // An index at or past the effect count refuses every parameter edit until Effect stores a valid
  // one.
  if (e >= kEffects)
    return "the profile's pad effect " + std::to_string(e + 1) + " is not one of the pad's " +
           std::to_string(kEffects) + ": choose an effect first";
  return e;
}

SettingResult PadSettings::Speed(std::string_view text) const {
  const auto current = CurrentEffect();
  if (const auto* problem = std::get_if<std::string>(&current)) return *problem;
  const uint32_t e = std::get<uint32_t>(current);
  const auto v = DecimalWord(text);
  // The value must fit the low nibble: 0 to 15.
  if (!v || *v > kMaxSpeed)
    return "speed " + Quoted(text) + " must be 0 to " + std::to_string(kMaxSpeed);
  SettingChange c = Change(e);
  c.value["speed"] = *v;
  const uint32_t speed = *v;
  c.commit = [e, speed](ProfileRecord& record) { record.Pad.Eft[e].dwParam[0] = speed; };
  return c;
}

SettingResult PadSettings::Brightness(std::string_view text) const {
  const auto current = CurrentEffect();
  if (const auto* problem = std::get_if<std::string>(&current)) return *problem;
  const uint32_t e = std::get<uint32_t>(current);
  const auto v = DecimalWord(text);
  if (!v || *v < 1 || *v > kBrightness.size())
    return "brightness " + Quoted(text) + " must be 1 to " + std::to_string(kBrightness.size());
  SettingChange c = Change(e);
  c.value["brightness"] = *v;
  // The commit stores the brightness value, not the level; level 2 stores 80.
  const uint32_t value = PadBrightnessValue(*v);
  c.commit = [e, value](ProfileRecord& record) { record.Pad.Eft[e].dwParam[1] = value; };
  return c;
}

SettingResult PadSettings::Direction(std::string_view text) const {
  const auto current = CurrentEffect();
  if (const auto* problem = std::get_if<std::string>(&current)) return *problem;
  const uint32_t e = std::get<uint32_t>(current);
  const std::string word = LowerWord(text);
  uint32_t direction = 0;
  if (word == "forward") direction = kForward;
  if (word == "reverse") direction = kReverse;
  // Only the two words are accepted, not numbers; they store 5 or 6 in the third parameter.
  if (direction == 0) return "direction " + Quoted(text) + " must be forward or reverse";
  SettingChange c = Change(e);
  c.value["direction"] = word;
  c.commit = [e, direction](ProfileRecord& record) { record.Pad.Eft[e].dwParam[2] = direction; };
  return c;
}

SettingResult PadSettings::EffectColour(std::string_view number, std::string_view text) const {
  const auto current = CurrentEffect();
  if (const auto* problem = std::get_if<std::string>(&current)) return *problem;
  const uint32_t e = std::get<uint32_t>(current);
  const auto j = DecimalWord(number);
  if (!j || *j < 1 || *j > kColours)
    return "effect colour " + Quoted(number) + " must be 1 to " + std::to_string(kColours);
  const bool off = LowerWord(text) == "off";
  // A word that fails to parse becomes the sentinel, so an unparseable colour is refused, while
  // "off" is spelled out separately.
  const COLORREF clr = off ? 0 : ParseRgbWord(text).value_or(kNoColour);
  if (!off && clr == kNoColour)
    return "colour " + Quoted(text) + " must be RRGGBB in hex, e.g. ff8000, or off";
  SettingChange c = Change(e);
  c.value["number"] = *j;
  c.value["color"] = off ? std::string("off") : RgbWord(clr);
  const size_t slot = *j - 1;
  // Colour J uses mask bit J − 1; colour 3 uses slot 2 and bit 0x4.
  const uint32_t bit = 1u << slot;
  c.commit = [e, slot, bit, off, clr](ProfileRecord& record) {
    PadLedRec& rec = record.Pad.Eft[e];
    if (off) {
      // Turning a colour off only clears its mask bit and keeps the stored colour in its slot.
      rec.dwColorMask &= ~bit;
    } else {
      rec.clr[slot] = clr;
      rec.dwColorMask |= bit;
    }
  };
  return c;
}

}  // namespace varnel
