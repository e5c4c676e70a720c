/*
 * Builds the wireless family's 148-byte profile block in place and reads it back. BlockModelFor
 * gathers the model values once. EncodeDpiAndRate and then EncodeLighting overwrite their own
 * fields of a block read from the device, and bytes they do not own keep the device's values.
 * DecodeBlock reads the same offsets back into named fields. LastGeneral keeps a mutex-guarded
 * copy of the last valid block so an invalid read can be replaced by it.
 */
#include "device/mouse/24g/Mouse24GBlock.h"

#include <algorithm>
#include <cstdio>

#include "config/AppConfig.h"
#include "config/DeviceModel.h"
#include "config/KeyFuncName.h"
#include "config/SensorTable.h"
#include "device/mouse/24g/Dev24G.h"
#include "device/mouse/MouseBlockBytes.h"
#include "device/mouse/MouseHwCodes.h"
#include "macro/MacroList.h"
#include "platform/ByteOrder.h"
#include "platform/Log.h"
#include "platform/UiPort.h"
#include "store/ProfileRecord.h"

namespace varnel {

namespace {

// Colour slots of one effect area.
struct ColourArea {
  size_t first;  // first byte of the area
  size_t slots;  // colours the area holds
};

// The effect's colour list into an area: the area is cleared first, then at most min(count, 8,
// area slots) colours are written, so a colour never spills into the next effect's bytes.
size_t PutColourList(BlockSpan block, ColourArea area, const MsLedRec& e,
                     const std::array<uint8_t, 3>& order) {
  // The whole area is zeroed before writing, so colours from an earlier, longer list cannot
  // remain. The return value is the number of colours written.
  std::fill_n(block.begin() + static_cast<std::ptrdiff_t>(area.first), area.slots * 3, uint8_t{0});
  const size_t n = std::min<size_t>({e.dwColorNum, kMaxEffectColours, area.slots});
  for (size_t k = 0; k < n; ++k) PutColour(block, area.first + 3 * k, e.clr[k], order);
  return n;
}

// Each effect code owns fixed bytes. sb packs brightness into the high nibble and speed into the
// low one; for example, light 3 and speed 2 give 0x32. Codes 2, 4, 6 and 10 keep the other nibble
// of their byte, and codes outside 1-10 write nothing.
void EncodeEffect(BlockSpan block, int32_t code, const MsLedRec& e, const BlockModel& model) {
  const MsModel& ms = *model.ms;
  const uint8_t light = HwTableValue(ms.byLightHW, e.dwBrightness, "LightHW");
  const uint8_t speed = HwTableValue(ms.bySpeedHW, e.dwSpeed, "SpeedHW");
  const uint8_t sb = static_cast<uint8_t>((light << 4) | (speed & 0x0F));
  const auto& order = ms.byRGBIndex;
  switch (code) {
    case 1:
      block[62] = sb;
      block[63] = e.dwDirection == 3 ? 1 : 0;
      break;
    case 2:
      block[64] = static_cast<uint8_t>((light << 4) | (block[64] & 0x0F));
      // With SubMsFw 1, code 2 puts its parameter in the low nibble and a colour list at byte 94,
      // the same bytes code 6 uses. Otherwise it writes one colour at 65.
      if (model.subMsFw == 1) {
        block[64] = static_cast<uint8_t>((block[64] & 0xF0) | (e.dwParam & 0x0F));
        PutColourList(block, {94, std::min<size_t>(e.dwColorNum, kMaxEffectColours)}, e, order);
      } else {
        PutColour(block, 65, e.clr[0], order);
      }
      break;
    case 3: {
      block[68] = sb;
      // Bytes 70-90 are cleared; the list holds up to 8 colours, so an eighth one runs on into
      // bytes 91-93, where the device reads it for this effect.
      std::fill_n(block.begin() + 70, 21, uint8_t{0});
      const size_t n = std::min<size_t>(e.dwColorNum, kMaxEffectColours);
      for (size_t k = 0; k < n; ++k) PutColour(block, 70 + 3 * k, e.clr[k], order);
      // The count goes in byte 69 ahead of the colours. For example, three colours fill bytes
      // 70-78 and byte 69 becomes 3.
      block[69] = static_cast<uint8_t>(n);
      break;
    }
    case 4:
      block[91] = static_cast<uint8_t>((block[91] & 0xF0) | (speed & 0x0F));
      break;
    case 5:
      block[92] = sb;
      break;
    case 6:
      block[93] = static_cast<uint8_t>((light << 4) | (block[93] & 0x0F));
      // The 10-slot area covers bytes 94-123, ending just before code 7's byte 124. At most 8
      // colours are written, filling bytes 94-117.
      PutColourList(block, {94, 10}, e, order);
      break;
    case 7:
      block[124] = sb;
      // Two colours (bytes 125-130); more would overwrite the following effects, the kept
      // bytes 134-138, the marker and the switch byte.
      PutColourList(block, {125, 2}, e, order);
      break;
    case 8:
      block[131] = sb;
      break;
    case 9:
      block[132] = sb;
      break;
    case 10:
      block[133] = static_cast<uint8_t>((block[133] & 0xF0) | (speed & 0x0F));
      break;
    default:
      break;
  }
}

}  // namespace

BlockModel BlockModelFor(uint32_t sensor, bool reset) {
  BlockModel m;
  m.ms = &gVar.Ms;
  m.subMsFw = gVar.nSubMsFw;
  m.steps = FindSensorSteps(sensor);
  // defaultLevel keeps 0xFFFFFFFF when no sensor section is found.
  if (const SensorCfg* cfg = FindSensorCfg(sensor)) m.defaultLevel = cfg->DEFLEVEL;
  m.reset = reset;
  return m;
}

void EncodeDpiAndRate(BlockSpan block, const ModeRec& mode, int curLevel, const BlockModel& model) {
  const MsModel& ms = *model.ms;
  block[block::kHeader] = block::kHeaderValue;
  // The rate nibble is changed only when the model shows the USB rate, or on a reset when the
  // model asks for it. Otherwise the device's rate is kept.
  if (ms.nShowUsbRate != 0 || (ms.nSetUsbRateOnReset != 0 && model.reset)) {
    block[block::kRateFlags] =
        static_cast<uint8_t>((block[block::kRateFlags] & 0xF0) | RateCode(mode.dwReportRate));
  }
  // Bytes 5-36 (the X and Y tables) are cleared. Y codes are written only with separate X/Y, so
  // otherwise the Y table stays zero. Level i's X code sits at 5+2i, so level 2 uses bytes 9-10.
  std::fill(block.begin() + block::kDpiX, block.begin() + block::kDpiColour, uint8_t{0});
  const bool separate = mode.bXYSeparate != 0;
  for (size_t i = 0; i < kBlockDpiLevels; ++i) {
    PutLe16(&block[block::kDpiX + 2 * i], HardwareDpiCode(model.steps, mode.Dpi[i].dwX));
    if (separate)
      PutLe16(&block[block::kDpiY + 2 * i], HardwareDpiCode(model.steps, mode.Dpi[i].dwY));
  }
  const int c = curLevel < 0 ? static_cast<int>(model.defaultLevel) : curLevel;
  block[block::kLevels] = LevelByte(mode, c);
  // Only bit 7 changes here; the rate nibble written above is kept.
  block[block::kRateFlags] =
      static_cast<uint8_t>((block[block::kRateFlags] & 0x7F) | (separate ? 0x80 : 0));
  for (size_t i = 0; i < kBlockDpiLevels; ++i)
    PutColour(block, block::kDpiColour + 3 * i, mode.Dpi[i].clr, ms.byDPIRGBIndex);
}

BlockFields DecodeBlock(std::span<const uint8_t, kBlockLen> b, const MsModel& ms) {
  static constexpr uint32_t kRates[] = {0, 125, 250, 500, 1000};
  BlockFields f;
  f.sensorCode = b[block::kSensor] & 0x3F;
  f.rateCode = b[block::kRateFlags] & 0x0F;
  // Rate codes 1-4 decode to 125-1000 Hz, and codes 0 and 5-15 decode to 0.
  f.rateHz = f.rateCode <= 4 ? kRates[f.rateCode] : 0;
  f.xySeparate = (b[block::kRateFlags] & 0x80) != 0;
  f.enabledLevels = b[block::kLevels] & 0x0F;
  f.levelPosition = b[block::kLevels] >> 4;
  for (size_t i = 0; i < kBlockDpiLevels; ++i) {
    f.dpiX[i] = GetLe16(&b[block::kDpiX + 2 * i]);
    f.dpiY[i] = GetLe16(&b[block::kDpiY + 2 * i]);
    f.dpiColours[i] = GetColour(b, block::kDpiColour + 3 * i, ms.byDPIRGBIndex);
  }
  f.effect = b[block::kCurEffect];
  f.indicatorMode = b[block::kIndicatorMode];
  f.indicatorParam = b[block::kIndicatorParam];
  f.indicatorColour = GetColour(b, block::kIndicatorColour, ms.byRGBIndex);
  f.noSleepOrMotionSync = (b[block::kSwitches] & 0x80) != 0;
  f.ledOffWhenMoving = (b[block::kSwitches] & 0x04) != 0;
  return f;
}

void EncodeLighting(BlockSpan block, const Pro8948Rec& rec, const ModeRec& mode,
                    const BlockModel& model) {
  const MsModel& ms = *model.ms;
  uint8_t& sw = block[block::kSwitches];
  // Bit 7 first takes no-sleep, but motion sync overwrites it at the end when the model shows it,
  // so motion sync wins when both are shown. Bits 0 and 1 are always cleared.
  if (ms.nShowNoSleep != 0) sw = static_cast<uint8_t>((sw & 0x7F) | (rec.wNoSleep != 0 ? 0x80 : 0));
  if (ms.nLedOFFWhenMoving != 0)
    sw = static_cast<uint8_t>((sw & ~0x04) | (rec.dwLedOffMoving != 0 ? 0x04 : 0));
  sw &= 0xFC;

  const uint32_t cur = mode.dwCurEffect;
  // An effect index past the model's list writes effect code 0.
  block[block::kCurEffect] =
      cur < ms.LedEft.size() ? static_cast<uint8_t>(ms.LedEft[cur].nCode) : 0;
  block[block::kMarker] = block::kMarkerValue;

  // The record keeps settings for the first 14 effects of the model.
  const size_t effects = std::min(ms.LedEft.size(), mode.Led.size());
  for (size_t i = 0; i < effects; ++i) {
    // Without nApplyAllLed only the current effect is written. With it, every enabled effect whose
    // dwLedMask bit is clear is written; for example, a mask of 0x4 skips effect 2.
    const bool wanted = ms.nApplyAllLed == 0
                            ? i == cur
                            : ms.LedEft[i].bEnable != 0 && ((ms.dwLedMask >> i) & 1) == 0;
    if (wanted) EncodeEffect(block, ms.LedEft[i].nCode, mode.Led[i], model);
  }

  PutDpiIndicator(block, block::kIndicatorMode, mode, ms.byRGBIndex);

  if (ms.nShowMotionSync != 0)
    sw = static_cast<uint8_t>((sw & 0x7F) | (mode.wMotionSync != 0 ? 0x80 : 0));
}

// ---- lastGeneral ------------------------------------------------------------------------------

bool LastGeneral::Check(std::span<uint8_t> buffer, bool* replaced) {
  if (replaced) *replaced = false;
  std::lock_guard lock(m_mutex);
  const size_t n = std::min(buffer.size(), kLen);
  // For a valid block the 1024-byte store is zeroed before copying, so a shorter buffer leaves no
  // stale tail from an older block.
  if (IsValidProfileBlock(buffer)) {
    std::fill(m_bytes.begin(), m_bytes.end(), uint8_t{0});
    std::copy_n(buffer.begin(), n, m_bytes.begin());
    return true;
  }
  // The remembered block counts as usable only when bytes 1 and 2 are both non-zero. Only the
  // first n bytes are copied back.
  if (m_bytes[1] != 0 && m_bytes[2] != 0) {
    std::copy_n(m_bytes.begin(), n, buffer.begin());
    if (replaced) *replaced = true;
    return true;
  }
  return false;
}

std::array<uint8_t, LastGeneral::kLen> LastGeneral::Get() const {
  std::lock_guard lock(m_mutex);
  // A copy taken under the lock is returned, so the caller never sees a half-written block.
  return m_bytes;
}

void LastGeneral::Clear() {
  std::lock_guard lock(m_mutex);
  m_bytes.fill(0);
}

}  // namespace varnel
