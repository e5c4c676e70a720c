#include <gtest/gtest.h>

#include "controls/SliderStops.h"

namespace varnel::ui {
namespace {

TEST(SliderStopsTest, SixStopsOnAHundredPixelSpanAreTwentyApartAndTheLastIsAtTheEnd) {
  SliderStops s;
  // thumb 20 → a = 10; bar 120 → b = 110: 100 usable pixels.
  ASSERT_EQ(s.SetRange(0, 5, 120, 20), SliderStops::Result::Ok);
  ASSERT_EQ(s.Count(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(s.StopX(i), 10 + 20 * i) << i;
  EXPECT_EQ(s.StopX(5), 110);
  EXPECT_EQ(s.ValueAt(110), 5);
  EXPECT_EQ(s.XOfValue(3), 70);
  EXPECT_FALSE(s.XOfValue(6));
  EXPECT_FALSE(s.XOfValue(-1));
}

TEST(SliderStopsTest, TheRightMarginShortensTheSpan) {
  SliderStops s;
  ASSERT_EQ(s.SetRange(0, 5, 130, 20, 10), SliderStops::Result::Ok);
  EXPECT_EQ(s.StopX(0), 10);
  EXPECT_EQ(s.StopX(5), 110);
}

TEST(SliderStopsTest, UnevenStepsRoundToTheNearestPixelAndTheLastStopIsExact) {
  SliderStops s;
  // a = 3, b = 100 − 3 = 97: step 94 / 6 = 15.67.
  ASSERT_EQ(s.SetRange(10, 16, 100, 7), SliderStops::Result::Ok);
  const int expected[] = {3, 19, 34, 50, 66, 81, 97};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(s.StopX(i), expected[i]) << i;
  EXPECT_EQ(s.ValueAt(0), 10);
  EXPECT_EQ(s.ValueAt(200), 16);
}

TEST(SliderStopsTest, ARangeOfSevenHundredValuesKeepsSixHundredStops) {
  SliderStops s;
  ASSERT_EQ(s.SetRange(1, 700, 1000, 10), SliderStops::Result::Ok);
  EXPECT_EQ(s.Count(), 600);
  EXPECT_EQ(s.ValueAt(s.StopX(0)), 1);
  EXPECT_EQ(s.ValueAt(s.StopX(599)), 600);
  EXPECT_EQ(s.StopX(599), 1000 - 5);
  EXPECT_TRUE(s.XOfValue(600));
  EXPECT_FALSE(s.XOfValue(601));
}

TEST(SliderStopsTest, APointerExactlyBetweenTwoStopsTakesTheLowerOne) {
  SliderStops s;
  // a = 0, b = 100: stops every 10 pixels.
  ASSERT_EQ(s.SetRange(0, 10, 100, 0), SliderStops::Result::Ok);
  EXPECT_EQ(s.IndexAt(15), 1);  // lower half
  EXPECT_EQ(s.IndexAt(16), 2);
  EXPECT_EQ(s.IndexAt(75), 7);  // upper half
  EXPECT_EQ(s.IndexAt(45), 4);  // just left of the middle stop (50)
  EXPECT_EQ(s.IndexAt(55), 5);  // right of it: the upper half, lower stop wins
  EXPECT_EQ(s.IndexAt(-40), 0);
  EXPECT_EQ(s.IndexAt(4000), 10);
}

TEST(SliderStopsTest, MoreValuesThanPixelsKeepNoStops) {
  SliderStops s;
  EXPECT_EQ(s.SetRange(0, 200, 120, 20), SliderStops::Result::TooMany);
  EXPECT_EQ(s.Count(), 0);
  EXPECT_EQ(s.IndexAt(50), -1);
  EXPECT_EQ(s.ValueAt(50), 0);
  // Exactly as many values as pixels still fits: 101 pixels from 10 to 110.
  EXPECT_EQ(s.SetRange(0, 100, 120, 20), SliderStops::Result::Ok);
  EXPECT_EQ(s.Count(), 101);
  EXPECT_EQ(s.SetRange(0, 101, 120, 20), SliderStops::Result::TooMany);
}

TEST(SliderStopsTest, ASingleValueSitsAtTheStartOfTheSpan) {
  SliderStops s;
  ASSERT_EQ(s.SetRange(7, 7, 120, 20), SliderStops::Result::Ok);
  ASSERT_EQ(s.Count(), 1);
  EXPECT_EQ(s.StopX(0), 10);
  EXPECT_EQ(s.ValueAt(90), 7);
  // A maximum below the minimum is one stop as well.
  ASSERT_EQ(s.SetRange(7, 3, 120, 20), SliderStops::Result::Ok);
  EXPECT_EQ(s.Count(), 1);
  EXPECT_EQ(s.Maximum(), 7);
}

}  // namespace
}  // namespace varnel::ui
