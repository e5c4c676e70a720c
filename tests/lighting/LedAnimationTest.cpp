/*
 * Runs LedAnimation frame by frame over the shipped keyboard's keys. A record from BuildLedEffect
 * is handed to Start, each Step advances one frame, and Colours and Brightness expose the per-key
 * state afterwards. The tests trace the arithmetic of breathing, the running light, twinkle,
 * per-key fades, moving heads and phase gradients. A scripted or seeded LedRandom makes the random
 * choices repeatable. Stop leaves every key dark and the interval at 0.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "LightingTestSupport.h"
#include "TestSupport.h"
#include "lighting/LedAnimation.h"

namespace varnel {
namespace {

using namespace led_layout;

// Random numbers from a script, repeated.
class ScriptedRandom : public LedRandom {
 public:
  explicit ScriptedRandom(std::vector<uint32_t> values) : m_values(std::move(values)) {}
  // Takes the next scripted value on each call, wrapping to the first value after the last, and
  // reduces it modulo n.
  uint32_t Below(uint32_t n) override { return m_values[m_next++ % m_values.size()] % n; }

 private:
  std::vector<uint32_t> m_values;
  size_t m_next = 0;
};

class LedAnimationTest : public test::ShippedKeyboard {
 protected:
  // The record is built with the same generator the fixture's animation draws from, so building
  // and animating consume one sequence.
  LedRecord Build(int effect, LedChoice choice = {}) {
    return BuildLedEffect(effect, choice, LedBuildContext{keys, app.path(), &random}).value();
  }
  // Counts the keys whose colour is non-zero. A key with brightness left over but colour 0 counts
  // as dark.
  size_t Lit() const {
    const auto c = anim->Colours();
    return static_cast<size_t>(std::count_if(c.begin(), c.end(), [](COLORREF x) { return x; }));
  }
  // The animation is emplaced only after the base SetUp has filled keys, since it is given that
  // span.
  void SetUp() override {
    ShippedKeyboard::SetUp();
    anim.emplace(keys, random);
  }
  test::TempDir app;
  LedRandom random{42};
  std::optional<LedAnimation> anim;  // on the shipped keyboard's keys
};

// 141 keys is one more than a picture can take, and 140 fits. Setting kRecSize to 12 makes the
// size word disagree with the record's real length, and Start refuses the record.
TEST_F(LedAnimationTest, StartRefusesPicturesAbove140Keys) {
  std::vector<KeyItem> many(141);
  LedRandom r{1};
  LedAnimation big(many, r);
  EXPECT_FALSE(big.Start(Build(2)));
  std::vector<KeyItem> most(140);
  LedAnimation fits(most, r);
  EXPECT_TRUE(fits.Start(Build(2)));
  // A record whose size word does not match its words is no record.
  LedRecord bad = Build(2);
  bad.w[kRecSize] = 12;
  EXPECT_FALSE(anim->Start(bad));
}

// Level 2 stores 153 for kind 3, and the record's timer gives 120 ms. Only the listed effects 17,
// 18, 19 and 24 are expected to react to key presses; 3 is not.
TEST_F(LedAnimationTest, StartBrightnessTimerAndKeyReaction) {
  LedChoice c;
  c.brightnessLevel = 2;
  ASSERT_TRUE(anim->Start(Build(3, c)));
  EXPECT_EQ(anim->Brightness()[0], 153);  // kind 3: the record's value
  EXPECT_EQ(anim->IntervalMs(), 120);
  EXPECT_FALSE(anim->ReactsToKeys());
  ASSERT_TRUE(anim->Start(Build(23, c)));
  EXPECT_EQ(anim->IntervalMs(), 0);  // a static picture
  for (int effect : {17, 18, 19, 24}) {
    ASSERT_TRUE(anim->Start(Build(effect)));
    EXPECT_TRUE(anim->ReactsToKeys()) << effect;
  }
  anim->Stop();
  EXPECT_EQ(Lit(), 0u);
  EXPECT_EQ(anim->IntervalMs(), 0);
}

// Brightness falls by 6 per step: 102 → 96 after one step and 0 after 17. At 0 the next colour of
// the list is taken, then 17 steps climb back to 102 and the fall starts again.
TEST_F(LedAnimationTest, BreathingMovesBySixAndChangesColourAtTheBottom) {
  LedChoice c;
  c.brightnessLevel = 1;  // 102 = 17 steps of 6
  c.multicolour = true;
  ASSERT_TRUE(anim->Start(Build(3, c)));
  EXPECT_EQ(anim->Colours()[5], kLedRed);
  anim->Step();
  EXPECT_EQ(anim->Brightness()[5], 96);
  for (int i = 0; i < 16; ++i) anim->Step();
  EXPECT_EQ(anim->Brightness()[5], 0);
  EXPECT_EQ(anim->Colours()[5], kLedGreen);  // at the minimum the next colour
  anim->Step();
  EXPECT_EQ(anim->Brightness()[5], 6);
  for (int i = 0; i < 16; ++i) anim->Step();
  EXPECT_EQ(anim->Brightness()[5], 102);
  anim->Step();
  EXPECT_EQ(anim->Brightness()[5], 96);
}

// The head enters at 200 and moves one place along kRunPath each step, while every key behind it
// loses 8. After 3 steps path[3] is at 200, path[2] at 192 and path[0] at 176. After 28 steps only
// path[4] to path[28] are still above 0, which gives the 25 lit keys.
TEST_F(LedAnimationTest, RunningLightFadesBehindItsHead) {
  LedChoice c;
  c.colour = 0x123456;
  ASSERT_TRUE(anim->Start(Build(5, c)));
  const LedRecord& r = anim->Record();
  const auto at = [&](int i) { return static_cast<size_t>(r.w[static_cast<size_t>(kRunPath + i)]); };
  EXPECT_EQ(anim->Brightness()[at(0)], 200);
  EXPECT_EQ(Lit(), 1u);
  for (int i = 0; i < 3; ++i) anim->Step();
  EXPECT_EQ(anim->Brightness()[at(3)], 200);
  EXPECT_EQ(anim->Brightness()[at(2)], 192);
  EXPECT_EQ(anim->Brightness()[at(0)], 176);
  EXPECT_EQ(anim->Colours()[at(0)], 0x123456u);
  for (int i = 0; i < 25; ++i) anim->Step();
  EXPECT_EQ(anim->Colours()[at(0)], 0u);  // 200 − 25 × 8 = 0: dark
  EXPECT_EQ(Lit(), 25u);
}

// At level 4 the first step lights 7 distinct keys at 255. The second step lights 7 more, which
// may overlap earlier ones, hence at most 14, and at least one earlier key shows 235.
TEST_F(LedAnimationTest, TwinkleLightsSevenDifferentKeys) {
  LedChoice c;
  c.brightnessLevel = 4;
  ASSERT_TRUE(anim->Start(Build(16, c)));
  EXPECT_EQ(Lit(), 0u);
  anim->Step();
  EXPECT_EQ(Lit(), 7u);
  const auto b = anim->Brightness();
  EXPECT_EQ(std::count(b.begin(), b.end(), 255), 7);
  anim->Step();
  EXPECT_LE(Lit(), 14u);
  EXPECT_GE(std::count(b.begin(), b.end(), 235), 1);
}

// The script is read in order. A draw that would repeat the previous colour is discarded and drawn
// again, so the head is red, then green, then blue, although the script repeats 0 and 1.
TEST_F(LedAnimationTest, RandomColoursDifferFromTheLastOne) {
  ScriptedRandom scripted({0, 0, 0, 1, 1, 2});
  LedAnimation a(keys, scripted);
  LedChoice c;
  c.multicolour = true;
  ASSERT_TRUE(a.Start(Build(5, c)));  // the head: red
  const LedRecord& r = a.Record();
  EXPECT_EQ(a.Colours()[static_cast<size_t>(r.w[kRunPath])], kLedRed);
  a.Step();  // 0 again is drawn anew: green
  EXPECT_EQ(a.Colours()[static_cast<size_t>(r.w[kRunPath + 1])], kLedGreen);
  a.Step();  // 1 again: blue
  EXPECT_EQ(a.Colours()[static_cast<size_t>(r.w[kRunPath + 2])], kLedBlue);
}

// Effect 21 run with seed 5 twice gives identical frames, while seed 6 gives different ones. Here
// the frames depend only on the seed.
TEST_F(LedAnimationTest, SeededGeneratorRepeatsTheAnimation) {
  const auto frames = [&](uint32_t seed) {
    LedRandom r{seed};
    LedAnimation a(keys, r);
    LedChoice c;
    c.multicolour = true;
    a.Start(BuildLedEffect(21, c, LedBuildContext{keys, app.path(), &r}).value());
    std::vector<COLORREF> all;
    for (int i = 0; i < 20; ++i) {
      a.Step();
      all.insert(all.end(), a.Colours().begin(), a.Colours().end());
    }
    return all;
  };
  EXPECT_EQ(frames(5), frames(5));
  EXPECT_NE(frames(5), frames(6));
}

// Effect 17 starts dark, a press lights the key at 255 in the chosen colour, and one step takes 10
// off. Effect 18 lights every key at 8 after one step and reaches 255 within 40 more steps; a
// press blanks the key and it restarts at 8. Effect 24 starts at 255, and a pressed key drops to 8
// on the next step but keeps its colour.
TEST_F(LedAnimationTest, PerKeyRiseFallAndKeyPresses) {
  LedChoice c;
  c.colour = kLedBlue;
  ASSERT_TRUE(anim->Start(Build(17, c)));
  EXPECT_EQ(Lit(), 0u);
  anim->OnKeyPress(4);
  EXPECT_EQ(anim->Brightness()[4], 255);
  EXPECT_EQ(anim->Colours()[4], kLedBlue);
  anim->Step();
  EXPECT_EQ(anim->Brightness()[4], 245);

  ASSERT_TRUE(anim->Start(Build(18, c)));
  anim->Step();
  EXPECT_EQ(Lit(), keys.size());
  EXPECT_EQ(anim->Brightness()[0], 8);
  for (int i = 0; i < 40; ++i) anim->Step();
  EXPECT_EQ(anim->Brightness()[0], 255);  // up to the maximum
  anim->OnKeyPress(0);
  EXPECT_EQ(anim->Colours()[0], 0u);
  anim->Step();
  EXPECT_EQ(anim->Brightness()[0], 8);

  ASSERT_TRUE(anim->Start(Build(24, c)));
  EXPECT_EQ(anim->Brightness()[3], 255);
  anim->OnKeyPress(3);
  anim->Step();
  EXPECT_EQ(anim->Brightness()[3], 8);
  EXPECT_EQ(anim->Colours()[3], kLedBlue);
}

// Effect 19 starts ten heads at 255. After one step ten keys are at the new head positions and ten
// at 255 − 40 = 215.
TEST_F(LedAnimationTest, TenHeadsAlongThePath) {
  ASSERT_TRUE(anim->Start(Build(19)));
  EXPECT_EQ(Lit(), 10u);
  anim->Step();
  EXPECT_EQ(Lit(), 20u);  // the heads moved on, the keys behind fade by 40
  const auto b = anim->Brightness();
  EXPECT_EQ(std::count(b.begin(), b.end(), 255 - 40), 10);
}

// Every key's phase starts at 150 or below and after one step becomes (phase + 4) mod 160, for
// example 150 → 154. The colour is read from GradientAt over five stops of 32 steps, and 5 × 32 =
// 160 is one full cycle.
TEST_F(LedAnimationTest, PhasesAdvanceByFour) {
  ASSERT_TRUE(anim->Start(Build(22)));
  const LedRecord first = anim->Record();
  anim->Step();
  for (int k = 0; k < 108; ++k) {
    const int32_t phase = first.w[static_cast<size_t>(kPhKeys + k)];
    ASSERT_LE(phase, 150);
    EXPECT_EQ(anim->Record().w[static_cast<size_t>(kPhKeys + k)], (phase + 4) % 160);
    EXPECT_EQ(anim->Colours()[static_cast<size_t>(k)],
              GradientAt(std::vector<COLORREF>{kLedRed, kLedGreen, kLedBlue, kLedMagenta,
                                               kLedWhite},
                         32, (phase + 4) % 160));
  }
}

// The effect 23 picture does not change on a step, which matches its interval of 0.
TEST_F(LedAnimationTest, FixedColumnsStayPut) {
  ASSERT_TRUE(anim->Start(Build(23)));
  const std::vector<COLORREF> first(anim->Colours().begin(), anim->Colours().end());
  EXPECT_EQ(first[0], kLedRed);
  anim->Step();
  EXPECT_EQ(std::vector<COLORREF>(anim->Colours().begin(), anim->Colours().end()), first);
}

// The file in the Cartoon folder gives two units, esc with f1 and then q. Both keys of the first
// unit are shown green at the start. After one step esc takes the first interpolation step from
// green toward 0, at full brightness 255.
TEST_F(LedAnimationTest, UnitsTakeTheirUnitsColour) {
  app.Write("Cartoon/wheel_unit.txt", "esc,f1\nq\n");
  LedChoice c;
  c.colour = kLedGreen;
  ASSERT_TRUE(anim->Start(Build(13, c)));
  EXPECT_EQ(Lit(), 2u);  // unit 1 starts at the dark end of green → dark
  EXPECT_EQ(anim->Colours()[static_cast<size_t>(Key(27))], kLedGreen);
  EXPECT_EQ(anim->Colours()[static_cast<size_t>(Key(112))], kLedGreen);
  anim->Step();
  const COLORREF next = InterpolateColour(kLedGreen, 0, 1, kLedGradientSteps);
  EXPECT_EQ(anim->Colours()[static_cast<size_t>(Key(27))], next);
  EXPECT_EQ(anim->Brightness()[static_cast<size_t>(Key(27))], 255);
}

}  // namespace
}  // namespace varnel
