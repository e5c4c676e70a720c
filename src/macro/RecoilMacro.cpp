/*
 * Turns the generator's numbers into a recoil macro record. LimitRecoilShots brings the numbers
 * into range, and BuildRecoilMacro writes fire and move actions until the shots or the action
 * limit run out.
 */
#include "macro/RecoilMacro.h"

#include <algorithm>
#include <limits>

namespace varnel {

namespace {

constexpr uint32_t kFireDelayMs = 10;

// Clamps before the cast, so 300 becomes 0x7F and -5 becomes 0xFB as a byte.
uint8_t SignedByte(int v) { return static_cast<uint8_t>(static_cast<int8_t>(std::clamp(v, -127, 127))); }

}  // namespace

RecoilShots LimitRecoilShots(RecoilShots s) {
  s.shots = std::clamp(s.shots, 0, s.continuous ? kRecoilMaxShotsContinuous : kRecoilMaxShots);
  if (s.holdMs < 1) s.holdMs = kRecoilDefaultValue;
  if (s.intervalMs < 1) s.intervalMs = kRecoilDefaultValue;
  if (s.step < 0) s.step = kRecoilDefaultValue;
  return s;
}

uint16_t RecoilMoveState(int x, int y) {
  // SignedByte yields a non-negative value, so the shift sets no sign bits; x 0 and y 10 give
  // 0x0A00.
  return static_cast<uint16_t>(SignedByte(x) | (SignedByte(y) << 8));
}

StMacro BuildRecoilMacro(std::string_view name, uint32_t id, const RecoilShots& s) {
  StMacro m;
  m.dwMagic = kMacroMagic;
  m.dwID = id;
  m.dwRecDelay = kRecoilFireButton;
  m.dwLoopMode = 0;
  m.wLoopCount = 1;
  SetMacroName(m, name);
  const auto hold = static_cast<uint16_t>(
      s.continuous ? 0 : std::clamp(s.holdMs, 0, int{std::numeric_limits<uint16_t>::max()}));
  const auto interval = static_cast<uint32_t>(std::max(s.intervalMs, 0));
  size_t n = 0;
  const auto add = [&m, &n](MacroAction a) {
    if (n >= kRecoilMaxActions) return false;
    m.actions[n++] = a;
    return true;
  };
  // 56 normal shots give 112 actions, within 170; 85 continuous shots give one fire action plus 85
  // moves. add stops the loop once the array is full.
  for (int shot = 0; shot < s.shots; ++shot) {
    if (!(s.continuous && shot > 0) &&
        !add({static_cast<uint16_t>(kRecoilFireButton), hold, kFireDelayMs}))
      break;
    if (!add({kMacroRecoilMove, RecoilMoveState(0, s.step), interval})) break;
  }
  return m;
}

}  // namespace varnel
