/*
 * Builds a DeviceCaps from the model's settings and the sensor's tables: DPI steps from the step
 * table, rates and the button count from the sensor configuration, and lift-off levels, debounce
 * values, effects and the mode count from the model.
 */
#include "device/mouse/MouseCaps.h"

#include <algorithm>

#include "config/AppConfig.h"
#include "config/SensorTable.h"
#include "store/ProfileRecord.h"

namespace varnel {

DeviceCaps MouseCaps(const MsModel& model, uint32_t sensor, size_t dpiLevels) {
  DeviceCaps caps;
  caps.sensor = sensor;
  if (const SensorSteps* steps = FindSensorSteps(sensor))
    for (uint16_t dpi : steps->Dpis()) caps.dpiSteps.push_back(dpi);
  const SensorCfg* cfg = FindSensorCfg(sensor);
  // Without a sensor configuration the four standard rates are offered; zero entries are left out.
  const std::array<uint32_t, 4> rates =
      cfg != nullptr ? cfg->RATE : std::array<uint32_t, 4>{0x125, 0x250, 0x500, 0x1000};
  for (uint32_t r : rates)
    if (r != 0) caps.rateCodes.push_back(r);
  caps.dpiLevels = dpiLevels;
  caps.buttons =
      std::min<size_t>(cfg != nullptr ? static_cast<size_t>(std::max(cfg->nKeyNum, 0)) : 20, 20);
  if (model.nShowLOD == 1) caps.liftOffLevels = static_cast<size_t>(std::max(model.nLodHWNum, 0));
  else if (model.nShowLOD == 2) caps.liftOffLevels = 8;  // the levels of the mode record decide
  if (model.byDebounceUi[0] != 0) {
    const size_t count = std::min<size_t>(static_cast<size_t>(std::max(model.nDebounceNum, 0)),
                                          model.byDebounceUi.size());
    for (size_t i = 0; i < count; ++i) caps.debounceMs.push_back(model.byDebounceUi[i]);
  }
  const size_t effects = std::min<size_t>(model.LedEft.size(), kMsLedRecords);
  for (size_t i = 0; i < effects; ++i)
    if (model.LedEft[i].bEnable != 0) caps.effects.push_back(static_cast<uint32_t>(i + 1));
  caps.modes = model.nSingleMode != 0 ? 1 : kMsModeCount;
  return caps;
}

}  // namespace varnel
