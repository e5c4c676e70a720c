/*
 * Tests the colour panel dialog, the rules it uses for channel text and drawn hues, and the colour
 * button. The fixture points the skin at folders in a temporary directory and puts back empty skin
 * folders and a fresh gVar when it is destroyed, so nothing carries over between tests. A test
 * that needs pictures writes two fixture PNGs and reconfigures the skin before it builds the
 * panel. A spy on ColourChosen shows which actions report a colour: clicks, typed numbers and
 * presets do, but SetColour does not.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>

#include "TestSupport.h"
#include "config/AppConfig.h"
#include "controls/qt/Skin.h"
#include "pages/ClrPanel.h"
#include "pages/qt/ClrPanelDlg.h"
#include "pages/qt/ColorBtnDlg.h"

namespace varnel::ui {
namespace {

// Each channel of each block differs from the other block's, so one reported colour shows which
// picture was hit, and its green and blue show that the boxes and sliders follow it.
constexpr COLORREF kWheelBlock = MakeRgb(12, 34, 56);
constexpr COLORREF kRingBlock = MakeRgb(200, 100, 50);

class ColourPanelTest : public ::testing::Test {
 protected:
  // The skin folder is still empty here, so a panel built without UseFixturePictures has no
  // pictures to use.
  ColourPanelTest() {
    Skin::Get().Configure(dir.path() / "skin", dir.path() / "skins", UiMetrics{});
  }
  // gVar is reset because tests such as SetColourShowsWithoutReporting write presets into it, and
  // the skin goes back to empty folders so no later test renders from this temporary directory.
  ~ColourPanelTest() override {
    Skin::Get().Configure({}, {}, UiMetrics{});
    gVar = GVar{};
  }
  // Transparent pictures with one opaque block each: the wheel's at (40, 40) of the wheel, the
  // ring's at (2, 60) of the ring.
  void UseFixturePictures() {
    // Configure in the constructor ran before the folder existed, so it is created here before the
    // pictures are saved into it.
    std::filesystem::create_directories(dir.path() / "skin");
    QImage wheel(100, 100, QImage::Format_ARGB32);
    wheel.fill(Qt::transparent);
    QImage ring(130, 130, QImage::Format_ARGB32);
    ring.fill(Qt::transparent);
    for (int y = 0; y < 10; ++y) {
      for (int x = 0; x < 10; ++x) {
        wheel.setPixelColor(40 + x, 40 + y, ToQColor(kWheelBlock));
        ring.setPixelColor(2 + x, 60 + y, ToQColor(kRingBlock));
      }
    }
    ASSERT_TRUE(wheel.save(Path("Colorwheel.png")));
    ASSERT_TRUE(ring.save(Path("ColorRing.png")));
    // The skin is configured again only after both files are on disk, because the panel built next
    // must find them.
    Skin::Get().Configure(dir.path() / "skin", dir.path() / "skins", UiMetrics{});
  }
  QString Path(const char* name) const {
    return QString::fromStdString((dir.path() / "skin" / name).string());
  }
  // Returns the first argument of the most recent ColourChosen emission as a COLORREF.
  static COLORREF Last(const QSignalSpy& spy) { return spy.last().at(0).value<COLORREF>(); }

  test::TempDir dir;
};

TEST_F(ColourPanelTest, ClickTakesThePixelOfTheWheelOrTheRing) {
  UseFixturePictures();
  CClrPanelDlg panel(nullptr);
  QSignalSpy spy(&panel, &CClrPanelDlg::ColourChosen);
  // The "20 +" places the wheel at (20, 20) in the panel, so this click is wheel pixel (45, 45),
  // inside the opaque block that covers 40 to 49.
  QTest::mouseClick(&panel, Qt::LeftButton, {}, QPoint(20 + 45, 20 + 45));
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(Last(spy), kWheelBlock);
  // The boxes and sliders follow a click: green 34 shows as text and blue 56 as the slider value.
  EXPECT_EQ(panel.Box(ClrChannel::Green)->text(), "34");
  EXPECT_EQ(panel.Slider(ClrChannel::Blue).Value(), 56);

  // The ring sits at (5, 5), so (10, 70) is ring pixel (5, 65), inside its block at x 2 to 11 and
  // y 60 to 69.
  QTest::mouseClick(&panel, Qt::LeftButton, {}, QPoint(5 + 5, 5 + 65));
  ASSERT_EQ(spy.count(), 2);
  EXPECT_EQ(Last(spy), kRingBlock);

  // Transparent pixels of both pictures, and the panel outside them, choose nothing.
  QTest::mouseClick(&panel, Qt::LeftButton, {}, QPoint(30, 30));
  // (30, 30) is wheel pixel (10, 10) and ring pixel (25, 25), both transparent. (140, 130) lies
  // past the ring, whose right edge is at 134.
  QTest::mouseClick(&panel, Qt::LeftButton, {}, QPoint(140, 130));
  EXPECT_EQ(spy.count(), 2);
  // A click that chooses nothing keeps the last colour that was chosen.
  EXPECT_EQ(panel.Colour(), kRingBlock);
}

// Typing "300" one key at a time turns into "255", with the cursor left at the end. The change is
// reported and the red slider moves with it.
TEST_F(ColourPanelTest, NumberAbove255BecomesTheMaximum) {
  CClrPanelDlg panel(nullptr);
  panel.SetColour(MakeRgb(1, 2, 3));
  QSignalSpy spy(&panel, &CClrPanelDlg::ColourChosen);
  QLineEdit* red = panel.Box(ClrChannel::Red);
  red->clear();
  QTest::keyClicks(red, "300");
  EXPECT_EQ(red->text(), "255");
  EXPECT_EQ(red->cursorPosition(), 3);
  EXPECT_EQ(panel.Colour(), MakeRgb(255, 2, 3));
  EXPECT_EQ(Last(spy), MakeRgb(255, 2, 3));
  EXPECT_EQ(panel.Slider(ClrChannel::Red).Value(), 255);

  QLineEdit* blue = panel.Box(ClrChannel::Blue);
  // selectAll makes the typed "77" replace the old 3 instead of being added after it.
  blue->selectAll();
  QTest::keyClicks(blue, "77");
  EXPECT_EQ(Last(spy), MakeRgb(255, 2, 77));
  EXPECT_EQ(blue->text(), "77");
}

TEST_F(ColourPanelTest, SetColourShowsWithoutReporting) {
  // The presets are set before the panel is built. With nPickNum at 2 the panel has preset buttons
  // 0 and 1 only, so Preset(2) is null.
  gVar.nPickNum = 2;
  gVar.clrPick[0] = MakeRgb(255, 0, 0);
  gVar.clrPick[1] = MakeRgb(0, 128, 255);
  CClrPanelDlg panel(nullptr);
  QSignalSpy spy(&panel, &CClrPanelDlg::ColourChosen);
  panel.SetColour(MakeRgb(10, 20, 30));
  EXPECT_EQ(spy.count(), 0);
  EXPECT_EQ(panel.Box(ClrChannel::Blue)->text(), "30");
  EXPECT_EQ(panel.Slider(ClrChannel::Green).Value(), 20);

  ASSERT_NE(panel.Preset(1), nullptr);
  EXPECT_EQ(panel.Preset(2), nullptr);
  QTest::mouseClick(panel.Preset(1), Qt::LeftButton);
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(Last(spy), MakeRgb(0, 128, 255));
}

// With no skin pictures, clicks on the panel still choose colours. The asserts use ranges instead
// of exact values.
TEST_F(ColourPanelTest, DrawnWheelWithoutSkinPictures) {
  CClrPanelDlg panel(nullptr);
  QSignalSpy spy(&panel, &CClrPanelDlg::ColourChosen);
  QTest::mouseClick(&panel, Qt::LeftButton, {}, QPoint(70, 70));  // the centre: white
  ASSERT_EQ(spy.count(), 1);
  EXPECT_GE(RedOf(Last(spy)), 245);
  EXPECT_GE(BlueOf(Last(spy)), 245);
  QTest::mouseClick(&panel, Qt::LeftButton, {}, QPoint(118, 70));  // the wheel's right rim: red
  EXPECT_GE(RedOf(Last(spy)), 250);
  EXPECT_LE(GreenOf(Last(spy)), 20);
  EXPECT_LE(BlueOf(Last(spy)), 20);
  // Only the count is checked here: one more colour is reported, whatever its hue.
  QTest::mouseClick(&panel, Qt::LeftButton, {}, QPoint(70, 8));  // the ring's top: a full hue
  EXPECT_EQ(spy.count(), 3);
  // The screenshot is for a person to look at. Nothing asserts on it.
  panel.grab().save("/tmp/varnel-clrpanel.png");
}

// ClampChannelText gives replacement text only for values over 255, and nothing for "255" or an
// empty box. ChannelValue reads an empty box as 0 and caps 999 at 255. HueWheelColour with radius
// 50 is white at the centre, red at +50, cyan at -50 and nothing at 51.
TEST(ColourRulesTest, ChannelTextAndDrawnHues) {
  EXPECT_EQ(ClampChannelText("300"), "255");
  EXPECT_EQ(ClampChannelText("256"), "255");
  EXPECT_EQ(ClampChannelText("255"), std::nullopt);
  EXPECT_EQ(ClampChannelText(""), std::nullopt);
  EXPECT_EQ(ChannelValue(""), 0);
  EXPECT_EQ(ChannelValue("999"), 255);
  EXPECT_EQ(WithChannel(MakeRgb(1, 2, 3), ClrChannel::Green, 200), MakeRgb(1, 200, 3));
  EXPECT_EQ(HueWheelColour(0, 0, 50), MakeRgb(255, 255, 255));
  EXPECT_EQ(HueWheelColour(50, 0, 50), MakeRgb(255, 0, 0));
  EXPECT_EQ(HueWheelColour(-50, 0, 50), MakeRgb(0, 255, 255));
  EXPECT_EQ(HueWheelColour(51, 0, 50), std::nullopt);
  // With 65 and 52, a point 10 from the centre gives no colour, while one 60 straight up gives the
  // hue of that direction.
  EXPECT_EQ(HueRingColour(10, 0, 65, 52), std::nullopt);
  EXPECT_EQ(HueRingColour(0, -60, 65, 52), MakeRgb(128, 255, 0));  // 90°, up
}

// The button reports the index it was built with, 4, and its centre pixel shows the colour set on
// it.
TEST(ColourButtonTest, ClickReportsTheIndex) {
  CColorBtnDlg btn(nullptr, 4);
  btn.resize(24, 24);
  btn.SetColour(MakeRgb(0, 200, 100));
  QSignalSpy spy(&btn, &CColorBtnDlg::Clicked);
  QTest::mouseClick(&btn, Qt::LeftButton);
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.at(0).at(0).toInt(), 4);
  EXPECT_EQ(btn.grab().toImage().pixelColor(12, 12), QColor(0, 200, 100));
  btn.SetSelected(true);
  btn.grab().save("/tmp/varnel-colorbtn.png");
}

}  // namespace
}  // namespace varnel::ui
