// The recoil-macro generator: its limits and the record it builds.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "macro/RecoilMacro.h"

namespace varnel {
namespace {

// Each action as "fire:<hold>/<delay>" or "move:<wState hex>/<delay>".
std::vector<std::string> Actions(const StMacro& m) {
  std::vector<std::string> out;
  // Only entries up to the end marker are read; a move prints wState as four hex digits, and any
  // other action prints its state as a number, labelled fire for code 240.
  for (size_t i = 0; i < MacroActionCount(m); ++i) {
    const MacroAction& a = m.actions[i];
    const uint32_t delay = a.dwDelay;
    char buf[48];
    if (a.wCode == kMacroRecoilMove) {
      std::snprintf(buf, sizeof buf, "move:%04X/%u", a.wState, delay);
    } else {
      std::snprintf(buf, sizeof buf, "%s:%u/%u", a.wCode == 240 ? "fire" : "other",
                    unsigned{a.wState}, delay);
    }
    out.emplace_back(buf);
  }
  return out;
}

// LimitRecoilShots caps shots at 56, or at 85 for continuous fire, and raises negative shots to 0;
// a hold or interval below 1 and a negative step each become 10, while the values 1, 1 and 0 are
// kept.
TEST(RecoilMacro, LimitsOfTheGenerator) {
  struct Case {
    RecoilShots in;
    RecoilShots want;
  };
  const Case cases[] = {
      {{5, 10, 10, 10, false}, {5, 10, 10, 10, false}},
      {{90, 10, 10, 10, false}, {56, 10, 10, 10, false}},
      {{90, 10, 10, 10, true}, {85, 10, 10, 10, true}},
      {{56, 10, 10, 10, false}, {56, 10, 10, 10, false}},
      {{85, 10, 10, 10, true}, {85, 10, 10, 10, true}},
      {{-3, 0, 0, -1, false}, {0, 10, 10, 10, false}},  // below the ranges
      {{1, 1, 1, 0, false}, {1, 1, 1, 0, false}},       // the smallest values kept
  };
  for (const Case& c : cases) {
    const RecoilShots got = LimitRecoilShots(c.in);
    EXPECT_EQ(got.shots, c.want.shots) << c.in.shots;
    EXPECT_EQ(got.holdMs, c.want.holdMs) << c.in.holdMs;
    EXPECT_EQ(got.intervalMs, c.want.intervalMs) << c.in.intervalMs;
    EXPECT_EQ(got.step, c.want.step) << c.in.step;
    EXPECT_EQ(got.continuous, c.want.continuous);
  }
}

TEST(RecoilMacro, GeneratedRecords) {
  const std::string fire10 = "fire:10/10", move10 = "move:0A00/10";
  struct Case {
    const char* what;
    RecoilShots shots;
    std::vector<std::string> actions;
  };
  // Each shot is a fire press held for holdMs with a 10 ms delay, then a move down by step with
  // intervalMs as its delay; continuous fire is one fire with state 0 followed by one move per
  // shot.
  const Case cases[] = {
      {"five shots", {5, 10, 10, 10, false},
       {fire10, move10, fire10, move10, fire10, move10, fire10, move10, fire10, move10}},
      {"continuous fire", {3, 10, 25, 4, true},
       {"fire:0/10", "move:0400/25", "move:0400/25", "move:0400/25"}},
      {"no shots", {0, 10, 10, 10, false}, {}},
      {"step 0 moves nothing", {1, 7, 3, 0, false}, {"fire:7/10", "move:0000/3"}},
      // Values the fields cannot hold: a step beyond a signed byte would turn into a move up.
      {"too large for the fields", {1, 70000, 5, 200, false}, {"fire:65535/10", "move:7F00/5"}},
  };
  for (const Case& c : cases) {
    const StMacro m = BuildRecoilMacro("Spray", 0x123456, c.shots);
    EXPECT_EQ(Actions(m), c.actions) << c.what;
    EXPECT_EQ(m.dwMagic, kMacroMagic);
    EXPECT_EQ(m.dwID, 0x123456u);
    EXPECT_EQ(m.dwRecDelay, 240u);  // the fire button
    EXPECT_EQ(m.dwLoopMode, 0u);
    EXPECT_EQ(m.wLoopCount, 1);
    EXPECT_EQ(m.dwFlags, 0u);
    EXPECT_EQ(MacroName(m), "Spray");
  }
}

TEST(RecoilMacro, AtMost170ActionsAreBuilt) {
  struct Case {
    RecoilShots shots;
    size_t actions;
  };
  // Two actions per shot fill 170 slots at 85 shots; continuous fire needs one fire plus one move
  // per shot, so 85 shots give 86, and larger inputs stop at 170 with the last slot left as the
  // end marker.
  const Case cases[] = {
      {{85, 10, 10, 10, false}, 170},   // exactly full
      {{100, 10, 10, 10, false}, 170},  // beyond the generator's limits
      {{300, 10, 10, 10, true}, 170},
      {{85, 10, 10, 10, true}, 86},
  };
  for (const Case& c : cases) {
    const StMacro m = BuildRecoilMacro("x", 1, c.shots);
    EXPECT_EQ(MacroActionCount(m), c.actions) << c.shots.shots;
    EXPECT_TRUE(m.actions[kMacroActionNum - 1].IsEnd());
  }
}

TEST(RecoilMacro, MoveStateHoldsXLowAndYHigh) {
  struct Case {
    int x, y;
    uint16_t state;
  };
  // RecoilMoveState clamps x and y to -127..127 and stores each as a signed byte, x low and y
  // high: -200 and 300 become 0x81 and 0x7F.
  const Case cases[] = {
      {-5, 3, 0x03FB}, {0, 10, 0x0A00}, {127, -127, 0x817F}, {-200, 300, 0x7F81}, {0, 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(RecoilMoveState(c.x, c.y), c.state) << c.x << "," << c.y;
}

}  // namespace
}  // namespace varnel
