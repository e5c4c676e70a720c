/*
 * Writes the DPI, report-rate and lighting fields of a Four mode block in place from a ModeRec.
 * Bytes outside the fields it sets keep their earlier values, so DevFour reads each block from the
 * device before encoding it.
 */
#include "device/mouse/four/MouseFourBlock.h"

#include <algorithm>

#include "config/DeviceModel.h"
#include "device/mouse/MouseBlockBytes.h"
#include "device/mouse/MouseEffectTable.h"
#include "store/ProfileRecord.h"

namespace varnel {

void EncodeFourDpiAndRate(std::span<uint8_t, kFourBlockLen> b, const ModeRec& mode, int curLevel,
                          const BlockFourModel& model) {
  const MsModel& ms = *model.ms;
  b[0] = 0x64;
  const bool separate = mode.bXYSeparate != 0;
  // Bits 0x70 of the rate byte are kept; the low bits take the rate code and the top bit the
  // X/Y-separate flag.
  b[blockFour::kRateFlags] = static_cast<uint8_t>((b[blockFour::kRateFlags] & 0x70) |
                                                  RateCode(mode.dwReportRate) |
                                                  (separate ? 0x80 : 0));
  // A negative current level falls back to the sensor's default level.
  const int c = curLevel < 0 ? static_cast<int>(model.defaultLevel) : curLevel;
  const int p = LevelPosition(mode, c, kFourDpiLevels);
  // The enabled count goes in the low nibble and the level position in the high nibble; for
  // example 5 levels at position 2 give 0x25.
  b[blockFour::kLevels] = static_cast<uint8_t>((mode.nDpiLevels & 0x0F) | ((p & 0x0F) << 4));
  // The range from the first X code byte up to the colour field is cleared before the loop writes
  // the codes.
  std::fill(b.begin() + blockFour::kXLow, b.begin() + blockFour::kDpiColour, uint8_t{0});
  for (size_t i = 0; i < kFourDpiLevels; ++i) {
    const uint16_t x = HardwareDpiCode(model.steps, mode.Dpi[i].dwX);
    b[blockFour::kXLow + i] = static_cast<uint8_t>(x & 0xFF);
    b[blockFour::kXHigh + i] = static_cast<uint8_t>(x >> 8);
    if (separate) {
      const uint16_t y = HardwareDpiCode(model.steps, mode.Dpi[i].dwY);
      b[blockFour::kYLow + i] = static_cast<uint8_t>(y & 0xFF);
      b[blockFour::kYHigh + i] = static_cast<uint8_t>(y >> 8);
    }
    PutColour(b, blockFour::kDpiColour + 3 * i, mode.Dpi[i].clr, ms.byDPIRGBIndex);
  }
}

void EncodeFourLighting(std::span<uint8_t, kFourBlockLen> b, const ModeRec& mode,
                        const MsModel& ms) {
  EncodeEffectTable(b, EffectColumn::kFour, mode, ms);
  PutDpiIndicator(b, blockFour::kIndicator, mode, ms.byRGBIndex);
}

}  // namespace varnel
