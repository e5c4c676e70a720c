#pragma once
// Effect records of the keyboard LED preview and their builders. A record is one block of 32-bit
// integers: word 0 its size in bytes, word 1 its kind (the stepping rule), word 2 the frame
// interval in milliseconds (0: a static picture), then the kind's own data. Keys are named in
// records by their index in the keyboard picture's key table (g_defKEY), resolved once when the
// record is built.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "config/KeyItem.h"
#include "config/ValueFormats.h"

namespace varnel {

class LedRandom;

// Colours (0x00BBGGRR).
constexpr COLORREF kLedRed = 0x0000FF;
constexpr COLORREF kLedGreen = 0x00FF00;
constexpr COLORREF kLedBlue = 0xFF0000;
constexpr COLORREF kLedYellow = 0x00FFFF;
constexpr COLORREF kLedMagenta = 0xFF00FF;
constexpr COLORREF kLedCyan = 0xFFFF00;
constexpr COLORREF kLedWhite = 0xFFFFFF;

// The most keys a picture may have for an animation.
constexpr size_t kLedMaxKeys = 140;

struct LedRecord {
  std::vector<int32_t> w;  // the record's words; w[0] = w.size() * 4

  int32_t SizeBytes() const { return w.empty() ? 0 : w[0]; }
  int32_t Kind() const { return w.size() > 1 ? w[1] : 0; }
  int32_t IntervalMs() const { return w.size() > 2 ? w[2] : 0; }
};

// Record header.
constexpr int kRecSize = 0, kRecKind = 1, kRecInterval = 2, kRecHeaderWords = 3;

// A unit block inside records that carry units: up to 30 keys, the key count, the unit's step
// state, three words of unit data, the unit's colour (the fifth word after the key count).
constexpr int kUnitKeys = 0, kUnitKeyCount = 30, kUnitState = 31, kUnitColour = 35, kUnitWords = 36;

// Layouts (word indexes) of the kinds the preview steps; each ends with its word count.
namespace led_layout {
// Kind 3: breathing through a colour list.
constexpr int kColourCount = 3, kColours = 4, kRandom = 11, kMax = 12, kMin = 13, kBrightness = 14,
              kDirection = 15, kColourIndex = 16, kBreathEnd = 17;
// Kind 4: every key in colour i of the list, i advancing.
constexpr int kCycleCount = 3, kCycleColours = 4, kCycleIndex = 11, kCycleBright = 12,
              kCycleEnd = 13;
// Kinds 2, 8, 12, 15, 29, 31–36 and other kinds the preview moves as a wave across the picture.
constexpr int kWaveBright = 3, kWaveCount = 4, kWaveColours = 5, kWavePhase = 12, kWaveStep = 13,
              kWaveEnd = 14;
// Kind 5: one running light along a path.
constexpr int kRunColour = 3, kRunRandom = 4, kRunLength = 5, kRunPos = 6, kRunPath = 7,
              kRunEnd = 267;
// Kind 16: twinkle.
constexpr int kTwColour = 3, kTwBright = 4, kTwRandom = 5, kTwEnd = 158;
// Kinds 17, 18, 20, 24: per-key brightness rising or falling.
constexpr int kPkColour = 3, kPkRandom = 4, kPkStep = 5, kPkMax = 6, kPkStarted = 7, kPkBright = 9,
              kPkColours = 149, kPkEnd = 429;
// Kind 19: ten running lights along a path.
constexpr int kHdColour = 3, kHdRandom = 4, kHdBright = 5, kHdFade = 6, kHdLength = 7, kHdPos = 8,
              kHdColours = 18, kHdPath = 28, kHdEnd = 4016;
constexpr int kHeadCount = 10;
// Kind 21: random keys lighting up and fading.
constexpr int kRnColour = 3, kRnRandom = 4, kRnCount = 5, kRnStart = 6, kRnStep = 7, kRnEnd = 430;
// Kind 22: every key on its own phase of a gradient.
constexpr int kPhCount = 3, kPhColours = 4, kPhBright = 9, kPhSteps = 10, kPhKeys = 13,
              kPhEnd = 153;
// Kind 23: fixed columns.
constexpr int kFxCount = 3, kFxTime = 4, kFxBright = 5, kFxUnits = 6, kFxEnd = 906;
// Kinds 7, 13, 14, 28, 30, 37: units stepping through colours.
constexpr int kUnBright = 3, kUnCount = 4, kUnColourCount = 5, kUnColours = 6, kUnSteps = 13,
              kUnUnits = 21, kUnEnd = 921;
constexpr int kMaxRecordUnits = 25;  // unit blocks a record holds
}  // namespace led_layout

// Size in bytes of the records of a kind (0 for a kind no builder makes).
constexpr int32_t LedRecordBytes(int kind) {
  switch (kind) {
    case 0:
      return 12;
    case 1:
    case 12:
      return 56;
    case 4:
      return 52;
    case 2:
    case 7:
    case 13:
    case 14:
    case 28:
    case 30:
    case 37:
      return 3684;
    case 3:
      return 68;
    case 5:
      return 1068;
    case 8:
      return 3692;
    case 15:
      return 3796;
    case 16:
      return 632;
    case 17:
    case 18:
    case 20:
    case 24:
      return 1716;
    case 19:
      return 16064;
    case 21:
      return 1720;
    case 22:
      return 612;
    case 23:
      return 3624;
    case 29:
      return 5820;
    case 31:
      return 5896;
    case 32:
      return 236;
    case 33:
      return 216;
    case 35:
      return 64;
    case 36:
      return 5124;
    default:
      return 0;
  }
}
static_assert(led_layout::kBreathEnd * 4 == LedRecordBytes(3));
static_assert(led_layout::kRunEnd * 4 == LedRecordBytes(5));
static_assert(led_layout::kTwEnd * 4 == LedRecordBytes(16));
static_assert(led_layout::kPkEnd * 4 == LedRecordBytes(17));
static_assert(led_layout::kHdEnd * 4 == LedRecordBytes(19));
static_assert(led_layout::kRnEnd * 4 == LedRecordBytes(21));
static_assert(led_layout::kPhEnd * 4 == LedRecordBytes(22));
static_assert(led_layout::kFxEnd * 4 == LedRecordBytes(23));
static_assert(led_layout::kUnEnd * 4 == LedRecordBytes(14));
static_assert(led_layout::kFxUnits + led_layout::kMaxRecordUnits * kUnitWords ==
              led_layout::kFxEnd);
static_assert(led_layout::kUnUnits + led_layout::kMaxRecordUnits * kUnitWords ==
              led_layout::kUnEnd);
static_assert(led_layout::kCycleEnd * 4 == LedRecordBytes(4));
static_assert(led_layout::kWaveEnd * 4 == LedRecordBytes(12));  // the smallest wave record
static_assert(led_layout::kWaveEnd * 4 <= LedRecordBytes(35));

// What the lighting page hands to a builder.
struct LedChoice {
  int speed = 0;            // speed level d = 0..5
  int brightnessLevel = 4;  // brightness level 0..4
  COLORREF colour = kLedRed;
  bool multicolour = false;
  bool multicolourAllowed = true;  // the configuration lets effect 3 breathe in seven colours
  int respireType = 0;  // breathing variant ([KB] RespireType): non-zero = random colours
};

// Brightness value of a brightness level: 0, 4, 6, 8, 10 (any other level 10).
int LedBrightnessValue(int level);
// Key brightness (0..255) of a brightness value 0..10.
int32_t LedKeyBrightness(int value);

// Channel-wise from + i × (to − from) / n, truncated (n ≤ 0 gives from).
COLORREF InterpolateColour(COLORREF from, COLORREF to, int i, int n);

// Steps of the gradient between two neighbouring colours of a wave's or a unit effect's list.
constexpr int32_t kLedGradientSteps = 16;
// The colour at position pos of the cyclic gradient through colours (steps per neighbour pair;
// the last colour runs back to the first). 0 for an empty list.
COLORREF GradientAt(std::span<const COLORREF> colours, int32_t steps, int64_t pos);

// The speed table of an effect (d = 0..5); empty when the effect has none.
std::span<const int32_t> LedSpeedTable(int effect);

// Where a builder takes keys and unit files from.
struct LedBuildContext {
  std::span<const KeyItem> keys;  // the keyboard picture's keys (g_defKEY, its used part)
  std::filesystem::path appDir;   // unit files in its Cartoon folder
  LedRandom* random = nullptr;    // random start phases (kind 22); a default one when null
};

// The effect record of an effect number; nullopt for a number that has no builder.
std::optional<LedRecord> BuildLedEffect(int effect, const LedChoice& choice,
                                        const LedBuildContext& ctx);

// ---- Pieces the builders share (exposed for the tests and the page) ------------------------

// The picture indexes of the key table entries holding these key codes (codes not on the
// picture are dropped).
std::vector<int32_t> KeysOnPicture(std::span<const uint8_t> vks, std::span<const KeyItem> keys);

// Keyboard rows of the picture: the keys at the height of F1, 1, Q, A, X and Space, each row
// left to right (rows whose key is missing are left out).
std::vector<std::vector<int32_t>> PictureRows(std::span<const KeyItem> keys);

// The running-light path through rows: row 0 left to right, row 1 right to left, … to the last
// row, then back up through rows n−2 … 1, the direction still alternating.
std::vector<int32_t> RunningPath(const std::vector<std::vector<int32_t>>& rows);

// The columns of the fixed-columns effect and their colours: from fixon_unit.txt when it has
// units, else the 20 built-in columns with their nine-stop gradient.
struct LedColumn {
  std::vector<int32_t> keys;  // picture indexes
  COLORREF colour = 0;
};
std::vector<LedColumn> FixedColumns(const std::filesystem::path& appDir,
                                    std::span<const KeyItem> keys);

}  // namespace varnel
