/*
 * Exercises the popup menu widget from opening to closing. It opens at a point with a handler and
 * a context value, and takes its size from the menu pictures. It closes on a choice, Escape or an
 * outside click. It covers keyboard and pointer navigation, sub-menus, and fallbacks for missing
 * pictures. CMenuDlg keeps one open menu, reported by OpenMenu and closed by CloseOpen; a chosen
 * item calls the handler with its command and the context, and the menu then deletes itself later.
 * Warnings go to a RecordingUiPort, where the tests read them.
 */
#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>

#include "GuiTestSupport.h"
#include "controls/qt/MenuDlg.h"
#include "platform/UiPort.h"

namespace varnel::ui {
namespace {

class MenuDlgTest : public ::testing::Test {
 protected:
  // scoped is built from port, which is declared before it and so already exists.
  MenuDlgTest() : scoped(port) { owner.setGeometry(100, 100, 600, 400); }
  ~MenuDlgTest() override {
    // Closes any menu left open and runs the pending deferred deletes, so no menu outlives the
    // fixture.
    CMenuDlg::CloseOpen();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  void Pictures() {
    // Row height and menu width come from these 150×24 pictures.
    skin.Png("menu_nr.png", 150, 24, QColor(25, 25, 25), true);
    skin.Png("menu_ov.png", 150, 24, QColor(60, 60, 60), true);
  }
  // Five rows: Copy 11, a separator, disabled Paste 12, More with sub-items Left 21 and Right 22,
  // and Delete 13.
  std::vector<MenuItem> Items() {
    std::vector<MenuItem> items;
    items.push_back({"Copy", 11});
    items.push_back({"", 0, {}, true});
    items.push_back({"Paste", 12, {}, false, false});
    items.push_back({"More", 0, {{"Left", 21}, {"Right", 22}}});
    items.push_back({"Delete", 13});
    return items;
  }

  test::SkinFixture skin;
  test::ScopedLook look;
  RecordingUiPort port;
  ScopedUiPort scoped;
  QWidget owner;
  std::vector<std::pair<int, int>> chosen;
  CMenuDlg::Handler handler = [this](int command, int context) {
    chosen.emplace_back(command, context);
  };
};

TEST_F(MenuDlgTest, RowsAreAsHighAsTheItemPictureAndTheMenuAsWide) {
  Pictures();
  CMenuDlg* menu = CMenuDlg::Open(&owner, Items(), QPoint(300, 200), 7, handler);
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(menu->isVisible());
  EXPECT_TRUE(menu->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(menu->Rows().RowHeight(), 24);
  EXPECT_EQ(menu->width(), 150);
  // Four item rows at 24 each, plus the separator row's own height.
  EXPECT_EQ(menu->height(), 4 * 24 + menu->Rows().Height(1));
  EXPECT_EQ(menu->geometry().topLeft(), QPoint(300, 200));
  EXPECT_TRUE(port.Messages().empty());
  // The last argument sets the width to 220. This second Open also takes the place of the first
  // menu.
  CMenuDlg* wide = CMenuDlg::Open(&owner, Items(), QPoint(300, 200), 7, handler, 220);
  EXPECT_EQ(wide->width(), 220);
}

TEST_F(MenuDlgTest, AClickOnAnItemCallsTheHandlerWithCommandAndContextAndCloses) {
  Pictures();
  CMenuDlg* menu = CMenuDlg::Open(&owner, Items(), QPoint(300, 200), 7, handler);
  ASSERT_NE(menu, nullptr);
  QPointer<CMenuDlg> guard(menu);
  // Row 4 is Delete, so the handler gets command 13 with context 7.
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->RowRect(4).center());
  EXPECT_EQ(chosen, (std::vector<std::pair<int, int>>{{13, 7}}));
  EXPECT_EQ(CMenuDlg::OpenMenu(), nullptr);
  // The menu deletes itself through a deferred delete, so the guard turns null only after those
  // events run.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(guard.isNull());  // it deleted itself
}

TEST_F(MenuDlgTest, SeparatorsAndDisabledItemsDoNothing) {
  Pictures();
  CMenuDlg* menu = CMenuDlg::Open(&owner, Items(), QPoint(300, 200), 7, handler);
  // Row 1 is the separator and row 2 is the disabled Paste. Neither calls the handler, and the
  // menu stays open.
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->RowRect(1).center());
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->RowRect(2).center());
  EXPECT_TRUE(chosen.empty());
  EXPECT_EQ(CMenuDlg::OpenMenu(), menu);
}

TEST_F(MenuDlgTest, OnlyOneMenuIsOpenAtATime) {
  Pictures();
  QPointer<CMenuDlg> first = CMenuDlg::Open(&owner, Items(), QPoint(300, 200), 1, handler);
  ASSERT_EQ(CMenuDlg::OpenMenu(), first.data());
  QPointer<CMenuDlg> second = CMenuDlg::Open(&owner, Items(), QPoint(320, 220), 2, handler);
  EXPECT_EQ(CMenuDlg::OpenMenu(), second.data());
  // The first menu may already be deleted or only hidden; either counts as closed.
  EXPECT_TRUE(first.isNull() || !first->isVisible());
  CMenuDlg::CloseOpen();
  EXPECT_EQ(CMenuDlg::OpenMenu(), nullptr);
  EXPECT_FALSE(second->isVisible());
  EXPECT_TRUE(chosen.empty());
}

TEST_F(MenuDlgTest, EscapeAndAClickOutsideClose) {
  Pictures();
  CMenuDlg* menu = CMenuDlg::Open(&owner, Items(), QPoint(300, 200), 1, handler);
  QTest::keyClick(menu, Qt::Key_Escape);
  EXPECT_EQ(CMenuDlg::OpenMenu(), nullptr);
  menu = CMenuDlg::Open(&owner, Items(), QPoint(300, 200), 1, handler);
  // A point left of and above the menu counts as a click outside it.
  QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(-20, -20));
  EXPECT_EQ(CMenuDlg::OpenMenu(), nullptr);
  EXPECT_TRUE(chosen.empty());
}

TEST_F(MenuDlgTest, TheKeyboardMovesAndChooses) {
  Pictures();
  CMenuDlg* menu = CMenuDlg::Open(&owner, Items(), QPoint(300, 200), 5, handler);
  QTest::keyClick(menu, Qt::Key_Down);
  EXPECT_EQ(menu->HoverRow(), 0);
  QTest::keyClick(menu, Qt::Key_Down);
  EXPECT_EQ(menu->HoverRow(), 3);  // past the separator and the disabled item
  QTest::keyClick(menu, Qt::Key_Right);
  ASSERT_NE(menu->SubMenu(), nullptr);
  QTest::keyClick(menu, Qt::Key_Down);
  // Return chooses Right, the second sub-item, and reports the top menu's context 5.
  QTest::keyClick(menu, Qt::Key_Return);
  EXPECT_EQ(chosen, (std::vector<std::pair<int, int>>{{22, 5}}));
}

TEST_F(MenuDlgTest, ASubMenuOpensNextToItsRowWhenThePointerMovesOntoIt) {
  Pictures();
  CMenuDlg* menu = CMenuDlg::Open(&owner, Items(), QPoint(300, 200), 9, handler);
  QTest::mouseMove(menu, menu->RowRect(0).center());
  EXPECT_EQ(menu->HoverRow(), 0);
  EXPECT_EQ(menu->SubMenu(), nullptr);
  QTest::mouseMove(menu, menu->RowRect(3).center());
  CMenuDlg* sub = menu->SubMenu();
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(menu->SubRow(), 3);
  EXPECT_TRUE(sub->isVisible());
  // The sub-menu's top left is the parent's right edge at the top of row 3, in screen coordinates.
  EXPECT_EQ(sub->geometry().topLeft(), menu->mapToGlobal(QPoint(menu->width(), menu->RowRect(3).top())));
  EXPECT_EQ(sub->Rows().Count(), 2);
  EXPECT_EQ(CMenuDlg::OpenMenu(), menu);  // the sub-menu is part of the open menu
  // Moving onto another row closes it.
  QTest::mouseMove(menu, menu->RowRect(4).center());
  EXPECT_EQ(menu->SubMenu(), nullptr);
  QTest::mouseMove(menu, menu->RowRect(3).center());
  sub = menu->SubMenu();
  ASSERT_NE(sub, nullptr);
  // A click in the sub-menu reports the top menu's context 9 and closes the whole menu.
  QTest::mouseClick(sub, Qt::LeftButton, {}, sub->RowRect(0).center());
  EXPECT_EQ(chosen, (std::vector<std::pair<int, int>>{{21, 9}}));
  EXPECT_EQ(CMenuDlg::OpenMenu(), nullptr);
}

TEST_F(MenuDlgTest, BmpPicturesStandInForMissingPngs) {
  QPixmap px(130, 30);
  px.fill(Qt::darkGray);
  // Only a BMP exists, with no PNG. Its 130×30 size sets the row height and the width, and no
  // warning is sent.
  px.save(QString::fromStdString((skin.DefaultDir() / "menu_nr.bmp").string()), "BMP");
  skin.Apply();
  CMenuDlg* menu = CMenuDlg::Open(&owner, Items(), QPoint(300, 200), 1, handler);
  EXPECT_EQ(menu->Rows().RowHeight(), 30);
  EXPECT_EQ(menu->width(), 130);
  EXPECT_TRUE(port.Messages().empty());
}

TEST_F(MenuDlgTest, WithoutItemPictureItSaysSoAndStillOpens) {
  CMenuDlg* menu = CMenuDlg::Open(&owner, Items(), QPoint(300, 200), 3, handler);
  ASSERT_NE(menu, nullptr);
  const auto messages = port.Messages();
  ASSERT_EQ(messages.size(), 1u);
  // Without menu pictures, one warning with exactly this text and caption is sent. The rows then
  // take a height of their own, and clicks still work.
  EXPECT_EQ(messages[0].text, "Menu item height is 0");
  EXPECT_EQ(messages[0].caption, "Warring");
  EXPECT_TRUE(menu->isVisible());
  EXPECT_GT(menu->Rows().RowHeight(), 10);
  EXPECT_GT(menu->width(), 50);
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->RowRect(0).center());
  EXPECT_EQ(chosen, (std::vector<std::pair<int, int>>{{11, 3}}));
}

TEST_F(MenuDlgTest, AnEmptyMenuDoesNotOpen) {
  Pictures();
  // An empty item list opens nothing and returns null.
  EXPECT_EQ(CMenuDlg::Open(&owner, {}, QPoint(0, 0), 0, handler), nullptr);
  EXPECT_EQ(CMenuDlg::OpenMenu(), nullptr);
}

}  // namespace
}  // namespace varnel::ui
