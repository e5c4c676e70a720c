/*
 * Byte-level helpers the profile-block encoders share: colour slots placed by the model's channel
 * order, table lookups that turn an out-of-range index into 0 with a log line, DPI and rate code
 * conversions, the packed level byte, the DPI-indicator bytes and a mode count for applies. Each
 * writer checks the span size first and writes nothing outside the block. LevelByte is built from
 * EnabledLevels and LevelPosition, and PutDpiIndicator from PutColour.
 */
#include "device/mouse/MouseBlockBytes.h"

#include <algorithm>

#include "config/DeviceModel.h"
#include "config/SensorTable.h"
#include "platform/Log.h"
#include "store/ProfileRecord.h"

namespace varnel {

void PutColour(std::span<uint8_t> block, size_t at, COLORREF c, const std::array<uint8_t, 3>& order) {
  // Example: order {2,1,0} stores red at at+2, green at at+1 and blue at at.
  if (at + 3 > block.size()) return;
  block[at + std::min<size_t>(order[0], 2)] = RedOf(c);
  block[at + std::min<size_t>(order[1], 2)] = GreenOf(c);
  block[at + std::min<size_t>(order[2], 2)] = BlueOf(c);
}

COLORREF GetColour(std::span<const uint8_t> block, size_t at, const std::array<uint8_t, 3>& order) {
  // A slot that does not fit gives 0.
  if (at + 3 > block.size()) return 0;
  return MakeRgb(block[at + std::min<size_t>(order[0], 2)], block[at + std::min<size_t>(order[1], 2)],
                 block[at + std::min<size_t>(order[2], 2)]);
}

uint8_t HwTableValue(std::span<const uint8_t> table, uint32_t index, const char* what) {
  if (index < table.size()) return table[index];
  LogPrint("%s index %u out of range", what, index);
  return 0;
}

uint16_t HardwareDpiCode(const SensorSteps* steps, uint32_t dpi) {
  if (steps == nullptr) return 0;
  const auto dpis = steps->Dpis();
  // The first step with that DPI wins, and its code comes from the same position of wHw.
  for (size_t i = 0; i < dpis.size(); ++i)
    if (dpis[i] == dpi) return steps->wHw[i];
  return 0;
}

std::optional<uint16_t> DpiOfHardwareCode(const SensorSteps* steps, uint32_t code) {
  if (steps == nullptr) return std::nullopt;
  const auto codes = steps->Codes();
  for (size_t i = 0; i < codes.size(); ++i)
    if (codes[i] == code) return steps->wDpi[i];
  return std::nullopt;
}

// Any rate outside the four listed, 0 included, gets code 3.
uint8_t RateCode(uint32_t rate) {
  switch (rate) {
    case 0x125:
      return 1;
    case 0x250:
      return 2;
    case 0x500:
      return 3;
    case 0x1000:
      return 4;
    default:
      return 3;
  }
}

int EnabledLevels(const ModeRec& mode, size_t levels) {
  int n = 0;
  for (size_t i = 0; i < std::min(levels, mode.Dpi.size()); ++i)
    if (mode.Dpi[i].dwOff == 0) ++n;
  return n;
}

int LevelPosition(const ModeRec& mode, int curLevel, size_t levels) {
  int p = 0;
  for (size_t i = 0; i < std::min(levels, mode.Dpi.size()); ++i) {
    if (mode.Dpi[i].dwOff != 0) continue;
    ++p;
    // The break comes after counting, so the current level's own position is included.
    if (static_cast<int>(i) == curLevel) break;
  }
  return p;
}

uint8_t LevelByte(const ModeRec& mode, int curLevel) {
  constexpr size_t kLevels = 8;
  const int n = EnabledLevels(mode, kLevels);
  const int p = LevelPosition(mode, curLevel, kLevels);
  // Example: 8 levels with levels 2 and 5 off and curLevel 4 give n = 6 and p = 4 (levels 0, 1, 3,
  // 4), so the byte is 0x46. Each count keeps only its low 4 bits.
  return static_cast<uint8_t>((n & 0x0F) | ((p & 0x0F) << 4));
}

void PutDpiIndicator(std::span<uint8_t> block, size_t at, const ModeRec& mode,
                     const std::array<uint8_t, 3>& order) {
  // Five bytes: mode, parameter, then a 3-byte colour slot; checking all five here keeps the fill
  // below in range.
  if (at + 5 > block.size()) return;
  const uint32_t ind = mode.nDpiIndicatorMode;
  block[at] = static_cast<uint8_t>(ind);
  block[at + 1] = 0;
  if (ind < mode.DpiInd.size()) {
    const DpiIndicator& entry = mode.DpiInd[ind];
    // Mode 0 leaves the parameter byte at 0 even when its entry has one.
    if (ind != 0) block[at + 1] = static_cast<uint8_t>(entry.dwParam & 0xFF);
    PutColour(block, at + 2, entry.clr, order);
  } else {
    LogPrint("DPI indicator mode %u out of range", ind);
    std::fill_n(block.begin() + static_cast<std::ptrdiff_t>(at + 2), 3, uint8_t{0});
  }
}

int ModesToWrite(int32_t msFw, const MsModel& ms, const SensorCfg* sensor) {
  // Example: MsFw 0x13 has a bit of 0xF0 set, so 2 modes are written whatever the sensor says;
  // MsFw 0x03 with a sensor mode count of 5 is clamped to 3.
  if ((msFw & 0xF0) != 0 || ms.nPopByte1 == 3 || (msFw & 0x0F) == 5) return 2;
  if (sensor == nullptr) return 3;
  return std::clamp(sensor->nModeNum, 1, 3);
}

namespace {

// (code, sensor id) pairs of the profile block's sensor field.
constexpr std::array<std::pair<uint8_t, uint32_t>, 27> kSensorCodes{{
    {1, 0x5050},  {2, 0x3050},  {3, 0x9800},  {4, 0x3320},  {5, 0x3330},  {6, 0x3360},
    {7, 0x3610},  {8, 0x3212},  {9, 0x3310},  {11, 0x3325}, {12, 0x7350}, {14, 0x3327},
    {15, 0x3389}, {16, 0x3606}, {17, 0x3335}, {19, 0x3104}, {20, 0x3370}, {21, 0x3333},
    {22, 0x3399}, {23, 0x3395}, {24, 0x3311}, {27, 0x0203}, {28, 0x8925}, {29, 0x3065},
    {30, 0x1038}, {31, 0x1060}, {32, 0x8960},
}};

}  // namespace

uint32_t SensorIdOfCode(uint8_t code) {
  // Linear search; a code not in the table, such as 10 or 13, gives 0.
  for (const auto& [c, id] : kSensorCodes)
    if (c == code) return id;
  return 0;
}

uint32_t PsdValue(std::span<const uint8_t> bytes) {
  uint32_t v = 0;
  // Little-endian: bytes 01 02 03 04 give 0x04030201; a span shorter than 4 leaves the high bytes
  // 0.
  for (size_t i = 0; i < 4 && i < bytes.size(); ++i) v |= static_cast<uint32_t>(bytes[i]) << (8 * i);
  return v;
}

}  // namespace varnel
