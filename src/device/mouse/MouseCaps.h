#pragma once
// What a mouse model offers the user, from its configuration ([MS] and the sensor's section) and
// the sensor it runs: the same for every mouse family.
#include <cstddef>
#include <cstdint>

#include "device/HidDev.h"

namespace varnel {

struct MsModel;

// sensor: the sensor the DPI steps, rates and button count are taken from; dpiLevels: the levels
// of a mode the family's device holds.
DeviceCaps MouseCaps(const MsModel& model, uint32_t sensor, size_t dpiLevels);

}  // namespace varnel
