/*
 * Converts between the pad part of a profile and the 26-byte general block, and turns a block into
 * JSON for display. Encoding works only from the current effect record; the JSON reverses the byte
 * layout without consulting any profile.
 */
#include "device/pad/PadCodec.h"

#include "platform/NumberText.h"

namespace varnel::pad {

// Only exact values map; 100, for example, gives 4.
uint8_t BrightnessCode(uint32_t brightness) {
  switch (brightness) {
    case 32: return 1;
    case 80: return 2;
    case 112: return 3;
    default: return 4;
  }
}

uint8_t EffectCode(uint32_t effect) {
  // Record 0 gives code 1, record 9 code 10, and record 10 (off) code 0.
  return effect == kOffEffect ? 0 : static_cast<uint8_t>(effect + 1);
}

bool EncodeGeneral(const PadPart& pad, GeneralBlock& block) {
  // Checked before any byte is written, so a false result leaves the block as read.
  if (pad.dwCurEffect >= kPadLedRecords) return false;
  const PadLedRec& e = pad.Eft[pad.dwCurEffect];
  const uint8_t code = EffectCode(pad.dwCurEffect);
  block[2] = code;
  // Example: speed 5 and brightness 80 give 0x05 | (2 << 4) = 0x25.
  block[3] = static_cast<uint8_t>((e.dwParam[0] & 0x0F) | (BrightnessCode(e.dwParam[1]) << 4));
  size_t n = 0;
  // Clears every colour byte so slots after the packed colours stay zero.
  for (size_t i = 5; i < block.size(); ++i) block[i] = 0;
  for (size_t i = 0; i < e.clr.size(); ++i) {
    // Only colours whose mask bit is set are packed: mask 0b101 puts clr[0] at bytes 5-7 and
    // clr[2] at bytes 8-10.
    if ((e.dwColorMask & (1u << i)) == 0) continue;
    const COLORREF c = e.clr[i];  // 0x00BBGGRR
    block[5 + 3 * n] = static_cast<uint8_t>(c & 0xFF);
    block[6 + 3 * n] = static_cast<uint8_t>((c >> 8) & 0xFF);
    block[7 + 3 * n] = static_cast<uint8_t>((c >> 16) & 0xFF);
    ++n;
  }
  // Code 4 is record 3.
  if (code == 4) block[4] = static_cast<uint8_t>(n);
  else if ((code == 1 || code == 3) && e.dwParam[2] == 6) block[4] = 0x80;
  else block[4] = 0;
  return true;
}

bool CodeMatches(const GeneralBlock& block, const std::array<uint8_t, 2>& configured) {
  // A configured zero byte turns the check off.
  if (configured[0] == 0 || configured[1] == 0) return true;
  return block[0] == configured[0] && block[1] == configured[1];
}

nlohmann::json GeneralJson(const GeneralBlock& block) {
  nlohmann::json j;
  j["code"] = ToHex(std::span<const uint8_t>(block.data(), 2));
  const uint8_t code = block[2];
  j["effectCode"] = code;
  // Code 0 is shown as effect 11; codes 1 to 10 as themselves; higher codes get no "effect" key.
  if (code == 0) j["effect"] = kOffEffect + 1;
  else if (code <= kOffEffect) j["effect"] = code;
  j["speed"] = block[3] & 0x0F;
  j["brightnessCode"] = block[3] >> 4;
  j["option"] = block[4];
  nlohmann::json colors = nlohmann::json::array();
  for (size_t i = 0; i < 7; ++i) colors.push_back(ToHex(std::span<const uint8_t>(&block[5 + 3 * i], 3)));
  j["colors"] = colors;
  return j;
}

}  // namespace varnel::pad
