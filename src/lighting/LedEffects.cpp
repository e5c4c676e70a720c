/*
 * Turns an effect choice (effect number, speed, brightness level, colour flags) into an LED record
 * for LedAnimation. BuildLedEffect picks the record kind and interval, and helpers fill colour
 * lists, per-key words, units and running paths at the led_layout word offsets. Keys come from
 * unit files in the application folder, mapped to picture indexes through the key table. When a
 * file gives nothing usable, the picture's rows or the built-in columns are used instead. The file
 * also holds the colour arithmetic used by LedAnimation on every frame: brightness level to value
 * to 0..255, linear interpolation and a cyclic gradient.
 */
#include "lighting/LedEffects.h"

#include <algorithm>
#include <array>
#include <string>

#include "config/KbKeys.h"
#include "lighting/KeyUnits.h"
#include "lighting/LedRandom.h"
#include "platform/UiPort.h"

namespace varnel {

using namespace led_layout;

namespace {

constexpr COLORREF kSevenColours[] = {kLedRed,     kLedGreen, kLedBlue, kLedYellow,
                                      kLedMagenta, kLedCyan,  kLedWhite};

// Each table has six entries picked by the speed clamped to 0..5; entries are timer intervals,
// except that BuildLedEffect uses kSpeed8 as the wave step of kind 8 with a fixed 10 ms interval.
constexpr int32_t kSpeed2[] = {160, 140, 120, 100, 70, 50};
constexpr int32_t kSpeed3[] = {120, 110, 90, 70, 50, 40};
constexpr int32_t kSpeedUnits[] = {100, 90, 80, 70, 60, 50};  // 7, 13, 14, 28
constexpr int32_t kSpeed8[] = {4, 6, 8, 12, 14, 15};
constexpr int32_t kSpeed12[] = {55, 50, 45, 35, 30, 26};
constexpr int32_t kSpeed16[] = {120, 110, 100, 90, 80, 75};
constexpr int32_t kSpeed27[] = {80, 70, 60, 50, 40, 30};
constexpr int32_t kSpeed29[] = {60, 50, 40, 30, 20, 15};
constexpr int32_t kSpeed30[] = {140, 120, 100, 80, 60, 50};
constexpr int32_t kSpeed31[] = {60, 50, 40, 30, 20, 20};
constexpr int32_t kSpeed32[] = {30, 25, 20, 15, 10, 10};  // 32, 33, 35
constexpr int32_t kSpeed37[] = {70, 60, 50, 40, 30, 25};

// Steps between two colours of kind 22's gradient (five colours: 160 steps in all).
constexpr int32_t kPhaseSteps = 32;

// Every record starts as zero words at its kind's layout size, with size, kind and interval set,
// which is the header that Start checks.
LedRecord MakeRecord(int kind, int32_t interval) {
  LedRecord r;
  r.w.assign(static_cast<size_t>(LedRecordBytes(kind) / 4), 0);
  r.w[kRecSize] = LedRecordBytes(kind);
  r.w[kRecKind] = kind;
  r.w[kRecInterval] = interval;
  return r;
}

// Speeds outside 0..5 use the nearest end; every speedOf call in BuildLedEffect names an effect
// that LedSpeedTable has a table for.
int32_t SpeedValue(std::span<const int32_t> table, int d) {
  return table[static_cast<size_t>(std::clamp(d, 0, 5))];
}

// The colours of an effect that runs through colours: the seven with the multicolour flag, else
// the chosen colour and dark.
std::vector<COLORREF> RunColours(const LedChoice& c) {
  if (c.multicolour) return {std::begin(kSevenColours), std::end(kSevenColours)};
  // Without multicolour the gradient runs between the colour and dark (0), so the effect sweeps or
  // pulses a single colour.
  return {c.colour, 0};
}

void PutColours(LedRecord& r, int countAt, int coloursAt, const std::vector<COLORREF>& colours,
                size_t max = 7) {
  const size_t n = std::min(colours.size(), max);
  r.w[static_cast<size_t>(countAt)] = static_cast<int32_t>(n);
  for (size_t i = 0; i < n; ++i) r.w[static_cast<size_t>(coloursAt) + i] =
      static_cast<int32_t>(colours[i]);
}

LedRecord WaveRecord(int kind, int32_t interval, int32_t step, int value,
               const std::vector<COLORREF>& colours) {
  LedRecord r = MakeRecord(kind, interval);
  r.w[kWaveBright] = LedKeyBrightness(value);
  PutColours(r, kWaveCount, kWaveColours, colours);
  r.w[kWaveStep] = step;
  return r;
}

void PutUnit(LedRecord& r, size_t at, const std::vector<int32_t>& keys, COLORREF colour) {
  // A unit keeps at most kMaxUnitKeys keys, and its count word records how many were stored.
  const size_t n = std::min(keys.size(), kMaxUnitKeys);
  for (size_t k = 0; k < n; ++k) r.w[at + kUnitKeys + k] = keys[k];
  r.w[at + kUnitKeyCount] = static_cast<int32_t>(n);
  r.w[at + kUnitColour] = static_cast<int32_t>(colour);
}

// Units of a unit file as picture keys; without the file (or without units in it) the rows of
// the picture.
std::vector<std::vector<int32_t>> UnitKeys(const LedBuildContext& ctx, std::string_view file) {
  std::vector<std::vector<int32_t>> out;
  // File colours are not asked for here; a unit whose keys all miss the picture is dropped rather
  // than kept empty.
  for (const KeyUnit& u : init_key_color_unit_by_txt(UnitFilePath(ctx.appDir, file), false)) {
    auto keys = KeysOnPicture(u.keys, ctx.keys);
    if (!keys.empty()) out.push_back(std::move(keys));
  }
  if (out.empty()) out = PictureRows(ctx.keys);
  return out;
}

LedRecord UnitEffect(int kind, int32_t interval, const LedChoice& c, const LedBuildContext& ctx,
                     std::string_view file) {
  LedRecord r = MakeRecord(kind, interval);
  r.w[kUnBright] = LedKeyBrightness(LedBrightnessValue(c.brightnessLevel));
  const auto colours = RunColours(c);
  PutColours(r, kUnColourCount, kUnColours, colours);
  r.w[kUnSteps] = kLedGradientSteps;
  // An empty file name (kind 30) uses the picture's rows directly.
  auto units = file.empty() ? PictureRows(ctx.keys) : UnitKeys(ctx, file);
  if (units.size() > static_cast<size_t>(kMaxRecordUnits)) units.resize(kMaxRecordUnits);
  r.w[kUnCount] = static_cast<int32_t>(units.size());
  // The units start spread over the colour cycle, so that the colours travel across them.
  const int32_t cycle = static_cast<int32_t>(colours.size()) * kLedGradientSteps;
  for (size_t u = 0; u < units.size(); ++u) {
    const size_t at = kUnUnits + u * kUnitWords;
    PutUnit(r, at, units[u], 0);
    r.w[at + kUnitState] =
        static_cast<int32_t>((cycle * static_cast<int32_t>(u)) / static_cast<int32_t>(units.size()));
  }
  return r;
}

// The running-light path of effects 5, 19 and 26: rows from the unit file, else from the picture.
std::vector<int32_t> PathFrom(const LedBuildContext& ctx, std::string_view file) {
  return RunningPath(UnitKeys(ctx, file));
}

void PutPath(LedRecord& r, int lengthAt, int pathAt, const std::vector<int32_t>& path) {
  // The path is cut to the words left after pathAt, and the length word records the stored count.
  const size_t room = r.w.size() - static_cast<size_t>(pathAt);
  const size_t n = std::min(path.size(), room);
  r.w[static_cast<size_t>(lengthAt)] = static_cast<int32_t>(n);
  std::copy_n(path.begin(), n, r.w.begin() + pathAt);
}

LedRecord BreathRecord(const LedChoice& c) {
  const int32_t speed = SpeedValue(kSpeed3, c.speed);
  LedRecord r = MakeRecord(3, speed);
  // Seven colours only when the choice allows multicolour for breathing; respireType instead sets
  // random colours, drawn per key by LedAnimation.
  if (c.multicolour && c.multicolourAllowed)
    PutColours(r, kColourCount, kColours, {std::begin(kSevenColours), std::end(kSevenColours)});
  else
    PutColours(r, kColourCount, kColours, {c.colour});
  r.w[kRandom] = c.respireType != 0 ? 1 : 0;
  r.w[kMax] = LedKeyBrightness(LedBrightnessValue(c.brightnessLevel));
  r.w[kMin] = 0;
  // The breath starts at the top, going down.
  r.w[kBrightness] = r.w[kMax];
  r.w[kDirection] = -1;
  return r;
}

LedRecord PerKeyEffect(int kind, const LedChoice& c, int32_t step) {
  // Per-key kinds tick every 50 ms; step is each key's brightness change per tick.
  LedRecord r = MakeRecord(kind, 50);
  r.w[kPkColour] = static_cast<int32_t>(c.colour);
  r.w[kPkRandom] = c.multicolour ? 1 : 0;
  r.w[kPkStep] = step;
  r.w[kPkMax] = LedKeyBrightness(LedBrightnessValue(c.brightnessLevel));
  return r;
}

LedRecord PhaseEffect(const LedChoice& c, const LedBuildContext& ctx) {
  static constexpr int32_t kIntervals[] = {40, 120, 100, 80, 60};
  static constexpr int32_t kIntensity[] = {220, 50, 100, 150, 200};
  // Speeds 1 to 4 pick an interval; 0, 5 and any other value use the first entry, and the
  // brightness level picks the intensity the same way.
  const int32_t interval = c.speed >= 1 && c.speed <= 4 ? kIntervals[c.speed] : kIntervals[0];
  LedRecord r = MakeRecord(22, interval);
  PutColours(r, kPhCount, kPhColours, {kLedRed, kLedGreen, kLedBlue, kLedMagenta, kLedWhite}, 5);
  r.w[kPhBright] = c.brightnessLevel >= 1 && c.brightnessLevel <= 4 ? kIntensity[c.brightnessLevel]
                                                                    : kIntensity[0];
  r.w[kPhSteps] = kPhaseSteps;
  LedRandom fallback;
  LedRandom& rng = ctx.random != nullptr ? *ctx.random : fallback;
  // Each key starts at a random phase from Below(151); without a generator in the context a local
  // one is used.
  for (size_t k = 0; k < kLedMaxKeys; ++k) r.w[kPhKeys + k] = static_cast<int32_t>(rng.Below(151));
  return r;
}

LedRecord FixedEffect(const LedChoice& c, const LedBuildContext& ctx) {
  static constexpr int32_t kTimes[] = {200, 100, 120, 150, 180};
  // Interval 0 means no timer, and kind 23 is static, so the columns are drawn once.
  LedRecord r = MakeRecord(23, 0);
  r.w[kFxTime] = c.brightnessLevel >= 1 && c.brightnessLevel <= 4 ? kTimes[c.brightnessLevel]
                                                                  : kTimes[0];
  r.w[kFxBright] = LedKeyBrightness(LedBrightnessValue(c.brightnessLevel));
  // FixedColumns does not cap file units, so the cap to kMaxRecordUnits is applied here.
  auto columns = FixedColumns(ctx.appDir, ctx.keys);
  if (columns.size() > static_cast<size_t>(kMaxRecordUnits)) columns.resize(kMaxRecordUnits);
  r.w[kFxCount] = static_cast<int32_t>(columns.size());
  for (size_t u = 0; u < columns.size(); ++u)
    PutUnit(r, kFxUnits + u * kUnitWords, columns[u].keys, columns[u].colour);
  return r;
}

// The 20 built-in columns of the fixed-columns effect (virtual-key codes).
const std::vector<std::vector<uint8_t>>& BuiltInColumns() {
  static const std::vector<std::vector<uint8_t>> columns = {
      {27, 192, 9, 20, 160, 162, 91, 226},
      {'1', 'Q', 'A', 'Z', 164},
      {112, '2', 'W', 'S', 'X'},
      {113, '3', 'E', 'D', 'C'},
      {114, '4', 'R', 'F', 'V', 32},
      {115, '5', 'T', 'G', 'B'},
      {'6', 'Y', 'H', 'N'},
      {116, '7', 'U', 'J', 'M'},
      {117, '8', 'I', 'K', 188},
      {118, '9', 'O', 'L', 190, 165},
      {119, '0', 'P', 186, 191, 250},
      {120, 121, 187, 189, 219, 221, 222, 193},
      {122, 123, 8, 220, 13, 161, 93, 163},
      {44, 45, 46, 37},
      {145, 36, 35, 38, 40},
      {19, 33, 34, 39},
      {144, 103, 100, 97, 96},
      {111, 104, 101, 98},
      {106, 105, 102, 99, 110},
      {109, 107, 253, 194},
  };
  return columns;
}

}  // namespace

int LedBrightnessValue(int level) {
  // Levels 0..4 map to 0, 4, 6, 8 and 10 on the 0..10 scale; any other level means 10.
  static constexpr int kValues[] = {0, 4, 6, 8, 10};
  return level >= 0 && level <= 4 ? kValues[level] : 10;
}

// Integer scaling: 8 gives 8·255/10 = 204 and 4 gives 102.
int32_t LedKeyBrightness(int value) { return std::clamp(value, 0, 10) * 255 / 10; }

COLORREF InterpolateColour(COLORREF from, COLORREF to, int i, int n) {
  if (n <= 0) return from;
  // Each of the three low bytes moves linearly and is truncated: i = 1, n = 2 between 0x0000FF and
  // 0x00FF00 gives 0x007F7F. The top byte is dropped.
  const auto channel = [&](int shift) {
    const double a = (from >> shift) & 0xFF;
    const double b = (to >> shift) & 0xFF;
    const double v = a + static_cast<double>(i) * (b - a) / static_cast<double>(n);
    return static_cast<uint32_t>(std::clamp(static_cast<int>(v), 0, 255)) << shift;
  };
  return channel(0) | channel(8) | channel(16);
}

COLORREF GradientAt(std::span<const COLORREF> colours, int32_t steps, int64_t pos) {
  if (colours.empty()) return 0;
  if (colours.size() == 1 || steps <= 0) return colours[0];
  // Positions wrap both ways over colours·steps: with 3 colours, 10 steps and pos −5, pos becomes
  // 25, k = 2, and the colour lies halfway from colours[2] to colours[0].
  const int64_t cycle = static_cast<int64_t>(colours.size()) * steps;
  pos = ((pos % cycle) + cycle) % cycle;
  const size_t k = static_cast<size_t>(pos / steps);
  return InterpolateColour(colours[k], colours[(k + 1) % colours.size()],
                           static_cast<int>(pos % steps), steps);
}

std::span<const int32_t> LedSpeedTable(int effect) {
  switch (effect) {
    case 2: return kSpeed2;
    case 3: return kSpeed3;
    case 7: case 13: case 14: case 28: return kSpeedUnits;
    case 8: return kSpeed8;
    case 12: return kSpeed12;
    case 16: return kSpeed16;
    case 27: return kSpeed27;
    case 29: return kSpeed29;
    case 30: return kSpeed30;
    case 31: return kSpeed31;
    case 32: case 33: case 35: return kSpeed32;
    case 37: return kSpeed37;
    // Effects without a table get an empty span.
    default: return {};
  }
}

std::vector<int32_t> KeysOnPicture(std::span<const uint8_t> vks, std::span<const KeyItem> keys) {
  std::vector<int32_t> out;
  for (uint8_t vk : vks) {
    // Codes the key table does not know, or keys past the picture, are skipped; order and
    // duplicates are kept.
    const KbKeyMatch m = FindKbKeyByVk(vk);
    if (m.tableIndex >= 0 && static_cast<size_t>(m.tableIndex) < keys.size())
      out.push_back(m.tableIndex);
  }
  return out;
}

std::vector<std::vector<int32_t>> PictureRows(std::span<const KeyItem> keys) {
  std::vector<Rect> rects;
  for (const KeyItem& k : keys) rects.push_back(k.rc);
  std::vector<std::vector<int32_t>> rows;
  // One row for each listed key that is on the picture: the indexes of the picture row through
  // that key, found from the key rectangles.
  for (const uint8_t vk : kKeyboardRowVks) {
    const KbKeyMatch m = FindKbKeyByVk(vk);
    if (m.tableIndex < 0 || static_cast<size_t>(m.tableIndex) >= keys.size()) continue;
    std::vector<int32_t> row;
    for (size_t i : PictureRowThrough(rects, static_cast<size_t>(m.tableIndex)))
      row.push_back(static_cast<int32_t>(i));
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<int32_t> RunningPath(const std::vector<std::vector<int32_t>>& rows) {
  std::vector<size_t> order;
  // Rows are visited down and back up without repeating the ends: 4 rows give 0, 1, 2, 3, 2, 1,
  // and the path then wraps from row 1 to row 0; fewer than 3 rows give just 0..n−1.
  for (size_t r = 0; r < rows.size(); ++r) order.push_back(r);
  for (size_t r = rows.size() >= 2 ? rows.size() - 2 : 0; r >= 1 && r < rows.size(); --r)
    order.push_back(r);
  std::vector<int32_t> path;
  for (size_t k = 0; k < order.size(); ++k) {
    const auto& row = rows[order[k]];
    // Alternate visits are reversed, so the path snakes and each row starts next to where the
    // previous one ended.
    if (k % 2 == 0)
      path.insert(path.end(), row.begin(), row.end());
    else
      path.insert(path.end(), row.rbegin(), row.rend());
  }
  return path;
}

std::vector<LedColumn> FixedColumns(const std::filesystem::path& appDir,
                                    std::span<const KeyItem> keys) {
  std::vector<LedColumn> columns;
  const auto units = init_key_color_unit_by_txt(UnitFilePath(appDir, "fixon_unit.txt"), true);
  if (!units.empty()) {
    // Uncoloured units start as 0.
    for (const KeyUnit& u : units) columns.push_back({KeysOnPicture(u.keys, keys),
                                                      u.colour.value_or(0)});
    const bool allColoured = std::all_of(units.begin(), units.end(),
                                         [](const KeyUnit& u) { return u.colour.has_value(); });
    if (!allColoured) {
      // The message appears when the first or last unit lacks a colour; units before the first or
      // after the last coloured unit keep 0.
      if (!units.front().colour || !units.back().colour)
        Ui().ShowMessage("fixon_unit.txt第一个和最后一个单元的颜色不能为空", "Error");
      // Every run from one coloured unit to the next: the units between get the colours between.
      std::optional<size_t> from;
      for (size_t u = 0; u < units.size(); ++u) {
        if (!units[u].colour) continue;
        if (from) {
          // Coloured units 0 and 3 give n = 3, so units 1 and 2 get one third and two thirds of
          // the way between those colours.
          const int n = static_cast<int>(u - *from);
          for (int i = 1; i < n; ++i)
            columns[*from + static_cast<size_t>(i)].colour =
                InterpolateColour(*units[*from].colour, *units[u].colour, i, n);
        }
        from = u;
      }
    }
    return columns;
  }
  // Nine stops spread over the 20 built-in columns.
  static constexpr COLORREF kStops[] = {kLedRed,  kLedYellow, kLedGreen, kLedCyan, kLedBlue,
                                        kLedCyan, kLedGreen,  kLedYellow, kLedRed};
  const auto& builtIn = BuiltInColumns();
  const int spans = static_cast<int>(std::size(kStops)) - 1;
  const int last = static_cast<int>(builtIn.size()) - 1;
  for (int c = 0; c <= last; ++c) {
    // There are 8 spans over columns 0..19: column c lies in span k = c·8/19 at (c·8 − k·19)/19.
    // For c = 10 that is k = 4 at 4/19; c = 19 is capped to k = 7 at 19/19, exactly the last stop.
    const int k = std::min(c * spans / last, spans - 1);
    const COLORREF colour = InterpolateColour(kStops[k], kStops[k + 1], c * spans - k * last, last);
    // A column keeps its colour even when none of its keys are on the picture.
    columns.push_back({KeysOnPicture(builtIn[static_cast<size_t>(c)], keys), colour});
  }
  return columns;
}

std::optional<LedRecord> BuildLedEffect(int effect, const LedChoice& c,
                                        const LedBuildContext& ctx) {
  const int value = LedBrightnessValue(c.brightnessLevel);
  const auto speedOf = [&](int e) { return SpeedValue(LedSpeedTable(e), c.speed); };
  switch (effect) {
    case 0:
      return MakeRecord(0, 0);
    case 1:  // steady light
      // Steady light: interval 0 and step 0, with one colour or the seven.
      return WaveRecord(1, 0, 0, value,
                  c.multicolour ? RunColours(c) : std::vector<COLORREF>{c.colour});
    case 2:
      return WaveRecord(2, speedOf(2), 1, value, RunColours(c));
    case 3:
      return BreathRecord(c);
    case 5: {
      static constexpr int32_t kIntervals[] = {10, 28, 24, 18};
      LedRecord r = MakeRecord(5, c.speed >= 1 && c.speed <= 3 ? kIntervals[c.speed] : 10);
      r.w[kRunColour] = static_cast<int32_t>(c.colour);
      r.w[kRunRandom] = c.multicolour ? 1 : 0;
      PutPath(r, kRunLength, kRunPath, PathFrom(ctx, "paoma_unit.txt"));
      return r;
    }
    case 7:
      return UnitEffect(7, speedOf(7), c, ctx, "stream_unit.txt");
    case 8:
      // Here the speed table gives the wave step, and the interval is fixed at 10 ms.
      return WaveRecord(8, 10, speedOf(8), value, RunColours(c));
    case 12:
      return WaveRecord(12, speedOf(12), 1, value, RunColours(c));
    case 13:
      return UnitEffect(13, speedOf(13), c, ctx, "wheel_unit.txt");
    case 14:
      return UnitEffect(14, speedOf(14), c, ctx, "flower_unit.txt");
    case 15:
      // Brightness value 8 is raised to 10 for this effect.
      return WaveRecord(15, 40, 1, value == 8 ? 10 : value, RunColours(c));
    case 16: {
      LedRecord r = MakeRecord(16, speedOf(16));
      r.w[kTwColour] = static_cast<int32_t>(c.colour);
      r.w[kTwBright] = LedKeyBrightness(value);
      r.w[kTwRandom] = c.multicolour ? 1 : 0;
      return r;
    }
    case 17:
      return PerKeyEffect(17, c, 10);
    case 18:
      return PerKeyEffect(18, c, 8);
    case 19:
    case 26: {
      // Effects 19 and 26 both build kind 19 records.
      LedRecord r = MakeRecord(19, 30);
      r.w[kHdColour] = static_cast<int32_t>(c.colour);
      r.w[kHdRandom] = c.multicolour ? 1 : 0;
      r.w[kHdBright] = LedKeyBrightness(value);
      r.w[kHdFade] = 40;
      auto path = PathFrom(ctx, effect == 26 ? "perfect_unit.txt" : "paoma_unit.txt");
      // PathFrom would fall back to the picture rows; for 26 a perfect_unit.txt without units
      // takes the paoma path instead.
      if (effect == 26 && init_key_color_unit_by_txt(
                              UnitFilePath(ctx.appDir, "perfect_unit.txt"), false).empty())
        path = PathFrom(ctx, "paoma_unit.txt");
      PutPath(r, kHdLength, kHdPath, path);
      for (int h = 0; h < kHeadCount; ++h) {
        // Heads start evenly along the stored path: 60 keys and 4 heads give 0, 15, 30 and 45.
        r.w[static_cast<size_t>(kHdPos + h)] = r.w[kHdLength] * h / kHeadCount;
        r.w[static_cast<size_t>(kHdColours + h)] = static_cast<int32_t>(c.colour);
      }
      return r;
    }
    case 21: {
      LedRecord r = MakeRecord(21, 20);
      r.w[kRnColour] = static_cast<int32_t>(c.colour);
      r.w[kRnRandom] = c.multicolour ? 1 : 0;
      // Two random keys light per tick, and each lit key loses 8 a tick.
      r.w[kRnCount] = 2;
      r.w[kRnStart] = LedKeyBrightness(value);
      r.w[kRnStep] = 8;
      return r;
    }
    case 22:
      return PhaseEffect(c, ctx);
    case 23:
      return FixedEffect(c, ctx);
    case 24:
      return PerKeyEffect(24, c, 8);
    case 27: {
      // Effect 27 is the colour cycle, record kind 4.
      LedRecord r = MakeRecord(4, speedOf(27));
      PutColours(r, kCycleCount, kCycleColours, RunColours(c));
      r.w[kCycleBright] = LedKeyBrightness(value);
      return r;
    }
    case 28:
      return UnitEffect(28, speedOf(28), c, ctx, "rotate_unit.txt");
    case 29:
      return WaveRecord(29, speedOf(29), 1, value, RunColours(c));
    case 30:
      return UnitEffect(30, speedOf(30), c, ctx, {});
    case 31:
    case 32:
    case 33:
    case 35:
      return WaveRecord(effect, speedOf(effect), 1, value, RunColours(c));
    case 36:
      // The speed sets the wave step (1..6) at a fixed 30 ms interval.
      return WaveRecord(36, 30, std::clamp(c.speed, 0, 5) + 1, value, RunColours(c));
    case 37:
      return UnitEffect(37, speedOf(37), c, ctx,
                        c.respireType != 0 ? "breath2_unit.txt" : "breath_unit.txt");
    default:
      // Unknown effect numbers build nothing.
      return std::nullopt;
  }
}

}  // namespace varnel
