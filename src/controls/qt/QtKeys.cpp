/*
 * Turns a Qt key event into a virtual-key code by trying sources in a fixed order. Modifier keys
 * come first, their side taken from the native scan code when it names a left or right modifier
 * and otherwise from the keysym. Keypad keys follow when Qt::KeypadModifier is set, then the ISO
 * extra key by its scan code, then the Qt key itself through KeyVk, and last the key's place on a
 * US keyboard through ScanVk. The first source that gives a non-zero code wins; 0 means the key
 * has no code.
 */
#include "controls/qt/QtKeys.h"

namespace varnel::ui {

namespace {

// Virtual-key codes used below.
enum : uint32_t {
  // Only codes returned here are named; letters and digits need none since their codes are the
  // ASCII capitals and digits.
  kBack = 0x08, kTab = 0x09, kClear = 0x0C, kReturn = 0x0D, kPause = 0x13, kCapital = 0x14,
  kEscape = 0x1B, kSpace = 0x20, kPrior = 0x21, kNext = 0x22, kEnd = 0x23, kHome = 0x24,
  kLeft = 0x25, kUp = 0x26, kRight = 0x27, kDown = 0x28, kSelect = 0x29, kPrint = 0x2A,
  kSnapshot = 0x2C, kInsert = 0x2D, kDelete = 0x2E, kHelp = 0x2F, kLWin = 0x5B, kRWin = 0x5C,
  kApps = 0x5D, kSleep = 0x5F, kNumpad0 = 0x60, kMultiply = 0x6A, kAdd = 0x6B, kSubtract = 0x6D,
  kDecimal = 0x6E, kDivide = 0x6F, kF1 = 0x70, kNumLock = 0x90, kScroll = 0x91, kLShift = 0xA0,
  kRShift = 0xA1, kLControl = 0xA2, kRControl = 0xA3, kLMenu = 0xA4, kRMenu = 0xA5,
  kBrowserBack = 0xA6, kBrowserForward = 0xA7, kBrowserRefresh = 0xA8, kBrowserStop = 0xA9,
  kBrowserSearch = 0xAA, kBrowserFavorites = 0xAB, kBrowserHome = 0xAC, kVolumeMute = 0xAD,
  kVolumeDown = 0xAE, kVolumeUp = 0xAF, kMediaNext = 0xB0, kMediaPrev = 0xB1, kMediaStop = 0xB2,
  kMediaPlayPause = 0xB3, kLaunchMail = 0xB4, kLaunchMedia = 0xB5, kLaunchApp1 = 0xB6,
  kLaunchApp2 = 0xB7, kOem1 = 0xBA, kOemPlus = 0xBB, kOemComma = 0xBC, kOemMinus = 0xBD,
  kOemPeriod = 0xBE, kOem2 = 0xBF, kOem3 = 0xC0, kOem4 = 0xDB, kOem5 = 0xDC, kOem6 = 0xDD,
  kOem7 = 0xDE, kOem102 = 0xE2,
};

// X11 key codes (evdev + 8) of the sided modifiers.
bool IsRightModifierScan(uint32_t scan) {
  switch (scan) {
    case 105:  // Control_R
    case 62:   // Shift_R
    case 108:  // Alt_R
    case 134:  // Super_R
      return true;
    default:
      return false;
  }
}
bool IsLeftModifierScan(uint32_t scan) {
  switch (scan) {
    case 37:   // Control_L
    case 50:   // Shift_L
    case 64:   // Alt_L
    case 133:  // Super_L
      return true;
    default:
      return false;
  }
}

// X11 keysyms of the sided modifiers (where the scan code says nothing).
bool IsRightModifierKeysym(uint32_t keysym) {
  switch (keysym) {
    case 0xFFE2:  // Shift_R
    case 0xFFE4:  // Control_R
    case 0xFFE8:  // Meta_R
    case 0xFFEA:  // Alt_R
    case 0xFFEC:  // Super_R
    case 0xFFEE:  // Hyper_R
    case 0xFE03:  // ISO_Level3_Shift (AltGr)
      return true;
    default:
      return false;
  }
}

// The scan code decides first; only a scan code that is neither a left nor a right modifier lets
// the keysym choose, and any other keysym counts as left.
bool RightSide(uint32_t scan, uint32_t keysym) {
  if (IsRightModifierScan(scan)) return true;
  if (IsLeftModifierScan(scan)) return false;
  return IsRightModifierKeysym(keysym);
}

uint32_t KeypadVk(int key) {
  // Qt's digit keys are consecutive, so keypad 7 gives kNumpad0 + 7.
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return kNumpad0 + static_cast<uint32_t>(key - Qt::Key_0);
  switch (key) {
    case Qt::Key_Asterisk: return kMultiply;
    case Qt::Key_Plus: return kAdd;
    case Qt::Key_Minus: return kSubtract;
    case Qt::Key_Period:
    // A keypad comma and a keypad period both give kDecimal.
    case Qt::Key_Comma: return kDecimal;
    case Qt::Key_Slash: return kDivide;
    case Qt::Key_Enter:
    case Qt::Key_Return: return kReturn;
    // 0 sends keypad keys not listed here (such as keypad arrows) on to KeyVk.
    default: return 0;
  }
}

uint32_t KeyVk(int key) {
  // Qt reports letters by their upper-case ASCII value whichever case is typed, and those values
  // are also the codes.
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<uint32_t>(key);  // 'A'..'Z'
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<uint32_t>(key);  // '0'..'9'
  // Function keys are consecutive: F5 gives kF1 + 4.
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return kF1 + static_cast<uint32_t>(key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Backspace: return kBack;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return kTab;
    case Qt::Key_Clear: return kClear;
    case Qt::Key_Return:
    case Qt::Key_Enter: return kReturn;
    case Qt::Key_Pause: return kPause;
    case Qt::Key_CapsLock: return kCapital;
    case Qt::Key_Escape: return kEscape;
    case Qt::Key_Space: return kSpace;
    case Qt::Key_PageUp: return kPrior;
    case Qt::Key_PageDown: return kNext;
    case Qt::Key_End: return kEnd;
    case Qt::Key_Home: return kHome;
    case Qt::Key_Left: return kLeft;
    case Qt::Key_Up: return kUp;
    case Qt::Key_Right: return kRight;
    case Qt::Key_Down: return kDown;
    case Qt::Key_Select: return kSelect;
    case Qt::Key_Printer: return kPrint;
    case Qt::Key_Print:
    case Qt::Key_SysReq: return kSnapshot;
    case Qt::Key_Insert: return kInsert;
    case Qt::Key_Delete: return kDelete;
    case Qt::Key_Help: return kHelp;
    case Qt::Key_Menu: return kApps;
    case Qt::Key_Sleep: return kSleep;
    case Qt::Key_NumLock: return kNumLock;
    case Qt::Key_ScrollLock: return kScroll;
    case Qt::Key_Back: return kBrowserBack;
    case Qt::Key_Forward: return kBrowserForward;
    case Qt::Key_Refresh: return kBrowserRefresh;
    case Qt::Key_Stop: return kBrowserStop;
    case Qt::Key_Search: return kBrowserSearch;
    case Qt::Key_Favorites: return kBrowserFavorites;
    case Qt::Key_HomePage: return kBrowserHome;
    case Qt::Key_VolumeMute: return kVolumeMute;
    case Qt::Key_VolumeDown: return kVolumeDown;
    case Qt::Key_VolumeUp: return kVolumeUp;
    case Qt::Key_MediaNext: return kMediaNext;
    case Qt::Key_MediaPrevious: return kMediaPrev;
    case Qt::Key_MediaStop: return kMediaStop;
    case Qt::Key_MediaPlay:
    case Qt::Key_MediaPause:
    case Qt::Key_MediaTogglePlayPause: return kMediaPlayPause;
    case Qt::Key_LaunchMail: return kLaunchMail;
    case Qt::Key_LaunchMedia: return kLaunchMedia;
    case Qt::Key_Launch0: return kLaunchApp1;
    case Qt::Key_Launch1:
    case Qt::Key_Calculator: return kLaunchApp2;
    // Shifted digits of a US keyboard.
    case Qt::Key_Exclam: return '1';
    case Qt::Key_At: return '2';
    case Qt::Key_NumberSign: return '3';
    case Qt::Key_Dollar: return '4';
    case Qt::Key_Percent: return '5';
    case Qt::Key_AsciiCircum: return '6';
    case Qt::Key_Ampersand: return '7';
    // Reached without Qt::KeypadModifier only, since a keypad asterisk has already become
    // kMultiply.
    case Qt::Key_Asterisk: return '8';
    case Qt::Key_ParenLeft: return '9';
    case Qt::Key_ParenRight: return '0';
    // Punctuation of a US keyboard, plain and shifted.
    case Qt::Key_Semicolon:
    case Qt::Key_Colon: return kOem1;
    case Qt::Key_Equal:
    // Outside the keypad, plus is the shifted '=' key.
    case Qt::Key_Plus: return kOemPlus;
    case Qt::Key_Comma:
    case Qt::Key_Less: return kOemComma;
    case Qt::Key_Minus:
    case Qt::Key_Underscore: return kOemMinus;
    case Qt::Key_Period:
    case Qt::Key_Greater: return kOemPeriod;
    case Qt::Key_Slash:
    case Qt::Key_Question: return kOem2;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde: return kOem3;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft: return kOem4;
    case Qt::Key_Backslash:
    case Qt::Key_Bar: return kOem5;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight: return kOem6;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl: return kOem7;
    // 0 lets VkFromQtKey fall back to the key's scan position.
    default: return 0;
  }
}

// The key at an X11 key code (evdev + 8) on a US keyboard: letters, digits and punctuation, for
// symbols of other layouts (non-Latin letters, dead keys) that have no code of their own.
uint32_t ScanVk(uint32_t scan) {
  // A linear search over a few dozen pairs; each scan code and code here fits in a byte.
  static constexpr struct {
    uint8_t scan;
    uint8_t vk;
  } kTable[] = {
      {10, '1'},  {11, '2'},   {12, '3'},   {13, '4'},   {14, '5'},   {15, '6'},   {16, '7'},
      {17, '8'},  {18, '9'},   {19, '0'},   {20, kOemMinus}, {21, kOemPlus},
      {24, 'Q'},  {25, 'W'},   {26, 'E'},   {27, 'R'},   {28, 'T'},   {29, 'Y'},   {30, 'U'},
      {31, 'I'},  {32, 'O'},   {33, 'P'},   {34, kOem4}, {35, kOem6},
      {38, 'A'},  {39, 'S'},   {40, 'D'},   {41, 'F'},   {42, 'G'},   {43, 'H'},   {44, 'J'},
      {45, 'K'},  {46, 'L'},   {47, kOem1}, {48, kOem7}, {49, kOem3}, {51, kOem5},
      {52, 'Z'},  {53, 'X'},   {54, 'C'},   {55, 'V'},   {56, 'B'},   {57, 'N'},   {58, 'M'},
      {59, kOemComma}, {60, kOemPeriod}, {61, kOem2}, {94, kOem102},
  };
  for (const auto& e : kTable) {
    if (e.scan == scan) return e.vk;
  }
  // A scan code outside the table gives 0, so the key has no code.
  return 0;
}

}  // namespace

uint32_t VkFromQtKey(int key, Qt::KeyboardModifiers modifiers, uint32_t scan, uint32_t keysym) {
  switch (key) {
    case Qt::Key_Control: return RightSide(scan, keysym) ? kRControl : kLControl;
    case Qt::Key_Shift: return RightSide(scan, keysym) ? kRShift : kLShift;
    case Qt::Key_Alt: return RightSide(scan, keysym) ? kRMenu : kLMenu;
    // AltGr is always the right menu key, whatever the scan code.
    case Qt::Key_AltGr: return kRMenu;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
      // Keys that name their side decide it directly; only Qt::Key_Meta asks the native codes.
      if (key == Qt::Key_Super_R || key == Qt::Key_Hyper_R) return kRWin;
      if (key == Qt::Key_Super_L || key == Qt::Key_Hyper_L) return kLWin;
      return RightSide(scan, keysym) ? kRWin : kLWin;
    default:
      break;
  }
  if (modifiers.testFlag(Qt::KeypadModifier)) {
    if (const uint32_t vk = KeypadVk(key)) return vk;
  }
  // Checked before KeyVk so that the symbol this key types cannot be mapped first.
  if (scan == 94) return kOem102;  // the extra key left of Z on ISO keyboards
  if (const uint32_t vk = KeyVk(key)) return vk;
  return ScanVk(scan);
}

uint32_t VkFromQtKey(const QKeyEvent& event) {
  // On X11 Qt reports the keysym as the native virtual key, which RightSide reads.
  return VkFromQtKey(event.key(), event.modifiers(), event.nativeScanCode(),
                     event.nativeVirtualKey());
}

}  // namespace varnel::ui
