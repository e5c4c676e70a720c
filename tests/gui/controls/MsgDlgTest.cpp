/*
 * Drives the real message box in each mode. Callbacks registered with WhenModal act on the box
 * while Run blocks. Each test then checks what Run returned, along with the entered text, number,
 * modifier bits or captured keys. The fixture writes pictures that set the sizes: a 460×240 box,
 * 124×22 buttons, a 20×15 close button and 17×17 check boxes. Key-mode tests send key events with
 * native codes, because Qt's key value alone does not tell left from right.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include "GuiTestSupport.h"
#include "controls/qt/MsgDlg.h"
#include "controls/qt/PngBtn.h"
#include "platform/Log.h"

namespace varnel::ui {
namespace {

using test::WhenModal;

class MsgDlgTest : public ::testing::Test {
 protected:
  MsgDlgTest() {
    skin.Png("msg_nr.png", 460, 240, QColor(30, 34, 40));
    skin.Png("button_nr.png", 124, 22);
    skin.Png("button_ov.png", 124, 22, QColor(120, 150, 190));
    skin.Png("exit_nr.png", 20, 15);
    skin.Png("exit_ov.png", 20, 15);
    skin.Png("Check_nr.png", 17, 17);
    skin.Png("Check_dn.png", 17, 17, QColor(200, 200, 60));
  }
  test::SkinFixture skin;
  test::ScopedLook look;
};

// Sends a key with its native scan code (X11 key code) and keysym to a widget.
void SendKey(QWidget* to, QEvent::Type type, int key, Qt::KeyboardModifiers mods, quint32 scan,
             quint32 keysym) {
  // The scan code and keysym travel in the event, so the box can tell which side's key was
  // pressed.
  QKeyEvent e(type, key, mods, scan, keysym, 0);
  QApplication::sendEvent(to, &e);
}

TEST_F(MsgDlgTest, TheBoxTakesTheSizeOfItsPictureAndItsTitle) {
  CMsgDlg box(nullptr, MsgMode::Tell, "Hello", "Tips");
  EXPECT_EQ(box.size(), QSize(460, 240));
  EXPECT_EQ(box.windowTitle(), "VarnelMsgTopWindow");
  EXPECT_TRUE(box.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(box.HasBackgroundImage());
  // The single OK button uses the layout rectangle {168, 198, 292, 220} as position and size.
  EXPECT_EQ(box.OkButton()->geometry(), QRect(168, 198, 124, 22));
  EXPECT_EQ(box.OkButton()->Caption(), "OK");
  EXPECT_EQ(box.CancelButton(), nullptr);
  EXPECT_EQ(box.CloseButton()->geometry(), QRect(424, 10, 20, 15));
  EXPECT_EQ(box.Entry(), nullptr);
}

TEST_F(MsgDlgTest, LargeInterfaceScalesThePictureAndTheControls) {
  UiMetrics large;
  large.uiScale = 1.5f;
  large.largeUi = true;
  skin.Apply(large);
  CMsgDlg box(nullptr, MsgMode::YesNo, "Sure?", "Warning");
  // The layout scales by 1.5: 460×240 becomes 690×360, and the Yes button at 101, 198, 124×22
  // becomes 151, 297, 186×33.
  EXPECT_EQ(box.size(), QSize(690, 360));
  EXPECT_EQ(box.OkButton()->geometry(), QRect(151, 297, 186, 33));
  EXPECT_EQ(box.OkButton()->Caption(), "Yes");
  EXPECT_EQ(box.CancelButton()->Caption(), "No");
}

TEST_F(MsgDlgTest, WithoutAPictureTheBoxIsAPaintedPanel) {
  // A second fixture without pictures is now in place, so the box finds no background picture.
  test::SkinFixture bare;
  CMsgDlg box(nullptr, MsgMode::Tell, "Hello", "Tips");
  EXPECT_FALSE(box.HasBackgroundImage());
  EXPECT_EQ(box.size(), QSize(460, 240));
  EXPECT_FALSE(box.CloseButton()->HasImage());
  // Without its picture, the close button shows a caption instead.
  EXPECT_FALSE(box.CloseButton()->Caption().isEmpty());
  const QImage shot = box.grab().toImage();
  EXPECT_EQ(shot.size(), QSize(460, 240));
  WhenModal<CMsgDlg>([](CMsgDlg* b) { b->OkButton()->click(); });
  EXPECT_EQ(box.Run(), 1);
}

TEST_F(MsgDlgTest, TellReturnsOneHoweverItIsClosed) {
  CMsgDlg box(nullptr, MsgMode::Tell, "Hello", "Tips");
  WhenModal<CMsgDlg>([](CMsgDlg* b) { QTest::mouseClick(b->CloseButton(), Qt::LeftButton); });
  EXPECT_EQ(box.Run(), 1);
}

TEST_F(MsgDlgTest, YesNoAnswersOneForYesAndZeroForNoAndForTheCloseButton) {
  {
    CMsgDlg box(nullptr, MsgMode::YesNo, "Sure?", "Warning");
    WhenModal<CMsgDlg>([](CMsgDlg* b) { QTest::mouseClick(b->OkButton(), Qt::LeftButton); });
    EXPECT_EQ(box.Run(), 1);
  }
  {
    CMsgDlg box(nullptr, MsgMode::YesNo, "Sure?", "Warning");
    WhenModal<CMsgDlg>([](CMsgDlg* b) { QTest::mouseClick(b->CancelButton(), Qt::LeftButton); });
    EXPECT_EQ(box.Run(), 0);
  }
  {
    CMsgDlg box(nullptr, MsgMode::YesNo, "Sure?", "Warning");
    WhenModal<CMsgDlg>([](CMsgDlg* b) { QTest::mouseClick(b->CloseButton(), Qt::LeftButton); });
    EXPECT_EQ(box.Run(), 0);
  }
}

TEST_F(MsgDlgTest, TextConfirmedEmptyEndsAsCancelDoes) {
  CMsgDlg box(nullptr, MsgMode::Text, "Name?", "Info");
  ASSERT_NE(box.Entry(), nullptr);
  EXPECT_EQ(box.Entry()->geometry(), QRect(50, 150, 360, 22));
  WhenModal<CMsgDlg>([](CMsgDlg* b) { QTest::mouseClick(b->OkButton(), Qt::LeftButton); });
  // OK with an empty entry returns 0, the same as Cancel.
  EXPECT_EQ(box.Run(), 0);
  EXPECT_EQ(box.EnteredText(), "");
}

TEST_F(MsgDlgTest, TextIsHandedBackUpTo259Characters) {
  CMsgDlg box(nullptr, MsgMode::Text, "Name?", "Info");
  box.SetText(QString(300, QChar('x')));
  WhenModal<CMsgDlg>([](CMsgDlg* b) { b->OkButton()->click(); });
  EXPECT_EQ(box.Run(), 1);
  // 300 characters go in and 259 come back.
  EXPECT_EQ(box.EnteredText().size(), 259);
}

TEST_F(MsgDlgTest, TheCallersMaximumLengthLimitsTheEntryAndCancelGivesZero) {
  CMsgDlg box(nullptr, MsgMode::Text, "Name?", "Info");
  box.SetMaxLength(5);
  WhenModal<CMsgDlg>([](CMsgDlg* b) {
    QTest::keyClicks(b->Entry(), "abcdefgh");
    // SetMaxLength(5) cuts the typing to five characters.
    EXPECT_EQ(b->Entry()->text(), "abcde");
    QTest::mouseClick(b->CancelButton(), Qt::LeftButton);
  });
  EXPECT_EQ(box.Run(), 0);
}

TEST_F(MsgDlgTest, EscapeSpaceAndF1AreSwallowedAndEnterIsOk) {
  CMsgDlg box(nullptr, MsgMode::Text, "Name?", "Info");
  bool stillOpen = false;
  WhenModal<CMsgDlg>([&](CMsgDlg* b) {
    QTest::keyClicks(b->Entry(), "ab");
    QTest::keyClick(b->Entry(), Qt::Key_Space);
    QTest::keyClick(b->Entry(), Qt::Key_Escape);
    QTest::keyClick(b->Entry(), Qt::Key_F1);
    // Escape sent to the box itself is swallowed too.
    QTest::keyClick(b, Qt::Key_Escape);
    QTest::keyClicks(b->Entry(), "c");
    // Visibility is read before Return, to prove the swallowed keys did not close the box.
    stillOpen = b->isVisible();
    QTest::keyClick(b->Entry(), Qt::Key_Return);
  });
  EXPECT_EQ(box.Run(), 1);
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(box.EnteredText(), "abc");
}

TEST_F(MsgDlgTest, EnterIsOkInTellAndYesNo) {
  CMsgDlg box(nullptr, MsgMode::YesNo, "Sure?", "Warning");
  WhenModal<CMsgDlg>([](CMsgDlg* b) {
    QTest::keyClick(b, Qt::Key_Escape);
    // Keypad Enter counts as Enter, and the Escape before it is ignored.
    QTest::keyClick(b, Qt::Key_Enter, Qt::KeypadModifier);
  });
  EXPECT_EQ(box.Run(), 1);
}

TEST_F(MsgDlgTest, NumberTakesDigitsOnlyAndEmptyIsZero) {
  {
    CMsgDlg box(nullptr, MsgMode::Number, "How many?", "Info");
    WhenModal<CMsgDlg>([](CMsgDlg* b) {
      QTest::keyClicks(b->Entry(), "12a-3");
      // Letters and the minus sign are filtered out as they are typed.
      EXPECT_EQ(b->Entry()->text(), "123");
      b->OkButton()->click();
    });
    EXPECT_EQ(box.Run(), 1);
    EXPECT_EQ(box.EnteredNumber(), 123);
  }
  {
    CMsgDlg box(nullptr, MsgMode::Number, "How many?", "Info");
    WhenModal<CMsgDlg>([](CMsgDlg* b) { b->OkButton()->click(); });
    EXPECT_EQ(box.Run(), 1);
    EXPECT_EQ(box.EnteredNumber(), 0);
  }
}

TEST_F(MsgDlgTest, KeyModeCapturesRightAltAlone) {
  CMsgDlg box(nullptr, MsgMode::Key, "Press keys", "Info");
  ASSERT_NE(box.Entry(), nullptr);
  EXPECT_TRUE(box.Entry()->isReadOnly());
  QString shown;
  WhenModal<CMsgDlg>([&](CMsgDlg* b) {
    SendKey(b->Entry(), QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier, 108, 0xFFEA);
    SendKey(b->Entry(), QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier, 108, 0xFFEA);
    // The text is read after the release, when the lone right Alt counts as a whole combination.
    shown = b->Entry()->text();
    b->OkButton()->click();
  });
  EXPECT_EQ(box.Run(), 1);
  EXPECT_EQ(shown, "R-Alt");
  EXPECT_EQ(box.CapturedUsbModifiers(), 0x40);
  // No ordinary key was pressed, so both key slots stay 0.
  EXPECT_EQ(box.CapturedKeys(), (std::array<uint8_t, 2>{}));
}

TEST_F(MsgDlgTest, KeyModeCapturesLeftCtrlThenLeftShiftAndEveryOtherKey) {
  CMsgDlg box(nullptr, MsgMode::Key, "Press keys", "Info");
  QString first;
  bool open = false;
  WhenModal<CMsgDlg>([&](CMsgDlg* b) {
    SendKey(b->Entry(), QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier, 37, 0xFFE3);
    SendKey(b->Entry(), QEvent::KeyPress, Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier,
            50, 0xFFE1);
    SendKey(b->Entry(), QEvent::KeyRelease, Qt::Key_Shift, Qt::ControlModifier, 50, 0xFFE1);
    SendKey(b->Entry(), QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier, 37, 0xFFE3);
    first = b->Entry()->text();
    // Escape, Tab and Enter are captured too: the box stays open.
    QTest::keyClick(b->Entry(), Qt::Key_Escape);
    // Tab sent to the box, not to the entry, is still captured.
    QTest::keyClick(b, Qt::Key_Tab);
    QTest::keyClick(b->Entry(), Qt::Key_Return);
    open = b->isVisible();
    QTest::mouseClick(b->OkButton(), Qt::LeftButton);
  });
  EXPECT_EQ(box.Run(), 1);
  EXPECT_EQ(first, "L-Ctrl + L-Shift");
  EXPECT_TRUE(open);
  EXPECT_EQ(box.CapturedUsbModifiers(), 0);
  // Each of Escape, Tab and Enter was pressed and released on its own, so each started a new
  // combination. The last one is Enter 0x0D with no modifiers.
  EXPECT_EQ(box.CapturedKeys(), (std::array<uint8_t, 2>{0x0D, 0}));  // the last combination
}

TEST_F(MsgDlgTest, KeyModeModifierBoxesSetTheirBitsWhenShown) {
  CMsgDlg box(nullptr, MsgMode::Key, "Press keys", "Info");
  ASSERT_NE(box.ModifierBox(0), nullptr);
  EXPECT_FALSE(box.ModifierBox(0)->isVisibleTo(&box));
  box.SetShowModifierBoxes(true);
  EXPECT_TRUE(box.ModifierBox(0)->isVisibleTo(&box));
  // Box i sits at x 52 + 50 × i.
  EXPECT_EQ(box.ModifierBox(0)->geometry(), QRect(52, 187, 17, 17));
  EXPECT_EQ(box.ModifierBox(3)->geometry(), QRect(202, 187, 17, 17));
  WhenModal<CMsgDlg>([](CMsgDlg* b) {
    QTest::mouseClick(b->ModifierBox(0), Qt::LeftButton);
    QTest::mouseClick(b->ModifierBox(2), Qt::LeftButton);
    QTest::mouseClick(b->ModifierBox(3), Qt::LeftButton);
    // The second click unchecks box 3. Boxes 0 and 2 remain, and box i gives bit 1 << i, so the
    // result is 0x01 | 0x04.
    QTest::mouseClick(b->ModifierBox(3), Qt::LeftButton);
    b->OkButton()->click();
  });
  EXPECT_EQ(box.Run(), 1);
  EXPECT_EQ(box.Modifiers(), 0x01 | 0x04);
}

TEST_F(MsgDlgTest, KeyModeCancelGivesZero) {
  CMsgDlg box(nullptr, MsgMode::Key, "Press keys", "Info");
  WhenModal<CMsgDlg>([](CMsgDlg* b) { b->CancelButton()->click(); });
  EXPECT_EQ(box.Run(), 0);
}

TEST_F(MsgDlgTest, TheLogButtonSavesAndTellsSo) {
  ErrLog().Clear();  // an empty collection saves without writing
  CMsgDlg box(nullptr, MsgMode::Tell, "Device not found", "Error");
  EXPECT_FALSE(box.LogButton()->isVisibleTo(&box));
  box.SetLogButton(true);
  EXPECT_TRUE(box.LogButton()->isVisibleTo(&box));
  // In a 240-high box the log button's top is 240 − 40 = 200.
  EXPECT_EQ(box.LogButton()->geometry(), QRect(380, 200, 70, 25));
  QString told, caption;
  WhenModal<CMsgDlg>([&](CMsgDlg* outer) {
    WhenModal<CMsgDlg>([&, outer](CMsgDlg* inner) {
      // The nested callback may first see the outer box, so it skips that one and acts only on the
      // box opened by the log button.
      if (inner == outer) return;
      told = inner->Message();
      caption = inner->Caption();
      inner->OkButton()->click();
    });
    outer->LogButton()->click();
    outer->OkButton()->click();
  });
  EXPECT_EQ(box.Run(), 1);
  // Saving the log shows a second box with this message and the caption Tips.
  EXPECT_EQ(told, "OK ErrLog.dft");
  EXPECT_EQ(caption, "Tips");
}

TEST_F(MsgDlgTest, TheBoxIsCentredOnItsOwnersWindow) {
  QWidget owner;
  owner.setGeometry(100, 100, 1000, 800);
  owner.show();
  CMsgDlg box(&owner, MsgMode::Tell, "Hello", "Tips");
  QPoint centre;
  WhenModal<CMsgDlg>([&](CMsgDlg* b) {
    centre = b->geometry().center();
    b->OkButton()->click();
  });
  box.Run();
  // Two pixels of slack allow for rounding when centring.
  EXPECT_LE((centre - owner.frameGeometry().center()).manhattanLength(), 2);
}

TEST_F(MsgDlgTest, StaticHelpers) {
  WhenModal<CMsgDlg>([](CMsgDlg* b) {
    // The initial text starts selected, so End clears the selection before typing. Otherwise the
    // typed text would replace "My ".
    EXPECT_EQ(b->Entry()->selectedText(), "My ");  // the initial text is selected
    QTest::keyClick(b->Entry(), Qt::Key_End);
    QTest::keyClicks(b->Entry(), "Profile");
    b->OkButton()->click();
  });
  // AskText returns the text on OK, limited here to 20 characters.
  EXPECT_EQ(CMsgDlg::AskText(nullptr, "Name?", "Info", 20, "My "), std::optional<QString>("My Profile"));
  WhenModal<CMsgDlg>([](CMsgDlg* b) { b->CancelButton()->click(); });
  // Cancel gives no value.
  EXPECT_EQ(CMsgDlg::AskText(nullptr, "Name?", "Info"), std::nullopt);
  WhenModal<CMsgDlg>([](CMsgDlg* b) { b->OkButton()->click(); });
  // Ask is true when Yes is clicked.
  EXPECT_TRUE(CMsgDlg::Ask(nullptr, "Sure?", "Warning"));
  WhenModal<CMsgDlg>([](CMsgDlg* b) { b->OkButton()->click(); });
  // Tell shows one box, which the registered callback closes with OK.
  CMsgDlg::Tell(nullptr, "Done", "Tips");
}

}  // namespace
}  // namespace varnel::ui
