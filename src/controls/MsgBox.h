#pragma once
// The decisions of the skinned message box: its modes, the layout of its controls on the
// background picture, the keys it takes, and the capture of a key combination (mode 4).
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/ValueFormats.h"

namespace varnel::ui {

enum class MsgMode { Tell = 1, Text = 2, Number = 3, Key = 4, YesNo = 5 };

// Size of the box when the skin has no background picture ("msg_nr.png"), in skin pixels.
inline constexpr int kMsgFallbackWidth = 460;
inline constexpr int kMsgFallbackHeight = 240;
// At most this many characters of an entered text are handed back (mode 2).
inline constexpr int kMsgTextMax = 259;
// The modifier check boxes of mode 4: their result bits and labels, left to right.
inline constexpr std::array<uint8_t, 4> kMsgModifierBits{0x01, 0x02, 0x04, 0x08};
inline constexpr std::array<const char*, 4> kMsgModifierLabels{"Ctrl", "Shift", "Alt", "Win"};

// Rectangles in pixels of the background picture, before scaling; right and bottom exclusive.
struct MsgBoxLayout {
  Rect close;            // the close button (acts as Cancel, in mode 5 as No)
  int buttonCount = 1;   // 1 (mode 1) or 2
  Rect first;            // OK / Yes
  Rect second;           // Cancel / No (two buttons only)
  bool hasEntry = false;  // modes 2–4
  Rect entry;
  bool hasModifierBoxes = false;  // mode 4 (shown only when the caller asks)
  std::array<Rect, 4> modifierBoxes{};
  bool hasLog = false;
  Rect log;
  Rect caption;  // the caption band at the top left
  Rect message;  // the message text, between the caption band and the entry or the buttons
};

MsgBoxLayout ComputeMsgBoxLayout(int width, int height, MsgMode mode, bool logButton);

// What a key does to the box: mode 4 captures every key; otherwise Enter acts as OK, Escape,
// Space and F1 are swallowed (they neither close the box nor reach the controls), the rest goes
// to the controls.
enum class MsgKeyAction { Pass, Ok, Swallow, Capture };
MsgKeyAction MsgBoxKeyAction(MsgMode mode, uint32_t vk);

// The decimal value of a digits-only entry: 0 when empty, reading stops at the first non-digit,
// values beyond the int range stay at its maximum.
int ParseEntryNumber(std::string_view text);

// "L-Ctrl", "L-Alt", "L-Shift", "L-Win", "R-Ctrl", "R-Alt", "R-Shift", "R-Win" for the USB
// modifier bits 0x01, 0x04, 0x02, 0x08, 0x10, 0x40, 0x20, 0x80 (in that order), then the names of
// the keys (codes 0 are skipped), joined by " + ".
std::string KeyCaptureText(uint8_t usbModifiers, std::span<const uint8_t> keys);

// The key combination of mode 4, fed with every key-down and key-up. A key pressed while no key
// is held starts a new combination; while keys are held, modifiers add their USB bit and up to
// two other keys are kept in the order pressed. Releasing keys keeps the combination shown.
class KeyCapture {
 public:
  // vk: Windows virtual-key code; right: the right-hand key of a pair (needed for the generic
  // codes 0x10 Shift, 0x11 Ctrl, 0x12 Alt; the sided codes 0xA0–0xA5, 0x5B, 0x5C tell it
  // themselves); down: key-down, else key-up.
  void Feed(uint32_t vk, bool right, bool down);
  void Clear();

  uint8_t UsbModifiers() const { return m_modifiers; }
  std::array<uint8_t, 2> Keys() const { return m_keys; }
  std::string Text() const { return KeyCaptureText(m_modifiers, m_keys); }

  // The USB modifier bit of a modifier key, 0 for other keys.
  static uint8_t ModifierBit(uint32_t vk, bool right);

 private:
  uint8_t m_modifiers = 0;
  std::array<uint8_t, 2> m_keys{};
  uint8_t m_heldModifiers = 0;
  std::vector<uint8_t> m_heldKeys;
};

}  // namespace varnel::ui
