/*
 * Tests the notification popup and the progress window against pictures the test writes into a
 * temporary default skin folder. Each Save writes one picture and reconfigures the skin, so only a
 * window built after the saves uses the pictures; without them the windows fall back to their own
 * drawing. The popup is cut into shape by exact matches of the cut colour. The progress window's
 * fill runs from x 0 to 45 + position × 441 / 100, and only Finish closes the window.
 */
#include <gtest/gtest.h>

#include <QBitmap>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "TestSupport.h"
#include "config/AppConfig.h"
#include "controls/qt/Skin.h"
#include "shell/qt/NotifyDlg.h"
#include "shell/qt/ProgressDlg.h"

namespace varnel::ui {
namespace {

// A default skin folder of the test's own pictures; the skin goes back to empty folders after.
class DefaultSkin : public ::testing::Test {
 protected:
  // The skin starts on folders that are still empty, so a dialog built before any Save has no
  // pictures.
  DefaultSkin() { Skin::Get().Configure(dir.path() / "skin", dir.path() / "skins", UiMetrics{}); }
  // The empty skin and a fresh gVar are put back so later tests see none of these pictures or
  // settings.
  ~DefaultSkin() override {
    Skin::Get().Configure({}, {}, UiMetrics{});
    gVar = GVar{};
  }
  void Save(const QImage& img, const char* name) {
    std::filesystem::create_directories(dir.path() / "skins");
    ASSERT_TRUE(img.save(QString::fromStdString((dir.path() / "skins" / name).string())));
    // The skin is reconfigured after each file is saved, so later dialogs use it.
    Skin::Get().Configure(dir.path() / "skin", dir.path() / "skins", UiMetrics{});
  }
  test::TempDir dir;
};

using NotifyDlgTest = DefaultSkin;

TEST_F(NotifyDlgTest, ToolWindowShapedByTheCutColour) {
  QImage bg(120, 100, QImage::Format_RGB32);
  bg.fill(QColor(0x30, 0x30, 0x30));
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) bg.setPixelColor(x, y, QColor(0x20, 0x20, 0x22));
  // This pixel differs from the cut colour #202022 by one in blue and stays in the mask, which
  // shows that only exact matches are cut.
  bg.setPixelColor(60, 50, QColor(0x20, 0x20, 0x23));  // one off: kept
  Save(bg, "notify.png");

  CNotifyDlg dlg(nullptr);
  const Qt::WindowFlags flags = dlg.windowFlags();
  for (Qt::WindowType f : {Qt::Tool, Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint,
                           Qt::WindowDoesNotAcceptFocus}) {
    EXPECT_TRUE(flags.testFlag(f)) << f;
  }
  EXPECT_TRUE(dlg.testAttribute(Qt::WA_ShowWithoutActivating));
  EXPECT_EQ(dlg.size(), QSize(120, 100));
  // (5, 5) lies in the 10 × 10 corner of cut colour, so it is outside the mask. (15, 5) has the
  // plain background colour and is inside.
  EXPECT_FALSE(dlg.mask().contains(QPoint(5, 5)));
  EXPECT_TRUE(dlg.mask().contains(QPoint(60, 50)));
  EXPECT_TRUE(dlg.mask().contains(QPoint(15, 5)));

  dlg.Show("DPI-3", "", "1600", "1000 Hz");
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_EQ(dlg.pos(), QPoint(50, 50));
  EXPECT_EQ(dlg.Opacity(), 200);
  EXPECT_FALSE(dlg.hasFocus());
}

TEST_F(NotifyDlgTest, WithoutPictureADarkPanelCentredOverTheMainWindow) {
  QWidget main;
  main.setGeometry(300, 200, 800, 600);
  main.show();
  CNotifyDlg dlg(&main);
  // Without a picture the popup is 180 × 180 and rounded.
  EXPECT_EQ(dlg.size(), QSize(180, 180));
  EXPECT_FALSE(dlg.mask().contains(QPoint(0, 0)));  // rounded corners cut away
  EXPECT_TRUE(dlg.mask().contains(QPoint(90, 90)));
  dlg.SetAnchor({0, 50});
  dlg.Show("DPI-3", "X 1600  Y 800", "1600", "1000 Hz");
  EXPECT_EQ(dlg.frameGeometry().center(), main.frameGeometry().center());
  const QImage shot = dlg.grab().toImage();
  // Some of the text colour is drawn in every band.
  const QRgb text = QColor(0x00, 0x9D, 0xC0).rgb();
  // Each of the four 45-pixel bands must contain the exact text colour somewhere, one band for
  // each of the four strings given to Show.
  for (int band = 0; band < 4; ++band) {
    bool found = false;
    for (int y = band * 45; y < (band + 1) * 45 && !found; ++y)
      for (int x = 0; x < 180 && !found; ++x) found = shot.pixel(x, y) == text;
    EXPECT_TRUE(found) << band;
  }
  shot.save("/tmp/varnel-notify.png");
}

using ProgressDlgTest = DefaultSkin;

TEST_F(ProgressDlgTest, OnlyTheProgramClosesIt) {
  QWidget owner;
  owner.setGeometry(200, 100, 1000, 700);
  owner.show();
  CProgressDlg dlg(&owner);
  EXPECT_EQ(dlg.windowTitle(), "MyProgressDlg");
  EXPECT_TRUE(dlg.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(dlg.isModal());
  dlg.SetPosition(150);
  // 150 is outside the range and gives 0. At 50 the fill is 45 + 50 × 441 / 100 = 45 + 220 = 265.
  EXPECT_EQ(dlg.Position(), 0);
  dlg.SetPosition(50);
  EXPECT_EQ(dlg.FillWidth(), 265);

  bool stillOpen = false;
  // Run blocks in its own event loop, so these key presses, reject and close run inside it. The
  // window is still open after all of them, and only Finish ends it, after which Run returns
  // Accepted.
  QTimer::singleShot(0, &dlg, [&] {
    for (Qt::Key k : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space})
      QTest::keyClick(&dlg, k);
    dlg.reject();
    dlg.close();
    stillOpen = dlg.isVisible();
    EXPECT_EQ(dlg.frameGeometry().center(), owner.frameGeometry().center());
    dlg.grab().save("/tmp/varnel-progress.png");
    dlg.Finish();
  });
  EXPECT_EQ(dlg.Run(), QDialog::Accepted);
  EXPECT_TRUE(stillOpen);
  EXPECT_FALSE(dlg.isVisible());
}

TEST_F(ProgressDlgTest, FillImageIsCutAtThePosition) {
  QImage bg(486, 56, QImage::Format_RGB32);
  bg.fill(Qt::black);
  QImage ov(486, 56, QImage::Format_RGB32);
  ov.fill(Qt::green);
  Save(bg, "progress_nr.png");
  Save(ov, "progress_ov.png");
  CProgressDlg dlg(nullptr);
  // The fill ends at 45 + 20 × 441 / 100 = 45 + 88 = 133, so x 132 shows the green fill and x 133
  // the black background.
  dlg.SetPosition(20);  // 45 + 88
  const QImage shot = dlg.grab().toImage();
  EXPECT_EQ(shot.pixelColor(132, 50), QColor(Qt::green));
  EXPECT_EQ(shot.pixelColor(133, 50), QColor(Qt::black));
}

}  // namespace
}  // namespace varnel::ui
