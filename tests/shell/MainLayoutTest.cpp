/*
 * Checks ComputeLayout, which turns gVar's layout keys, a background width, a mode count and UI
 * metrics into the main window's rectangles. The expected values are traced from the default keys
 * below, at scale 1 and at scale 1.5.
 */
#include <gtest/gtest.h>

#include "config/AppConfig.h"
#include "shell/MainLayout.h"

namespace varnel {
namespace {

// Only the layout keys are set; every other GVar field keeps its default.
GVar DefaultLayoutKeys() {
  GVar g;
  g.ptMinBtn = {991, 8};
  g.ptResetBtn = {813, 769};
  g.rcNavi = {540, 22, 605, 77};
  g.nNaviSpc = 10;
  g.rcSubDlg = {0, 95, 1063, 760};
  g.ptKeyMsDlg = {790, 35};
  g.nProfileGpY = 580;
  g.rcWeb = {400, 773, 630, 793};
  return g;
}

TEST(MainLayoutTest, RectanglesFollowTheLayoutKeys) {
  const GVar g = DefaultLayoutKeys();
  const MainLayout l = ComputeLayout(g, 1100, 3, UiMetrics{});
  EXPECT_EQ(l.minBtn, (Rect{991, 8, 1004, 24}));
  EXPECT_EQ(l.exitBtn, (Rect{1031, 8, 1044, 24}));
  EXPECT_EQ(l.resetBtn, (Rect{813, 769, 929, 796}));
  EXPECT_EQ(l.applyBtn, (Rect{933, 769, 1043, 796}));
  EXPECT_EQ(l.navi[0], (Rect{540, 22, 605, 77}));
  // Each navigation button moves right by the width of 65 plus nNaviSpc of 10, so button 9 starts
  // at 540 + 9 × 75 = 1215.
  EXPECT_EQ(l.navi[1], (Rect{615, 22, 680, 77}));
  EXPECT_EQ(l.navi[9], (Rect{1215, 22, 1280, 77}));
  EXPECT_EQ(l.devSel[1], (Rect{356, 32, 417, 58}));
  EXPECT_EQ(l.devSel[2], (Rect{422, 32, 483, 58}));
  EXPECT_EQ(l.subDlg, (Rect{0, 95, 1100, 760}));  // right edge: the background's width
  EXPECT_EQ(l.keyMsDlg, (Rect{790, 35, 1030, 325}));
  EXPECT_EQ(l.addBtn, (Rect{27, 320, 49, 342}));
  EXPECT_EQ(l.delBtn, (Rect{59, 320, 81, 342}));
  EXPECT_EQ(l.editBtn, (Rect{91, 320, 113, 342}));
  EXPECT_EQ(l.modeBtn[0], (Rect{27, 113, 44, 130}));
  EXPECT_EQ(l.modeBtn[1], (Rect{108, 113, 125, 130}));
  EXPECT_EQ(l.web, g.rcWeb);
  EXPECT_EQ(l.powerBand, (Rect{27, 435, 247, 525}));
}

TEST(MainLayoutTest, ModeButtonSpacingAndLargeScreens) {
  GVar g = DefaultLayoutKeys();
  struct Case {
    int modes;
    int modeSp;
    int secondLeft;
  };
  // With nModeSp 0 the second button's left depends on the mode count, 108 for three and 144 for
  // two. A spacing of 40 places it at 27 + 17 + 40 = 84.
  for (const Case c : {Case{3, 0, 108}, Case{2, 0, 144}, Case{2, 40, 84}}) {
    g.Ms.nModeSp = c.modeSp;
    EXPECT_EQ(ComputeLayout(g, 1063, c.modes, UiMetrics{}).modeBtn[1].left, c.secondLeft) << c.modes;
  }
  g.Ms.nModeSp = 0;
  g.rcHomePageBtn = {10, 10, 50, 30};  // set: the web button stands there
  UiMetrics large;
  // At scale 1.5 the keys are multiplied: web {10,10,50,30} becomes {15,15,75,45} and profileGpY
  // 580 becomes 870.
  large.uiScale = 1.5f;
  large.largeUi = true;
  const MainLayout l = ComputeLayout(g, 1063, 3, large);
  EXPECT_EQ(l.resetBtn, (Rect{1219, 1153, 1393, 1194}));
  EXPECT_EQ(l.web, (Rect{15, 15, 75, 45}));
  EXPECT_EQ(l.profileGpY, 870);
}

}  // namespace
}  // namespace varnel
