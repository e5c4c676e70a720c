// The defaults the mouse families give the mouse part of a profile record.
#include "device/mouse/MouseDefaults.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "config/AppConfig.h"
#include "config/SensorTable.h"
#include "platform/Log.h"
#include "platform/PointerSettings.h"
#include "store/ProfileDefaults.h"
#include "store/ProfileRecord.h"

namespace varnel {

namespace {

constexpr COLORREF kRed = MakeRgb(255, 0, 0);

bool InMask(uint32_t mask, size_t mode) { return ((mask >> mode) & 1) != 0; }

// With [MS] ShowLOD 1 the lift-off index belongs to the performance group.
void SetMousePerfLodIndex(ProfileRecord& record, uint32_t modeMask) {
  if (gVar.Ms.nShowLOD != 1) return;
  for (size_t m = 0; m < kMsModeCount; ++m)
    if (InMask(modeMask, m))
      record.Ms.Pro8948.Mode[m].byLodIndex = static_cast<uint8_t>(gVar.Ms.dwLOD & 0xFF);
}

}  // namespace

// ---- Defaults -----------------------------------------------------------------------------------

void SetMouseSensorDefault(ProfileRecord& record, uint32_t sensorId, uint32_t modeMask) {
  SetMsSensorDefault(record, FindSensorCfg(sensorId), modeMask);
}

void SetMouseLedDefault(ProfileRecord& record, uint32_t modeMask) {
  const MsModel& ms = gVar.Ms;
  const uint32_t high = (static_cast<uint32_t>(gVar.nMsFw) >> 8) & 0xFF;
  for (size_t m = 0; m < kMsModeCount; ++m) {
    if (!InMask(modeMask, m)) continue;
    ModeRec& mr = record.Ms.Pro8948.Mode[m];
    mr.dwCurEffect = static_cast<uint32_t>(ms.nDefEffect);
    mr.dwLedReserved = 0;
    for (MsLedRec& e : mr.Led) std::memset(static_cast<void*>(&e), 0, sizeof e);
    if (high == 1 || high == 2) {
      constexpr std::array<uint32_t, 5> kSpeeds{0, 1, 1, 2, 0};
      for (size_t i = 0; i < kSpeeds.size(); ++i) {
        mr.Led[i].dwBrightness = 3;
        mr.Led[i].clr[0] = kRed;
        mr.Led[i].dwSpeed = kSpeeds[i];
      }
      continue;
    }
    const size_t effects = std::min(ms.LedEft.size(), mr.Led.size());
    for (size_t i = 0; i < effects; ++i) {
      const MsLedEffect& eft = ms.LedEft[i];
      if (eft.bEnable == 0) continue;
      MsLedRec& e = mr.Led[i];
      e.dwSpeed = static_cast<uint32_t>(ms.nDefSpeed);
      e.dwBrightness = static_cast<uint32_t>(ms.nDefLight);
      e.clr = eft.clr;
      // The colour count is the effect's fifth parameter (at most the 10 colours of the record).
      const uint32_t n = static_cast<uint32_t>(std::clamp(eft.nParam[4], 0, 10));
      e.dwColorNum = n;
      e.dwColorMask = (1u << n) - 1;
    }
  }
}

void SetMouseLodDefault(ProfileRecord& record, uint32_t modeMask) {
  const MsModel& ms = gVar.Ms;
  if (ms.nShowLOD != 2) return;
  const uint8_t count = static_cast<uint8_t>(ms.dwLOD & 0xFF);
  const uint8_t index = static_cast<uint8_t>((ms.dwLOD >> 8) & 0xFF);
  for (size_t m = 0; m < kMsModeCount; ++m) {
    if (!InMask(modeMask, m)) continue;
    ModeRec& mr = record.Ms.Pro8948.Mode[m];
    mr.byLodCount = count;
    mr.byLodIndex = index;
    mr.byLodLevels = count;
    mr.byLodSwitch = 0;
    // The record holds 8 values; a larger configured count would run into the page switch.
    const size_t values = std::min<size_t>(count, mr.byLodVal.size());
    mr.byLodDisabled = static_cast<uint8_t>(0xFF & ~((1u << values) - 1));
    mr.byLodVal.fill(0);
    for (size_t j = 0; j < values; ++j) mr.byLodVal[j] = ms.byLODVal[j];
  }
}

void SetMousePerfDefault(ProfileRecord& record, uint32_t modeMask) {
  SetMsPerfDefault(record, modeMask);
  SetMousePerfLodIndex(record, modeMask);
}

void LoadMouseDefault(ProfileRecord& record) {
  // Mode kept, key tables, sensor DPI levels, pointer settings, rates, debounce, indicator entries
  // (the neutral performance group included, so only the family's part of it is added here).
  LoadMsNeutralDefault(record);
  SetMouseLedDefault(record, kAllModes);
  record.Ms.Pro8948.Mode[2].nDpiIndicatorMode = 1;
  SetMouseLodDefault(record, kAllModes);
  SetMousePerfLodIndex(record, kAllModes);
}

void ApplyPointerSettings(const ModeRec& mr) {
  const uint32_t mask = static_cast<uint32_t>(gVar.Ms.nShowSys) & kPointerAll;
  if (mask == 0) return;
  const PointerValues v{mr.Win.dwWheelLines, mr.Win.dwDoubleClickTime, mr.Win.dwSpeed,
                        mr.Win.dwEnhancePrecision, mr.Win.dwTrails};
  if (!GetPointerSettings().Apply(v, mask)) LogPrint("Pointer settings not applied");
}

}  // namespace varnel
