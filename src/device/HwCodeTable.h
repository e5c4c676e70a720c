#pragma once
// 32-bit hardware codes as the device families build them: a code of four bytes (byte 0 lowest),
// a byte of a code, and tables from function numbers to codes.
#include <cstdint>
#include <span>

namespace varnel::hwcode {

// What a table gives for a number it does not hold (the families' "-1").
inline constexpr uint32_t kNone = 0xFFFFFFFF;

constexpr uint32_t Code4(uint32_t b0, uint32_t b1, uint32_t b2, uint32_t b3) {
  return (b0 & 0xFF) | (b1 & 0xFF) << 8 | (b2 & 0xFF) << 16 | (b3 & 0xFF) << 24;
}
constexpr uint8_t Byte(uint32_t v, int n) { return static_cast<uint8_t>(v >> (8 * n)); }

struct NumberCode {
  uint32_t number;
  uint32_t code;
};

// The code of number in table, kNone when the table does not hold it.
constexpr uint32_t Lookup(std::span<const NumberCode> table, uint32_t number) {
  for (const NumberCode& e : table)
    if (e.number == number) return e.code;
  return kNone;
}

}  // namespace varnel::hwcode
