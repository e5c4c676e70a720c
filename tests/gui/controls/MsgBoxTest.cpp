/*
 * Tests the message box logic that needs no widget. This covers the pixel layout for a box size
 * and mode, and which Windows virtual-key codes each mode acts on. It also covers parsing of the
 * digits entry and KeyCapture. KeyCapture turns key presses and releases into USB modifier bits,
 * up to two keys, and a display text.
 */
#include <gtest/gtest.h>

#include <array>

#include "config/KeyNames.h"
#include "controls/MsgBox.h"

namespace varnel::ui {
namespace {

TEST(MsgBoxLayoutTest, OneButtonIsCentredAtTheBottom) {
  const MsgBoxLayout l = ComputeMsgBoxLayout(460, 240, MsgMode::Tell, false);
  EXPECT_EQ(l.buttonCount, 1);
  // The button starts at (460 − 124) / 2 = 168 and ends 20 above the bottom, at 240 − 20 = 220.
  // The 20×15 close button sits 36 from the right edge.
  EXPECT_EQ(l.first, (Rect{168, 198, 292, 220}));
  EXPECT_EQ(l.close, (Rect{424, 10, 444, 25}));
  EXPECT_FALSE(l.hasEntry);
  EXPECT_FALSE(l.hasModifierBoxes);
  EXPECT_FALSE(l.hasLog);
  // The message text ends 8 pixels above the button row.
  EXPECT_EQ(l.message.bottom, 190);
}

TEST(MsgBoxLayoutTest, TwoButtonsAreCentredTenPixelsApart) {
  const MsgBoxLayout l = ComputeMsgBoxLayout(460, 240, MsgMode::YesNo, false);
  EXPECT_EQ(l.buttonCount, 2);
  // Two 124-wide buttons and a 10-pixel gap make 258, starting at (460 − 258) / 2 = 101.
  EXPECT_EQ(l.first, (Rect{101, 198, 225, 220}));
  EXPECT_EQ(l.second, (Rect{235, 198, 359, 220}));
  EXPECT_EQ(l.second.right - l.first.left, 258);
  const MsgBoxLayout wide = ComputeMsgBoxLayout(600, 300, MsgMode::Text, false);
  EXPECT_EQ(wide.first, (Rect{171, 258, 295, 280}));
  EXPECT_EQ(wide.second, (Rect{305, 258, 429, 280}));
  EXPECT_EQ(wide.close, (Rect{564, 10, 584, 25}));
}

TEST(MsgBoxLayoutTest, TheEntryOfModesTwoToFourAndTheModifierBoxesOfModeFour) {
  for (MsgMode m : {MsgMode::Text, MsgMode::Number, MsgMode::Key}) {
    const MsgBoxLayout l = ComputeMsgBoxLayout(460, 260, m, false);
    ASSERT_TRUE(l.hasEntry);
    // The entry keeps 50 pixels from each side, ending at 460 − 50 = 410, and the message ends 8
    // above it.
    EXPECT_EQ(l.entry, (Rect{50, 150, 410, 172}));
    EXPECT_EQ(l.message.bottom, 142);
    EXPECT_EQ(l.hasModifierBoxes, m == MsgMode::Key);
  }
  const MsgBoxLayout l = ComputeMsgBoxLayout(460, 260, MsgMode::Key, true);
  // The modifier boxes are 17 square, set 50 apart from x 52.
  EXPECT_EQ(l.modifierBoxes[0], (Rect{52, 187, 69, 204}));
  EXPECT_EQ(l.modifierBoxes[1], (Rect{102, 187, 119, 204}));
  EXPECT_EQ(l.modifierBoxes[3], (Rect{202, 187, 219, 204}));
  ASSERT_TRUE(l.hasLog);
  // The 70×25 log button sits 80 from the right edge and 40 from the bottom of the 260-high box.
  EXPECT_EQ(l.log, (Rect{380, 220, 450, 245}));
  EXPECT_FALSE(ComputeMsgBoxLayout(460, 240, MsgMode::YesNo, false).hasEntry);
}

TEST(MsgBoxKeysTest, EnterIsOkAndEscapeSpaceF1AreSwallowedOutsideModeFour) {
  for (MsgMode m : {MsgMode::Tell, MsgMode::Text, MsgMode::Number, MsgMode::YesNo}) {
    // Enter 0x0D gives Ok. Escape, Space and F1 are swallowed. Other keys, such as A and F2 0x71,
    // pass on.
    EXPECT_EQ(MsgBoxKeyAction(m, 0x0D), MsgKeyAction::Ok);
    EXPECT_EQ(MsgBoxKeyAction(m, 0x1B), MsgKeyAction::Swallow);
    EXPECT_EQ(MsgBoxKeyAction(m, 0x20), MsgKeyAction::Swallow);
    EXPECT_EQ(MsgBoxKeyAction(m, 0x70), MsgKeyAction::Swallow);
    EXPECT_EQ(MsgBoxKeyAction(m, 'A'), MsgKeyAction::Pass);
    EXPECT_EQ(MsgBoxKeyAction(m, 0x71), MsgKeyAction::Pass);
  }
  for (uint32_t vk : {0x0Du, 0x1Bu, 0x09u, 0xA4u, uint32_t{'A'}}) {
    // In Key mode every key is captured, Enter and Escape included.
    EXPECT_EQ(MsgBoxKeyAction(MsgMode::Key, vk), MsgKeyAction::Capture);
  }
}

TEST(MsgBoxKeysTest, NumbersOfTheDigitsEntry) {
  EXPECT_EQ(ParseEntryNumber(""), 0);
  EXPECT_EQ(ParseEntryNumber("0042"), 42);
  // Parsing stops at the first non-digit and is capped at the largest int.
  EXPECT_EQ(ParseEntryNumber("12a3"), 12);
  EXPECT_EQ(ParseEntryNumber("99999999999"), 2147483647);
}

TEST(KeyCaptureTest, TextListsModifiersInTheirOrderThenTheKeys) {
  const std::array<uint8_t, 2> none{};
  EXPECT_EQ(KeyCaptureText(0, none), "");
  // Bit 0x01 is L-Ctrl, 0x02 is L-Shift and 0x40 is R-Alt. The text lists each side as Ctrl, Alt,
  // Shift, Win, whatever the bit order.
  EXPECT_EQ(KeyCaptureText(0x40, none), "R-Alt");
  EXPECT_EQ(KeyCaptureText(0x03, none), "L-Ctrl + L-Shift");
  EXPECT_EQ(KeyCaptureText(0xFF, none),
            "L-Ctrl + L-Alt + L-Shift + L-Win + R-Ctrl + R-Alt + R-Shift + R-Win");
  const std::array<uint8_t, 2> keys{'A', 0x70};
  EXPECT_EQ(KeyCaptureText(0x01, keys), "L-Ctrl + " + KeyName('A') + " + F1");
  const std::array<uint8_t, 1> one{0x2E};
  EXPECT_EQ(KeyCaptureText(0, one), "Del");
}

TEST(KeyCaptureTest, RightAltAloneAndLeftCtrlWithLeftShift) {
  KeyCapture c;
  // Arguments are the key code, a side flag and whether the key went down. 0xA5 is right Alt.
  c.Feed(0xA5, true, true);
  c.Feed(0xA5, true, false);
  EXPECT_EQ(c.Text(), "R-Alt");
  EXPECT_EQ(c.UsbModifiers(), 0x40);

  // Held together: one combination; a key pressed after all were released starts a new one.
  c.Feed(0xA2, false, true);
  EXPECT_EQ(c.Text(), "L-Ctrl");
  c.Feed(0xA0, false, true);
  EXPECT_EQ(c.Text(), "L-Ctrl + L-Shift");
  c.Feed(0xA0, false, false);
  c.Feed(0xA2, false, false);
  // Releasing keys keeps the text. The combination stays until something is pressed after all keys
  // are up.
  EXPECT_EQ(c.Text(), "L-Ctrl + L-Shift");
  EXPECT_EQ(c.UsbModifiers(), 0x03);
}

TEST(KeyCaptureTest, GenericModifierCodesTakeTheSideFromTheFlag) {
  KeyCapture c;
  c.Feed(0x11, true, true);   // Ctrl, right
  c.Feed(0x10, false, true);  // Shift, left
  c.Feed(0x12, true, true);   // Alt, right
  // Generic Ctrl, Shift and Alt codes take their side from the flag: right Ctrl 0x10, left Shift
  // 0x02, right Alt 0x40.
  EXPECT_EQ(c.UsbModifiers(), 0x10 | 0x02 | 0x40);
  EXPECT_EQ(KeyCapture::ModifierBit(0x5B, false), 0x08);
  // Left and right Win, 0x5B and 0x5C, map to 0x08 and 0x80. A key that is not a modifier gives 0.
  EXPECT_EQ(KeyCapture::ModifierBit(0x5C, false), 0x80);
  EXPECT_EQ(KeyCapture::ModifierBit('A', true), 0);
}

TEST(KeyCaptureTest, UpToTwoKeysInTheOrderPressedAndRepeatsAreIgnored) {
  KeyCapture c;
  c.Feed(0xA2, false, true);
  c.Feed('A', false, true);
  c.Feed('A', false, true);  // auto-repeat
  c.Feed('B', false, true);
  c.Feed('C', false, true);  // a third key is not kept
  // Modifiers take no key slot, so only A and B are kept.
  EXPECT_EQ(c.Keys(), (std::array<uint8_t, 2>{'A', 'B'}));
  EXPECT_EQ(c.Text(), "L-Ctrl + " + KeyName('A') + " + " + KeyName('B'));
  for (uint32_t vk : {0xA2u, uint32_t{'A'}, uint32_t{'B'}, uint32_t{'C'}}) c.Feed(vk, false, false);
  c.Feed(0x1B, false, true);  // Escape is a key like any other
  // All keys were released, so Escape starts a new combination without modifiers.
  EXPECT_EQ(c.Text(), "Esc");
  EXPECT_EQ(c.UsbModifiers(), 0);
  c.Clear();
  EXPECT_EQ(c.Text(), "");
}

}  // namespace
}  // namespace varnel::ui
