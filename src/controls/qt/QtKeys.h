#pragma once
// Qt key events → Windows virtual-key codes, the codes of every record, file and configuration.
// One table: the Qt key first (letters, digits, function, navigation and editing keys, keypad by
// Qt::KeypadModifier, US-layout punctuation and its shifted symbols), left and right modifiers
// told apart by the native scan code (X11 key codes, evdev + 8) or keysym, and the key's position
// on a US keyboard (scan code) for keys whose symbol has no code of its own.
#include <QKeyEvent>

#include <cstdint>

namespace varnel::ui {

// The virtual-key code of a key event; 0 when the key has none.
uint32_t VkFromQtKey(const QKeyEvent& event);
// The virtual-key code for a Qt key with its modifiers and native codes (the table above).
uint32_t VkFromQtKey(int qtKey, Qt::KeyboardModifiers modifiers, uint32_t nativeScanCode,
                     uint32_t nativeVirtualKey);

}  // namespace varnel::ui
