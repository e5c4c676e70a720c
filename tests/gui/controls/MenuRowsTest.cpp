/*
 * Checks MenuRows, which holds the row geometry and click rules of a menu with no widget behind
 * it. Also checks the free helpers for row height and for placing popups inside a screen
 * rectangle.
 */
#include <gtest/gtest.h>

#include "controls/MenuRows.h"

namespace varnel::ui {
namespace {

// Five rows: items are 24 high and the separator is 7 high.
MenuRows Sample() {
  MenuRows rows;
  // item, separator, disabled item, item with sub-menu, item
  rows.Set({{}, {true, true, false}, {false, false, false}, {false, true, true}, {}}, 24, 7);
  return rows;
}

TEST(MenuRowsTest, RowsStackWithThinSeparators) {
  const MenuRows rows = Sample();
  EXPECT_EQ(rows.Count(), 5);
  EXPECT_EQ(rows.Top(0), 0);
  EXPECT_EQ(rows.Top(1), 24);
  EXPECT_EQ(rows.Height(1), 7);
  EXPECT_EQ(rows.Top(2), 31);
  // Top(4) = 24 + 7 + 24 + 24 = 79, and the last row's 24 brings the total to 103.
  EXPECT_EQ(rows.Top(4), 79);
  EXPECT_EQ(rows.TotalHeight(), 103);
  EXPECT_EQ(rows.RowAt(0), 0);
  EXPECT_EQ(rows.RowAt(23), 0);
  EXPECT_EQ(rows.RowAt(24), 1);
  EXPECT_EQ(rows.RowAt(31), 2);
  EXPECT_EQ(rows.RowAt(102), 4);
  // One past the bottom and negative positions hit no row.
  EXPECT_EQ(rows.RowAt(103), -1);
  EXPECT_EQ(rows.RowAt(-1), -1);
}

TEST(MenuRowsTest, OnlyEnabledItemsAnswerClicks) {
  const MenuRows rows = Sample();
  EXPECT_EQ(rows.ClickAt(0), MenuRows::Click::Choose);
  EXPECT_EQ(rows.ClickAt(1), MenuRows::Click::None);  // separator
  EXPECT_EQ(rows.ClickAt(2), MenuRows::Click::None);  // disabled
  EXPECT_EQ(rows.ClickAt(3), MenuRows::Click::OpenSub);
  EXPECT_EQ(rows.ClickAt(-1), MenuRows::Click::None);
  EXPECT_EQ(rows.ClickAt(5), MenuRows::Click::None);
}

TEST(MenuRowsTest, KeyboardSteppingSkipsSeparatorsAndDisabledItemsAndWraps) {
  const MenuRows rows = Sample();
  EXPECT_EQ(rows.Next(-1, 1), 0);
  // Stepping down from row 0 skips the separator and the disabled row and lands on row 3.
  EXPECT_EQ(rows.Next(0, 1), 3);
  EXPECT_EQ(rows.Next(3, 1), 4);
  // Past the last row it wraps to the first. Stepping backwards from -1 starts at the last row.
  EXPECT_EQ(rows.Next(4, 1), 0);
  EXPECT_EQ(rows.Next(0, -1), 4);
  EXPECT_EQ(rows.Next(-1, -1), 4);
  MenuRows none;
  none.Set({{true, true, false}}, 24, 7);
  // With no selectable row at all, the result is -1.
  EXPECT_EQ(none.Next(-1, 1), -1);
}

TEST(MenuRowsTest, RowHeightComesFromThePictureOrTheFont) {
  EXPECT_EQ(MenuRowHeight(26, 17), 26);
  // With no picture height the row is 27, ten more than the font's 17.
  EXPECT_EQ(MenuRowHeight(0, 17), 27);
}

TEST(MenuRowsTest, MenusStayOnTheScreen) {
  const Rect screen{0, 0, 1920, 1080};
  EXPECT_EQ(PlacePopup({100, 200}, 150, 300, 20, screen), (Point{100, 200}));
  // A menu that would end past 1920 is moved back to 1920 − 150 = 1770. In the next case there is
  // no room below 1000 + 300, so the menu moves up to 1000 − 20 − 300 = 680.
  EXPECT_EQ(PlacePopup({1850, 200}, 150, 300, 20, screen), (Point{1770, 200}));
  // No room below: above the anchor.
  EXPECT_EQ(PlacePopup({100, 1000}, 150, 300, 20, screen), (Point{100, 680}));
  // Sub-menus open to the right of their row, else to the left.
  EXPECT_EQ(PlaceSubMenu({100, 50, 250, 74}, 150, 100, screen), (Point{250, 50}));
  // 1850 + 150 passes 1920, so the sub-menu opens to the left at 1700 − 150 = 1550.
  EXPECT_EQ(PlaceSubMenu({1700, 50, 1850, 74}, 150, 100, screen), (Point{1550, 50}));
  // 1000 + 100 passes 1080, so the sub-menu is raised to 1080 − 100 = 980.
  EXPECT_EQ(PlaceSubMenu({100, 1000, 250, 1024}, 150, 100, screen), (Point{250, 980}));
}

// 0x400 is the Windows WM_USER base.
TEST(MenuRowsTest, TheCommandMessageIsWmUserPlus119) { EXPECT_EQ(kMenuCommandMessage, 0x400u + 119u); }

}  // namespace
}  // namespace varnel::ui
