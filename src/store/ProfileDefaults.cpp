/*
 * Fills each part of a profile record with defaults taken from the model configuration in gVar.
 * The ProfileDevices base methods only pass through to the free functions. The mouse default
 * clears the mouse part's own bytes, fills the button tables and DPI indicators, and then runs the
 * sensor and performance groups for all modes. The keyboard and pad defaults zero their whole part
 * before filling it. SetKbLedRecordDefault reruns the keyboard default but puts back the key table
 * and its layer.
 */
#include "store/ProfileDefaults.h"

#include <algorithm>
#include <cstring>

#include "config/AppConfig.h"
#include "config/KbKeys.h"
#include "config/LangText.h"
#include "config/SensorKeys.h"
#include "config/SensorTable.h"
#include "platform/Log.h"
#include "store/ProfileRecord.h"

namespace varnel {

namespace {

constexpr COLORREF kRed = MakeRgb(255, 0, 0);
constexpr COLORREF kGreen = MakeRgb(0, 255, 0);
constexpr COLORREF kBlue = MakeRgb(0, 0, 255);
constexpr COLORREF kYellow = MakeRgb(255, 255, 0);
constexpr COLORREF kMagenta = MakeRgb(255, 0, 255);
constexpr COLORREF kCyan = MakeRgb(0, 255, 255);
constexpr COLORREF kWhite = MakeRgb(255, 255, 255);

// Game-group colour numbers 1 … 8 of the 916RGB family.
constexpr std::array<COLORREF, 8> kGameColourNumbers = {
    kRed, kGreen, kBlue, kMagenta, kCyan, kYellow, kWhite, MakeRgb(255, 128, 0)};

// The 816 family is KbFw 20; it gets +1 on effect parameters, its own DefLed handling and
// matrix-indexed game colours.
bool Is816(int32_t kbFw) { return kbFw == 20; }
bool Is916Rgb(int32_t kbFw) { return kbFw == 22 || kbFw == 23; }

// Bytes of the mouse part that belong to the mouse alone (the pad part starts 4 bytes earlier
// than the mouse part ends).
constexpr size_t kMsOwnBytes = offsetof(ProfileRecord, Pad) - offsetof(ProfileRecord, Ms);

}  // namespace

// A device slot counts as configured whenever its firmware value is nonzero.
bool ProfileDevices::HasMouse() const { return gVar.nMsFw != 0; }
bool ProfileDevices::HasKeyboard() const { return gVar.nKbFw != 0; }
bool ProfileDevices::HasPad() const { return gVar.nPadFw != 0; }

void ProfileDevices::LoadMsDefault(ProfileRecord& rec) { LoadMsNeutralDefault(rec); }
void ProfileDevices::LoadKbDefault(ProfileRecord& rec) {
  LoadKbRecordDefault(rec, KbEffectCount());
}
void ProfileDevices::LoadPadDefault(ProfileRecord& rec) { LoadPadRecordDefault(rec); }
size_t ProfileDevices::KbEffectCount() const { return CountKbEffectNames(); }

size_t CountKbEffectNames() {
  size_t n = 0;
  while (n < kKbLedRecords && n < tc_kb_led.size() && !tc_kb_led[n].empty()) ++n;
  return n;
}

void LoadMsNeutralDefault(ProfileRecord& rec) {
  Pro8948Rec& ms = rec.Ms.Pro8948;
  // The mode is saved before the memset clears it and is written back only under these two
  // conditions. For example, nMsFw 0x25 has low nibble 5, so the mode is kept.
  const uint32_t mode = ms.nMode;
  // Only kMsOwnBytes are cleared, so the pad part's first bytes, which overlap the end of the
  // mouse part, survive.
  std::memset(static_cast<void*>(&rec.Ms), 0, kMsOwnBytes);
  if (gVar.Ms.nShowOnlyModeString != 0 || (gVar.nMsFw & 0x0F) == 5) ms.nMode = mode;

  for (size_t m = 0; m < kMsModeCount; ++m) {
    ModeRec& mr = ms.Mode[m];
    // Every layer of mode m gets the same default table g_defMsKEY[m].
    for (auto& layer : mr.Keys) layer = g_defMsKEY[m];
    mr.nCurLayer = 0;
    for (DpiIndicator& ind : mr.DpiInd) ind = {3, 4, kRed};
  }
  SetMsSensorDefault(rec, gVar.pSensorCfg, kAllModes);
  SetMsPerfDefault(rec, kAllModes);
}

void SetMsSensorDefault(ProfileRecord& rec, const SensorCfg* sensor, uint32_t modeMask) {
  Pro8948Rec& ms = rec.Ms.Pro8948;
  ms.dwSensor = sensor != nullptr ? sensor->Sensor : 0;
  for (size_t m = 0; m < kMsModeCount; ++m) {
    if (((modeMask >> m) & 1) == 0) continue;
    ModeRec& mr = ms.Mode[m];
    mr.bXYSeparate = 0;
    // All levels are first reset to the disabled form. Without a sensor they stay that way, and
    // nDpiLevels is left untouched.
    for (MsDpiLevel& level : mr.Dpi) level = {0, 0, 0, 1};
    if (sensor == nullptr) continue;
    // A negative level count from the sensor gives 0 levels; a count larger than the table is cut
    // to kMsDpiLevels.
    const size_t levels = std::min<size_t>(static_cast<size_t>(std::max(sensor->DM, 0)),
                                           kMsDpiLevels);
    for (size_t i = 0; i < levels; ++i) mr.Dpi[i] = {sensor->DPI[i], sensor->DPI[i], sensor->DC[i], 0};
    // A nonzero UI level count from the configuration replaces the number of levels actually
    // filled.
    mr.nDpiLevels = gVar.Ms.nDpiUILevels != 0 ? static_cast<uint32_t>(gVar.Ms.nDpiUILevels)
                                                : static_cast<uint32_t>(levels);
  }
}

void SetMsPerfDefault(ProfileRecord& rec, uint32_t modeMask) {
  Pro8948Rec& ms = rec.Ms.Pro8948;
  const SensorCfg* sensor = gVar.pSensorCfg;
  // The debounce is set even when modeMask selects no mode.
  ms.wDebounce = static_cast<uint16_t>(gVar.Ms.nDefDebounce);
  for (size_t m = 0; m < kMsModeCount; ++m) {
    if (((modeMask >> m) & 1) == 0) continue;
    ModeRec& mr = ms.Mode[m];
    mr.Win.dwWheelLines = 3;
    mr.Win.dwDoubleClickTime = 550;
    mr.Win.dwSpeed = gVar.Ms.nMsMoveSpeed != 0 ? static_cast<uint32_t>(gVar.Ms.nMsMoveSpeed) : 10;
    // Values above 1 are stored as 1.
    mr.Win.dwEnhancePrecision = gVar.Ms.dwEnhancePrecision <= 1 ? gVar.Ms.dwEnhancePrecision : 1;
    mr.Win.dwTrails = 0;
    // Without a sensor, each mode's report rate keeps its previous value.
    if (sensor != nullptr) mr.dwReportRate = sensor->DR[m];
  }
}

void LoadKbRecordDefault(ProfileRecord& rec, size_t effectCount) {
  const KbModel& kb = gVar.Kb;
  const int32_t kbFw = gVar.nKbFw;
  KbPart& part = rec.Kb;
  std::memset(static_cast<void*>(&part), 0, sizeof part);

  part.Keys = g_defKEY;
  part.nCurLayer = 0;

  // One effect record per listed effect, from its LEDParam pair.
  const size_t n = std::min(effectCount, kKbLedRecords);
  for (size_t i = 0; i < n; ++i) {
    KbLedRec& e = part.Led[i];
    // Effect i reads bytes 2i and 2i+1. For example, a second byte of 0x35 gives parameters 3 and
    // 5, or 4 and 6 on the 816 family. A first byte with high nibble 8 sets parameter 2 to 2; a
    // low nibble of 7 sets parameter 3 to 1.
    const uint8_t first = kb.byLEDParam[2 * i];
    const uint8_t second = kb.byLEDParam[2 * i + 1];
    const uint32_t plus = Is816(kbFw) ? 1 : 0;
    e.dwParam[0] = (second >> 4) + plus;
    e.dwParam[1] = (second & 0x0F) + plus;
    e.dwParam[2] = (first >> 4) == 8 ? 2 : 1;
    e.dwParam[3] = (first & 0x0F) == 7 ? 1 : 0;
    e.clr = {kRed, kBlue, kGreen, kYellow, kMagenta, kCyan, kWhite};
    e.dwExtra[1] = 0;
  }

  if (Is816(kbFw)) {
    const auto& def = kb.dwDefLed;
    // If the first four DefLed values are all zero, no default effect is configured, and the
    // record keeps the LEDParam-derived values.
    if (def[0] != 0 || def[1] != 0 || def[2] != 0 || def[3] != 0) {
      if (def[0] < kKbLedRecords) {
        part.dwCurEffect = def[0];
        KbLedRec& e = part.Led[def[0]];
        e.dwParam[1] = def[1];
        e.dwParam[2] = def[2];
        // Parameter 3 never drops below 1, even when DefLed gives 0.
        e.dwParam[3] = std::max<uint32_t>(def[3], 1);
        e.clr[0] = def[4];
      } else {
        LogPrint("DefLed effect %u out of range", def[0]);
      }
    }
  } else if (kbFw == 21 || Is916Rgb(kbFw) || kbFw == 24) {
    part.dwCurEffect = kb.nDefLedIndex;
  }

  if (Is916Rgb(kbFw)) {
    part.wSleepTime = kb.bySleepTime[0];
    part.wDebounce = static_cast<uint16_t>(kb.nDefDebounce);
    part.wCurGameGroup = kb.nDefGaoshouGroup;
  }

  // Only the first nGaoshouGroupNum groups are enabled, capped at kKbGameGroups.
  const size_t groups = std::min<size_t>(kb.nGaoshouGroupNum, kKbGameGroups);
  for (size_t g = 0; g < groups; ++g) part.byGameGroupEnable[g] = 1;

  const size_t keyGroups =
      std::min<size_t>(static_cast<size_t>(std::max(kb.nGaoshouKeyGroups, 0)), kKbGameGroups);
  for (size_t g = 0; g < keyGroups; ++g) {
    const size_t keys = std::min<size_t>(static_cast<size_t>(std::max(kb.nGaoshouKeyNum[g], 0)),
                                         kKbKeyCount);
    for (size_t j = 0; j < keys; ++j) {
      const uint8_t vk = kb.byGaoshouKey[g][j];
      // A VK that matches no key, or whose index falls outside the table, is logged and skipped,
      // leaving that colour 0.
      const std::optional<size_t> index = KbGameColourIndex(FindKbKeyByVk(vk), kbFw);
      if (!index) {
        LogPrint("Error Value: GaoshouKey[%d][%d]=0x%x", static_cast<int>(g),
                 static_cast<int>(j), vk);
        continue;
      }
      COLORREF colour = kb.clrGaoshou;
      const uint8_t number = kb.byGaoshouKeyColor[g][j];
      // Colour numbers 1 to 8 select from kGameColourNumbers; for example, 3 gives blue. Any other
      // number, and any family other than 916RGB, keeps clrGaoshou.
      if (Is916Rgb(kbFw) && number >= 1 && number <= kGameColourNumbers.size())
        colour = kGameColourNumbers[number - 1];
      part.GameColors[g][*index] = colour;
    }
  }
}

void SetKbLedRecordDefault(ProfileRecord& rec, size_t effectCount) {
  const auto keys = rec.Kb.Keys;
  const uint32_t layer = rec.Kb.nCurLayer;
  // The full keyboard default also resets sleep time, debounce, game groups and colours; only the
  // keys and layer are restored afterwards.
  LoadKbRecordDefault(rec, effectCount);
  rec.Kb.Keys = keys;
  rec.Kb.nCurLayer = layer;
}

std::optional<size_t> KbGameColourIndex(const KbKeyMatch& key, int32_t kbFw) {
  const int32_t index = Is816(kbFw) ? key.matrixIndex : key.tableIndex;
  // A negative matrix index rejects the key even for families that use the table index.
  if (key.matrixIndex < 0 || index < 0 || static_cast<size_t>(index) >= kKbKeyCount)
    return std::nullopt;
  return static_cast<size_t>(index);
}

void LoadPadRecordDefault(ProfileRecord& rec) {
  PadPart& pad = rec.Pad;
  std::memset(static_cast<void*>(&pad), 0, sizeof pad);
  // Every effect record gets the same base parameters, colours and mask before LedParam overrides
  // one of them.
  for (PadLedRec& e : pad.Eft) {
    e.dwParam = {2, 256, 5, 0};
    e.clr = {kRed, kBlue, kGreen, MakeRgb(128, 0, 255), MakeRgb(250, 198, 3),
             MakeRgb(250, 3, 106), kWhite};
    e.dwColorMask = 0xFFFF;
  }
  const auto& p = gVar.Pad.dwLedParam;
  // An all-zero first four values means no LedParam is set. When set, p[1] to p[4] replace the
  // chosen effect's parameters.
  if (p[0] != 0 || p[1] != 0 || p[2] != 0 || p[3] != 0) {
    if (p[0] < kPadLedRecords) {
      pad.dwCurEffect = p[0];
      PadLedRec& e = pad.Eft[p[0]];
      e.dwParam = {p[1], p[2], p[3], p[4]};
    } else {
      LogPrint("Pad LedParam effect %u out of range", p[0]);
    }
  }
}

}  // namespace varnel
