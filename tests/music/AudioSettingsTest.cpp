// audio.dct: read over the defaults, written whole, and the meter gain of a sensitivity step.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "TestSupport.h"
#include "music/AudioSettings.h"
#include "platform/ByteOrder.h"

namespace varnel {
namespace {

// Builds the file image as ten little-endian 32-bit values, value i at byte 4i, then keeps only
// the first `bytes` bytes so a test can write a short file; with 39 the last value loses its high
// byte.
std::string Record(const std::array<uint32_t, 10>& values, size_t bytes = 40) {
  std::string out(40, '\0');
  for (size_t i = 0; i < values.size(); ++i)
    PutLe32(reinterpret_cast<uint8_t*>(out.data()) + 4 * i, values[i]);
  return out.substr(0, bytes);
}

TEST(AudioSettings, MissingOrShortFileKeepsTheDefaults) {
  test::TempDir dir;
  const AudioSettings def;
  // The short file holds every value but one byte, yet its 0, 15 and 8 must not show through: a
  // record under 40 bytes is ignored whole, exactly as a missing file is.
  for (const auto& path : {dir.path() / "none.dct",
                           dir.Write("short.dct", Record({0, 3, 0, 15, 8, 0, 5, 0xFF00, 0, 0}, 39))}) {
    const AudioSettings s = LoadAudioSettings(path);
    EXPECT_EQ(s.bMusicOff, 1) << path;
    EXPECT_EQ(s.nMusicMode, def.nMusicMode);
    EXPECT_EQ(s.bEffectColor, 1);
    EXPECT_EQ(s.nSensitivity, 5);
    EXPECT_EQ(s.nSmooth, 4);
    EXPECT_EQ(s.bAutoLevel, 1);
    EXPECT_EQ(s.clrMusic, 0x0000FFu);
  }
}

TEST(AudioSettings, ReadsTheTenValuesAndWritesThemBack) {
  test::TempDir dir;
  // The order the checks below read: off flag, mode, effect colour, sensitivity, smoothing, auto
  // level, an unchecked seventh value, colour and the two update values.
  const auto path = dir.Write("audio.dct", Record({0, 6, 0, 15, 10, 0, 5, 0x00FF8040, 7, 9}));
  const AudioSettings s = LoadAudioSettings(path);
  EXPECT_EQ(s.bMusicOff, 0);
  EXPECT_EQ(s.nMusicMode, 6);
  EXPECT_EQ(s.bEffectColor, 0);
  EXPECT_EQ(s.nSensitivity, 15);
  EXPECT_DOUBLE_EQ(MeterGain(s.nSensitivity), 2.0);
  EXPECT_EQ(s.nSmooth, 10);
  EXPECT_EQ(s.bAutoLevel, 0);
  EXPECT_EQ(s.clrMusic, 0x00FF8040u);
  EXPECT_EQ(s.nUpdate1, 7);
  EXPECT_EQ(s.nUpdate2, 9);

  const auto out = dir.path() / "out.dct";
  ASSERT_TRUE(SaveAudioSettings(out, s));
  // A byte-for-byte match means the save writes all ten values in the same order and width, the
  // unchecked seventh included.
  EXPECT_EQ(test::ReadFile(out), test::ReadFile(path));
}

TEST(AudioSettings, ValuesThePageCannotUseFallBackToTheirDefaults) {
  test::TempDir dir;
  // Effect 10, sensitivity 16, an averaging depth beyond the meter's history of 15 frames.
  const AudioSettings s =
      LoadAudioSettings(dir.Write("audio.dct", Record({0, 10, 1, 16, 40, 1, 5, 0xFF, 0, 0})));
  // Only the out-of-range fields fall back; the in-range off flag of 0 is still taken from the
  // file.
  EXPECT_EQ(s.bMusicOff, 0);
  EXPECT_EQ(s.nMusicMode, 0);
  EXPECT_EQ(s.nSensitivity, 5);
  EXPECT_EQ(s.nSmooth, 4);
}

// Step 0 gives 0.5, step 5 gives 1.0 and step 15 gives 2.0; steps past 15, such as 99, stay at
// 2.0.
TEST(AudioSettings, MeterGainByStep) {
  EXPECT_DOUBLE_EQ(MeterGain(0), 0.5);
  EXPECT_DOUBLE_EQ(MeterGain(5), 1.0);
  EXPECT_DOUBLE_EQ(MeterGain(15), 2.0);
  EXPECT_DOUBLE_EQ(MeterGain(99), 2.0);
}

}  // namespace
}  // namespace varnel
