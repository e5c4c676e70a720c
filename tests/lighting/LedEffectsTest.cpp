/*
 * Checks BuildLedEffect and its helpers. For every effect number it checks the built record's
 * kind, byte size and interval at the six speed levels, and it checks how a brightness level
 * becomes the values stored in records. It also checks the colour lists written for breathing and
 * InterpolateColour's per-channel arithmetic. The fixed columns of effect 23 and the running path
 * of effect 5 are checked both from built-in picture rows and from unit files in the Cartoon
 * folder. The unit files shipped with the app must fit the shipped keyboard. Errors are read back
 * through the fixture's recording UI port.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "LightingTestSupport.h"
#include "TestSupport.h"
#include "lighting/KeyUnits.h"
#include "lighting/LedEffects.h"
#include "lighting/LedRandom.h"

namespace varnel {
namespace {

using Speeds = std::array<int32_t, 6>;

// The expected shape of one effect's record. The kind can differ from the effect number (26 builds
// kind 19 and 27 builds kind 4), and bytes is always four times the word count.
struct BuilderCase {
  int effect;
  int kind;
  int32_t bytes;
  Speeds intervals;  // by speed level d = 0..5
};

// The same interval at all six speed levels.
constexpr Speeds Same(int32_t v) { return {v, v, v, v, v, v}; }

const BuilderCase kBuilders[] = {
    {0, 0, 12, Same(0)},
    {2, 2, 3684, {160, 140, 120, 100, 70, 50}},
    {3, 3, 68, {120, 110, 90, 70, 50, 40}},
    {5, 5, 1068, {10, 28, 24, 18, 10, 10}},
    {7, 7, 3684, {100, 90, 80, 70, 60, 50}},
    {8, 8, 3692, Same(10)},
    {12, 12, 56, {55, 50, 45, 35, 30, 26}},
    {13, 13, 3684, {100, 90, 80, 70, 60, 50}},
    {14, 14, 3684, {100, 90, 80, 70, 60, 50}},
    {15, 15, 3796, Same(40)},
    {16, 16, 632, {120, 110, 100, 90, 80, 75}},
    {17, 17, 1716, Same(50)},
    {18, 18, 1716, Same(50)},
    {19, 19, 16064, Same(30)},
    {26, 19, 16064, Same(30)},
    {21, 21, 1720, Same(20)},
    {22, 22, 612, {40, 120, 100, 80, 60, 40}},
    {23, 23, 3624, Same(0)},
    {24, 24, 1716, Same(50)},
    {27, 4, 52, {80, 70, 60, 50, 40, 30}},
    {28, 28, 3684, {100, 90, 80, 70, 60, 50}},
    {29, 29, 5820, {60, 50, 40, 30, 20, 15}},
    {30, 30, 3684, {140, 120, 100, 80, 60, 50}},
    {31, 31, 5896, {60, 50, 40, 30, 20, 20}},
    {32, 32, 236, {30, 25, 20, 15, 10, 10}},
    {33, 33, 216, {30, 25, 20, 15, 10, 10}},
    {35, 35, 64, {30, 25, 20, 15, 10, 10}},
    {36, 36, 5124, Same(30)},
    {37, 37, 3684, {70, 60, 50, 40, 30, 25}},
};

class LedBuilders : public test::ShippedKeyboard {
 protected:
  // A missing builder is reported as a failure naming the effect, and an empty record comes back
  // so the loops can carry on.
  LedRecord Build(int effect, LedChoice choice = {}) {
    auto r = BuildLedEffect(effect, choice, LedBuildContext{keys, app.path(), &random});
    EXPECT_TRUE(r.has_value()) << "effect " << effect;
    return r.value_or(LedRecord{});
  }
  test::TempDir app;  // no unit files unless a test writes them
  LedRandom random{7};
};

// Every case is built at speeds 0 to 5. SizeBytes must agree with the words actually held, and the
// interval is the case's table entry at index d. Effect 4 has no builder of its own, although 27
// builds kind 4.
TEST_F(LedBuilders, KindSizeAndIntervalBySpeedLevel) {
  for (const BuilderCase& c : kBuilders) {
    for (int d = 0; d < 6; ++d) {
      LedChoice choice;
      choice.speed = d;
      const LedRecord r = Build(c.effect, choice);
      SCOPED_TRACE(testing::Message() << "effect " << c.effect << " d " << d);
      EXPECT_EQ(r.Kind(), c.kind);
      EXPECT_EQ(r.SizeBytes(), c.bytes);
      EXPECT_EQ(r.w.size() * 4, static_cast<size_t>(c.bytes));
      EXPECT_EQ(r.IntervalMs(), c.intervals[static_cast<size_t>(d)]);
    }
  }
  // Effect 8 runs at 10 ms; its speed table is the wave's step.
  for (int d = 0; d < 6; ++d) {
    LedChoice choice;
    choice.speed = d;
    EXPECT_EQ(Build(8, choice).w[led_layout::kWaveStep],
              (Speeds{4, 6, 8, 12, 14, 15}[static_cast<size_t>(d)]));
  }
  EXPECT_FALSE(BuildLedEffect(4, {}, LedBuildContext{keys, app.path(), &random}).has_value());
}

// The breath value is 255 × value / 10, for example level 2 gives 255 × 6 / 10 = 153. Level 5 and
// level −1 give the same figures as level 4 for the value and the breath. Effects 22 and 23 have
// their own figures per level, and for them level 0 gives the same as level 5.
TEST_F(LedBuilders, BrightnessByLevel) {
  struct Case {
    int level, value, breath, intensity22, time23;
  };
  const Case cases[] = {{0, 0, 0, 220, 200},    {1, 4, 102, 50, 100},  {2, 6, 153, 100, 120},
                        {3, 8, 204, 150, 150},  {4, 10, 255, 200, 180}, {5, 10, 255, 220, 200},
                        {-1, 10, 255, 220, 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    EXPECT_EQ(LedBrightnessValue(c.level), c.value);
    LedChoice choice;
    choice.brightnessLevel = c.level;
    EXPECT_EQ(Build(3, choice).w[14], c.breath);  // kind 3 keeps the keys' brightness at 14
    EXPECT_EQ(Build(22, choice).w[led_layout::kPhBright], c.intensity22);
    EXPECT_EQ(Build(23, choice).w[led_layout::kFxTime], c.time23);
  }
  // Effect 15 shows brightness value 8 as 10.
  LedChoice three;
  three.brightnessLevel = 3;
  EXPECT_EQ(Build(15, three).w[led_layout::kWaveBright], LedKeyBrightness(10));
}

// A single colour goes in as one entry with count 1. Multicolour writes seven fixed COLORREF
// values into words 4 to 10: red, green, blue, then the mixes and white. When multicolour is not
// allowed the count stays 1, even if it was asked for.
TEST_F(LedBuilders, BreathColours) {
  LedChoice c;
  c.colour = 0x123456;
  LedRecord single = Build(3, c);
  EXPECT_EQ(single.w[led_layout::kColourCount], 1);
  EXPECT_EQ(single.w[led_layout::kColours], 0x123456);
  c.multicolour = true;
  const LedRecord seven = Build(3, c);
  const std::vector<int32_t> expected = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF,
                                         0xFF00FF, 0xFFFF00, 0xFFFFFF};
  EXPECT_EQ(std::vector<int32_t>(seven.w.begin() + 4, seven.w.begin() + 11), expected);
  c.multicolourAllowed = false;
  EXPECT_EQ(Build(3, c).w[led_layout::kColourCount], 1);
}

// Each channel moves i of n steps from one colour to the other and is truncated. From red 0x0000FF
// to blue 0xFF0000 at 1 of 3, red is 255 × 2/3 = 0xAA and blue is 255/3 = 0x55, giving 0x5500AA.
// Half of 255 gives 0x7F in either direction. An n of 0 returns the start colour.
TEST(LedColours, Interpolation) {
  struct Case {
    COLORREF from, to;
    int i, n;
    COLORREF expected;
  };
  const Case cases[] = {
      {0x0000FF, 0xFF0000, 0, 3, 0x0000FF},  {0x0000FF, 0xFF0000, 1, 3, 0x5500AA},
      {0x0000FF, 0xFF0000, 3, 3, 0xFF0000},  {0x000000, 0x0000FF, 1, 2, 0x00007F},  // truncated
      {0x0000FF, 0x000000, 1, 2, 0x00007F},  {0x00FF00, 0x00FF00, 5, 9, 0x00FF00},
      {0x0000FF, 0xFF0000, 1, 0, 0x0000FF},
  };
  for (const Case& c : cases)
    EXPECT_EQ(InterpolateColour(c.from, c.to, c.i, c.n), c.expected)
        << std::hex << c.from << "->" << c.to << " " << std::dec << c.i << "/" << c.n;
}

// With no fixon file the built-in table gives 20 columns. A key that this keyboard lacks is left
// out of its column without any message.
TEST_F(LedBuilders, BuiltInFixedColumns) {
  const auto columns = FixedColumns(app.path(), keys);
  ASSERT_EQ(columns.size(), 20u);
  // Esc, `, Tab, Caps, left Shift, left Ctrl, left Win (key 226 is not on this keyboard).
  EXPECT_EQ(columns[0].keys, (std::vector<int32_t>{0, 20, 41, 62, 78, 95, 96}));
  EXPECT_EQ(columns[19].keys.size(), 3u);  // Num -, Num +, Num Enter
  // Nine stops over 20 columns: red at both ends, column 9 between cyan and blue (15/19 of it).
  EXPECT_EQ(columns[0].colour, kLedRed);
  EXPECT_EQ(columns[19].colour, kLedRed);
  EXPECT_EQ(columns[9].colour, InterpolateColour(kLedCyan, kLedBlue, 15, 19));
  EXPECT_EQ(columns[9].colour, 0xFF3500u);
  EXPECT_TRUE(ui.Messages().empty());

  // The effect 23 record stores the column count, then each unit's key count and colour at the
  // kUnitKeyCount and kUnitColour offsets.
  const LedRecord r = Build(23);
  EXPECT_EQ(r.w[led_layout::kFxCount], 20);
  EXPECT_EQ(r.w[led_layout::kFxUnits + kUnitKeyCount], 7);
  EXPECT_EQ(r.w[led_layout::kFxUnits + kUnitColour], static_cast<int32_t>(kLedRed));
}

// Coloured units fix the stops at esc (red), f3 (blue) and f5 (blue), and the colourless units
// between them are interpolated. f1 and f2 are 1/3 and 2/3 of the way from red to blue (0x5500AA
// and 0xAA0055), and f4, between two blues, stays blue.
TEST_F(LedBuilders, FixonFileGradientBetweenColouredUnits) {
  app.Write("Cartoon/fixon_unit.txt", "esc:255,0,0\nf1\nf2\nf3:0,0,255\nf4\nf5:0,0,255\n");
  const auto columns = FixedColumns(app.path(), keys);
  ASSERT_EQ(columns.size(), 6u);
  const COLORREF expected[] = {0x0000FF, 0x5500AA, 0xAA0055, 0xFF0000, 0xFF0000, 0xFF0000};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(columns[i].colour, expected[i]) << i;
  EXPECT_EQ(columns[1].keys, std::vector<int32_t>{Key(112)});
  EXPECT_TRUE(ui.Messages().empty());
}

// The last unit has no colour. f1 is still halfway from red to blue, the colourless end stays 0,
// and a single error is shown while the columns are still returned.
TEST_F(LedBuilders, FixonFileWithoutColouredEndsSaysSoAndGoesOn) {
  app.Write("Cartoon/fixon_unit.txt", "esc:255,0,0\nf1\nf2:0,0,255\nf3\n");
  const auto columns = FixedColumns(app.path(), keys);
  ASSERT_EQ(columns.size(), 4u);
  EXPECT_EQ(columns[1].colour, InterpolateColour(kLedRed, kLedBlue, 1, 2));
  EXPECT_EQ(columns[3].colour, 0u);
  const auto msgs = ui.Messages();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].text, "fixon_unit.txt第一个和最后一个单元的颜色不能为空");
  EXPECT_EQ(msgs[0].caption, "Error");
}

// Rows are joined with every second row reversed. After the last row the path comes back through
// the inner rows in their first-pass direction: rows 2 and 1 give 5,6 then 4,3, for 12 entries.
// One row stays as it is, two rows make no return trip, and no rows give an empty path.
TEST(LedPath, RowsJoinedAlternating) {
  const std::vector<std::vector<int32_t>> rows = {{1, 2}, {3, 4}, {5, 6}, {7, 8}};
  EXPECT_EQ(RunningPath(rows),
            (std::vector<int32_t>{1, 2, 4, 3, 5, 6, 8, 7, 5, 6, 4, 3}));
  EXPECT_EQ(RunningPath({{1, 2}}), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(RunningPath({{1, 2}, {3, 4}}), (std::vector<int32_t>{1, 2, 4, 3}));
  EXPECT_TRUE(RunningPath({}).empty());
}

// The picture rows total 20 + 21 + 21 + 16 + 17 + 13 = 108 keys. The return trip through rows 4 to
// 1 adds 17 + 16 + 21 + 21, so the length is 183. Path entry 20 starts the second row reversed,
// and entry 40 is that row's first key. With paoma_unit.txt each line becomes a row: esc f1 f2,
// then e w q reversed, then a, then e w q again on the way back.
TEST_F(LedBuilders, PathFromPictureRowsOrUnitFile) {
  const auto rows = PictureRows(keys);
  ASSERT_EQ(rows.size(), 6u);
  const size_t sizes[] = {20, 21, 21, 16, 17, 13};
  for (size_t r = 0; r < 6; ++r) EXPECT_EQ(rows[r].size(), sizes[r]) << r;
  EXPECT_EQ(rows[0].front(), Key(27));
  EXPECT_EQ(rows[5].front(), Key(162));  // left Ctrl, the row of Space

  LedRecord r = Build(5);
  EXPECT_EQ(r.w[led_layout::kRunLength], 108 + 21 + 21 + 16 + 17);
  EXPECT_EQ(r.w[led_layout::kRunPath], Key(27));
  EXPECT_EQ(r.w[led_layout::kRunPath + 19], 19);            // the end of the F1 row …
  EXPECT_EQ(r.w[led_layout::kRunPath + 20], 40);            // … then the number row backwards
  EXPECT_EQ(r.w[led_layout::kRunPath + 40], Key(192));

  app.Write("Cartoon/paoma_unit.txt", "esc,f1,f2\nq,w,e\na\n");
  r = Build(5);
  EXPECT_EQ(std::vector<int32_t>(r.w.begin() + led_layout::kRunPath,
                                 r.w.begin() + led_layout::kRunPath + r.w[led_layout::kRunLength]),
            (std::vector<int32_t>{Key(27), Key(112), Key(113), Key('E'), Key('W'), Key('Q'),
                                  Key('A'), Key('E'), Key('W'), Key('Q')}));
}

}  // namespace
}  // namespace varnel

namespace varnel {
namespace {

// The unit files shipped beside every model fit the shipped keyboard: every name is a key name
// and every key is on its picture.
TEST_F(LedBuilders, ShippedUnitFilesFitTheShippedKeyboard) {
  // The shipped files are read from the source tree's data folder.
  const std::filesystem::path shipped = VARNEL_SOURCE_DIR "/data/app";
  for (const char* name : {"fixon_unit.txt", "paoma_unit.txt", "perfect_unit.txt",
                           "stream_unit.txt", "flower_unit.txt", "windmill_unit.txt",
                           "rotate_unit.txt", "wheel_unit.txt", "breath_unit.txt",
                           "breath2_unit.txt"}) {
    SCOPED_TRACE(name);
    // KeysOnPicture keeps only the keys found on the picture, so equal sizes mean no key of the
    // unit was dropped.
    const auto units = init_key_color_unit_by_txt(UnitFilePath(shipped, name), true);
    EXPECT_FALSE(units.empty());
    for (const KeyUnit& u : units) EXPECT_EQ(KeysOnPicture(u.keys, keys).size(), u.keys.size());
  }
  EXPECT_TRUE(ui.Messages().empty());
  // The running light passes every key that has a key code (not the four media keys).
  const auto rows = init_key_color_unit_by_txt(UnitFilePath(shipped, "paoma_unit.txt"), false);
  size_t count = 0;
  for (const KeyUnit& u : rows) count += u.keys.size();
  // 108 picture keys minus the four without key codes.
  EXPECT_EQ(count, keys.size() - 4);
  EXPECT_EQ(FixedColumns(shipped, keys).size(), 20u);
}

}  // namespace
}  // namespace varnel
