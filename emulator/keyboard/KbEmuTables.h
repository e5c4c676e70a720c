#pragma once
// What the emulated keyboards that share the RGB family's key-matrix values have in common: the
// values as the firmware gives them (32 bits, byte 0 = kind), the firmware's own matrix of 132
// keys and two Fn tables of 48 slots, and the hex fields of their states.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "emulator/EmuModel.h"
#include "platform/ByteOrder.h"

namespace varnel::emukb {

// The two vendor interfaces (usage page 0xFF00, usage 1): command (feature report 5, 6 bytes; a
// read request {5, op, sub}) and data (feature report 6, 1032 bytes: {6, op, sub, 0 x5, payload}).
inline constexpr uint16_t kVendorPage = 0xFF00;
inline constexpr uint8_t kCmdId = 5;
inline constexpr uint16_t kCmdLen = 6;
inline constexpr uint8_t kDataId = 6;
inline constexpr uint16_t kDataLen = 1032;
inline constexpr size_t kPayloadOffset = 8;
inline constexpr size_t kTableLen = 1024;  // the payload of a data report
static_assert(kPayloadOffset + kTableLen == kDataLen);
using Table = std::array<uint8_t, kTableLen>;
// Read requests and data writes of the operations both families know (their subs differ).
inline constexpr uint8_t kOpGetProfile = 0x83;
inline constexpr uint8_t kOpGetMatrix = 0x84;
inline constexpr uint8_t kOpSetProfile = 0x03;
inline constexpr uint8_t kOpSetMatrix = 0x04;
inline constexpr uint8_t kOpSetMacro = 0x05;
inline constexpr uint8_t kOpSetRgbTab = 0x08;
inline constexpr uint8_t kOpSetLedMatrix = 0x09;
// Macro chunks 0-3 by name in the states.
inline constexpr std::array<const char*, 4> kMacroNames{"0", "1", "2", "3"};

inline constexpr size_t kMatrixLen = kTableLen;
inline constexpr size_t kMatrixKeys = 132;  // positions; then the Fn tables
inline constexpr size_t kFnSlots = 48;      // single-key slots at 132, combinations at 132 + 48
using Matrix = std::array<uint8_t, kMatrixLen>;

constexpr uint32_t Key(uint8_t usage) { return static_cast<uint32_t>(usage) << 24; }
constexpr uint32_t Mod(uint8_t usage) { return 0x06u | static_cast<uint32_t>(usage) << 24; }
constexpr uint32_t Media(uint16_t usage) {
  return 0x04u | static_cast<uint32_t>(usage >> 8) << 16 | static_cast<uint32_t>(usage & 0xFF) << 24;
}
constexpr uint32_t Func(uint8_t kind, uint8_t n) { return kind | static_cast<uint32_t>(n) << 16; }
constexpr uint32_t FnRedirect(uint8_t slot) { return 0x02u | static_cast<uint32_t>(slot) << 24; }
inline constexpr uint32_t kFnKey = 0x20;

// A matrix of keys by position with Fn slots 0 … n − 1 of both tables (little-endian values).
inline Matrix MatrixTable(std::span<const uint32_t> keys, std::span<const uint32_t> fnSingle,
                          std::span<const uint32_t> fnCombo) {
  Matrix t{};
  const auto put = [&t](size_t value, uint32_t code) { PutLe32(&t[4 * value], code); };
  for (size_t i = 0; i < keys.size() && i < kMatrixKeys; ++i) put(i, keys[i]);
  for (size_t l = 0; l < fnSingle.size() && l < kFnSlots; ++l) put(kMatrixKeys + l, fnSingle[l]);
  for (size_t l = 0; l < fnCombo.size() && l < kFnSlots; ++l)
    put(kMatrixKeys + kFnSlots + l, fnCombo[l]);
  return t;
}

template <typename T>
nlohmann::json OptionalHex(const std::optional<T>& v) {
  return v ? nlohmann::json(TrimmedHex(*v)) : nlohmann::json(nullptr);
}

}  // namespace varnel::emukb
