/*
 * Drives NotifyFade's show, hold, fade and hide on a simulated millisecond clock, then checks the
 * popup's band, position and font-fitting helpers and the progress bar's fill width. FadeClock
 * keeps the timers that each NotifyAction starts or stops. It fires those that come due and feeds
 * each resulting action back, so the tests see every opacity in the order it was applied.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "controls/UiScale.h"
#include "shell/NotifyFade.h"
#include "shell/ProgressRule.h"

namespace varnel {
namespace {

// The popup's timers on a simulated clock, 1 ms at a time.
class FadeClock {
 public:
  void Show() { Do(fade.Show()); }
  // Timers due this millisecond are gathered before any fires, because the action each returns may
  // erase or replace map entries. Each one is re-armed first, so a restart or stop in that action
  // wins over the repeat.
  void Advance(int ms) {
    for (int i = 0; i < ms; ++i) {
      ++now;
      std::vector<int> ticking;
      for (auto& [id, t] : timers) {
        if (t.due == now) ticking.push_back(id);
      }
      for (int id : ticking) {
        if (auto it = timers.find(id); it != timers.end()) it->second.due += it->second.interval;
        Do(fade.OnTimer(id));
      }
    }
  }

  NotifyFade fade;
  int now = 0;
  int opacity = -1;
  std::vector<int> applied;  // opacities in order
  int hiddenAt = -1;

 private:
  struct Timer {
    int interval, due;
  };
  // Stops are applied before the start, so an action that stops and restarts the same timer id
  // leaves it running from now.
  void Do(const NotifyAction& a) {
    for (int id : a.stopTimers) timers.erase(id);
    if (a.startTimer != 0) timers[a.startTimer] = {a.startMs, now + a.startMs};
    if (a.opacity >= 0) {
      opacity = a.opacity;
      applied.push_back(a.opacity);
    }
    if (a.hide) hiddenAt = now;
  }
  std::map<int, Timer> timers;
};

TEST(NotifyFadeTest, HoldsThenFadesInStepsAndHides) {
  FadeClock clock;
  clock.Show();
  EXPECT_EQ(clock.opacity, kNotifyOpacity);
  clock.Advance(kNotifyHoldMs);
  EXPECT_THAT(clock.applied, ::testing::ElementsAre(200));  // held, no fading yet
  clock.Advance(20);
  EXPECT_THAT(clock.applied, ::testing::ElementsAre(200, 200));
  clock.Advance(20);
  EXPECT_EQ(clock.opacity, 190);
  clock.Advance(2000);
  // After 400 ms come 19 ticks 20 ms apart. The first reapplies 200 and the rest step from 190
  // down to 20, so the last tick, at 780 ms, applies 20 and hides.
  EXPECT_EQ(clock.hiddenAt, 400 + 380);
  EXPECT_EQ(clock.applied.back(), 20);
  EXPECT_FALSE(clock.fade.Visible());
  // Starts at 2 because the first fade tick repeats the shown 200; from there each step drops by
  // exactly 10.
  for (size_t i = 2; i < clock.applied.size(); ++i) {
    EXPECT_EQ(clock.applied[i - 1] - clock.applied[i], 10) << i;
  }
}

TEST(NotifyFadeTest, NewShowWhileFadingStartsAgainAtFullOpacity) {
  FadeClock clock;
  clock.Show();
  clock.Advance(600);  // ten fade ticks in
  ASSERT_LT(clock.opacity, 120);
  clock.Show();
  EXPECT_EQ(clock.opacity, 200);
  clock.Advance(kNotifyHoldMs + 10);
  EXPECT_EQ(clock.opacity, 200);  // the hold starts again: the old fade timer is gone
  clock.Advance(3000);
  EXPECT_EQ(clock.hiddenAt, 600 + 400 + 380);
  // A stray tick after hiding changes nothing.
  EXPECT_TRUE(clock.fade.OnTimer(kNotifyFadeTimer).stopTimers.empty());
  EXPECT_EQ(clock.fade.OnTimer(kNotifyFadeTimer).opacity, -1);
}

TEST(NotifyLayoutTest, BandsAndPosition) {
  const auto three = NotifyBands(180, 180, false);
  const auto four = NotifyBands(180, 180, true);
  ASSERT_EQ(three.size(), 3u);
  ASSERT_EQ(four.size(), 4u);
  EXPECT_EQ(three[1], (Rect{0, 60, 180, 120}));
  EXPECT_EQ(four[3], (Rect{0, 135, 180, 180}));
  const Rect main{100, 200, 900, 800};
  EXPECT_EQ(NotifyPopupPos({50, 50}, main, 180, 180), (Point{50, 50}));
  // A zero coordinate centres the popup on the main window: (100 + 900) / 2 − 90 = 410 across and
  // (200 + 800) / 2 − 90 = 410 down.
  EXPECT_EQ(NotifyPopupPos({0, 50}, main, 180, 180), (Point{410, 410}));
  EXPECT_EQ(NotifyPopupPos({50, 0}, main, 180, 180), (Point{410, 410}));
  // From 48 down, the first size whose measure fits is kept: 33 × 3 = 99 fits 100 where 34 would
  // need 102. When nothing fits, it stops at 8.
  EXPECT_EQ(ShrinkToFit(48, 100, [](int px) { return px * 3; }), 33);
  EXPECT_EQ(ShrinkToFit(48, 1, [](int px) { return px; }), 8);
}

TEST(ProgressRuleTest, FillWidthFollowsThePositionAndTheScale) {
  struct Case {
    int position;
    bool large;
    int width;
  };
  // The fill is 45 at 0 and 4.41 per point up to 486, cut to whole pixels: 50 gives 265 and 33
  // gives 190, and 101 and −1 count as 0. The 1.5 scale applies only with large UI: 486 × 1.5 =
  // 729 and 45 × 1.5 = 67.
  const Case cases[] = {{0, false, 45},   {50, false, 265}, {100, false, 486}, {33, false, 190},
                        {101, false, 45}, {-1, false, 45},  {100, true, 729},  {0, true, 67}};
  for (const Case& c : cases) {
    UiMetrics m;
    m.largeUi = c.large;
    m.uiScale = 1.5f;
    EXPECT_EQ(ProgressFillWidth(c.position, m), c.width) << c.position << " " << c.large;
  }
  EXPECT_EQ(ProgressPosition(100), 100);
  EXPECT_EQ(ProgressPosition(101), 0);
  EXPECT_EQ(ProgressPosition(-5), 0);
}

}  // namespace
}  // namespace varnel
