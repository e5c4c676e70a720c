#pragma once
// Steps the applies of the mouse families share: the lift-off and debounce writes, the key
// layers an apply builds its matrices from, the encoders of a device object, and telling the user
// of macros cut short. The family keeps its own order, pauses around the rest and log texts.
#include <cstdint>
#include <span>
#include <vector>

#include "device/mouse/MouseKeyMatrix.h"

namespace varnel {

class CHidDev;
class CMouseDevBase;
class MacroList;
struct Pro8948Rec;

// Where a step pauses: after its write (24G, 8948) or before it (Four).
enum class StepPause { After, Before };

// Lift-off: the model's hardware value of lift-off index `index` ([MS] LODHW), logged "SetLOD2:
// nLod=%d, nFixLine=0" when logValue. An index outside the model's values is logged and nothing
// is written. False only when the write failed ("SetLOD2 Err").
bool ApplyLiftOff(CMouseDevBase& dev, uint8_t index, uint32_t pauseMs, StepPause pause,
                  bool logValue);
// Debounce: the model's hardware value of debounce index `index`, logged "SetDebounce: %d". An
// index outside the model's values is logged and nothing is written. False only when the write
// failed ("SetDebounce Err").
bool ApplyDebounce(CMouseDevBase& dev, uint16_t index, uint32_t pauseMs, StepPause pause);

// The encoders of a device object: its slots 13 and 14, and the recoil encoder.
KeyEncoders DeviceKeyEncoders(CHidDev& dev);
// The key layers an apply writes: the current layer of each of the first `modes` modes, with
// that mode's default key table.
std::vector<ModeKeys> CurrentLayers(const Pro8948Rec& ms, int modes);
// Tells the user of every macro (and recoil macro) whose image did not hold all of it.
void ReportImagesLeftOut(std::span<const MacroImage> macros, std::span<const MacroImage> bullets,
                         const MacroList& macroList, const MacroList& bulletList,
                         HdMacroVariant variant);

}  // namespace varnel
