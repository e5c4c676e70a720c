/*
 * These tests cover how a chosen key-menu entry becomes a KeyChoice. ChooseKeyMenuEntry turns it
 * into a finished KeyItem, a KeyChoiceRefusal carrying a text, or a KeyDialogRequest.
 * CompleteKeyChoice then fills in that request's item from the dialog's answer. Buttons builds the
 * edited layer, mode 2's PUBG layer and a KeyChoiceParams that refers to both. Its pressed button
 * at index 2 starts out full of gun, macro, key and colour data, so the expectations show which
 * fields a new choice keeps. The last test chains both calls to show that a dialog answer
 * completes the pressed button itself.
 */
#include <gtest/gtest.h>

#include <functional>
#include <variant>

#include "KeyTestTexts.h"
#include "config/KeyMenu.h"

namespace varnel {
namespace {

// Index of the pressed button in the edited layer; params.button is set to it.
constexpr size_t kPressed = 2;

// The pressed button's new item: its rectangle, matrix index and Fn layer with a new function.
KeyItem Expected(KeyFunc code, uint32_t extra = 0) {
  KeyItem item;
  item.rc = {45, 70, 250, 94};
  item.dwMatrixInx = 7;
  item.nFnInx = -1;
  item.dwFnFunc = kFuncMiddleClick;
  item.dwFunc = code;
  // Extra stays 0 unless the entry carries a value, such as a DPI step, the custom value or an
  // extra key.
  item.dwExtra = extra;
  return item;
}

// An item with nothing but a function, used to occupy other buttons in the layers.
KeyItem Holding(KeyFunc code) {
  KeyItem item;
  item.dwFunc = code;
  return item;
}

// The buttons of the edited layer and of mode 2's layer with the configuration around them.
struct Buttons {
  Buttons() {
    layer[0] = Holding(kFuncLeftClick);
    // The pressed button held a gun with a macro ID, keys and a colour: none of it survives.
    KeyItem& pressed = layer[kPressed];
    // Starting from Expected gives the pressed button the same rectangle, matrix index and Fn
    // fields the result must keep, while its function, extra and other data must all be replaced.
    pressed = Expected(kFuncPubgGun, 0x0A0B0001);
    pressed.dwMacroID = 0x55;
    pressed.byModifier = 1, pressed.byKey = 0x41, pressed.byKey2 = 0x42, pressed.byUserSet = 1;
    pressed.clrGun = 0xFF;
    // params sees later edits to these arrays: case setups change layer after construction and the
    // choice reacts. For that reason copying is deleted, because a copy's params would still point
    // at the original's arrays.
    params.layer = layer;
    params.pubgLayer = pubgLayer;
    params.button = kPressed;
    params.hasMacros = true;
    // Six extra-key values with indices 2 to 4 zero; a zero value makes its extra key a refusal.
    params.exKey = {0x1001, 0x2002, 0, 0, 0, 0x6006};
    params.customValue = 0x00C0FFEE;
    // Limits how many PUBG buttons mode 2's layer may hold; see the sensor-key test.
    params.sensorKeys = 7;
  }
  Buttons(const Buttons&) = delete;
  Buttons& operator=(const Buttons&) = delete;
  KeyItem Pressed() const { return layer[kPressed]; }

  test::KeyTexts texts;
  MsKeyTable layer{};
  MsKeyTable pubgLayer{};
  KeyChoiceParams params;
};

// Inheriting Buttons lets each test edit layer, pubgLayer and params directly.
class KeyChoiceTest : public ::testing::Test, protected Buttons {};

TEST(KeyChoice, EntriesBecomeItemsRefusalsOrDialogs) {
  // Template request holding the pressed item with function 0; the dialog lambda only changes the
  // dialog kind and the combinations flag.
  const KeyDialogRequest ask{KeyDialog::MacroPicker, Expected(0), false};
  const auto dialog = [&](KeyDialog d, bool combinations = false) {
    KeyDialogRequest r = ask;
    r.dialog = d;
    r.combinations = combinations;
    return KeyChoice{r};
  };
  struct Case {
    const char* what;
    KeyFunc code;
    std::function<void(Buttons&)> setup;
    KeyChoice expected;
  };
  const auto none = [](Buttons&) {};
  const Case cases[] = {
      {"plain entry", kFuncRightClick, none, Expected(kFuncRightClick)},
      {"media entry", kFuncMediaMute, none, Expected(kFuncMediaMute)},
      {"DPI lock of the top menu", kFuncDpiLock, none, Expected(kFuncDpiLock, 1)},
      {"DPI lock of step 2", DpiLockMenuCode(2), none, Expected(kFuncDpiLock, 3)},
      {"custom key", kFuncCustomKey, none, Expected(kFuncCustomKey, 0x00C0FFEE)},
      {"extra key 2", kFuncExKey + 1, none, Expected(kFuncExKey + 1, 0x2002)},
      {"extra key 6", kFuncExKey + 5, none, Expected(kFuncExKey + 5, 0x6006)},
      {"extra key without value", kFuncExKey + 2, none, KeyChoiceRefusal{"Wrong Ex Key Index"}},
      {"extra key 7", kFuncExKey + 6, none, KeyChoiceRefusal{"Wrong Ex Key Index"}},
      {"PUBG option", kFuncPubgMenuOption, none, Expected(kFuncPubgOption)},
      {"macro", kFuncMacro, none, dialog(KeyDialog::MacroPicker)},
      {"macro without macros", kFuncMacro, [](Buttons& t) { t.params.hasMacros = false; },
       KeyChoiceRefusal{"msg9"}},
      {"key combination", kFuncComboKey, none, dialog(KeyDialog::KeyCapture)},
      {"key combination with ComboRec", kFuncComboKey,
       [](Buttons& t) { t.params.comboRec = true; }, dialog(KeyDialog::KeyCapture, true)},
      {"fire", kFuncFire, none, dialog(KeyDialog::FireKey)},
      {"key snipe", kFuncKeySnipe, none, dialog(KeyDialog::SnipeColour)},
      {"key snipe again on the same button", kFuncKeySnipe,
       [](Buttons& t) { t.layer[kPressed].dwFunc = kFuncKeySnipe; },
       dialog(KeyDialog::SnipeColour)},
      {"key snipe on another button", kFuncKeySnipe,
       [](Buttons& t) { t.layer[20] = Holding(kFuncKeySnipe); },
       KeyChoiceRefusal{"keysnipe2"}},
      {"key snipe in another layer", kFuncKeySnipe,
       [](Buttons& t) { t.pubgLayer[4] = Holding(kFuncKeySnipe); },
       dialog(KeyDialog::SnipeColour)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh Buttons per case keeps one case's setup from leaking into the next.
    Buttons t;
    c.setup(t);
    EXPECT_EQ(ChooseKeyMenuEntry(c.code, t.params), c.expected);
  }
}

// Traced from the cases: with 7 sensor keys, guns plus recoil macros may reach 6 (4 + 2) but not
// 7. With 3 keys the limit is 2 (1 + 1 passes, 2 + 1 is refused) unless the pressed button already
// holds a recoil macro. Without a sensor, 6 pass and 7 are refused.
TEST_F(KeyChoiceTest, PubgButtonsOfModeTwoAreLimitedByTheSensorKeys) {
  struct Case {
    const char* what;
    std::optional<int32_t> sensorKeys;
    size_t guns, recoils;       // PUBG buttons in the current layer of mode 2
    bool pressedHoldsRecoil;    // the pressed button holds a recoil macro (else key off)
    bool refused;
  };
  const Case cases[] = {
      {"as many as the keys less one", 7, 4, 2, false, false},
      {"one more", 7, 5, 2, false, true},
      {"recoil macros count too", 7, 0, 7, false, true},
      {"small sensor", 3, 2, 1, false, true},
      {"small sensor, room left", 3, 1, 1, false, false},
      {"the pressed button already holds one", 3, 2, 1, true, false},
      {"without a sensor six are allowed", std::nullopt, 3, 3, false, false},
      {"without a sensor seven are too many", std::nullopt, 4, 3, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    params.sensorKeys = c.sensorKeys;
    // Reset every slot first so earlier cases leave no PUBG buttons behind.
    pubgLayer.fill(Holding(kFuncKeyOff));
    // Guns fill from index 20 downward and recoil macros from 0 upward, so up to 5 guns and 7
    // recoils never share a slot.
    for (size_t k = 0; k < c.guns; ++k) pubgLayer[20 - k] = Holding(kFuncPubgGun);
    for (size_t k = 0; k < c.recoils; ++k) pubgLayer[k] = Holding(kFuncRecoilMacro);
    layer[kPressed].dwFunc = c.pressedHoldsRecoil ? kFuncRecoilMacro : kFuncKeyOff;
    const KeyChoice choice = ChooseKeyMenuEntry(kFuncPubgMenuGun, params);
    if (c.refused) {
      EXPECT_EQ(choice, KeyChoice{KeyChoiceRefusal{"chiji20"}});
    } else {
      ASSERT_TRUE(std::holds_alternative<KeyDialogRequest>(choice));
      EXPECT_EQ(std::get<KeyDialogRequest>(choice).dialog, KeyDialog::Gun);
    }
  }
}

TEST_F(KeyChoiceTest, EmptyRefusalTextsShowTheirKey) {
  texts.Empty("tc_keysnipe2");
  // Button 0 is another button of the edited layer, so key snipe is refused. With its text
  // emptied, the refusal carries the key name instead.
  layer[0].dwFunc = kFuncKeySnipe;
  EXPECT_EQ(ChooseKeyMenuEntry(kFuncKeySnipe, params), KeyChoice{KeyChoiceRefusal{"tc_keysnipe2"}});
}

// A wrong answer type for the request's dialog yields nullopt rather than an item.
TEST(KeyChoice, DialogAnswersCompleteTheItem) {
  const auto request = [&](KeyDialog d) { return KeyDialogRequest{d, Expected(0), false}; };
  KeyItem macro = Expected(kFuncMacro);
  macro.dwMacroID = 0x64A0B1C2;
  KeyItem key = Expected(kFuncKey);
  key.byModifier = kModLCtrl | kModLShift, key.byKey = 0x41, key.byKey2 = 0x42, key.byUserSet = 1;
  // The gun's extra and colour come straight from the GunAnswer.
  KeyItem gun = Expected(kFuncPubgGun, 0x190D0012);
  gun.clrGun = MakeRgb(0, 255, 0);
  KeyItem recoil = Expected(kFuncRecoilMacro);
  recoil.dwMacroID = 0x77;
  struct Case {
    const char* what;
    KeyDialog dialog;
    KeyDialogAnswer answer;
    std::optional<KeyItem> expected;
  };
  const Case cases[] = {
      {"macro", KeyDialog::MacroPicker, MacroAnswer{0x64A0B1C2}, macro},
      {"key", KeyDialog::KeyCapture, KeyCaptureAnswer{kModLCtrl | kModLShift, 0x41, 0x42}, key},
      {"fire: settings in bytes 0 and 1, the key in byte 2", KeyDialog::FireKey,
       FireKeyAnswer{3, 0x20, 0xF1}, Expected(kFuncFire, 0xF12003)},
      {"key snipe colour", KeyDialog::SnipeColour, SnipeColourAnswer{MakeRgb(255, 128, 0)},
       Expected(kFuncKeySnipe, MakeRgb(255, 128, 0))},
      {"gun", KeyDialog::Gun, GunAnswer{std::nullopt, 0x190D0012, MakeRgb(0, 255, 0)}, gun},
      {"recoil macro instead of a gun", KeyDialog::Gun, GunAnswer{0x77, 0x190D0012, 0xFF}, recoil},
      {"answer of another dialog", KeyDialog::Gun, MacroAnswer{1}, std::nullopt},
      {"answer of another dialog", KeyDialog::KeyCapture, SnipeColourAnswer{1}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CompleteKeyChoice(request(c.dialog), c.answer), c.expected);
  }
}

TEST_F(KeyChoiceTest, ChoiceAndAnswerTogether) {
  // The dialog's request carries the pressed button's item, so its answer completes that button.
  const KeyChoice choice = ChooseKeyMenuEntry(kFuncFire, params);
  ASSERT_TRUE(std::holds_alternative<KeyDialogRequest>(choice));
  // The fire answer {1, 2, 0x41} packs into extra 0x410201: the first value is byte 0, the second
  // byte 1 and the key byte 2.
  const auto item = CompleteKeyChoice(std::get<KeyDialogRequest>(choice), FireKeyAnswer{1, 2, 0x41});
  ASSERT_TRUE(item);
  EXPECT_EQ(*item, Expected(kFuncFire, 0x410201));
  // Ties the completed item to the button that was pressed, not just to an equal item.
  EXPECT_EQ(item->dwMatrixInx, Pressed().dwMatrixInx);
}

}  // namespace
}  // namespace varnel
