/*
 * Tests CPngBtn, a push button drawn from skin pictures, and its CNaviBtn and CComboBtn variants.
 * The fixture writes solid-colour PNGs of known greys through SkinFixture, so reading pixel (0,0)
 * of CurrentImage or of a grab shows which picture a state chose. Hover is driven by sending enter
 * and leave events straight to the button. Tests also set the global gVar flags for frame
 * debugging and button tips, which change how buttons are drawn and built. The destructor closes
 * any menu a combo click left open, because CMenuDlg::OpenMenu is a class-wide query that the next
 * test would otherwise see.
 */
#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>

#include "GuiTestSupport.h"
#include "controls/qt/MenuDlg.h"
#include "controls/qt/PngBtn.h"

namespace varnel::ui {
namespace {

class PngBtnTest : public ::testing::Test {
 protected:
  // Each state picture has its own grey so one pixel names it: normal 10, hover 20, pressed 30,
  // disabled 40.
  PngBtnTest() {
    skin.Png("b_nr.png", 40, 20, QColor(10, 10, 10));
    skin.Png("b_ov.png", 40, 20, QColor(20, 20, 20));
    skin.Png("b_dn.png", 40, 20, QColor(30, 30, 30));
    skin.Png("b_off.png", 40, 20, QColor(40, 40, 40));
    skin.Png("menu_nr.png", 100, 22, QColor(25, 25, 25), true);
    skin.Png("menu_ov.png", 100, 22, QColor(60, 60, 60), true);
    // The page is large enough that every button rect used below, such as (20, 30, 100, 22), lies
    // inside it.
    page.resize(400, 300);
  }
  ~PngBtnTest() override { CMenuDlg::CloseOpen(); }

  // Entering sends a QEnterEvent at local (1, 1) with the matching global point; leaving needs
  // only a bare Leave event. sendEvent delivers both synchronously, so the next check already sees
  // the new hover state.
  void Hover(CPngBtn& b, bool in) {
    if (in) {
      QEnterEvent e(QPointF(1, 1), QPointF(1, 1), b.mapToGlobal(QPointF(1, 1)));
      QApplication::sendEvent(&b, &e);
    } else {
      QEvent e(QEvent::Leave);
      QApplication::sendEvent(&b, &e);
    }
  }

  // Members are destroyed in reverse order, so page and the buttons parented to it go before look
  // and skin.
  test::SkinFixture skin;
  test::ScopedLook look;
  QWidget page;
};

// Converts the whole pixmap to a QImage on each call; the QRgb it returns includes alpha, which
// matches QColor::rgb() for these opaque pictures.
QRgb Pixel(const QPixmap& p, int x, int y) { return p.toImage().pixel(x, y); }

// Hover gives the hover picture and white text; the pressed look gives the pressed picture and a
// blue text colour.
TEST_F(PngBtnTest, PicturesFollowTheState) {
  CPngBtn b(&page, QRect(10, 20, 40, 20), "b_nr.png", "b_ov.png", "b_dn.png");
  EXPECT_EQ(b.geometry(), QRect(10, 20, 40, 20));
  EXPECT_TRUE(b.isVisibleTo(&page));
  EXPECT_EQ(Pixel(b.CurrentImage(), 0, 0), QColor(10, 10, 10).rgb());
  Hover(b, true);
  EXPECT_TRUE(b.Hovered());
  EXPECT_EQ(Pixel(b.CurrentImage(), 0, 0), QColor(20, 20, 20).rgb());
  EXPECT_EQ(b.CurrentTextColour(), QColor(255, 255, 255));
  Hover(b, false);
  EXPECT_FALSE(b.Hovered());
  // Hover is left first, so this check sees the pressed look on its own.
  b.SetPressedLook(true);
  EXPECT_EQ(Pixel(b.CurrentImage(), 0, 0), QColor(30, 30, 30).rgb());
  EXPECT_EQ(b.CurrentTextColour(), QColor(67, 156, 200));
  b.SetPressedLook(false);
  b.setEnabled(false);
  EXPECT_EQ(Pixel(b.CurrentImage(), 0, 0), QColor(10, 10, 10).rgb());  // no disabled picture
  // A disabled picture set while the button is already disabled takes effect at once, without
  // re-enabling it.
  b.SetDisabledImage("b_off.png");
  EXPECT_EQ(Pixel(b.CurrentImage(), 0, 0), QColor(40, 40, 40).rgb());
}

// With only a normal picture, neither hover nor the checked state changes the image.
TEST_F(PngBtnTest, AStateWithoutPictureUsesTheNormalOne) {
  CPngBtn b(&page, QRect(0, 0, 40, 20), "b_nr.png");
  Hover(b, true);
  EXPECT_EQ(Pixel(b.CurrentImage(), 0, 0), QColor(10, 10, 10).rgb());
  b.setCheckable(true);
  b.setChecked(true);
  EXPECT_EQ(Pixel(b.CurrentImage(), 0, 0), QColor(10, 10, 10).rgb());
}

// The sixth constructor argument makes the button checkable.
TEST_F(PngBtnTest, ACheckModeButtonTogglesBeforeItNotifies) {
  CPngBtn b(&page, QRect(0, 0, 40, 20), "b_nr.png", "b_ov.png", "b_dn.png", true);
  std::vector<bool> seen;
  // The slot reads isChecked inside clicked, so recording true and then false shows the state
  // flips before clicked is emitted.
  QObject::connect(&b, &QAbstractButton::clicked, [&] { seen.push_back(b.isChecked()); });
  QTest::mouseClick(&b, Qt::LeftButton);
  QTest::mouseClick(&b, Qt::LeftButton);
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
  b.setChecked(true);
  // Checked shows the pressed picture (grey 30), the same as the pressed look.
  EXPECT_EQ(Pixel(b.CurrentImage(), 0, 0), QColor(30, 30, 30).rgb());  // keeps the pressed picture
}

// A click on a disabled button emits nothing; once it is enabled again, one click emits exactly
// one signal.
TEST_F(PngBtnTest, ADisabledButtonDoesNotNotify) {
  CPngBtn b(&page, QRect(0, 0, 40, 20), "b_nr.png");
  QSignalSpy clicks(&b, &QAbstractButton::clicked);
  b.setEnabled(false);
  QTest::mouseClick(&b, Qt::LeftButton);
  EXPECT_EQ(clicks.count(), 0);
  b.setEnabled(true);
  QTest::mouseClick(&b, Qt::LeftButton);
  EXPECT_EQ(clicks.count(), 1);
}

TEST_F(PngBtnTest, WithoutItsPictureTheButtonStillShowsItsCaptionInAFrame) {
  // A picture file that does not exist still gives a visible, clickable button captioned "Apply".
  CPngBtn b(&page, QRect(0, 0, 60, 24), "missing_nr.png", {}, {}, false, "Apply");
  EXPECT_FALSE(b.HasImage());
  EXPECT_TRUE(b.isVisibleTo(&page));
  const QImage shot = b.grab().toImage();
  // Pixels (0, 0) and (59, 23) are the two opposite corners of the 60 by 24 grab, so the frame
  // runs along the outer edge.
  EXPECT_EQ(QColor(shot.pixel(0, 0)), QColor(255, 255, 255));  // frame in the hover colour
  EXPECT_EQ(QColor(shot.pixel(59, 23)), QColor(255, 255, 255));
  QSignalSpy clicks(&b, &QAbstractButton::clicked);
  QTest::mouseClick(&b, Qt::LeftButton);
  EXPECT_EQ(clicks.count(), 1);
}

TEST_F(PngBtnTest, FrameDebugDrawsAFrame) {
  // The flag is set before the button is built.
  gVar.nFrameDebug = 1;
  CPngBtn b(&page, QRect(0, 0, 40, 20), "b_nr.png");
  const QImage shot = b.grab().toImage();
  EXPECT_NE(QColor(shot.pixel(0, 0)), QColor(10, 10, 10));
  // The centre (20, 10) keeps the picture's grey while the corner pixel does not, so only an
  // outline is added.
  EXPECT_EQ(QColor(shot.pixel(20, 10)), QColor(10, 10, 10));
  gVar.nFrameDebug = 0;
  // Clearing the flag changes the next grab without rebuilding the button, so the flag is read
  // when painting.
  EXPECT_EQ(QColor(b.grab().toImage().pixel(0, 0)), QColor(10, 10, 10));
}

TEST_F(PngBtnTest, ToolTipsFollowBtnTips) {
  // The setting is checked when a button is built: quiet, built with 0, has no tooltip even though
  // it has a caption.
  gVar.nBtnTips = 0;
  CPngBtn quiet(&page, QRect(0, 0, 40, 20), "b_nr.png", {}, {}, false, "Apply");
  EXPECT_TRUE(quiet.toolTip().isEmpty());
  gVar.nBtnTips = 1;
  CPngBtn b(&page, QRect(0, 0, 40, 20), "b_nr.png", {}, {}, false, "Apply");
  EXPECT_EQ(b.toolTip(), "Apply");
  // SetTip replaces the caption-derived tooltip.
  b.SetTip("Write the settings to the device");
  EXPECT_EQ(b.toolTip(), "Write the settings to the device");
}

TEST_F(PngBtnTest, CaptionsAndTheirColours) {
  CPngBtn b(&page, QRect(0, 0, 40, 20), "b_nr.png", {}, {}, false, "OK");
  EXPECT_EQ(b.Caption(), "OK");
  // A normal, unhovered button uses the light grey text colour by default.
  EXPECT_EQ(b.CurrentTextColour(), QColor(200, 200, 200));
  // Of the three colours, the first is the one a normal, unhovered button uses.
  b.SetTextColours(MakeRgb(1, 2, 3), MakeRgb(4, 5, 6), MakeRgb(7, 8, 9));
  EXPECT_EQ(b.CurrentTextColour(), QColor(1, 2, 3));
  b.SetCaption("Cancel");
  EXPECT_EQ(b.Caption(), "Cancel");
}

TEST_F(PngBtnTest, ANavigationButtonIsPressedByItsWindowOnly) {
  skin.Png("navi_dpi_nr.png", 80, 60, QColor(1, 1, 1));
  skin.Png("navi_dpi_ov.png", 80, 60, QColor(2, 2, 2));
  skin.Png("navi_dpi_dn.png", 80, 60, QColor(3, 3, 3));
  // The base name "navi_dpi" picks up the _nr, _ov and _dn pictures written just above.
  CNaviBtn b(&page, QRect(0, 0, 80, 60), "navi_dpi", "DPI");
  QSignalSpy clicks(&b, &QAbstractButton::clicked);
  // A click notifies but does not check the button; checking is left to setChecked.
  QTest::mouseClick(&b, Qt::LeftButton);
  EXPECT_EQ(clicks.count(), 1);
  EXPECT_FALSE(b.isChecked());
  b.setChecked(true);
  EXPECT_EQ(Pixel(b.CurrentImage(), 0, 0), QColor(3, 3, 3).rgb());
  // Once checked, a further click does not uncheck it.
  QTest::mouseClick(&b, Qt::LeftButton);
  EXPECT_TRUE(b.isChecked());
}

TEST_F(PngBtnTest, AComboButtonOffersItsItemsBelowItselfAndShowsTheChoice) {
  // The page is shown so that the menu's global position can be compared with combo.mapToGlobal.
  page.show();
  CComboBtn combo(&page, QRect(20, 30, 100, 22), "b_nr.png");
  combo.SetItems({"125 Hz", "250 Hz", "500 Hz", "1000 Hz"});
  QSignalSpy chosen(&combo, &CComboBtn::Chosen);
  // Choosing an item from code updates Current and the caption but emits no Chosen.
  combo.SetCurrent(1);
  EXPECT_EQ(combo.Current(), 1);
  EXPECT_EQ(combo.Caption(), "250 Hz");
  EXPECT_EQ(chosen.count(), 0);

  // A click opens a menu with one row per item, as wide as the combo (100) and placed directly
  // under it, 22 pixels down.
  QTest::mouseClick(&combo, Qt::LeftButton);
  CMenuDlg* menu = CMenuDlg::OpenMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->Rows().Count(), 4);
  EXPECT_EQ(menu->width(), 100);
  EXPECT_EQ(menu->geometry().topLeft(), combo.mapToGlobal(QPoint(0, 22)));
  // Clicking the centre of row 3 closes the menu, emits Chosen(3) and shows "1000 Hz" as the
  // caption.
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->RowRect(3).center());
  EXPECT_EQ(CMenuDlg::OpenMenu(), nullptr);
  ASSERT_EQ(chosen.count(), 1);
  EXPECT_EQ(chosen.at(0).at(0).toInt(), 3);
  EXPECT_EQ(combo.Current(), 3);
  EXPECT_EQ(combo.Caption(), "1000 Hz");
  // Setting a new item list drops the choice: Current goes to -1 and the caption to empty.
  combo.SetItems({"a"});
  EXPECT_EQ(combo.Current(), -1);
  EXPECT_EQ(combo.Caption(), "");
}

}  // namespace
}  // namespace varnel::ui
