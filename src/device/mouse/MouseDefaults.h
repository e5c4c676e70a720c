#pragma once
// The defaults the mouse families (24G, 8948, Four) give the mouse part of a profile record. They
// need no device: the device object's slots 12 and 16-19 and the profile store call them alike.
#include <cstdint>

namespace varnel {

struct ProfileRecord;
struct ModeRec;

// The whole mouse part: the neutral defaults (mode kept, key tables, sensor levels, pointer
// settings, rates, debounce, indicator entries), lighting, the indicator mode of mode 3 (1),
// lift-off and the lift-off index.
void LoadMouseDefault(ProfileRecord& record);
// Groups, for the modes of modeMask (bit i = mode i).
void SetMouseSensorDefault(ProfileRecord& record, uint32_t sensorId, uint32_t modeMask);
void SetMouseLedDefault(ProfileRecord& record, uint32_t modeMask);
void SetMouseLodDefault(ProfileRecord& record, uint32_t modeMask);
void SetMousePerfDefault(ProfileRecord& record, uint32_t modeMask);

// The desktop pointer settings of a mode record, as far as [MS] ShowSys lets the model set them
// (the apply's flag 0x08).
void ApplyPointerSettings(const ModeRec& mode);

}  // namespace varnel
