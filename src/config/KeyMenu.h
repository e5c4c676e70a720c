#pragma once
// The button-function menu of the mouse button page as data: entries with their function code
// and text, two of them with a submenu. The page turns it into a menu. Choosing an entry turns its
// code into the pressed button's new item, a refusal, or a dialog whose answer completes the item.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "config/KeyItem.h"

namespace varnel {

struct KeyMenuEntry {
  KeyFunc code = 0;
  std::string text;
  std::vector<KeyMenuEntry> submenu;  // the DPI and media headers only

  friend bool operator==(const KeyMenuEntry&, const KeyMenuEntry&) = default;
};

// Everything the menu depends on.
struct KeyMenuParams {
  bool hasProfile = false;   // a current profile exists
  int32_t profileMode = 0;   // its nMode (0 … 2)
  int32_t msFw = 0;          // [OPT] MsFw
  bool showPubgMenu = true;  // [MS] ShowPUBGMenu
  bool showReportSw = false; // [MS] ShowReportSw
  bool rgbSw = true;         // [MS] RgbSW
  bool showKeySnip = false;  // [MS] ShowKeySnip
  uint32_t showEx = 0x10101; // [MS] ShowEx, one byte per mode
  bool snipMenuOn = false;   // [MS] SnipMenu byte 0
  std::vector<uint8_t> snipSteps;       // [MS] SnipMenu steps (0-based in the step table)
  std::vector<int32_t> sensorStepDpi;   // DPI values of the sensor's step table, empty if none
  std::optional<uint32_t> customValue;  // the sensor's custom-key value, if it has one
  std::span<const KeyItem> defMsKeys;   // every item of g_defMsKEY
};

// Menu rows: 22 high, 204 wide before interface scaling.
constexpr int kKeyMenuRowHeight = 22;
constexpr int kKeyMenuRowWidth = 204;

std::vector<KeyMenuEntry> BuildKeyMenu(const KeyMenuParams& params);

// The button-function menu's inputs from the loaded configuration and the current sensor's step
// table; defKeys holds the default mouse key tables the result points at.
KeyMenuParams KeyMenuParamsFromConfig(bool hasProfile, int mode, std::vector<KeyItem>& defKeys,
                                      uint32_t sensor);
KeyMenuParams KeyMenuParamsFromConfig(bool hasProfile, int mode, std::vector<KeyItem>& defKeys);

// ---- Choosing an entry ---------------------------------------------------------------------

// Everything a choice depends on besides the chosen code.
struct KeyChoiceParams {
  std::span<const KeyItem> layer;       // the shown layer of the edited mode
  size_t button = 0;                    // the pressed button, an index into layer
  std::span<const KeyItem> pubgLayer;   // the current layer of mode 2 (nMode 1)
  bool hasMacros = false;               // the macro list holds at least one macro
  bool comboRec = false;                // [OPT] ComboRec: the key capture takes combinations
  std::array<uint32_t, 6> exKey{};      // [MS] ExKey1 … ExKey6
  std::optional<uint32_t> customValue;  // the current sensor's custom-key value
  std::optional<int32_t> sensorKeys;    // the current sensor's key count (KM / 2); none: no sensor
};

// A choice refused with a message for the user (a language key without text shows the key).
struct KeyChoiceRefusal {
  std::string text;
  friend bool operator==(const KeyChoiceRefusal&, const KeyChoiceRefusal&) = default;
};

enum class KeyDialog {
  MacroPicker,  // a macro of the macro list
  KeyCapture,   // a key or combination from the keyboard (prompt tc_msg2)
  FireKey,      // the fired key and its two settings
  SnipeColour,  // the colour of a key snipe
  Gun,          // a PUBG gun preset or a recoil macro
};

// A choice that needs a dialog: item is the new item so far (the pressed button's item with its
// function cleared); combinations tells the key capture whether combinations are allowed.
struct KeyDialogRequest {
  KeyDialog dialog = KeyDialog::MacroPicker;
  KeyItem item;
  bool combinations = false;
  friend bool operator==(const KeyDialogRequest&, const KeyDialogRequest&) = default;
};

using KeyChoice = std::variant<KeyItem, KeyChoiceRefusal, KeyDialogRequest>;

// The chosen menu code for the pressed button: the new item (the button's item with the function,
// macro ID, key bytes, extra value and gun colour replaced; rectangle, matrix index and Fn layer
// kept), the refusal (tc_msg9: no macros; tc_keysnipe2: another button of the layer has the key
// snipe; "Wrong Ex Key Index"; tc_chiji20: too many PUBG buttons in mode 2), or the dialog to ask.
KeyChoice ChooseKeyMenuEntry(KeyFunc code, const KeyChoiceParams& params);

// The answers of the dialogs.
struct MacroAnswer {
  uint32_t macroId = 0;
};
struct KeyCaptureAnswer {
  uint8_t modifiers = 0;
  uint8_t key = 0;
  uint8_t key2 = 0;
};
struct FireKeyAnswer {
  uint8_t setting1 = 0;  // byte 0 of the extra value
  uint8_t setting2 = 0;  // byte 1
  uint8_t target = 0;    // byte 2: the fired key (0xF0 … 0xF6 mouse buttons, else a virtual key)
};
struct SnipeColourAnswer {
  COLORREF colour = 0;
};
struct GunAnswer {
  std::optional<uint32_t> recoilMacroId;  // set: the recoil macro chosen instead of a gun
  uint32_t gunValue = 0;                  // the gun preset value (KeyItem.h, GunNumber …)
  COLORREF colour = 0;
};
using KeyDialogAnswer =
    std::variant<MacroAnswer, KeyCaptureAnswer, FireKeyAnswer, SnipeColourAnswer, GunAnswer>;

// The item of a request completed with its dialog's answer; nullopt when the answer is not one of
// that dialog.
std::optional<KeyItem> CompleteKeyChoice(const KeyDialogRequest& request,
                                         const KeyDialogAnswer& answer);

// The choice's inputs from the loaded configuration (ExKey, ComboRec, the sensor's custom value
// and key count); the caller fills layer, button, pubgLayer and hasMacros.
KeyChoiceParams KeyChoiceParamsFromConfig(uint32_t sensor);

}  // namespace varnel
