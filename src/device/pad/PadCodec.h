#pragma once
// The lit mouse pad's one block of state: the 26-byte general block, read and written as feature
// report 0x30 of 27 bytes. It holds the pad's identification code and its lighting effect.
//
//   byte 0-1   identification code (echoed from the last read)
//   byte 2     effect code: 0 = off (effect record 10), 1-10 = effect records 0-9
//   byte 3     speed (low nibble) | brightness code << 4
//   byte 4     effect option: codes 1 and 3: 0x80 for direction 6; code 4: number of colours
//   byte 5-25  up to seven colours (red, green, blue) packed in colour order, the rest 0
#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "store/ProfileRecord.h"

namespace varnel::pad {

inline constexpr uint8_t kGeneralReportId = 0x30;
inline constexpr size_t kGeneralBlockLen = 26;
inline constexpr size_t kGeneralReportLen = kGeneralBlockLen + 1;
inline constexpr uint32_t kOffEffect = 10;  // the record of "lighting off"

using GeneralBlock = std::array<uint8_t, kGeneralBlockLen>;

// Brightness value of an effect record → its code: 32 → 1, 80 → 2, 112 → 3, anything else → 4.
uint8_t BrightnessCode(uint32_t brightness);

// Effect record index (0 … 10) → effect code of byte 2: record 10 (off) → 0, record e → e + 1.
uint8_t EffectCode(uint32_t effect);

// Fills bytes 2 … 25 of block from the pad part's current effect; bytes 0 and 1 stay as read.
// False (block unchanged) when the current effect is not one of the 11 records.
bool EncodeGeneral(const PadPart& pad, GeneralBlock& block);

// Whether the pad's code (block bytes 0 and 1) is the configured one. A configured code with a
// zero byte is not checked.
bool CodeMatches(const GeneralBlock& block, const std::array<uint8_t, 2>& configured);

// What the block says, for people: {"code": "hhhh", "effectCode", "effect" (the record, 1-11;
// 11 is "off"; absent for a code the pad should never hold), "speed", "brightnessCode",
// "option", "colors": seven "rrggbb" (the colour list's slots, unused ones zero)}.
nlohmann::json GeneralJson(const GeneralBlock& block);

}  // namespace varnel::pad
