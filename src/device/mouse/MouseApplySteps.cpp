/*
 * Shared apply steps for the mouse families: two single-byte hardware writes whose values come
 * from the model's tables in gVar.Ms, each with a pause on the side the caller picks, plus helpers
 * that gather a device's encoders, the current key layers and the reports of macros cut short. No
 * state is kept between calls, and every lookup reads gVar.Ms afresh.
 */
#include "device/mouse/MouseApplySteps.h"

#include <algorithm>

#include "config/AppConfig.h"
#include "config/DeviceModel.h"
#include "config/SensorKeys.h"
#include "device/mouse/MouseTransport.h"
#include "macro/MacroList.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "store/ProfileRecord.h"

namespace varnel {

namespace {

// One write of a step with its pause on the chosen side.
template <typename Write>
bool PausedWrite(uint32_t pauseMs, StepPause pause, Write write) {
  // The pause runs whatever the write returns, so the device gets its wait even after a failed
  // write.
  if (pause == StepPause::Before) GetClock().SleepMs(pauseMs);
  const bool ok = write();
  if (pause == StepPause::After) GetClock().SleepMs(pauseMs);
  return ok;
}

}  // namespace

bool ApplyLiftOff(CMouseDevBase& dev, uint8_t index, uint32_t pauseMs, StepPause pause,
                  bool logValue) {
  const MsModel& model = gVar.Ms;
  if (index >= model.byLodHW.size()) {
    LogPrint("SetLOD2: lift-off index %d out of range", index);
    // A missing table entry reports success without touching the device.
    return true;
  }
  const uint8_t value = model.byLodHW[index];
  if (logValue) LogPrint("SetLOD2: nLod=%d, nFixLine=%d", value, 0);
  const bool ok = PausedWrite(pauseMs, pause, [&] { return dev.SetLOD2(value); });
  if (!ok) LogPrint("SetLOD2 Err");
  return ok;
}

bool ApplyDebounce(CMouseDevBase& dev, uint16_t index, uint32_t pauseMs, StepPause pause) {
  const MsModel& model = gVar.Ms;
  if (index >= model.byDebounceHw.size()) {
    LogPrint("SetDebounce: debounce index %d out of range", index);
    return true;
  }
  const uint8_t value = model.byDebounceHw[index];
  LogPrint("SetDebounce: %d", value);
  const bool ok = PausedWrite(pauseMs, pause, [&] { return dev.SetDebounce(value); });
  if (!ok) LogPrint("SetDebounce Err");
  return ok;
}

// The first two encoders capture dev by reference, so the returned set must not be used once dev
// is gone; the recoil encoder needs no device.
KeyEncoders DeviceKeyEncoders(CHidDev& dev) {
  return {[&dev](const KeyItem& item) { return dev.keyinfo_to_hardware_code(item); },
          [&dev](const StMacro& m, std::span<uint8_t> out) { return dev.StMacro_To_HdMacro(&m, out); },
          [](const StMacro& m, std::span<uint8_t> out) { return StMacro_To_HdBullet(&m, out); }};
}

std::vector<ModeKeys> CurrentLayers(const Pro8948Rec& ms, int modes) {
  std::vector<ModeKeys> keys;
  // A modes value above kMsModeCount is cut to it; zero or negative gives an empty list.
  for (int m = 0; m < modes && m < static_cast<int>(kMsModeCount); ++m) {
    const ModeRec& rec = ms.Mode[static_cast<size_t>(m)];
    // A stored layer past the last one falls back to the last layer instead of indexing beyond the
    // record.
    const size_t layer = std::min<size_t>(rec.nCurLayer, kMsKeyLayers - 1);
    keys.push_back({m, rec.Keys[layer], g_defMsKEY[static_cast<size_t>(m)]});
  }
  return keys;
}

void ReportImagesLeftOut(std::span<const MacroImage> macros, std::span<const MacroImage> bullets,
                         const MacroList& macroList, const MacroList& bulletList,
                         HdMacroVariant variant) {
  // An image whose macro id is no longer in its list is skipped; each macro found is encoded again
  // by ReportMacroLeftOut to count what did not fit.
  for (const MacroImage& img : macros)
    if (const auto m = macroList.Get(img.macroId)) ReportMacroLeftOut(*m, false, variant);
  for (const MacroImage& img : bullets)
    if (const auto m = bulletList.Get(img.macroId)) ReportMacroLeftOut(*m, true, variant);
}

}  // namespace varnel
