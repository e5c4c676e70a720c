/*
 * Tests the codec that turns key assignments, macros, lighting settings and key tables into the
 * 32-bit codes and byte images the keyboard takes, and reads those images back as JSON. The
 * fixture holds a model, a zeroed keyboard part, a table of default keys, a macro list, a
 * recording UI port and a log capture. Each test sets only the fields it needs and compares the
 * codec's output with hand-built values, and often with the exact log lines or UI messages. Most
 * tests loop over a Case table and stream the case's text into each failure message. A derived
 * fixture places nine keys at fixed matrix positions for the matrix tests.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "DeviceTestSupport.h"
#include "MacroTestSupport.h"
#include "config/DeviceModel.h"
#include "config/KeyItem.h"
#include "device/keyboard/916rgb/Kb916RgbCodec.h"
#include "macro/MacroList.h"
#include "macro/StMacro.h"
#include "platform/UiPort.h"
#include "store/ProfileRecord.h"

namespace varnel::kb916 {
namespace {

using Bytes = std::vector<uint8_t>;
using Edits = std::vector<std::pair<size_t, uint8_t>>;

// Packs four bytes with b0 lowest, so Code4(0x00, 0x00, 0x02, 0x04) is 0x04020000, the same order
// MatrixBytes writes; taking uint32_t keeps the shift by 24 out of signed int.
constexpr uint32_t Code4(uint32_t b0, uint32_t b1, uint32_t b2, uint32_t b3) {
  return b0 | b1 << 8 | b2 << 16 | b3 << 24;
}

// nFnInx is -1 so the item has no Fn slot unless WithFn gives it one; every other field keeps
// KeyItem's default.
KeyItem Item(KeyFunc func, uint32_t extra = 0) {
  KeyItem item;
  item.dwFunc = func;
  item.dwExtra = extra;
  item.nFnInx = -1;
  return item;
}

KeyItem Key(uint8_t vk, uint8_t modifier = 0) {
  KeyItem item = Item(kFuncLayoutKey);
  item.byKey = vk;
  item.byModifier = modifier;
  return item;
}

// Takes the item by value, so At(Key(...), 10) leaves the original untouched; the position decides
// where FillMatrix puts the code, and the LED index decides where BuildLedMatrix puts its light.
KeyItem At(KeyItem item, uint32_t position, uint32_t led = 0) {
  item.dwMatrixInx = position;
  item.dwLedInx = led;
  return item;
}

// An fnFunc of 0 leaves the Fn layer without a function, which gives a zero entry in the combo
// table.
KeyItem WithFn(KeyItem item, int32_t slot, KeyFunc fnFunc = 0, uint8_t fnKey = 0) {
  item.nFnInx = slot;
  item.dwFnFunc = fnFunc;
  item.byFnKey = fnKey;
  return item;
}

// The code of a macro key is found by looking the id up in a macro list, since the play mode comes
// from that macro's loop mode.
KeyItem MacroKey(uint32_t macroId) {
  KeyItem item = Item(kFuncMacro);
  item.dwMacroID = macroId;
  return item;
}

using test::Act;
using test::MacroOf;

StMacro Looped(StMacro m, uint16_t loops) {
  m.wLoopCount = loops;
  return m;
}

// The image up to its last non-zero byte (records end there).
Bytes Used(const KbMacroImage& img) {
  // Walks back over trailing zeros; an all-zero image gives an empty vector, and the cast to long
  // is only for iterator arithmetic.
  size_t n = img.bytes.size();
  while (n > 0 && img.bytes[n - 1] == 0) --n;
  return Bytes(img.bytes.begin(), img.bytes.begin() + static_cast<long>(n));
}

class Kb916Codec : public testing::Test {
 protected:
  // Tests that read the selection bytes rely on effect 0 unless they set another.
  Kb916Codec() { kb.dwCurEffect = 0; }

  // Keeps the order of the recorded messages, so tests compare the exact sequence of warnings.
  std::vector<std::string> MessageTexts() const {
    std::vector<std::string> out;
    for (const UiMessage& m : ui.Messages()) out.push_back(m.text);
    return out;
  }
  // Binds the fixture's model and macro list, so FillMatrix resolves macro keys against the list;
  // the lambda captures this and must not outlive the fixture.
  std::function<uint32_t(const KeyItem&)> Coder() {
    return [this](const KeyItem& item) { return KbKeyCode(item, model, &macros); };
  }

  KbModel model;
  std::unique_ptr<KbPart> kbOwner = std::make_unique<KbPart>();  // zeroed
  // Members initialise in declaration order, so kbOwner must stay above kb for this reference to
  // bind to a live object.
  KbPart& kb = *kbOwner;
  // Value-initialised, so a default with no function set has dwFunc 0, which codes as kNoCode.
  std::array<KeyItem, kKbKeyCount> defaults{};
  MacroList macros;
  RecordingUiPort ui;
  // Declared after ui, so it is built after and destroyed before the port it routes messages to.
  ScopedUiPort scopedUi{ui};
  test::LogCapture log;
};

// ---- Key codes ----------------------------------------------------------------------------------

TEST_F(Kb916Codec, KeyCodesOfEveryFunctionKind) {
  // Only the custom-key case reads this: Key(0xD8, kModLShift) returns the model's value
  // unchanged.
  model.nVkCustom = 0x1234;
  struct Case {
    const char* what;
    KeyItem item;
    uint32_t code;
  };
  // Byte 0 of a code names its kind, as KeyCodesAsJson reads it back. For example, mouse buttons
  // are 0x07 with the button in the top byte, plain keys are 0x00 with modifier bits in byte 2 and
  // the usage in byte 3 (Shift + A: 0x02, 0x04), and consumer keys are 0x04 with the usage in
  // bytes 2 and 3.
  const Case cases[] = {
      {"left click", Item(kFuncLeftClick), 0xF0000007},
      {"middle click", Item(kFuncMiddleClick), 0xF2000007},
      {"right click", Item(kFuncRightClick), 0xF1000007},
      {"forward", Item(kFuncForward), 0xF3000007},
      {"back", Item(kFuncBack), 0xF4000007},
      {"double click has no code", Item(kFuncDoubleClick), kNoCode},
      {"shift + A", Key(0x41, kModLShift), Code4(0x00, 0x00, 0x02, 0x04)},
      {"Esc", Key(0x1B), 0x29000000},
      {"key with two modifiers", Key(0x41, kModLCtrl | kModRAlt), 0x04410000},
      {"custom key", Key(0xD8, kModLShift), 0x1234},
      {"key codes 1-5 take the extra value",
       [] {
         // With key value 3 the code is dwExtra taken as it is.
         KeyItem k = Key(3);
         k.dwExtra = 0xABCD;
         return k;
       }(),
       0xABCD},
      {"Fn", Key(250), 0x20},
      {"Fn2", Key(251), 0x20010000},
      {"Fn with a modifier is a plain key", Key(250, kModLCtrl), 0x00010000},
      {"left Ctrl alone", Key(0, kModLCtrl), Code4(0x06, 0, 0, 0xE0)},
      {"left Shift alone", Key(0, kModLShift), Code4(0x06, 0, 0, 0xE1)},
      {"left Alt alone", Key(0, kModLAlt), Code4(0x06, 0, 0, 0xE2)},
      {"left Windows alone", Key(0, kModLWin), Code4(0x06, 0, 0, 0xE3)},
      {"right Windows alone plays the left one", Key(0, kModRWin), Code4(0x06, 0, 0, 0xE3)},
      {"right Ctrl alone", Key(0, kModRCtrl), Code4(0x06, 0, 0, 0xE4)},
      {"right Shift alone", Key(0, kModRShift), Code4(0x06, 0, 0, 0xE5)},
      {"right Alt alone", Key(0, kModRAlt), Code4(0x06, 0, 0, 0xE6)},
      {"two modifiers without a key", Key(0, kModLCtrl | kModLShift), 0x00030000},
      {"media key 136", Key(136), Code4(0x04, 0, 0x01, 0x83)},
      {"media key 143", Key(143), Code4(0x04, 0, 0x00, 0xE2)},
      {"calculator key", Key(153), Code4(0x04, 0, 0x01, 0x92)},
      {"my computer key", Key(154), Code4(0x04, 0, 0x01, 0x94)},
      {"play/pause", Item(kFuncMediaPlayPause), Code4(0x04, 0, 0x00, 0xCD)},
      {"volume down", Item(kFuncMediaVolumeDown), Code4(0x04, 0, 0x00, 0xEA)},
      {"mail", Item(kFuncAppMail), Code4(0x04, 0, 0x01, 0x8A)},
      {"brightness up (type 3)", Item(MakeKeyFunc(3, kDataBrightnessUp)), Code4(0x04, 0, 0, 0x6F)},
      {"favourites (type 4)", Item(MakeKeyFunc(4, kDataFavourites)), Code4(0x04, 0, 0x02, 0x2A)},
      {"consumer number without a usage", Item(MakeKeyFunc(4, 0x2B)), kNoCode},
      {"key off", Item(kFuncKeyOff), 0},
      {"0xB0", Item(kFuncDisplayB0), 0x3000B},
      {"0xB1", Item(kFuncDisplayB1), 0x30012},
      {"speed up", Item(kFuncSpeedUp), 0x1000D},
      {"speed down", Item(kFuncSpeedDown), 0x2000D},
      {"0xB4", Item(kFuncDisplayB4), 0x3000D},
      {"brightness up", Item(kFuncKbBrightnessUp), 0x1000C},
      {"brightness down", Item(kFuncKbBrightnessDown), 0x2000C},
      {"0xB7", Item(kFuncDisplayB7), 0x3000C},
      {"lighting on/off has no code", Item(kFuncLightOnOff), kNoCode},
      {"hardware function", Item(kFuncHw | 2, 0x00C0FFEE), 0x00C0FFEE},
      {"extra key has no code", Item(kFuncExKey), kNoCode},
      {"no function", Item(0), kNoCode},
  };
  // The third argument is the macro source; none of these items is a macro, so none is given.
  for (const Case& c : cases)
    EXPECT_EQ(KbKeyCode(c.item, model, std::nullopt), c.code) << c.what;
}

TEST_F(Kb916Codec, MacroKeyCodesCarryThePlayModeOfTheLoopMode) {
  // Loop modes 0, 1 and 2 put play modes 1, 2 and 4 in byte 2 with kind 0x10 in byte 0; mode 3
  // gives play mode 0, and a missing mode gives kNoCode.
  const std::pair<std::optional<uint32_t>, uint32_t> cases[] = {
      {0, 0x00010010}, {1, 0x00020010}, {2, 0x00040010}, {3, 0x00000010}, {std::nullopt, kNoCode},
  };
  const KeyItem item = MacroKey(0x77);
  for (const auto& [mode, code] : cases) EXPECT_EQ(KbKeyCode(item, model, mode), code);
  // Without a mode the codec logs the macro id it could not resolve.
  EXPECT_TRUE(log.Has("keyinfo_to_hardware_code can't find macro id 0x77"));

  // Once the list holds macro 0x77 with loop mode 2, the list form finds it and gives play mode 4;
  // an id not in the list still gives kNoCode.
  StMacro m = MacroOf({Act(0x41, 1, 10)}, 0x77);
  m.dwLoopMode = 2;
  macros.Add(m);
  EXPECT_EQ(KbKeyCode(item, model, &macros), 0x00040010u);
  EXPECT_EQ(KbKeyCode(MacroKey(0x78), model, &macros), kNoCode);
}

// FnHalf moves the Fn fields into the main fields, keeps the matrix position and clears the macro
// id and the Fn function.
TEST_F(Kb916Codec, FnHalfIsTheFnLayerOfTheKey) {
  KeyItem item = At(Key(0x41, kModLShift), 17, 23);
  item.dwMacroID = 9;
  item.nFnInx = 4;
  item.dwFnFunc = kFuncKey;
  item.byFnModifier = kModLCtrl;
  item.byFnKey = 0x42;
  item.dwFnExtra = 5;
  const KeyItem fn = FnHalf(item);
  EXPECT_EQ(fn.dwFunc, kFuncKey);
  EXPECT_EQ(fn.byModifier, kModLCtrl);
  EXPECT_EQ(fn.byKey, 0x42);
  EXPECT_EQ(fn.dwExtra, 5u);
  EXPECT_EQ(fn.dwMacroID, 0u);
  EXPECT_EQ(fn.dwMatrixInx, 17u);
  EXPECT_EQ(fn.dwFnFunc, 0u);
  // Key 0x42 with left Ctrl codes as modifier byte 0x01 and usage 0x05.
  EXPECT_EQ(KbKeyCode(fn, model, std::nullopt), Code4(0, 0, 0x01, 0x05));
}

// ---- Macro images -------------------------------------------------------------------------------

TEST_F(Kb916Codec, MacroImages) {
  // used is the image up to its last non-zero byte, and leftOut is how many actions were not
  // encoded.
  struct Case {
    const char* what;
    StMacro macro;
    Bytes used;
    size_t leftOut;
  };
  // An image starts with the loop count in two big-endian bytes (300 gives 0x01, 0x2C), then a
  // delay byte and a usage byte per action, with bit 7 of the delay marking a release. Up to 127
  // ms fits the delay byte. Above that the byte holds ms mod 100, with 0 sent as 3, and a 0x00,
  // 0x03 record follows with a big-endian count of 100 ms steps. For 250 ms that is 50 and 2
  // steps; for 0xFFFFFFFF it is 95 and a count held at 0xFFFF.
  const Case cases[] = {
      {"250 ms: delay field 50, then a pause of 2 × 100 ms",
       MacroOf({Act(0x41, 1, 250)}), {0x00, 0x01, 50, 0x04, 0x00, 0x03, 0x00, 0x02}, 0},
      {"1 ms is sent as 3 ms, release in bit 7",
       MacroOf({Act(0x41, 1, 1), Act(0x41, 0, 0)}), {0x00, 0x01, 3, 0x04, 0x83, 0x04}, 0},
      {"loop count 0 is sent as 1", Looped(MacroOf({Act(0x41, 1, 20)}), 0),
       {0x00, 0x01, 20, 0x04}, 0},
      {"loop count big-endian", Looped(MacroOf({Act(0x41, 1, 20)}), 300),
       {0x01, 0x2C, 20, 0x04}, 0},
      {"127 ms still fits the record", MacroOf({Act(0x41, 1, 127)}), {0, 1, 127, 0x04}, 0},
      {"128 ms", MacroOf({Act(0x41, 1, 128)}), {0, 1, 28, 0x04, 0, 3, 0, 1}, 0},
      {"200 ms: remainder 0 becomes 3", MacroOf({Act(0x41, 0, 200)}),
       {0, 1, 0x83, 0x04, 0, 3, 0, 2}, 0},
      {"a pause of more than 255 steps", MacroOf({Act(0x41, 1, 30000)}),
       {0, 1, 3, 0x04, 0, 3, 0x01, 0x2C}, 0},
      {"a pause beyond 16 bits saturates", MacroOf({Act(0x41, 1, 0xFFFFFFFF)}),
       {0, 1, 95, 0x04, 0, 3, 0xFF, 0xFF}, 0},
      {"modifiers of both sides and without one",
       MacroOf({Act(0xA3, 1, 5), Act(0x5C, 1, 5), Act(0x10, 1, 5), Act(0x11, 1, 5),
                Act(0x12, 1, 5), Act(0xA5, 0, 5)}),
       {0, 1, 5, 0xE4, 5, 0xE7, 5, 0xE1, 5, 0xE0, 5, 0xE2, 0x85, 0xE6}, 0},
      {"the three mouse buttons",
       MacroOf({Act(kMacroLeftButton, 1, 10), Act(kMacroRightButton, 1, 10),
                Act(kMacroMiddleButton, 0, 10)}),
       {0, 1, 10, 0xF0, 10, 0xF1, 0x8A, 0xF2}, 0},
      {"what a keyboard cannot play is left out and counted",
       MacroOf({Act(kMacroForwardButton, 1, 10), Act(0x41, 1, 10),
                Act(static_cast<uint16_t>(kMacroWheelUp | 3 << 8), 1, 10),
                Act(kMacroMoveRight, 1, 10), Act(kMacroRecoilMove, 1, 10), Act(0x07, 1, 10),
                Act(0x42, 0, 10)}),
       {0, 1, 10, 0x04, 0x8A, 0x05}, 5},
  };
  for (const Case& c : cases) {
    // The buffer id is passed through unchanged, and the macro id is copied from the macro.
    const KbMacroImage img = MakeMacroImage(c.macro, 3);
    EXPECT_EQ(img.bufferId, 3) << c.what;
    EXPECT_EQ(img.macroId, c.macro.dwID) << c.what;
    EXPECT_EQ(Used(img), c.used) << c.what;
    EXPECT_EQ(img.leftOut, c.leftOut) << c.what;
  }
}

// The image is 128 bytes: 2 for the loop count and 63 records of 2.
TEST_F(Kb916Codec, MacroImageEndsAt128BytesAndCountsTheRest) {
  // 63 short records fill the 126 bytes after the loop count; 70 actions leave 7 out.
  std::vector<MacroAction> actions(70, Act(0x41, 1, 10));
  KbMacroImage img = MakeMacroImage(MacroOf(actions), 1);
  EXPECT_EQ(img.leftOut, 7u);
  EXPECT_EQ(img.bytes[126], 10);
  EXPECT_EQ(img.bytes[127], 0x04);

  // A long delay that no longer fits stops the image even where a short record would fit.
  actions.assign(62, Act(0x41, 1, 10));
  // After 62 short records, bytes 2 to 125 are used; the 500 ms action needs a record and a 4-byte
  // pause, but only 2 bytes are left. The image stops there and both remaining actions are
  // counted, even though the last 10 ms record alone would fit.
  actions.push_back(Act(0x42, 1, 500));
  actions.push_back(Act(0x43, 1, 10));
  img = MakeMacroImage(MacroOf(actions), 1);
  EXPECT_EQ(img.leftOut, 2u);
  EXPECT_EQ(img.bytes[125], 0x04);
  EXPECT_EQ(img.bytes[126], 0);
  EXPECT_EQ(img.bytes[127], 0);
  EXPECT_TRUE(log.Has("Macro m: 2 actions left out"));
}

// ---- Configuration block ------------------------------------------------------------------------

TEST_F(Kb916Codec, ProfileBlocks) {
  // kbFw picks the block layout (22, or 23 for the variant), profile picks the block, and effects
  // is how many per-effect records are written.
  struct Case {
    const char* what;
    std::function<void(KbModel&, KbPart&)> setup;
    int32_t kbFw;
    size_t profile;
    size_t effects;
    Edits edits;  // from the start of the profile block; every other byte keeps its value
  };
  // Sets the four effect parameters in the order speed, brightness, direction, random, and the
  // colour number in dwExtra[0].
  const auto led = [](KbPart& p, size_t i, uint32_t speed, uint32_t bright, uint32_t dir,
                      uint32_t random, uint32_t colour) {
    p.Led[i].dwParam = {speed, bright, dir, random};
    p.Led[i].dwExtra[0] = colour;
  };
  // Offsets are relative to the profile block. Byte 4 flags the game-group effect, byte 5 is the
  // effect's nIndex, and byte 6 is 32 plus the game group. Bytes 20 and 21 get 0xFF, and from 22
  // each effect takes two bytes. The first is colour, or 0x07 for random, under a direction
  // nibble; the second is speed << 4 | brightness low nibble, so effect 1 with speed 2 and
  // brightness 0x13 gives 0x23.
  const Case cases[] = {
      {"selection, game group, the 0xFF pair and the per-effect bytes",
       [&](KbModel& m, KbPart& p) {
         p.dwCurEffect = 2;
         m.LedEft[2].nIndex = 3;
         p.wCurGameGroup = 1;
         led(p, 0, 3, 4, 1, 1, 5);     // random colour: RandomVal
         led(p, 1, 2, 0x13, 1, 0, 0x15);  // colour index, low nibbles only
       },
       22, 0, 2,
       {{4, 0}, {5, 3}, {6, 33}, {20, 0xFF}, {21, 0xFF}, {22, 0x07}, {23, 0x34}, {24, 0x05},
        {25, 0x23}}},
      {"debounce, wheel mode and sleep time where the model has them",
       [](KbModel& m, KbPart& p) {
         // With a debounce range, a sleep time and a wheel mode in the model, byte 2 gets the
         // debounce, byte 16 the wheel byte and byte 17 the sleep time.
         m.ptDebounce = {10, 20};
         p.wDebounce = 5;
         m.bySleepTime[0] = 10;
         p.wSleepTime = 4;
         m.nWheelMode = 0x0201;
       },
       22, 0, 0, {{2, 5}, {4, 0}, {5, 0}, {6, 32}, {16, 2}, {17, 4}, {20, 0xFF}, {21, 0xFF}}},
      {"the game-group effect",
       [](KbModel& m, KbPart& p) {
         p.dwCurEffect = 13;
         m.LedEft[13].nIndex = 14;
       },
       22, 0, 0, {{4, 1}, {5, 14}, {6, 32}, {20, 0xFF}, {21, 0xFF}}},
      {"a current effect beyond the effect records",
       [](KbModel&, KbPart& p) { p.dwCurEffect = 24; }, 22, 0, 0,
       {{4, 0}, {5, 0}, {6, 32}, {20, 0xFF}, {21, 0xFF}}},
      {"the Direct entry of the current effect gives the direction nibble",
       [&](KbModel& m, KbPart& p) {
         // byDirect[1] = {2, 4, 6} matches current effect 2, so direction 2 gives nibble 6 (0x60)
         // and direction 1 gives 4 (0x40). An effect whose LedEft nParam[2] is 0 gets no direction
         // at all.
         p.dwCurEffect = 2;
         m.byDirect[1] = {2, 4, 6};
         m.LedEft[0].nParam[2] = 1;
         m.LedEft[1].nParam[2] = 1;
         led(p, 0, 0, 0, 2, 0, 0);
         led(p, 1, 0, 0, 1, 0, 0);
         led(p, 2, 0, 0, 2, 0, 0);  // fifth LedOpt number 0: no direction
       },
       22, 0, 3,
       {{4, 0}, {5, 0}, {6, 32}, {20, 0xFF}, {21, 0xFF}, {22, 0x60}, {23, 0}, {24, 0x40},
        {25, 0}, {26, 0}, {27, 0}}},
      {"without a Direct entry 8 for direction 2; empty entries never match effect 0",
       [&](KbModel& m, KbPart& p) {
         // No entry matches effect 0, so direction 2 falls back to 8 (0x81 with colour 1) and
         // direction 1 gives 0.
         m.byDirect[2] = {5, 1, 1};
         m.LedEft[0].nParam[2] = 1;
         m.LedEft[1].nParam[2] = 1;
         led(p, 0, 0, 0, 2, 0, 1);
         led(p, 1, 0, 0, 1, 0, 1);
       },
       22, 0, 2,
       {{4, 0}, {5, 0}, {6, 32}, {20, 0xFF}, {21, 0xFF}, {22, 0x81}, {23, 0}, {24, 0x01},
        {25, 0}}},
      {"the second profile block",
       [](KbModel& m, KbPart& p) {
         p.dwCurEffect = 1;
         m.LedEft[1].nIndex = 9;
         // nLedModeSelectOffset moves the three selection bytes to 10, 11 and 12, while the 0xFF
         // pair stays at 20 and 21; an offset of 121 writes no selection.
         m.nLedModeSelectOffset = 10;
       },
       22, 1, 0, {{10, 0}, {11, 9}, {12, 32}, {20, 0xFF}, {21, 0xFF}}},
      {"an offset past the block writes no selection",
       [](KbModel& m, KbPart&) { m.nLedModeSelectOffset = 121; }, 22, 0, 0,
       {{20, 0xFF}, {21, 0xFF}}},
      {"variant: selection, the 0xFF pair, then speed and brightness from byte 19",
       [&](KbModel& m, KbPart& p) {
         // The variant writes the selection, then one speed << 4 | brightness byte per effect from
         // byte 19. Three effects overwrite the 0xFF pair, and debounce, sleep time and wheel mode
         // are not written.
         p.dwCurEffect = 1;
         m.LedEft[1].nIndex = 2;
         m.ptDebounce = {10, 20};  // not written by the variant
         m.bySleepTime[0] = 10;
         m.nWheelMode = 0x0201;
         for (uint32_t i = 0; i < 3; ++i) led(p, i, i + 1, 2, 2, 1, 3);
       },
       23, 0, 3, {{4, 0}, {5, 2}, {6, 32}, {19, 0x12}, {20, 0x22}, {21, 0x32}}},
      {"variant with one effect keeps the 0xFF pair",
       [&](KbModel&, KbPart& p) { led(p, 0, 1, 1, 1, 0, 0); }, 23, 1, 1,
       {{4, 0}, {5, 0}, {6, 32}, {19, 0x11}, {20, 0xFF}, {21, 0xFF}}},
  };
  for (const Case& c : cases) {
    KbModel m;
    auto part = std::make_unique<KbPart>();
    c.setup(m, *part);
    CfgBlock cfg;
    // Filling with 0xAA shows any byte the codec writes but the case does not expect.
    cfg.fill(0xAA);
    CfgBlock expected = cfg;
    // kProfileBlockAt holds where each profile's block starts in the configuration block.
    for (const auto& [at, value] : c.edits) expected[kProfileBlockAt[c.profile] + at] = value;
    FillProfileBlock(cfg, c.profile, {part.get(), c.effects, c.kbFw}, m, defaults);
    EXPECT_EQ(cfg, expected) << c.what;
  }
}

// WheelModeByte gives no value while the model's nWheelMode is 0.
TEST_F(Kb916Codec, WheelModeFollowsTheKnobKeys) {
  defaults[2] = At(Key(0xAE), 2);  // a key with its own default
  defaults[5] = At(Item(kFuncMediaMute), 5);
  // Copying the defaults first makes every knob key start equal to its default.
  for (size_t i = 0; i < defaults.size(); ++i) kb.Keys[i] = defaults[i];
  EXPECT_EQ(WheelModeByte(kb, model, defaults), std::nullopt);

  model.nWheelMode = 0x0201;
  // Knob numbers 3 and 6 name keys 2 and 5.
  model.byKnobIndex = {3, 0, 6, 0};  // key numbers from 1; 0 unused
  struct Case {
    const char* what;
    std::function<void(KbPart&)> change;
    uint8_t byte;
  };
  // The byte is 0x02 while both knob keys keep their default function and key value, and 0x01 once
  // one of them differs.
  const Case cases[] = {
      {"default keys", [](KbPart&) {}, 0x02},
      {"another function", [](KbPart& p) { p.Keys[5] = Item(kFuncMediaStop); }, 0x01},
      {"another key", [](KbPart& p) { p.Keys[2].byKey = 0xAF; }, 0x01},
      // Only the key value of a plain key counts, not its modifiers.
      {"a modifier added", [](KbPart& p) { p.Keys[2].byModifier = kModLCtrl; }, 0x02},
      {"a key that is not a knob key", [](KbPart& p) { p.Keys[3] = Key(0x41); }, 0x02},
      {"the Fn layer of a knob key", [](KbPart& p) { p.Keys[2].dwFnFunc = kFuncKeyOff; }, 0x02},
  };
  for (const Case& c : cases) {
    // Each case changes its own copy of kb, so changes do not carry into the next case.
    auto part = std::make_unique<KbPart>(kb);
    c.change(*part);
    EXPECT_EQ(WheelModeByte(*part, model, defaults), std::optional<uint8_t>(c.byte)) << c.what;
  }
  EXPECT_TRUE(log.Has("nWheelMode=1"));
}

// ---- Colour table -------------------------------------------------------------------------------

TEST_F(Kb916Codec, EffectColoursByTheColourTableOrder) {
  // With byRGBIndex {2, 1, 0} each colour is written B, G, R. Profile 0 starts at byte 21, and
  // each effect takes 7 colours of 3 bytes. Effect 1 colour 6 therefore lands at 21 + 21 + 18 =
  // 60, and with two effects byte 63 is not written.
  model.byRGBIndex = {2, 1, 0};
  for (size_t i = 0; i < kKbLedRecords; ++i)
    for (size_t j = 0; j < 7; ++j)
      kb.Led[i].clr[j] = MakeRgb(static_cast<uint32_t>(i), static_cast<uint32_t>(j), 0xC0);
  kb.Led[0].clr[0] = MakeRgb(0x11, 0x22, 0x33);

  RgbTab tab;
  tab.fill(0xAA);
  PlaceEffectColours(tab, 0, kb, 2, model);
  EXPECT_EQ(tab[20], 0xAA);
  EXPECT_EQ((Bytes{tab[21], tab[22], tab[23]}), (Bytes{0x33, 0x22, 0x11}));  // B, G, R
  EXPECT_EQ((Bytes{tab[60], tab[61], tab[62]}), (Bytes{0xC0, 6, 1}));  // effect 1, colour 6
  EXPECT_EQ(tab[63], 0xAA);  // effect 2 is not configured

  // Profile 2 from 525: 23 effects fit, the 24th would pass the table's end.
  tab.fill(0xAA);
  // Profile 1 starts at 525, so effect 22 colour 6 ends at 525 + 462 + 20 = 1007; a 24th effect
  // would run past kRgbTabLen and is skipped whole.
  PlaceEffectColours(tab, 1, kb, 24, model);
  EXPECT_EQ(tab[524], 0xAA);
  EXPECT_EQ((Bytes{tab[525], tab[526], tab[527]}), (Bytes{0x33, 0x22, 0x11}));
  EXPECT_EQ((Bytes{tab[1005], tab[1006], tab[1007]}), (Bytes{0xC0, 6, 22}));
  for (size_t b = 1008; b < kRgbTabLen; ++b) EXPECT_EQ(tab[b], 0xAA) << b;

  // The identity order writes R, G, B.
  model.byRGBIndex = {0, 1, 2};
  PlaceEffectColours(tab, 0, kb, 1, model);
  EXPECT_EQ((Bytes{tab[21], tab[22], tab[23]}), (Bytes{0x11, 0x22, 0x33}));
}

// ---- Per-key lighting ---------------------------------------------------------------------------

TEST_F(Kb916Codec, PerKeyLightingPlanesByLedIndex) {
  // Each colour group is three planes of 126 bytes, one per colour channel, indexed by LED.
  // byGameRGBIndex {2, 1, 0} puts R in plane 2 and B in plane 0. Colours come from GameColors by
  // key index, so key 1's 9, 8, 7 lands at LED 125 of group 0.
  model.nGaoshouGroupNum = 10;
  model.byGameRGBIndex = {2, 1, 0};
  defaults[0] = At(Key(0x41), 40, 5);
  defaults[1] = At(Key(0x42), 41, 125);
  // Keys 2 and 3 are given colours below to show the key with no function and the LED past 125 get
  // none.
  defaults[2] = At(Item(0), 42, 7);       // no function: no light
  defaults[3] = At(Key(0x43), 43, 126);   // past the planes
  for (uint32_t g = 0; g < kKbGameGroups; ++g) {
    kb.GameColors[g][0] = MakeRgb(g + 1, 0x40 + g, 0x80 + g);
    kb.GameColors[g][2] = MakeRgb(1, 1, 1);
    kb.GameColors[g][3] = MakeRgb(1, 1, 1);
  }
  kb.GameColors[0][1] = MakeRgb(9, 8, 7);
  // ColourGroupCount returns nGaoshouGroupNum but never more than 10; a setting of 12 still gives
  // 10.
  EXPECT_EQ(ColourGroupCount(model), 10u);

  // Five groups of 378 bytes fit into 2048; the sixth is left out.
  LedMatrix expected{};
  // Five groups of 378 bytes use 1890 of the 2048 bytes; a sixth would need 2268 and is left out.
  for (size_t g = 0; g < 5; ++g) {
    expected[g * 378 + 2 * 126 + 5] = static_cast<uint8_t>(g + 1);  // R: plane 2
    expected[g * 378 + 1 * 126 + 5] = static_cast<uint8_t>(0x40 + g);
    expected[g * 378 + 0 * 126 + 5] = static_cast<uint8_t>(0x80 + g);
  }
  expected[2 * 126 + 125] = 9;
  expected[1 * 126 + 125] = 8;
  expected[125] = 7;
  EXPECT_EQ(BuildLedMatrix(kb, model, defaults, 22), expected);
  EXPECT_TRUE(log.Has("LED index 126 of key 3 is past the lighting data"));

  // The variant: one on/off byte per LED, all ten groups of 126 bytes.
  expected.fill(0);
  for (size_t g = 0; g < 10; ++g) expected[g * 126 + 5] = 1;
  expected[125] = 1;
  EXPECT_EQ(BuildLedMatrix(kb, model, defaults, 23), expected);

  model.nGaoshouGroupNum = 12;
  EXPECT_EQ(ColourGroupCount(model), 10u);
  model.nGaoshouGroupNum = 2;
  // With two groups, group 1 is written and group 2 stays zero.
  const LedMatrix two = BuildLedMatrix(kb, model, defaults, 22);
  EXPECT_EQ(two[378 + 2 * 126 + 5], 2);
  EXPECT_EQ(two[2 * 378 + 2 * 126 + 5], 0);
}

// ---- Key matrix ---------------------------------------------------------------------------------

TEST_F(Kb916Codec, MatrixImageIsLittleEndian) {
  // 256 values give 1024 bytes, each value low byte first; MatrixFromBytes reverses it.
  KeyMatrix m{};
  m[0] = 0x04020000;
  m[255] = 0x11223344;
  const auto bytes = MatrixBytes(m);
  EXPECT_EQ((Bytes{bytes[0], bytes[1], bytes[2], bytes[3]}), (Bytes{0x00, 0x00, 0x02, 0x04}));
  EXPECT_EQ((Bytes{bytes[1020], bytes[1021], bytes[1022], bytes[1023]}),
            (Bytes{0x44, 0x33, 0x22, 0x11}));
  EXPECT_EQ(MatrixFromBytes(bytes), m);
  // Only whole four-byte values are read from a short span, so the two bytes of value 1 are
  // ignored and the rest is zero.
  const KeyMatrix part = MatrixFromBytes(std::span(bytes).first(6));
  EXPECT_EQ(part[0], 0x04020000u);
  EXPECT_EQ(part[1], 0u);
}

// The profile's keys for the matrix tests: key i of the table at the defaults' positions.
class Kb916Matrix : public Kb916Codec {
 protected:
  // Esc and A to H sit at positions 0, 10, 11, 12, 20, 140, 30, 40 and 50; 140 lies past the key
  // positions and produces an error and a message in every matrix test.
  Kb916Matrix() {
    const uint8_t vks[] = {0x1B, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48};
    const uint32_t positions[] = {0, 10, 11, 12, 20, 140, 30, 40, 50};
    for (size_t i = 0; i < std::size(vks); ++i) defaults[i] = At(Key(vks[i]), positions[i]);
    for (size_t i = 0; i < defaults.size(); ++i) keys[i] = defaults[i];
  }
  // The default 48 is the Fn slot count, so the single Fn table starts at 132 and the combo table
  // at 132 + 48.
  MatrixBuild Fill(std::optional<KeyMatrix> current = std::nullopt, size_t fnSlots = 48) {
    return FillMatrix({keys, defaults, fnSlots, std::move(current), Coder(), &macros});
  }
  // A plain key with no modifiers has its usage in the top byte.
  static uint32_t Usage(uint8_t usage) { return static_cast<uint32_t>(usage) << 24; }

  std::array<KeyItem, kKbKeyCount> keys{};
};

// Without the keyboard's matrix, a key with Fn slot n gets 0x02000000 + n at its position. Its own
// code goes to 132 + n and its Fn layer's code to 132 + 48 + n. A slot of 48 or more is ignored,
// so F keeps its plain code. G's slot 3 is already A's, so G gets the redirect but the tables keep
// A's entries, and the clash is logged.
TEST_F(Kb916Matrix, FnTablesWithoutTheKeyboardsMatrix) {
  keys[1] = WithFn(keys[1], 3, kFuncKey, 0x5A);  // A at 10, Fn + A = Z
  keys[2] = WithFn(keys[2], 4);                  // B at 11, no Fn function
  keys[3].dwMatrixInx = 99;                      // the key's own position does not count
  // Positions come from the defaults, so C's default clashes with A at 10; A keeps it, the clash
  // is logged, and position 12 stays empty.
  defaults[3].dwMatrixInx = 10;                  // C claims A's position
  keys[4] = At(Item(kFuncLightOnOff), 20);       // no code
  keys[6] = WithFn(keys[6], 48);                 // F at 30: slot beyond nMaxFnNum
  keys[7] = WithFn(keys[7], 3, kFuncKeyOff);     // G at 40: slot 3 already taken
  keys[8] = WithFn(keys[8], 5, kFuncLightOnOff);  // H at 50: Fn function without a code

  KeyMatrix expected{};
  expected[0] = Usage(0x29);  // Esc
  expected[10] = 0x02000003;
  expected[132 + 3] = Usage(0x04);
  expected[132 + 48 + 3] = Usage(0x1D);
  expected[11] = 0x02000004;
  expected[132 + 4] = Usage(0x05);
  expected[132 + 48 + 4] = 0;
  expected[30] = Usage(0x09);
  expected[40] = 0x02000003;
  expected[50] = 0x02000005;
  // H's Fn function has no code, so only the single table gets its key.
  expected[132 + 5] = Usage(0x0B);
  const MatrixBuild build = Fill();
  EXPECT_EQ(build.matrix, expected);
  EXPECT_TRUE(build.macros.empty());

  EXPECT_TRUE(log.Has("Error: Matrix[ 10 ]=0x2000003"));
  EXPECT_TRUE(log.Has("Error: Matrix[ 135 ]=0x4000000"));
  EXPECT_TRUE(log.Has("Error: nMatrixInx=140"));
  EXPECT_EQ(MessageTexts(), (std::vector<std::string>{
                                "Get Invaild keycode, key index=4, MatrixInx=20",
                                "Get Invaild keycode, key index=5, MatrixInx=140",
                            }));
}

TEST_F(Kb916Matrix, FnTablesThatWouldPassTheMatrixAreLeftOut) {
  keys[1] = WithFn(keys[1], 3, kFuncKey, 0x5A);
  // Two tables of 63 slots would end at 258, past the 256 values, so no Fn table is written and A
  // gets its plain code. With 62 slots they end exactly at 256.
  const MatrixBuild build = Fill(std::nullopt, 63);  // 132 + 126 > 256
  EXPECT_EQ(build.matrix[10], Usage(0x04));
  for (size_t v = kMatrixKeys; v < kMatrixValues; ++v) EXPECT_EQ(build.matrix[v], 0u) << v;

  const MatrixBuild fits = Fill(std::nullopt, 62);  // 132 + 124 = 256
  EXPECT_EQ(fits.matrix[10], 0x02000003u);
  EXPECT_EQ(fits.matrix[132 + 3], Usage(0x04));
  EXPECT_EQ(fits.matrix[132 + 62 + 3], Usage(0x1D));
}

TEST_F(Kb916Matrix, FnTablesWithTheKeyboardsMatrix) {
  // With the keyboard's matrix, the slot comes from the redirect already at the key's position, so
  // the profile's slot 7 is ignored. A's code goes to slot 3, and the combo entry keeps its old
  // value.
  keys[1] = WithFn(keys[1], 7, kFuncKey, 0x5A);  // the profile's Fn slots do not count here
  keys[4] = At(Item(kFuncLightOnOff), 20);
  KeyMatrix current{};
  current[0] = 0x12345678;  // replaced by Esc
  current[10] = 0x03000002;  // Fn redirect to slot 3: A goes there
  // A redirect is only kept when byte 0 is 0x02 and the slot is below the slot count; otherwise
  // the key's own code replaces the value.
  current[11] = 0x30000002;  // slot 48 is not an Fn slot: replaced
  current[12] = 0x0300000A;  // byte 0 is not 0x02: replaced
  // A key without a code and a position with no key both leave the keyboard's value in place.
  current[20] = 0x55;        // the key without a code leaves it
  current[99] = 0x77;        // no key there
  current[132 + 48 + 3] = 0x99;

  KeyMatrix expected = current;
  expected[0] = Usage(0x29);
  expected[132 + 3] = Usage(0x04);
  expected[11] = Usage(0x05);
  expected[12] = Usage(0x06);
  expected[30] = Usage(0x09);
  expected[40] = Usage(0x0A);
  expected[50] = Usage(0x0B);
  const MatrixBuild build = Fill(current);
  EXPECT_EQ(build.matrix, expected);
  EXPECT_EQ(MessageTexts(), (std::vector<std::string>{
                                "Get Invaild keycode, key index=4, MatrixInx=20",
                                "Get Invaild keycode, key index=5, MatrixInx=140",
                            }));
}

// Buffers are given from 1 in the order each macro first appears, and byte 3 of a macro code is
// the buffer id minus 1. Key 9 at 60 plays macro 0x100 again and reuses buffer 1. Key 10 names a
// macro not in the list and gets 0 and a message.
TEST_F(Kb916Matrix, MacroBuffersAreGivenPerDistinctMacro) {
  // Nine macros (two chunks of images); key 9 plays macro 0 again; key 10's macro is gone.
  for (uint32_t i = 0; i < 9; ++i) {
    StMacro m = MacroOf({Act(static_cast<uint16_t>(0x41 + i), 1, 10)}, 0x100 + i);
    m.dwLoopMode = i % 3;
    m.Macro_Buffer_ID = 7;  // what the list holds does not count
    macros.Add(m);
    keys[i] = MacroKey(0x100 + i);
    defaults[i].dwMatrixInx = i;
  }
  keys[9] = At(MacroKey(0x100), 0);
  defaults[9] = At(Key(0x4A), 60);
  keys[10] = MacroKey(0x999);
  defaults[10] = At(Key(0x4B), 61);

  const MatrixBuild build = Fill();
  ASSERT_EQ(build.macros.size(), 9u);
  // Loop modes i % 3 give play modes 1, 2 and 4.
  const uint32_t modes[] = {1, 2, 4};
  for (uint32_t i = 0; i < 9; ++i) {
    EXPECT_EQ(build.macros[i].bufferId, i + 1);
    EXPECT_EQ(build.macros[i].macroId, 0x100 + i);
    EXPECT_EQ(build.macros[i].bytes,
              MakeMacroImage(*macros.Get(0x100 + i), static_cast<uint8_t>(i + 1)).bytes);
    EXPECT_EQ(build.matrix[i], Code4(0x10, 0, modes[i % 3], i)) << i;
  }
  EXPECT_EQ(build.matrix[60], Code4(0x10, 0, 1, 0));
  EXPECT_EQ(build.matrix[61], 0u);
  EXPECT_EQ(build.macrosLeftOut, 0u);
  // The list's own Macro_Buffer_ID is neither read nor changed by FillMatrix.
  for (const StMacro& m : macros.Snapshot()) EXPECT_EQ(m.Macro_Buffer_ID, 7);

  EXPECT_TRUE(log.Has("Key[0][1] Set To Macro m(0x00000101), Macro_Buffer_ID=0"));
  EXPECT_TRUE(log.Has("New Assign Buffer_ID= 9"));
  EXPECT_TRUE(log.Has("Key[0][9] Set To Macro m(0x00000100), Macro_Buffer_ID=1"));
  EXPECT_TRUE(log.Has("Matrix[0][60] = 0x00010010"));
  EXPECT_TRUE(log.Has("Key[0][10] Set To Macro NULL"));
  EXPECT_EQ(MessageTexts(),
            (std::vector<std::string>{"Get Invaild keycode, key index=10, MatrixInx=61"}));
}

// A's macro sits in Fn slot 6 with A's position holding the redirect. Key 5's macro has no place
// at 140 but reuses buffer 1. Key 6's macro wants B's position 11, which B keeps; the clash is
// logged and messaged, and that macro gets no buffer, so only two images are built.
TEST_F(Kb916Matrix, MacrosInFnSlotsAndWithoutAPlace) {
  for (uint32_t id : {1u, 2u, 3u}) macros.Add(MacroOf({Act(0x41, 1, 10)}, id));
  keys[0] = MacroKey(1);                   // Esc's place 0
  keys[1] = WithFn(MacroKey(2), 6);        // A's place 10, Fn slot 6
  keys[5] = MacroKey(1);                   // at 140: no place
  keys[6] = MacroKey(3);                   // B's place 11, which B keeps
  defaults[6].dwMatrixInx = 11;

  MatrixBuild build = Fill();
  EXPECT_EQ(build.macros.size(), 2u);
  EXPECT_EQ(build.matrix[0], Code4(0x10, 0, 1, 0));
  EXPECT_EQ(build.matrix[10], 0x02000006u);
  EXPECT_EQ(build.matrix[132 + 6], Code4(0x10, 0, 1, 1));
  EXPECT_EQ(build.matrix[11], Usage(0x05));
  EXPECT_TRUE(log.Has("Error: Matrix[ 11 ]=0x5000000"));
  EXPECT_EQ(MessageTexts(), (std::vector<std::string>{
                                "Get Invaild keycode, key index=5, MatrixInx=140",
                                "Matrix inx warning",
                            }));

  // With the keyboard's matrix the slot is the one its Fn redirect names.
  KeyMatrix current{};
  // The redirect names slot 9, so the macro code goes to 132 + 9 and slot 6 stays empty.
  current[10] = 0x09000002;
  build = Fill(current);
  EXPECT_EQ(build.matrix[10], 0x09000002u);
  EXPECT_EQ(build.matrix[132 + 9], Code4(0x10, 0, 1, 1));
  EXPECT_EQ(build.matrix[132 + 6], 0u);
}

// Only kMaxMacroBuffers (32) buffers exist; the 33rd distinct macro's key at position 32 gets 0,
// is counted in macrosLeftOut and is logged.
TEST_F(Kb916Matrix, MacrosBeyondTheBuffersDisableTheirKeys) {
  for (uint32_t i = 0; i < 33; ++i) {
    macros.Add(MacroOf({Act(0x41, 1, 10)}, 0x200 + i));
    keys[i] = MacroKey(0x200 + i);
    defaults[i] = At(Key(0x41), i);
  }
  const MatrixBuild build = Fill();
  ASSERT_EQ(build.macros.size(), kMaxMacroBuffers);
  EXPECT_EQ(build.macros.back().bufferId, 32);
  EXPECT_EQ(build.matrix[31], Code4(0x10, 0, 1, 31));
  EXPECT_EQ(build.matrix[32], 0u);
  EXPECT_EQ(build.macrosLeftOut, 1u);
  EXPECT_TRUE(log.Has("No macro buffer left for macro 0x00000220"));
}

// ---- Reading back -------------------------------------------------------------------------------

TEST_F(Kb916Codec, KeyCodesAsJson) {
  using nlohmann::json;
  // The kind is read from byte 0. Plain keys (0x00) give modifiers from byte 2 and usage from byte
  // 3, and 0x02 is an Fn redirect with the index in byte 3. 0x04 joins bytes 2 and 3 into one
  // usage, 0x07 names known mouse buttons and shows others in hex, and 0x0D gives a step from byte
  // 2. 0x10 gives play mode from byte 2 and buffer id from byte 3 plus 1. 0x20 alone is the Fn
  // key; any other byte 0 reads as unknown.
  const std::pair<uint32_t, json> cases[] = {
      {0x04020000,
       {{"value", "0x4020000"}, {"kind", "key"}, {"modifiers", "0x2"}, {"usage", "0x4"}}},
      {0, {{"value", "0x0"}, {"kind", "none"}}},
      {0x05000002, {{"value", "0x5000002"}, {"kind", "fn"}, {"fnIndex", 5}}},
      {0x8A010004, {{"value", "0x8a010004"}, {"kind", "consumer"}, {"usage", "0x18a"}}},
      {0xE3000006, {{"value", "0xe3000006"}, {"kind", "modifier"}, {"usage", "0xe3"}}},
      {0xF1000007, {{"value", "0xf1000007"}, {"kind", "mouse"}, {"button", "right"}}},
      {0xF9000007, {{"value", "0xf9000007"}, {"kind", "mouse"}, {"button", "0xf9"}}},
      {0x2000D, {{"value", "0x2000d"}, {"kind", "function"}, {"function", "0xd"}, {"step", 2}}},
      {0x03020010, {{"value", "0x3020010"}, {"kind", "macro"}, {"playMode", 2}, {"bufferId", 4}}},
      {0x20, {{"value", "0x20"}, {"kind", "fnKey"}}},
      // What the second Fn key is given reads as a key.
      {0x20010000,
       {{"value", "0x20010000"}, {"kind", "key"}, {"modifiers", "0x1"}, {"usage", "0x20"}}},
      {0x99, {{"value", "0x99"}, {"kind", "unknown"}}},
  };
  for (const auto& [value, j] : cases) EXPECT_EQ(KeyCodeJson(value), j) << std::hex << value;
}

TEST_F(Kb916Codec, ConfigurationBlockAsJson) {
  model.ptDebounce = {1, 1};
  model.nWheelMode = 0x0201;
  kb.dwCurEffect = 2;
  model.LedEft[2].nIndex = 3;
  kb.wCurGameGroup = 1;
  kb.wDebounce = 6;
  kb.Led[1].dwParam = {5, 2, 2, 0};
  kb.Led[1].dwExtra[0] = 4;
  model.LedEft[1].nParam[2] = 1;
  CfgBlock cfg{};
  // Bytes 0 and 16 of the whole block read back as the selected profile and the wireless flag; raw
  // is the block in hex, two characters per byte.
  cfg[0] = 1;
  cfg[16] = 1;
  FillProfileBlock(cfg, 1, {&kb, 2, 22}, model, defaults);

  const nlohmann::json j = CfgJson(cfg, model, 22, 2);
  EXPECT_EQ(j["profile"], 1);
  EXPECT_EQ(j["wireless"], true);
  EXPECT_EQ(j["raw"].get<std::string>().size(), 2 * kCfgLen);
  const nlohmann::json& p = j["profiles"][1];
  EXPECT_EQ(p["gameGroupEffect"], false);
  EXPECT_EQ(p["effect"], 3);
  EXPECT_EQ(p["gameGroup"], 1);
  EXPECT_EQ(p["debounce"], 6);
  // Sleep time is absent because the model's bySleepTime[0] is 0; direction 8 comes from direction
  // 2 with nParam[2] set and no Direct entry.
  EXPECT_EQ(p["wheelMode"], 2);
  EXPECT_FALSE(p.contains("sleepTime"));
  EXPECT_EQ(p["effects"][1],
            (nlohmann::json{{"colour", 4}, {"direction", 8}, {"speed", 5}, {"brightness", 2}}));
  // An all-zero block reads game group as 0 minus 32.
  EXPECT_EQ(j["profiles"][0]["gameGroup"], -32);  // an empty block

  cfg.fill(0);
  FillProfileBlock(cfg, 0, {&kb, 2, 23}, model, defaults);
  const nlohmann::json v = CfgJson(cfg, model, 23, 2);
  // The variant's effects carry only speed and brightness, and its profiles have no debounce.
  EXPECT_EQ(v["profiles"][0]["effects"][1], (nlohmann::json{{"speed", 5}, {"brightness", 2}}));
  EXPECT_FALSE(v["profiles"][0].contains("debounce"));
}

TEST_F(Kb916Codec, ColourTableAsJson) {
  model.byRGBIndex = {2, 1, 0};
  kb.Led[0].clr[0] = MakeRgb(0xFF, 0x80, 0x00);
  kb.Led[1].clr[6] = MakeRgb(0x01, 0x02, 0x03);
  RgbTab tab{};
  PlaceEffectColours(tab, 0, kb, 2, model);
  // Colours read back as RGB hex through byRGBIndex, so the stored B, G, R order is undone.
  const nlohmann::json j = RgbTabJson(tab, model, 24);
  EXPECT_EQ(j["profiles"][0][0][0], "ff8000");
  EXPECT_EQ(j["profiles"][0][1][6], "010203");
  EXPECT_EQ(j["profiles"][0].size(), 24u);
  EXPECT_EQ(j["profiles"][1].size(), 23u);  // the 24th entry of profile 2 passes the end
  // A 100-byte table holds profile 0's start at 21 plus three whole effects of 21 bytes; a fourth
  // would need 105 bytes.
  EXPECT_EQ(RgbTabJson(std::span(tab).first(100), model, 24)["profiles"][0].size(), 3u);
}

TEST_F(Kb916Codec, MatrixAsJson) {
  defaults[0] = At(Key(0x1B), 0);
  defaults[1] = At(Key(0x41), 3);
  KeyMatrix m{};
  m[0] = 0x29000000;
  m[7] = 0x04000000;  // a position without a default key
  m[132 + 2] = 0x05000000;
  m[132 + 48 + 2] = 0x1D000000;
  // Keys are listed for each position that has a default key or a non-zero value. A default with
  // value 0 reads as kind none, and a value without a default has no name. fnSingle and fnCombo
  // list the non-zero entries of the two Fn tables with their slot.
  const nlohmann::json j = MatrixJson(m, defaults, 48);
  ASSERT_EQ(j["keys"].size(), 3u);
  EXPECT_EQ(j["keys"][0]["position"], 0);
  EXPECT_EQ(j["keys"][0]["name"], "Esc");
  EXPECT_EQ(j["keys"][0]["usage"], "0x29");
  EXPECT_EQ(j["keys"][1]["position"], 3);
  EXPECT_EQ(j["keys"][1]["kind"], "none");
  EXPECT_EQ(j["keys"][2]["position"], 7);
  EXPECT_FALSE(j["keys"][2].contains("name"));
  EXPECT_EQ(j["fnSingle"],
            (nlohmann::json::array({{{"value", "0x5000000"}, {"kind", "key"}, {"modifiers", "0x0"},
                                     {"usage", "0x5"}, {"slot", 2}}})));
  EXPECT_EQ(j["fnCombo"][0]["slot"], 2);
  EXPECT_EQ(j["fnCombo"][0]["usage"], "0x1d");
}

}  // namespace
}  // namespace varnel::kb916
