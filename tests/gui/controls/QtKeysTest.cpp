/*
 * Tests VkFromQtKey, which turns a Qt key press into a numeric virtual-key code. Vk builds a
 * QKeyEvent from a key, modifiers, native scan code and native keysym, so each case fixes exactly
 * which of those the mapping can use. Left and right modifiers are told apart by scan code, then
 * by keysym, and default to left. Keypad keys are recognised by KeypadModifier. Symbols with no
 * mapping of their own fall back to the key's position as given by the scan code, and give 0
 * without one.
 */
#include <gtest/gtest.h>

#include <QKeyEvent>

#include "controls/qt/QtKeys.h"

namespace varnel::ui {
namespace {

// keysym goes into the event's native virtual key, and the event carries no text.
uint32_t Vk(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, quint32 scan = 0,
            quint32 keysym = 0) {
  const QKeyEvent e(QEvent::KeyPress, key, mods, scan, keysym, 0);
  return VkFromQtKey(e);
}

// The same Qt key gives different codes for different scan codes; Super_L and Super_R give the
// same codes as Meta on those scan codes.
TEST(QtKeysTest, LeftAndRightModifiersByScanCode) {
  EXPECT_EQ(Vk(Qt::Key_Control, Qt::ControlModifier, 37), 0xA2u);
  EXPECT_EQ(Vk(Qt::Key_Control, Qt::ControlModifier, 105), 0xA3u);
  EXPECT_EQ(Vk(Qt::Key_Shift, Qt::ShiftModifier, 50), 0xA0u);
  EXPECT_EQ(Vk(Qt::Key_Shift, Qt::ShiftModifier, 62), 0xA1u);
  EXPECT_EQ(Vk(Qt::Key_Alt, Qt::AltModifier, 64), 0xA4u);
  EXPECT_EQ(Vk(Qt::Key_Alt, Qt::AltModifier, 108), 0xA5u);
  EXPECT_EQ(Vk(Qt::Key_Meta, Qt::MetaModifier, 133), 0x5Bu);
  EXPECT_EQ(Vk(Qt::Key_Meta, Qt::MetaModifier, 134), 0x5Cu);
  EXPECT_EQ(Vk(Qt::Key_Super_L, Qt::NoModifier, 133), 0x5Bu);
  EXPECT_EQ(Vk(Qt::Key_Super_R, Qt::NoModifier, 134), 0x5Cu);
}

// With scan code 0, the keysym picks the side. A bare Shift gives the left code, and AltGr gives
// the same code as right Alt.
TEST(QtKeysTest, WithoutScanCodeTheKeysymTellsTheSideAndLeftIsTheDefault) {
  EXPECT_EQ(Vk(Qt::Key_Control, Qt::NoModifier, 0, 0xFFE4), 0xA3u);
  EXPECT_EQ(Vk(Qt::Key_Alt, Qt::NoModifier, 0, 0xFFEA), 0xA5u);
  EXPECT_EQ(Vk(Qt::Key_Shift), 0xA0u);
  EXPECT_EQ(Vk(Qt::Key_AltGr), 0xA5u);
}

// Letters and digits map to their uppercase ASCII characters. Shifted symbols map to the digit key
// they share on a US layout, so '!' gives '1'. Function keys are consecutive: F12 is 0x70 + 11 =
// 0x7B and F24 is 0x70 + 23 = 0x87.
TEST(QtKeysTest, LettersDigitsAndFunctionKeys) {
  EXPECT_EQ(Vk(Qt::Key_A), uint32_t{'A'});
  EXPECT_EQ(Vk(Qt::Key_Z), uint32_t{'Z'});
  EXPECT_EQ(Vk(Qt::Key_0), uint32_t{'0'});
  EXPECT_EQ(Vk(Qt::Key_9), uint32_t{'9'});
  EXPECT_EQ(Vk(Qt::Key_Exclam, Qt::ShiftModifier), uint32_t{'1'});
  EXPECT_EQ(Vk(Qt::Key_ParenRight, Qt::ShiftModifier), uint32_t{'0'});
  EXPECT_EQ(Vk(Qt::Key_F1), 0x70u);
  EXPECT_EQ(Vk(Qt::Key_F12), 0x7Bu);
  EXPECT_EQ(Vk(Qt::Key_F24), 0x87u);
}

TEST(QtKeysTest, NavigationEditingAndControlKeys) {
  EXPECT_EQ(Vk(Qt::Key_Left), 0x25u);
  EXPECT_EQ(Vk(Qt::Key_Up), 0x26u);
  EXPECT_EQ(Vk(Qt::Key_Right), 0x27u);
  EXPECT_EQ(Vk(Qt::Key_Down), 0x28u);
  EXPECT_EQ(Vk(Qt::Key_Home), 0x24u);
  EXPECT_EQ(Vk(Qt::Key_End), 0x23u);
  EXPECT_EQ(Vk(Qt::Key_PageUp), 0x21u);
  EXPECT_EQ(Vk(Qt::Key_PageDown), 0x22u);
  EXPECT_EQ(Vk(Qt::Key_Insert), 0x2Du);
  EXPECT_EQ(Vk(Qt::Key_Delete), 0x2Eu);
  EXPECT_EQ(Vk(Qt::Key_Return), 0x0Du);
  // Keypad Enter and Shift+Tab (Backtab) give the same codes as Return and Tab.
  EXPECT_EQ(Vk(Qt::Key_Enter, Qt::KeypadModifier), 0x0Du);
  EXPECT_EQ(Vk(Qt::Key_Escape), 0x1Bu);
  EXPECT_EQ(Vk(Qt::Key_Space), 0x20u);
  EXPECT_EQ(Vk(Qt::Key_Tab), 0x09u);
  EXPECT_EQ(Vk(Qt::Key_Backtab, Qt::ShiftModifier), 0x09u);
  EXPECT_EQ(Vk(Qt::Key_Backspace), 0x08u);
  EXPECT_EQ(Vk(Qt::Key_CapsLock), 0x14u);
  EXPECT_EQ(Vk(Qt::Key_Print), 0x2Cu);
  EXPECT_EQ(Vk(Qt::Key_Menu), 0x5Du);
}

TEST(QtKeysTest, TheKeypadByItsModifier) {
  // Keypad digits are consecutive from 0x60, so keypad 5 gives 0x65.
  EXPECT_EQ(Vk(Qt::Key_0, Qt::KeypadModifier), 0x60u);
  EXPECT_EQ(Vk(Qt::Key_5, Qt::KeypadModifier), 0x65u);
  EXPECT_EQ(Vk(Qt::Key_Asterisk, Qt::KeypadModifier), 0x6Au);
  // With KeypadModifier, Plus gives the keypad code 0x6B instead of the 0xBB it gives without it.
  EXPECT_EQ(Vk(Qt::Key_Plus, Qt::KeypadModifier), 0x6Bu);
  EXPECT_EQ(Vk(Qt::Key_Minus, Qt::KeypadModifier), 0x6Du);
  EXPECT_EQ(Vk(Qt::Key_Period, Qt::KeypadModifier), 0x6Eu);
  EXPECT_EQ(Vk(Qt::Key_Slash, Qt::KeypadModifier), 0x6Fu);
  // Without Num Lock the keypad sends navigation keys.
  EXPECT_EQ(Vk(Qt::Key_Home, Qt::KeypadModifier), 0x24u);
}

// Both symbols on one US key share a code: ';' and ':' give 0xBA, '-' and '_' give 0xBD, and '}'
// gives the same 0xDD as its key's ']'.
TEST(QtKeysTest, PunctuationOfAUsKeyboard) {
  EXPECT_EQ(Vk(Qt::Key_Semicolon), 0xBAu);
  EXPECT_EQ(Vk(Qt::Key_Colon, Qt::ShiftModifier), 0xBAu);
  EXPECT_EQ(Vk(Qt::Key_Equal), 0xBBu);
  EXPECT_EQ(Vk(Qt::Key_Plus), 0xBBu);
  EXPECT_EQ(Vk(Qt::Key_Comma), 0xBCu);
  EXPECT_EQ(Vk(Qt::Key_Minus), 0xBDu);
  EXPECT_EQ(Vk(Qt::Key_Underscore), 0xBDu);
  EXPECT_EQ(Vk(Qt::Key_Period), 0xBEu);
  EXPECT_EQ(Vk(Qt::Key_Question), 0xBFu);
  EXPECT_EQ(Vk(Qt::Key_QuoteLeft), 0xC0u);
  EXPECT_EQ(Vk(Qt::Key_BracketLeft), 0xDBu);
  EXPECT_EQ(Vk(Qt::Key_Backslash), 0xDCu);
  EXPECT_EQ(Vk(Qt::Key_BraceRight), 0xDDu);
  EXPECT_EQ(Vk(Qt::Key_Apostrophe), 0xDEu);
  EXPECT_EQ(Vk(Qt::Key_Less, Qt::NoModifier, 94), 0xE2u);  // the ISO key left of Z
}

TEST(QtKeysTest, SymbolsOfOtherLayoutsFallBackToTheKeysPosition) {
  // With scan code 38 the code comes from the key's position ('A'), and Adiaeresis with scan code
  // 48 gets the apostrophe key's code; the same symbol with no scan code gives 0.
  EXPECT_EQ(Vk(0x0444 /* Cyrillic ef */, Qt::NoModifier, 38), uint32_t{'A'});
  EXPECT_EQ(Vk(Qt::Key_Adiaeresis, Qt::NoModifier, 48), 0xDEu);
  EXPECT_EQ(Vk(0x0444), 0u);
}

}  // namespace
}  // namespace varnel::ui
