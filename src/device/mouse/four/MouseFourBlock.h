#pragma once
// What the Four mouse family writes into its 158-byte on-board mode block, built without a
// device: ten DPI levels as 16-bit codes split into low and high bytes, the report rate, the
// level colours, the lighting and the DPI indicator.
#include <cstddef>
#include <cstdint>
#include <span>

namespace varnel {

struct MsModel;
struct ModeRec;
struct SensorSteps;

inline constexpr size_t kFourBlockLen = 158;
inline constexpr uint8_t kFourBlockType = 0x9F;
inline constexpr size_t kFourDpiLevels = 10;

namespace blockFour {
inline constexpr size_t kRateFlags = 2;
inline constexpr size_t kLevels = 3;
inline constexpr size_t kXLow = 5, kXHigh = 15, kYLow = 25, kYHigh = 35;
inline constexpr size_t kDpiColour = 45;  // 10 x 3 bytes (levels 9 and 10 at 69 and 72)
inline constexpr size_t kEffect = 75;
inline constexpr size_t kIndicator = 153;  // mode, parameter, colour slot
}  // namespace blockFour

struct BlockFourModel {
  const MsModel* ms = nullptr;
  const SensorSteps* steps = nullptr;
  uint32_t defaultLevel = 0xFFFFFFFF;
};

// Bytes 0, 2, 3, 5-74. curLevel below 0: the sensor's default level.
void EncodeFourDpiAndRate(std::span<uint8_t, kFourBlockLen> block, const ModeRec& mode,
                          int curLevel, const BlockFourModel& model);
// Bytes 75-157: the effect table and the DPI indicator.
void EncodeFourLighting(std::span<uint8_t, kFourBlockLen> block, const ModeRec& mode,
                        const MsModel& ms);

}  // namespace varnel
