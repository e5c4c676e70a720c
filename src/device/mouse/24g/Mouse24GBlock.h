#pragma once
// What the wireless mouse family writes, built without a device: the 148-byte profile block
// (DPI levels, report rate, lighting, switches), its validation against the last good block, the
// 20-entry key matrix and the hardware macro buffers the matrix refers to. CDev24G::ApplySetting
// sends what these functions build.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "config/KeyItem.h"
#include "config/ValueFormats.h"
#include "device/mouse/MouseBlockBytes.h"
#include "device/mouse/MouseHwCodes.h"
#include "device/mouse/MouseKeyMatrix.h"

namespace varnel {

struct MsModel;
struct ModeRec;
struct Pro8948Rec;
struct SensorSteps;
struct StMacro;
class MacroList;

inline constexpr size_t kBlockLen = 148;
using BlockSpan = std::span<uint8_t, kBlockLen>;

// Byte offsets inside the profile block.
namespace block {
inline constexpr size_t kHeader = 0;      // written as 0x64
inline constexpr size_t kSensor = 1;      // bits 0-5 sensor code
inline constexpr size_t kRateFlags = 2;   // bits 0-3 rate code, bit 7 separate X/Y
inline constexpr size_t kLevels = 3;      // count | position << 4
inline constexpr size_t kDpiX = 5;        // 8 x 16-bit LE
inline constexpr size_t kDpiY = 21;       // 8 x 16-bit LE
inline constexpr size_t kDpiColour = 37;  // 8 x 3 bytes
inline constexpr size_t kCurEffect = 61;
inline constexpr size_t kLightingParams = 62;     // the effects' parameters, 72 bytes
inline constexpr size_t kLightingParamsLen = 72;
inline constexpr size_t kIndicatorMode = 139;
inline constexpr size_t kIndicatorParam = 140;
inline constexpr size_t kIndicatorColour = 141;
inline constexpr size_t kMarker = 144;    // written as 0xA5
inline constexpr size_t kSwitches = 145;  // bit 7 no-sleep / motion sync, bit 2 lights off
inline constexpr uint8_t kHeaderValue = 0x64;
inline constexpr uint8_t kMarkerValue = 0xA5;
}  // namespace block

inline constexpr size_t kBlockDpiLevels = 8;  // levels 1-8 are sent
inline constexpr size_t kMaxEffectColours = 8;

// The model values the block encoding reads (gVar.Ms and friends), gathered once so the encoding
// is a function of its arguments.
struct BlockModel {
  const MsModel* ms = nullptr;
  int32_t subMsFw = 0;                 // [OPT] SubMsFw
  const SensorSteps* steps = nullptr;  // DPI step table of the configured sensor
  uint32_t defaultLevel = 0xFFFFFFFF;  // the sensor section's DEFLEVEL
  bool reset = false;                  // the device object's reset flag
};
// From gVar.Ms and the step table and section of sensor (the connected mouse's).
BlockModel BlockModelFor(uint32_t sensor, bool reset);

// DPI levels, report rate and the separate-X/Y flag. curLevel: 0-based current DPI level
// (g_nCurDpiLevel of the connection); below 0 the sensor's default level is taken.
void EncodeDpiAndRate(BlockSpan block, const ModeRec& mode, int curLevel, const BlockModel& model);
// Switches of byte 145, the lighting effects, the DPI indicator and motion sync.
void EncodeLighting(BlockSpan block, const Pro8948Rec& ms, const ModeRec& mode,
                    const BlockModel& model);

// A block as read from the device, field by field: what the encoding above wrote.
struct BlockFields {
  uint8_t sensorCode = 0;       // byte 1, bits 0-5
  uint8_t rateCode = 0;         // byte 2, bits 0-3
  uint32_t rateHz = 0;          // 125, 250, 500, 1000 for rate codes 1-4; 0 for any other code
  bool xySeparate = false;      // byte 2, bit 7
  uint8_t enabledLevels = 0;    // byte 3, low nibble
  uint8_t levelPosition = 0;    // byte 3, high nibble: the current level among the enabled ones
  std::array<uint16_t, kBlockDpiLevels> dpiX{};  // hardware DPI codes
  std::array<uint16_t, kBlockDpiLevels> dpiY{};
  std::array<COLORREF, kBlockDpiLevels> dpiColours{};
  uint8_t effect = 0;
  uint8_t indicatorMode = 0;
  uint8_t indicatorParam = 0;
  COLORREF indicatorColour = 0;
  bool noSleepOrMotionSync = false;  // byte 145, bit 7
  bool ledOffWhenMoving = false;     // byte 145, bit 2
};
// Colours are read with the model's RGB index tables, as they were written.
BlockFields DecodeBlock(std::span<const uint8_t, kBlockLen> block, const MsModel& ms);

// The last valid profile block read from a device (each device object keeps its own).
class LastGeneral {
 public:
  static constexpr size_t kLen = 1024;
  // Valid block: remembered, kept as it is, true. Invalid block: replaced by the remembered one
  // when that holds a sensor and a rate (bytes 1 and 2 non-zero), true; else left alone, false.
  // replaced tells whether the block was replaced.
  bool Check(std::span<uint8_t> buffer, bool* replaced);
  std::array<uint8_t, kLen> Get() const;
  void Clear();

 private:
  mutable std::mutex m_mutex;
  std::array<uint8_t, kLen> m_bytes{};
};

}  // namespace varnel
