#pragma once
// What the 8948 mouse family writes into its 140-byte on-board mode block, built without a
// device: DPI levels as packed 8-bit codes, the report rate and the lighting of the model's
// variant.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace varnel {

struct MsModel;
struct ModeRec;
struct SensorSteps;

inline constexpr size_t k8948BlockLen = 140;
inline constexpr uint8_t k8948BlockType = 0x7B;

namespace block8948 {
inline constexpr size_t kRateFlags = 2;   // low nibble rate code, bit 7 separate X/Y
inline constexpr size_t kLevels = 3;      // count | position << 4
inline constexpr size_t kUnused = 4;      // 0xFF << count
inline constexpr size_t kDpi = 5;         // 16 bytes: X (and Y) low bytes of the enabled levels
inline constexpr size_t kDpiLen = 16;
inline constexpr size_t kDpiColour = 21;  // 8 x 3 bytes
inline constexpr size_t kLighting = 45;   // 45-122
}  // namespace block8948

// The model values the DPI and rate encoding reads.
struct Block8948Model {
  const MsModel* ms = nullptr;
  const SensorSteps* steps = nullptr;  // DPI step table of the configured sensor
  uint32_t defaultLevel = 0xFFFFFFFF;  // the sensor section's DEFLEVEL
  bool reset = false;
};

// Bytes 0, 2-44: header, rate (with the 24G condition), separate flag, level byte, the unused
// levels' mask, the enabled levels' codes and the level colours (0x010101 sent as 0).
// curLevel below 0: the sensor's default level.
void Encode8948DpiAndRate(std::span<uint8_t, k8948BlockLen> block, const ModeRec& mode,
                          int curLevel, const Block8948Model& model);

// The lighting encoder of a model: A (low nibble 3), B (high byte 3), C (nibble 1-2, high byte 0),
// D (nibble 1-2, high byte 2), E (nibble 1-2, other high byte), or none.
enum class Lighting8948 { kNone, kA, kB, kC, kD, kE };
Lighting8948 Lighting8948Of(int32_t msFw);

// Bytes 45-122 (and past them only where an effect's list reaches) by the variant; nothing for
// kNone.
void Encode8948Lighting(std::span<uint8_t, k8948BlockLen> block, Lighting8948 variant,
                        const ModeRec& mode, const MsModel& ms);

// The byte a reset apply clears: 114 for MsFw low nibble 3, else 122.
size_t ResetByte8948(int32_t msFw);

// The current DPI level (0-based) of a block as read: byte 3's high nibble is the 1-based position
// among the usable levels, byte 4 bit j set means level j is not used. nullopt when the position
// is not reached.
std::optional<int> CurrentLevel8948(uint8_t levels, uint8_t unused);

}  // namespace varnel
