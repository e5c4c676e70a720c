#pragma once
// The settings record of one profile: everything the user sets for the mouse, the keyboard and
// the mouse pad, in one fixed-size little-endian image of 54,396 bytes. pro.dct holds twelve of
// them and the profile export holds one, byte for byte, so every field sits at a fixed offset.
//
// Records are plain trivially copyable structs. Make them zeroed (ZeroProfile / MakeZeroProfile)
// rather than relying on member initialisers: reserved bytes are part of the file format.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

#include "config/KeyItem.h"
#include "config/ValueFormats.h"

namespace varnel {

static_assert(std::endian::native == std::endian::little,
              "profile records are little-endian images copied byte for byte");

constexpr uint32_t kProfileMagic = 0xFCFB7798;
constexpr size_t kProfileRecordSize = 54396;
constexpr size_t kMaxProfiles = 12;
constexpr size_t kProStoreSize = kMaxProfiles * kProfileRecordSize;  // pro.dct: 652,752 bytes

constexpr size_t kProSoundUnits = 260;  // UTF-16 units of the sound file path (zero included)
constexpr size_t kProNameUnits = 20;    // UTF-16 units of the name (zero included)
constexpr size_t kProNameMaxChars = kProNameUnits - 1;

constexpr size_t kMsKeyLayers = 5;
constexpr size_t kModeRecSize = 10496;
constexpr size_t kMsDpiLevels = 10;
constexpr size_t kMsLedRecords = 14;
constexpr size_t kDpiIndicators = 3;
constexpr size_t kKbLedRecords = 24;
constexpr size_t kKbGameGroups = 10;
constexpr size_t kPadLedRecords = 11;

// ---- Mouse part ------------------------------------------------------------------------------

// The Windows pointer settings of one mode, handed to the desktop by the mouse apply.
struct WinMouseSettings {
  uint32_t dwWheelLines;        // 3; 0xFFFFFFFF = one screen per notch
  uint32_t dwDoubleClickTime;   // ms, 550
  uint32_t dwSpeed;             // 10, or [MS] MsMoveSpeed
  uint32_t dwEnhancePrecision;  // 1, or [MS] EnhancePrecision when 0 or 1
  uint32_t dwTrails;            // 0
};
static_assert(sizeof(WinMouseSettings) == 20);

struct MsDpiLevel {
  uint32_t dwX;
  uint32_t dwY;
  COLORREF clr;
  uint32_t dwOff;  // 1: the level is not used
};
static_assert(sizeof(MsDpiLevel) == 16);

// Settings of one mouse lighting effect (17 words).
struct MsLedRec {
  uint32_t dwSpeed;       // speed index (default [MS] DefSpeed)
  uint32_t dwBrightness;  // brightness index (default [MS] DefLight)
  uint32_t dwDirection;
  uint32_t dwZero;        // written as 0 by the defaults
  std::array<COLORREF, 10> clr;
  uint32_t dwColorMask;   // (1 << n) - 1 for n colours
  uint32_t dwParam;       // its low 4 bits are sent
  uint32_t dwColorNum;    // colour count n
};
static_assert(sizeof(MsLedRec) == 68);

struct DpiIndicator {
  uint32_t dwParam;   // its low byte is sent
  uint32_t dwValue2;  // kept as stored
  COLORREF clr;
};
static_assert(sizeof(DpiIndicator) == 12);

// One mouse mode (modes 1 … 3 are nMode 0 … 2).
struct ModeRec {
  uint32_t dwReportRate;  // hex-digit coded (0x500 = 500 Hz)
  uint32_t nCurLayer;     // 0 … 4
  std::array<std::array<KeyItem, kMsKeyCount>, kMsKeyLayers> Keys;  // 5 layers × 21 buttons
  WinMouseSettings Win;
  std::array<MsDpiLevel, kMsDpiLevels> Dpi;
  uint32_t bXYSeparate;   // 1: the levels' X and Y values are set separately
  uint32_t nDpiLevels;    // levels in use
  uint32_t dwReserved1;
  uint32_t dwCurEffect;   // current lighting effect
  std::array<MsLedRec, kMsLedRecords> Led;
  uint32_t dwLedReserved;  // 0, written with the lighting defaults
  uint32_t nDpiIndicatorMode;  // 0 … 2 (0 = off)
  std::array<DpiIndicator, kDpiIndicators> DpiInd;
  uint16_t wMotionSync;
  uint16_t wReserved2;
  uint32_t dwReserved3;   // 0; the mouse defaults clear it
  uint8_t byLodCount;     // configured lift-off level count (byte 0 of [MS] LOD, ShowLOD 2)
  uint8_t byLodIndex;     // lift-off index of the system page
  uint8_t byLodDisabled;  // bit j set for each level j >= the level count
  uint8_t byLodLevels;    // lift-off level count of the lift-off page
  std::array<uint8_t, 8> byLodVal;  // values of levels 1 … 8 (defaults may run on into the next bytes)
  uint16_t wReserved4;
  uint8_t byLodSwitch;    // lift-off page switch
  std::array<uint8_t, 33> byReserved5;
};
static_assert(sizeof(ModeRec) == kModeRecSize);
static_assert(offsetof(ModeRec, dwReportRate) == 0);
static_assert(offsetof(ModeRec, nCurLayer) == 4);
static_assert(offsetof(ModeRec, Keys) == 8);
static_assert(sizeof(ModeRec::Keys) == 9240);
static_assert(offsetof(ModeRec, Win) == 9248);
static_assert(offsetof(ModeRec, Dpi) == 9268);
static_assert(sizeof(ModeRec::Dpi) == 160);
static_assert(offsetof(ModeRec, bXYSeparate) == 9428);
static_assert(offsetof(ModeRec, nDpiLevels) == 9432);
static_assert(offsetof(ModeRec, dwReserved1) == 9436);
static_assert(offsetof(ModeRec, dwCurEffect) == 9440);
static_assert(offsetof(ModeRec, Led) == 9444);
static_assert(sizeof(ModeRec::Led) == 14 * 68);
static_assert(offsetof(ModeRec, dwLedReserved) == 10396);
static_assert(offsetof(ModeRec, nDpiIndicatorMode) == 10400);
static_assert(offsetof(ModeRec, DpiInd) == 10404);
static_assert(sizeof(ModeRec::DpiInd) == 36);
static_assert(offsetof(ModeRec, wMotionSync) == 10440);
static_assert(offsetof(ModeRec, wReserved2) == 10442);
static_assert(offsetof(ModeRec, dwReserved3) == 10444);
static_assert(offsetof(ModeRec, byLodCount) == 10448);
static_assert(offsetof(ModeRec, byLodIndex) == 10449);
static_assert(offsetof(ModeRec, byLodDisabled) == 10450);
static_assert(offsetof(ModeRec, byLodLevels) == 10451);
static_assert(offsetof(ModeRec, byLodVal) == 10452);
static_assert(offsetof(ModeRec, wReserved4) == 10460);
static_assert(offsetof(ModeRec, byLodSwitch) == 10462);
static_assert(offsetof(ModeRec, byReserved5) == 10463);

// The mouse layout shared by the 8948, 24G and Four families ("Ms.Pro8948").
struct Pro8948Rec {
  uint32_t nMode;          // current mode 0 … 2
  uint32_t dwSensor;       // sensor id the DPI defaults were made for
  uint16_t wNoSleep;       // system page switch
  uint16_t wDebounce;      // index into [MS] DebounceUi
  uint32_t dwLedOffMoving; // lights off while moving
  std::array<uint8_t, 8> byReserved;
  std::array<ModeRec, kMsModeCount> Mode;
};
static_assert(offsetof(Pro8948Rec, nMode) == 0);
static_assert(offsetof(Pro8948Rec, dwSensor) == 4);
static_assert(offsetof(Pro8948Rec, wNoSleep) == 8);
static_assert(offsetof(Pro8948Rec, wDebounce) == 10);
static_assert(offsetof(Pro8948Rec, dwLedOffMoving) == 12);
static_assert(offsetof(Pro8948Rec, byReserved) == 16);
static_assert(offsetof(Pro8948Rec, Mode) == 24);
// 31,512 bytes: the last 4 bytes of mode 3 (which the mouse does not use) are the first 4 bytes
// of the pad part.
static_assert(sizeof(Pro8948Rec) == 24 + 3 * kModeRecSize);

struct MsPart {
  Pro8948Rec Pro8948;
};
static_assert(sizeof(MsPart) == sizeof(Pro8948Rec));

// ---- Keyboard part ---------------------------------------------------------------------------

// Settings of one keyboard lighting effect (14 words).
struct KbLedRec {
  std::array<uint32_t, 4> dwParam;  // words 0 … 3 (made from the effect's LEDParam pair)
  std::array<COLORREF, 7> clr;      // words 4 … 10
  std::array<uint32_t, 3> dwExtra;  // words 11 … 13 (word 12 is written as 0)
};
static_assert(sizeof(KbLedRec) == 56);

struct KbPart {
  uint32_t nCurLayer;  // always 0: one layer is stored
  uint32_t dwReserved1;
  std::array<KeyItem, kKbKeyCount> Keys;  // one per g_defKEY entry, base and Fn function
  uint32_t dwCurEffect;                   // current lighting effect
  std::array<KbLedRec, kKbLedRecords> Led;  // the first n (effects the lighting page lists) used
  uint16_t wReserved2;
  uint16_t wSleepTime;     // 916RGB family
  uint16_t wDebounce;      // 916RGB family
  uint16_t wCurGameGroup;  // current game group
  std::array<uint8_t, kKbGameGroups> byGameGroupEnable;
  std::array<uint8_t, 6> byReserved3;
  std::array<std::array<COLORREF, kKbKeyCount>, kKbGameGroups> GameColors;  // per group and key
  std::array<uint8_t, 2640> byReserved4;
  std::array<uint8_t, 616> byReserved5;  // zero
};

// ---- Pad part --------------------------------------------------------------------------------

// One pad lighting effect (14 words): 2, 256, 5, 0, seven colours, colour mask 0xFFFF, 0, 0.
struct PadLedRec {
  std::array<uint32_t, 4> dwParam;  // speed, brightness, direction, word 3
  std::array<COLORREF, 7> clr;
  uint32_t dwColorMask;
  std::array<uint32_t, 2> dwReserved;
};
static_assert(sizeof(PadLedRec) == 56);

struct PadPart {
  uint32_t dwCurEffect;  // 0 … 10
  std::array<PadLedRec, kPadLedRecords> Eft;
};
static_assert(sizeof(PadPart) == 620);

// ---- The record ------------------------------------------------------------------------------

struct ProfileRecord {
  uint32_t dwReserved0;
  uint32_t dwMagic;  // kProfileMagic
  uint32_t dwID;     // never 0
  std::array<char16_t, kProSoundUnits> szSound;  // sound file path, zero-terminated (empty: none)
  std::array<char16_t, kProNameUnits> szName;    // at most 19 characters, zero-terminated
  std::array<uint8_t, 44> byReserved1;
  KbPart Kb;
  // The pad part starts 4 bytes before the end of the mouse part; both are views of the same bytes.
  union {
    MsPart Ms{};
    struct {
      std::array<uint8_t, sizeof(MsPart) - 4> byMsSpan;
      PadPart Pad;
    };
  };
  std::array<uint8_t, 120> byReserved2;
};

static_assert(sizeof(ProfileRecord) == kProfileRecordSize);
static_assert(std::is_trivially_copyable_v<ProfileRecord>);
static_assert(std::is_standard_layout_v<ProfileRecord>);
static_assert(offsetof(ProfileRecord, dwReserved0) == 0);
static_assert(offsetof(ProfileRecord, dwMagic) == 4);
static_assert(offsetof(ProfileRecord, dwID) == 8);
static_assert(offsetof(ProfileRecord, szSound) == 12);
static_assert(sizeof(ProfileRecord::szSound) == 520);
static_assert(offsetof(ProfileRecord, szName) == 532);
static_assert(sizeof(ProfileRecord::szName) == 40);
static_assert(offsetof(ProfileRecord, byReserved1) == 572);
static_assert(offsetof(ProfileRecord, Kb) == 616);
static_assert(sizeof(KbPart) == 21532);
static_assert(offsetof(ProfileRecord, Ms) == 22148);
static_assert(offsetof(ProfileRecord, Pad) - offsetof(ProfileRecord, Ms) == 31508);
static_assert(offsetof(ProfileRecord, Pad) == 53656);
static_assert(offsetof(ProfileRecord, Pad) + sizeof(PadPart) == 54276);
static_assert(offsetof(ProfileRecord, byReserved2) == 54276);

// Keyboard part, offsets from the start of the record.
constexpr size_t kKbOffset = offsetof(ProfileRecord, Kb);
static_assert(kKbOffset + offsetof(KbPart, nCurLayer) == 616);
static_assert(kKbOffset + offsetof(KbPart, dwReserved1) == 620);
static_assert(kKbOffset + offsetof(KbPart, Keys) == 624);
static_assert(sizeof(KbPart::Keys) == 11616);
static_assert(kKbOffset + offsetof(KbPart, dwCurEffect) == 12240);
static_assert(kKbOffset + offsetof(KbPart, Led) == 12244);
static_assert(kKbOffset + offsetof(KbPart, wSleepTime) == 13590);
static_assert(kKbOffset + offsetof(KbPart, wDebounce) == 13592);
static_assert(kKbOffset + offsetof(KbPart, wCurGameGroup) == 13594);
static_assert(kKbOffset + offsetof(KbPart, byGameGroupEnable) == 13596);
static_assert(kKbOffset + offsetof(KbPart, GameColors) == 13612);
static_assert(sizeof(KbPart::GameColors) == 5280);
static_assert(kKbOffset + offsetof(KbPart, byReserved5) == 21532);
static_assert(kKbOffset + sizeof(KbPart) == 22148);

// Mouse part, offsets from the start of the record.
constexpr size_t kMsOffset = offsetof(ProfileRecord, Ms);
static_assert(kMsOffset + offsetof(Pro8948Rec, nMode) == 22148);
static_assert(kMsOffset + offsetof(Pro8948Rec, dwSensor) == 22152);
static_assert(kMsOffset + offsetof(Pro8948Rec, wNoSleep) == 22156);
static_assert(kMsOffset + offsetof(Pro8948Rec, wDebounce) == 22158);
static_assert(kMsOffset + offsetof(Pro8948Rec, dwLedOffMoving) == 22160);
static_assert(kMsOffset + offsetof(Pro8948Rec, byReserved) == 22164);
static_assert(kMsOffset + offsetof(Pro8948Rec, Mode) == 22172);

// Pad part, offsets from the start of the record.
constexpr size_t kPadOffset = offsetof(ProfileRecord, Pad);
static_assert(kPadOffset + offsetof(PadPart, dwCurEffect) == 53656);
static_assert(kPadOffset + offsetof(PadPart, Eft) == 53660);
static_assert(sizeof(PadPart::Eft) == 11 * 56);

// ---- Helpers ---------------------------------------------------------------------------------

inline void ZeroProfile(ProfileRecord& rec) { std::memset(static_cast<void*>(&rec), 0, sizeof rec); }

inline std::unique_ptr<ProfileRecord> MakeZeroProfile() {
  auto rec = std::make_unique<ProfileRecord>();
  ZeroProfile(*rec);
  return rec;
}

inline std::unique_ptr<ProfileRecord> CopyProfile(const ProfileRecord& rec) {
  auto copy = std::make_unique<ProfileRecord>();
  std::memcpy(static_cast<void*>(copy.get()), &rec, sizeof rec);
  return copy;
}

}  // namespace varnel
