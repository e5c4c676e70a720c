#pragma once
// The defaults the wireless mouse family gives the mouse part of a profile record. They need no
// device: the device object's slots 12 and 16-19 and the profile store call them alike.
#include <cstdint>

namespace varnel {

struct ProfileRecord;

// The whole mouse part: the neutral defaults (mode kept, key tables, sensor levels, pointer
// settings, rates, debounce, indicator entries), lighting, the indicator mode of mode 3 (1),
// lift-off and the lift-off index.
void LoadDefault24G(ProfileRecord& record);
// Groups, for the modes of modeMask (bit i = mode i).
void SetSensorDefault24G(ProfileRecord& record, uint32_t sensorId, uint32_t modeMask);
void SetLedDefault24G(ProfileRecord& record, uint32_t modeMask);
void SetLodDefault24G(ProfileRecord& record, uint32_t modeMask);
void SetPerfDefault24G(ProfileRecord& record, uint32_t modeMask);

}  // namespace varnel
