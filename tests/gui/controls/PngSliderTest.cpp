/*
 * Tests CPngSlider and its CPngSliderBar and CMSliderBar variants against generated skin pictures.
 * A RecordingUiPort is installed through ScopedUiPort, so warnings and errors the slider reports
 * can be read back with port.Messages(). With a 120-wide bar and a 20-wide thumb, stops run from x
 * = 10 to x = 110, half a thumb in from each end, and Stops() exposes that layout. The tests cover
 * value and range rules, missing pictures, list-valued stops, dragging, clicking and keys with
 * their Moving and Committed signals, and the colours of the painted bar.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "GuiTestSupport.h"
#include "controls/qt/PngSlider.h"
#include "platform/UiPort.h"

namespace varnel::ui {
namespace {

class PngSliderTest : public ::testing::Test {
 protected:
  // port is declared before scoped, so it already exists when scoped is built from it.
  PngSliderTest() : scoped(port) {
    // Bar 120 wide, thumb 20 wide: stops from 10 to 110.
    skin.Png("slider_bar.png", 120, 6, QColor(80, 80, 80));
    skin.Png("slider.png", 20, 14, QColor(220, 220, 220));
    // The red dot picture appears in the painted dots of the last test.
    skin.Png("bar_dot.png", 4, 4, QColor(250, 0, 0));
    page.resize(400, 200);
  }

  test::SkinFixture skin;
  test::ScopedLook look;
  RecordingUiPort port;
  ScopedUiPort scoped;
  QWidget page;
};

// Range 0 to 5 gives six stops, the last at 110; a value outside the range returns false and
// leaves the value unchanged.
TEST_F(PngSliderTest, StopsAndValues) {
  CPngSlider s(&page, QRect(0, 0, 120, 20), "slider_bar.png", "slider.png", 0, 5);
  ASSERT_TRUE(s.IsCreated());
  EXPECT_TRUE(s.isVisibleTo(&page));
  EXPECT_EQ(s.Stops().Count(), 6);
  EXPECT_EQ(s.Stops().StopX(5), 110);
  EXPECT_TRUE(s.SetValue(3));
  EXPECT_EQ(s.Value(), 3);
  EXPECT_FALSE(s.SetValue(6));
  EXPECT_EQ(s.Value(), 3);
  s.SetRange(1, 700);
  EXPECT_TRUE(port.Messages().size() == 1);  // 600 stops on 101 pixels: too many
  // A range that fits replaces the stops: 90 stops, and the value is reset to the new minimum, 1.
  s.SetRange(1, 90);
  EXPECT_EQ(s.Stops().Count(), 90);
  EXPECT_EQ(s.Value(), 1);
  EXPECT_EQ(s.Minimum(), 1);
  EXPECT_EQ(s.Maximum(), 90);
}

TEST_F(PngSliderTest, TooManyStopsForTheBarIsAWarning) {
  // 201 values do not fit on the 101 pixels from 10 to 110. The slider is still created, but it
  // has no stops and reports one "Warning" message.
  CPngSlider s(&page, QRect(0, 0, 120, 20), "slider_bar.png", "slider.png", 0, 200);
  EXPECT_TRUE(s.IsCreated());
  EXPECT_EQ(s.Stops().Count(), 0);
  const auto messages = port.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "Scale num too much");
  EXPECT_EQ(messages[0].caption, "Warning");
  s.grab();  // paints without stops
}

TEST_F(PngSliderTest, AMissingPictureLeavesTheSliderUnusableAndHidden) {
  // A missing bar picture gives two errors: "File not exist" with the full path under the skin
  // directory, then "Slider img is null". The slider is not created and stays hidden even after
  // show().
  CPngSlider s(&page, QRect(0, 0, 120, 20), "nobar.png", "slider.png", 0, 5);
  EXPECT_FALSE(s.IsCreated());
  const auto messages = port.Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].text, "File not exist: " + (skin.SkinDir() / "nobar.png").string());
  EXPECT_EQ(messages[0].caption, "Error");
  EXPECT_EQ(messages[1].text, "Slider img is null");
  EXPECT_EQ(messages[1].caption, "Error");
  s.show();
  EXPECT_FALSE(s.isVisibleTo(&page));
  // Clearing first means back() can only hold a message from the slider without a thumb.
  port.Clear();
  CPngSlider noThumb(&page, QRect(0, 0, 120, 20), "slider_bar.png", "nothumb.png", 0, 5);
  EXPECT_FALSE(noThumb.IsCreated());
  EXPECT_EQ(port.Messages().back().text, "Slider img is null");
}

TEST_F(PngSliderTest, AValueListMakesTheStopsStandForTheListedValues) {
  // This variant is built from a rect alone.
  CMSliderBar s(&page, QRect(0, 0, 120, 40));
  ASSERT_TRUE(s.IsCreated());
  // After SetValues each stop stands for a listed value: Value returns that value, starting at
  // 400, and Index returns its position.
  s.SetValues({400, 800, 1600, 3200, 6400});
  EXPECT_EQ(s.Stops().Count(), 5);
  EXPECT_EQ(s.Value(), 400);
  EXPECT_TRUE(s.SetValue(3200));
  EXPECT_EQ(s.Value(), 3200);
  EXPECT_EQ(s.Index(), 3);
  // Only listed values are accepted, so 1000 is refused and 3200 stays.
  EXPECT_FALSE(s.SetValue(1000));
  EXPECT_EQ(s.Value(), 3200);
  EXPECT_EQ(s.FirstLabel(), "400");
  EXPECT_EQ(s.LastLabel(), "6400");
  EXPECT_TRUE(s.ShowsDots());
  // A plain range replaces the list, and the end labels become the range ends 0 and 50.
  s.SetRange(0, 50);
  EXPECT_FALSE(s.ShowsDots());  // more than 40 stops
  EXPECT_EQ(s.FirstLabel(), "0");
  EXPECT_EQ(s.LastLabel(), "50");
}

// The press at 12 grabs the thumb 2 pixels right of its centre at 10, and each move subtracts that
// offset before snapping to a stop. Moving fires only when the stop changes: 31 goes to stop 1
// (30), 33 stays at stop 1, and 91 goes to stop 4 (90). Committed fires once, on release, with the
// final stop 4.
TEST_F(PngSliderTest, DraggingReportsEachNewStopAndReleaseCommits) {
  CPngSlider s(&page, QRect(0, 0, 120, 20), "slider_bar.png", "slider.png", 0, 5);
  QSignalSpy moving(&s, &CPngSlider::Moving);
  QSignalSpy committed(&s, &CPngSlider::Committed);
  QTest::mousePress(&s, Qt::LeftButton, {}, QPoint(12, 10));  // on the thumb (stop 0 at 10)
  EXPECT_EQ(moving.count(), 0);
  QMouseEvent move1(QEvent::MouseMove, QPointF(33, 10), s.mapToGlobal(QPointF(33, 10)),
                    Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(&s, &move1);  // 33 − 2 = 31 → stop 1
  QMouseEvent move2(QEvent::MouseMove, QPointF(35, 10), s.mapToGlobal(QPointF(35, 10)),
                    Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(&s, &move2);  // still stop 1: no signal
  QMouseEvent move3(QEvent::MouseMove, QPointF(93, 10), s.mapToGlobal(QPointF(93, 10)),
                    Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(&s, &move3);  // 91 → stop 4
  ASSERT_EQ(moving.count(), 2);
  EXPECT_EQ(moving.at(0).at(0).toInt(), 1);
  EXPECT_EQ(moving.at(1).at(0).toInt(), 4);
  EXPECT_EQ(committed.count(), 0);
  QTest::mouseRelease(&s, Qt::LeftButton, {}, QPoint(93, 10));
  ASSERT_EQ(committed.count(), 1);
  EXPECT_EQ(committed.at(0).at(0).toInt(), 4);
  EXPECT_EQ(s.Value(), 4);
}

TEST_F(PngSliderTest, AClickOnTheBarMovesToTheNearestStopAndCommits) {
  CPngSlider s(&page, QRect(0, 0, 120, 20), "slider_bar.png", "slider.png", 0, 5);
  QSignalSpy committed(&s, &CPngSlider::Committed);
  QTest::mouseClick(&s, Qt::LeftButton, {}, QPoint(60, 10));  // between 50 and 70: the lower
  ASSERT_EQ(committed.count(), 1);
  EXPECT_EQ(committed.at(0).at(0).toInt(), 2);
  // 118 lies past the last stop at 110, so it clamps to stop 5.
  QTest::mouseClick(&s, Qt::LeftButton, {}, QPoint(118, 10));
  EXPECT_EQ(committed.at(1).at(0).toInt(), 5);
}

TEST_F(PngSliderTest, KeysMoveByOneStopOrToTheEndsAndCommit) {
  // The range 10 to 15 starts at its minimum, 10.
  CPngSlider s(&page, QRect(0, 0, 120, 20), "slider_bar.png", "slider.png", 10, 15);
  QSignalSpy committed(&s, &CPngSlider::Committed);
  QTest::keyClick(&s, Qt::Key_Right);
  EXPECT_EQ(s.Value(), 11);
  QTest::keyClick(&s, Qt::Key_End);
  EXPECT_EQ(s.Value(), 15);
  // A key that cannot move the value does not commit either, so five key presses give four
  // Committed signals.
  QTest::keyClick(&s, Qt::Key_Right);  // already at the end: nothing
  QTest::keyClick(&s, Qt::Key_Left);
  EXPECT_EQ(s.Value(), 14);
  QTest::keyClick(&s, Qt::Key_Home);
  EXPECT_EQ(s.Value(), 10);
  ASSERT_EQ(committed.count(), 4);
  EXPECT_EQ(committed.at(0).at(0).toInt(), 11);
  EXPECT_EQ(committed.at(3).at(0).toInt(), 10);
}

TEST_F(PngSliderTest, TheFilledPartOfTheBarEndsAtTheThumb) {
  // Value 3 sits at stop x = 10 + 3 × 20 = 70.
  CPngSliderBar s(&page, QRect(0, 0, 120, 20), "slider_bar.png", "slider.png", 0, 5);
  s.SetValue(3);  // thumb centre at 70, thumb from 60 to 80
  const QImage shot = s.grab().toImage();
  const int y = 10;  // the bar (6 high) stands from 7 to 13
  // Left of the thumb the bar shows the fill colour and right of it the unfilled colour; neither
  // is the bar picture's grey.
  EXPECT_EQ(QColor(shot.pixel(30, y)), QColor(4, 199, 255));
  EXPECT_EQ(QColor(shot.pixel(100, y)), QColor(98, 98, 98));
  EXPECT_EQ(QColor(shot.pixel(70, y)), QColor(220, 220, 220));  // the thumb
}

TEST_F(PngSliderTest, StepDotsAndEndLabelsOfTheDpiSlider) {
  // Value 5 puts the thumb at the last stop, so every other stop lies left of it and gets a dot.
  CMSliderBar s(&page, QRect(0, 0, 120, 40));
  s.SetRange(0, 5);
  s.SetValue(5);
  const QImage shot = s.grab().toImage();
  // The bar is centred in the part above the labels; a red dot at each stop left of the thumb.
  const int barTop = (s.height() - (QFontMetrics(Skin::Get().Font()).height() + 2) - 6) / 2;
  EXPECT_EQ(QColor(shot.pixel(30, barTop + 3)), QColor(250, 0, 0));
  EXPECT_EQ(QColor(shot.pixel(40, barTop + 3)), QColor(4, 199, 255));
}

}  // namespace
}  // namespace varnel::ui
