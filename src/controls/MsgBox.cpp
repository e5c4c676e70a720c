/*
 * Computes where the message box's controls sit on a background of a given size, decides what a
 * key does, reads a typed number and builds the text of a captured key combination. KeyCapture
 * keeps the keys held now apart from the combination it shows. The combination therefore survives
 * key-ups and is replaced only when a key goes down while nothing is held.
 */
#include "controls/MsgBox.h"

#include <algorithm>
#include <climits>

#include "config/KeyNames.h"

namespace varnel::ui {

namespace {

constexpr int kButtonWidth = 124;
constexpr int kButtonHeight = 22;
constexpr int kButtonGap = 10;
constexpr int kEntryWidth = 360;
constexpr int kEntryTop = 150;
constexpr int kEntryBottom = 172;
constexpr int kBoxSize = 17;
constexpr int kBoxStep = 50;

Rect Sized(int left, int top, int width, int height) {
  return {left, top, left + width, top + height};
}

}  // namespace

MsgBoxLayout ComputeMsgBoxLayout(int width, int height, MsgMode mode, bool logButton) {
  MsgBoxLayout l;
  l.close = {width - 36, 10, width - 16, 25};
  const int buttonTop = height - 42;
  if (mode == MsgMode::Tell) {
    l.buttonCount = 1;
    // Example: a box 460 pixels wide puts the single button at x 168.
    l.first = Sized((width - kButtonWidth) / 2, buttonTop, kButtonWidth, kButtonHeight);
  } else {
    l.buttonCount = 2;
    // Both buttons and the gap between them are centred as one group. At width 460 they start at x
    // 101 and x 235.
    const int left = (width - (2 * kButtonWidth + kButtonGap)) / 2;
    l.first = Sized(left, buttonTop, kButtonWidth, kButtonHeight);
    l.second = Sized(left + kButtonWidth + kButtonGap, buttonTop, kButtonWidth, kButtonHeight);
  }
  l.hasEntry = mode == MsgMode::Text || mode == MsgMode::Number || mode == MsgMode::Key;
  if (l.hasEntry) {
    const int left = (width - kEntryWidth) / 2;
    l.entry = {left, kEntryTop, left + kEntryWidth, kEntryBottom};
  }
  l.hasModifierBoxes = mode == MsgMode::Key;
  if (l.hasModifierBoxes) {
    for (int i = 0; i < 4; ++i) {
      // Four boxes 50 pixels apart below the entry. At width 460 their left edges are 52, 102, 152
      // and 202.
      l.modifierBoxes[static_cast<size_t>(i)] =
          Sized(l.entry.left + 2 + kBoxStep * i, l.entry.bottom + 15, kBoxSize, kBoxSize);
    }
  }
  l.hasLog = logButton;
  if (logButton) l.log = {width - 80, height - 40, width - 10, height - 15};
  l.caption = {16, 10, std::max(16, l.close.left - 4), 32};
  const int messageTop = 40;
  // The message stops 8 pixels above the entry when there is one, else above the buttons. The max
  // keeps the rectangle from turning inside out on a small box.
  const int messageBottom = (l.hasEntry ? l.entry.top : buttonTop) - 8;
  l.message = {20, messageTop, std::max(20, width - 20), std::max(messageTop, messageBottom)};
  return l;
}

MsgKeyAction MsgBoxKeyAction(MsgMode mode, uint32_t vk) {
  // Mode 4 is checked before the switch, so no key closes the box or is swallowed in that mode.
  if (mode == MsgMode::Key) return MsgKeyAction::Capture;
  switch (vk) {
    case 0x0D:
      return MsgKeyAction::Ok;
    case 0x1B:  // Escape
    case 0x20:  // Space
    case 0x70:  // F1
      return MsgKeyAction::Swallow;
    default:
      return MsgKeyAction::Pass;
  }
}

int ParseEntryNumber(std::string_view text) {
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    // The check runs after every digit, so the 64-bit value never grows far past INT_MAX.
    // "99999999999" gives INT_MAX, "12a4" gives 12, and a leading sign gives 0.
    if (value > INT_MAX) return INT_MAX;
  }
  return static_cast<int>(value);
}

std::string KeyCaptureText(uint8_t usbModifiers, std::span<const uint8_t> keys) {
  struct Name {
    uint8_t bit;
    const char* text;
  };
  static constexpr Name kNames[] = {{0x01, "L-Ctrl"}, {0x04, "L-Alt"}, {0x02, "L-Shift"},
                                    {0x08, "L-Win"},  {0x10, "R-Ctrl"}, {0x40, "R-Alt"},
                                    {0x20, "R-Shift"}, {0x80, "R-Win"}};
  std::string text;
  auto add = [&](const std::string& part) {
    if (!text.empty()) text += " + ";
    text += part;
  };
  // The order of the table, not the order of the bits, sets the order of the names. Modifiers 0x03
  // give "L-Ctrl + L-Shift".
  for (const Name& n : kNames) {
    if ((usbModifiers & n.bit) != 0) add(n.text);
  }
  for (uint8_t vk : keys) {
    if (vk != 0) add(KeyName(vk));
  }
  return text;
}

uint8_t KeyCapture::ModifierBit(uint32_t vk, bool right) {
  switch (vk) {
    // The generic codes need the side flag. The sided codes below map to one bit whatever right
    // says.
    case 0x11: return right ? 0x10 : 0x01;  // Ctrl
    case 0x10: return right ? 0x20 : 0x02;  // Shift
    case 0x12: return right ? 0x40 : 0x04;  // Alt
    case 0xA2: return 0x01;
    case 0xA3: return 0x10;
    case 0xA0: return 0x02;
    case 0xA1: return 0x20;
    case 0xA4: return 0x04;
    case 0xA5: return 0x40;
    case 0x5B: return 0x08;
    case 0x5C: return 0x80;
    default: return 0;
  }
}

void KeyCapture::Feed(uint32_t vk, bool right, bool down) {
  if (vk == 0 || vk > 0xFF) return;
  const uint8_t code = static_cast<uint8_t>(vk);
  const uint8_t bit = ModifierBit(vk, right);
  if (!down) {
    if (bit != 0) {
      m_heldModifiers = static_cast<uint8_t>(m_heldModifiers & ~bit);
    } else {
      std::erase(m_heldKeys, code);
    }
    return;
  }
  const bool held = bit != 0 ? (m_heldModifiers & bit) != 0
                             : std::find(m_heldKeys.begin(), m_heldKeys.end(), code) !=
                                   m_heldKeys.end();
  if (held) return;  // auto-repeat
  // With nothing held, this key starts a new combination, so the shown one is wiped first.
  if (m_heldModifiers == 0 && m_heldKeys.empty()) {
    m_modifiers = 0;
    m_keys = {};
  }
  if (bit != 0) {
    m_heldModifiers |= bit;
    m_modifiers |= bit;
    return;
  }
  m_heldKeys.push_back(code);
  // The first two distinct keys fill the slots. A third key is tracked as held but is not shown.
  for (uint8_t& slot : m_keys) {
    if (slot == code) return;
    if (slot == 0) {
      slot = code;
      return;
    }
  }
}

void KeyCapture::Clear() {
  m_modifiers = 0;
  m_keys = {};
  m_heldModifiers = 0;
  m_heldKeys.clear();
}

}  // namespace varnel::ui
