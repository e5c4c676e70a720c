#pragma once
// Recoil macros made by the generator: while the fire button is held the mouse moves the pointer
// down by a fixed step at fixed intervals. The numbers the user gives, their limits, and the
// record built from them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "macro/StMacro.h"

namespace varnel {

constexpr int kRecoilMaxShots = 56;
constexpr int kRecoilMaxShotsContinuous = 85;  // with continuous fire
constexpr size_t kRecoilMaxActions = 170;
constexpr uint32_t kRecoilFireButton = kMacroLeftButton;  // kept at offset 12 of the record
constexpr int kRecoilDefaultValue = 10;  // what a hold time, interval or step out of range becomes

struct RecoilShots {
  int shots = 0;
  int holdMs = kRecoilDefaultValue;      // how long each shot holds the fire button
  int intervalMs = kRecoilDefaultValue;  // pause after each move
  int step = kRecoilDefaultValue;        // pointer move down per shot
  bool continuous = false;               // the button is pressed once and held
};

// The generator's limits: at most 56 shots, 85 with continuous fire (none below 0); a hold time
// or interval below 1 and a step below 0 become 10.
RecoilShots LimitRecoilShots(RecoilShots s);

// wState of a move action: X in the low byte, Y in the high byte, each a signed byte limited to
// -127 … 127.
uint16_t RecoilMoveState(int x, int y);

// The generated record: magic, the ID, the fire button at offset 12, loop mode 0, loop count 1,
// the name; then per shot a fire action (wCode 240, wState the hold time, or 0 with continuous
// fire, delay 10; with continuous fire only before the first shot) and a move of the step down
// (delay the interval), at most 170 actions. Values the fields cannot hold are limited to them.
StMacro BuildRecoilMacro(std::string_view name, uint32_t id, const RecoilShots& s);

}  // namespace varnel
