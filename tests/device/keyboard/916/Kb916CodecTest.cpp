// The 916 keyboard's data images: the LED report with its seven-colour rule, the colour-group
// report, the key codes, the macro images of 3-byte records and the key matrix with its macro
// buffers.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "DeviceTestSupport.h"
#include "config/AppConfig.h"
#include "config/DeviceModel.h"
#include "device/keyboard/916/Kb916Codec.h"
#include "macro/MacroList.h"
#include "macro/StMacro.h"
#include "platform/NumberText.h"
#include "store/ProfileDefaults.h"
#include "store/ProfileRecord.h"

namespace varnel::k916 {
namespace {

using test::LogCapture;

constexpr uint8_t kVkShift = 0x10;
constexpr uint8_t kVkA = 0x41;
constexpr uint8_t kVkB = 0x42;

// Builds a key item with only its function, key and modifier fields set. Every other field keeps
// KeyItem's defaults.
KeyItem KeyOf(KeyFunc func, uint8_t key = 0, uint8_t mods = 0) {
  KeyItem k;
  k.dwFunc = func;
  k.byKey = key;
  k.byModifier = mods;
  return k;
}

// A layout key that plays A, placed at matrix position `matrix` and lit by LED `led`. The
// colour-plane and matrix tests vary only these two places.
KeyItem At(uint32_t matrix, uint32_t led) {
  KeyItem k = KeyOf(kFuncLayoutKey, kVkA);
  k.dwMatrixInx = matrix;
  k.dwLedInx = led;
  return k;
}

// Copies the given actions into the front of the macro's fixed action array. Later slots keep
// StMacro's defaults. `loopMode` and `loops` reach the matrix code through dwLoopMode and
// wLoopCount.
StMacro MacroWith(uint32_t id, std::vector<MacroAction> actions, uint32_t loopMode = 0,
                  uint16_t loops = 1) {
  StMacro m;
  m.dwID = id;
  m.dwLoopMode = loopMode;
  m.wLoopCount = loops;
  for (size_t i = 0; i < actions.size(); ++i) m.actions[i] = actions[i];
  return m;
}

// ---- LED report ---------------------------------------------------------------------------------

TEST(Kb916Led, SevenColoursHaveTheirNumbers) {
  // In a COLORREF the low byte is red, so 0x0000FF is red (1), 0x00FF00 green (2) and 0xFF0000
  // blue (3). The mixes follow from these: red+green is 4, red+blue 5, green+blue 6 and all three
  // 7. Any other intensity, black included, has no number.
  const struct {
    COLORREF clr;
    std::optional<uint8_t> number;
  } cases[] = {
      {0x0000FF, 1}, {0x00FF00, 2}, {0xFF0000, 3}, {0x00FFFF, 4},
      {0xFF00FF, 5}, {0xFFFF00, 6}, {0xFFFFFF, 7},
      {0x0000FE, std::nullopt}, {0x000000, std::nullopt}, {0x0080FF, std::nullopt},
      {0xAA00FF00, 2},  // the byte above the colour is not part of it
  };
  // NumberHex names the colour of a failing case in the message.
  for (const auto& c : cases)
    EXPECT_EQ(SevenColourNumber(c.clr), c.number) << NumberHex(c.clr);
}

// Sets up a seven-colour model (nK916RGB 0) whose per-key effect is index 13, with a 14-effect
// default profile. Effect 2 is current with group 1, speed 3 and brightness 4, red in clr[0] and
// green in clr[2].
class Kb916LedTest : public ::testing::Test {
 protected:
  Kb916LedTest() {
    model.LedEft = DefaultKbLedEffects();
    model.nGaoshouIndex = 13;
    model.nK916RGB = 0;
    rec = MakeZeroProfile();
    LoadKbRecordDefault(*rec, 14);
    kb().dwCurEffect = 2;
    kb().wCurGameGroup = 1;
    KbLedRec& e = kb().Led[2];
    e.dwParam = {3, 4, 0, 0};
    e.clr[0] = 0x0000FF;
    e.clr[2] = 0x00FF00;
    e.dwExtra[0] = 2;
  }
  KbPart& kb() { return rec->Kb; }

  KbModel model;
  std::unique_ptr<ProfileRecord> rec;
  // Catches the log so the tests can look for and count the lines the codec writes.
  LogCapture log{1};
};

TEST_F(Kb916LedTest, TheCurrentEffectFillsTheFirstEightBytesAndTheRestStays) {
  // Prefilling with 0xEE shows which bytes FillLedReport leaves alone.
  LedReport led{};
  led.fill(0xEE);
  EXPECT_TRUE(FillLedReport(led, kb(), model));
  const uint8_t code = static_cast<uint8_t>(model.LedEft[2].nCode);
  // Trace: the effect's code, then 2, 3 and 4, then 2. The last three bytes are 00 FF 00, the RGB
  // of green 0x00FF00. So the colour comes from clr[2], not from red clr[0].
  EXPECT_EQ(std::vector<uint8_t>(led.begin(), led.begin() + 8),
            (std::vector<uint8_t>{code, 2, 3, 4, 2, 0x00, 0xFF, 0x00}));
  // Only the first eight bytes are written. The rest of the report keeps 0xEE.
  for (size_t i = 8; i < led.size(); ++i) EXPECT_EQ(led[i], 0xEE) << i;
}

TEST_F(Kb916LedTest, ColourNumberByModelAndEffect) {
  // Each case sets the model's colour mode, the random flag in dwParam[3] and clr[2]. Random
  // always gives number 8. In free-colour mode the number is 0 and the fill succeeds. In the
  // seven-colour mode a colour outside the table fails with number 0.
  const struct {
    const char* name;
    int32_t freeColour;
    uint32_t random;
    COLORREF clr;
    uint8_t number;
    bool ok;
  } cases[] = {
      {"seven colours: green", 0, 0, 0x00FF00, 2, true},
      {"seven colours: white", 0, 0, 0xFFFFFF, 7, true},
      {"seven colours: random", 0, 1, 0x123456, 8, true},
      {"seven colours: another colour", 0, 0, 0x123456, 0, false},
      {"free colour", 1, 0, 0x123456, 0, true},
      {"free colour: random", 1, 1, 0x123456, 8, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    model.nK916RGB = c.freeColour;
    kb().Led[2].dwParam[3] = c.random;
    kb().Led[2].clr[2] = c.clr;
    LedReport led{};
    EXPECT_EQ(FillLedReport(led, kb(), model), c.ok);
    EXPECT_EQ(led[kLedColourNumber], c.number);
    // The RGB bytes carry the colour in every case, including the failing one.
    EXPECT_EQ(led[kLedRgb], RedOf(c.clr));
    EXPECT_EQ(led[kLedRgb + 2], BlueOf(c.clr));
  }
  // Only the seven-colour case with 0x123456 fails, so the warning appears exactly once.
  EXPECT_EQ(log.Count("Wrong 7-color value: 0x123456 !!!!"), 1u);
}

// With the per-key effect current, the speed comes from dwParam[0] (2). The brightness is the
// fixed kPerKeyBrightness, whatever dwParam[1] holds.
TEST_F(Kb916LedTest, PerKeyEffectLightsAtBrightnessFive) {
  kb().dwCurEffect = model.nGaoshouIndex;
  kb().Led[13].dwParam = {2, 1, 0, 0};
  LedReport led{};
  FillLedReport(led, kb(), model);
  EXPECT_EQ(led[kLedSpeed], 2);
  EXPECT_EQ(led[kLedBrightness], kPerKeyBrightness);
}

// With game group 1 current, the second byte is 2, the same group-plus-one number the group tests
// check.
TEST_F(Kb916LedTest, ResetNamesThePerKeyEffectAndTheGroup) {
  LedReport led{};
  FillResetLedReport(led, kb(), model);
  EXPECT_EQ(led[0], 14);
  EXPECT_EQ(led[1], 2);
  EXPECT_TRUE(log.Has("Reset: Led[0]=14, Led[1]=2"));
}

// ---- Colour group -------------------------------------------------------------------------------

TEST_F(Kb916LedTest, GroupNumberOfTheReport) {
  // "group + 1": with no index table, group 1 gives 2. A non-zero byGameGroupIndex entry for group
  // 1 replaces it with 0x22. With no groups, or groups not shown, the per-key effect gives 9 and
  // any other effect gives 0.
  const struct {
    const char* name;
    std::array<uint8_t, 4> index;
    uint8_t groups;
    uint8_t show;
    uint32_t effect;
    uint8_t number;
  } cases[] = {
      {"group + 1", {}, 2, 1, 2, 2},
      {"configured number", {0x21, 0x22, 0, 0}, 2, 1, 2, 0x22},
      {"no groups, per-key effect", {}, 0, 1, 13, 9},
      {"no groups, other effect", {}, 0, 1, 2, 0},
      {"groups not shown", {}, 2, 0, 13, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    model.byGameGroupIndex = c.index;
    model.nGaoshouGroupNum = c.groups;
    model.nShowGaoshouGroup = c.show;
    kb().dwCurEffect = c.effect;
    EXPECT_EQ(ColourGroupNumber(kb(), model), c.number);
    // The colour report always starts with this same group number.
    EXPECT_EQ(BuildColourReport(kb(), model, {})[0], c.number);
  }
}

TEST_F(Kb916LedTest, ColourPlanesByLedIndex) {
  // Key i of the defaults lights GameColors[group][i] at its LED index. LED 126 lies past the 126
  // planes. defaults[4] loses its function below, so both white colours must stay unlit.
  std::vector<KeyItem> defaults = {At(0, 3), At(1, 124), At(2, 125), At(3, 126), At(4, 7)};
  defaults[4].dwFunc = 0;  // no key there
  auto& colours = kb().GameColors[1];
  colours[0] = 0x030201;
  colours[1] = 0x060504;
  colours[2] = 0x090807;
  colours[3] = 0xFFFFFF;
  colours[4] = 0xFFFFFF;
  // A colour in group 0 must not appear, because only the current group 1 is read.
  kb().GameColors[0][0] = 0x0A0A0A;  // another group
  const ColourReport r = BuildColourReport(kb(), model, defaults);
  // After the number byte come three planes of 126 bytes each: red, then green, then blue.
  const auto r_ = [&](size_t n) { return r[1 + n]; };
  const auto g_ = [&](size_t n) { return r[1 + 126 + n]; };
  const auto b_ = [&](size_t n) { return r[1 + 252 + n]; };
  // 0x030201 at LED 3 splits into red 1, green 2 and blue 3 by COLORREF byte order.
  EXPECT_EQ(r_(3), 1);
  EXPECT_EQ(g_(3), 2);
  EXPECT_EQ(b_(3), 3);
  EXPECT_EQ(r_(124), 4);
  EXPECT_EQ(g_(124), 5);
  EXPECT_EQ(b_(124), 6);
  // The last LED has no blue byte in a report of the interface's length.
  EXPECT_EQ(r_(125), 7);
  EXPECT_EQ(g_(125), 8);
  // 1 + 3 × 126 would be 379 bytes. The report is 378, so index 377 is the blue of LED 124 and LED
  // 125 loses its blue.
  EXPECT_EQ(r.size(), 378u);
  EXPECT_EQ(r.back(), 6);  // still the blue of LED 124
  EXPECT_EQ(r_(7), 0);
  size_t lit = 0;
  for (size_t i = 1; i < r.size(); ++i) lit += r[i] != 0 ? 1 : 0;
  // Eight non-zero bytes: three for LED 3, three for LED 124 and two for LED 125.
  EXPECT_EQ(lit, 8u);
  // The log gives each key's index in three digits and its colour in hex.
  EXPECT_TRUE(log.Has("Key[000]= Color(030201)"));
}

// ---- Key codes ----------------------------------------------------------------------------------

TEST(Kb916KeyCode, ByFunctionType) {
  LogCapture log{1};
  // Adds the second key and the extra value to a key built by KeyOf.
  const auto with = [](KeyItem k, uint8_t key2, uint32_t extra) {
    k.byKey2 = key2;
    k.dwExtra = extra;
    return k;
  };
  // loopMode stands for the macro's loop mode when the macro is in the list; nullopt means it is
  // missing. Loop modes 0, 1 and 2 set 0x0001, 0x0002 and 0x0004 in the upper half, mode 3 sets
  // none, and a missing macro gives kNoCode. Shift+A+B packs modifier 0x02, A 0x04 and B 0x05 into
  // bytes 1 to 3. With a modifier, Fn gives only the modifier byte.
  const struct {
    const char* name;
    KeyItem item;
    std::optional<uint32_t> loopMode;
    uint32_t code;
  } cases[] = {
      {"left button", KeyOf(0x01000011), {}, 0xF010},
      {"right button", KeyOf(0x01000012), {}, 0xF210},
      {"middle button", KeyOf(0x01000013), {}, 0xF110},
      {"forward", KeyOf(0x01000014), {}, 0xF410},
      {"back", KeyOf(0x01000015), {}, 0xF310},
      {"number 23", KeyOf(0x01000017), {}, 0x130},
      {"mouse 22", KeyOf(0x01000016), {}, kNoCode},
      {"Fn", KeyOf(kFuncLayoutKey, 250), {}, 0x00B00000},
      {"Fn with a modifier", KeyOf(kFuncLayoutKey, 250, 0x01), {}, 0x00000100},
      {"Shift+A+B", with(KeyOf(kFuncLayoutKey, kVkA, 0x02), kVkB, 0), {}, 0x05040200},
      {"modifier alone", KeyOf(kFuncLayoutKey, 0, 0x04), {}, 0x00000400},
      {"media key 136", KeyOf(kFuncLayoutKey, 136), {}, 0x83010001},
      {"media key 143", KeyOf(kFuncLayoutKey, 143), {}, 0xE2000001},
      {"calculator key", KeyOf(kFuncLayoutKey, 153), {}, 0x92010001},
      {"my computer key", KeyOf(kFuncLayoutKey, 154), {}, 0x94010001},
      {"app 33", KeyOf(0x03000021), {}, 0x83010001},
      {"media 41", KeyOf(0x04000029), {}, 0x6F000001},
      {"media 42", KeyOf(0x0400002A), {}, 0x70000001},
      {"app 57", KeyOf(0x03000039), {}, 0x2A020001},
      {"app 43", KeyOf(0x0300002B), {}, kNoCode},
      {"macro, loop mode 0", KeyOf(0x05000000), 0u, 0x00010002},
      {"macro, loop mode 1", KeyOf(0x05000000), 1u, 0x00020002},
      {"macro, loop mode 2", KeyOf(0x05000000), 2u, 0x00040002},
      {"macro, loop mode 3", KeyOf(0x05000000), 3u, 0x00000002},
      {"macro not in the list", KeyOf(0x05000000), std::nullopt, kNoCode},
      {"keyboard function", KeyOf(0x080000B0), {}, 0},
      {"key disabled", KeyOf(0x080000A2), {}, 0},
      {"fixed hardware code", with(KeyOf(0x09000001), 0, 0x12345678), {}, 0x12345678},
      {"extra key", KeyOf(0x0B000001), {}, kNoCode},
  };
  // The message shows the code actually produced, next to the case name.
  for (const auto& c : cases)
    EXPECT_EQ(KeyCode(c.item, c.loopMode), c.code) << c.name << ": " << NumberHex(KeyCode(c.item, c.loopMode));
}

// ---- Macro images -------------------------------------------------------------------------------

TEST(Kb916Macro, RecordsOfThreeBytes) {
  // Each record is three bytes. The first holds the low 7 bits of the time in 10 ms steps, with
  // 0x80 on a release. The low nibble of the second holds the next 4 bits. Trace for 1280 ms: 128
  // steps gives 0x00 and 0x01. For 20470 ms: 2047 steps gives 0x7F and 0x0F. Longer times are held
  // at that. 9 ms gives 0 steps.
  const struct {
    const char* name;
    MacroAction action;
    std::array<uint8_t, 3> record;
  } cases[] = {
      {"press A, 1000 ms", {kVkA, 1, 1000}, {100, 0x00, 0x04}},
      {"release A, 1000 ms", {kVkA, 0, 1000}, {0x80 | 100, 0x00, 0x04}},
      {"1280 ms: bit 7 of the steps", {kVkA, 1, 1280}, {0x00, 0x01, 0x04}},
      {"20470 ms: all 11 bits", {kVkA, 1, 20470}, {0x7F, 0x0F, 0x04}},
      {"held at the longest", {kVkA, 1, 60000}, {0x7F, 0x0F, 0x04}},
      {"9 ms: no step", {kVkA, 1, 9}, {0x00, 0x00, 0x04}},
      {"shift: a modifier bit", {kVkShift, 1, 50}, {5, 0xF0, 0x02}},
      {"left button", {kMacroLeftButton, 1, 20}, {2, 0x20, 0xF0}},
      {"middle button released", {kMacroMiddleButton, 0, 20}, {0x82, 0x20, 0xF2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One action in a 192-byte image for buffer 3. Byte 3 being 0 shows that nothing follows the
    // single record.
    const MacroImage img = MakeMacroImage(MacroWith(1, {c.action}), 3, 192);
    ASSERT_EQ(img.bytes.size(), 192u);
    EXPECT_EQ(img.bufferId, 3);
    EXPECT_EQ((std::array<uint8_t, 3>{img.bytes[0], img.bytes[1], img.bytes[2]}), c.record);
    EXPECT_EQ(img.bytes[3], 0);
    EXPECT_EQ(img.leftOut, 0u);
  }
}

// 192 bytes hold 64 three-byte records. The forward button cannot be played and one of the 65 A
// actions does not fit, so leftOut is 2.
TEST(Kb916Macro, WhatDoesNotFitOrCannotBePlayedIsLeftOut) {
  LogCapture log{1};
  std::vector<MacroAction> actions;
  actions.push_back({kMacroForwardButton, 1, 10});  // the keyboard has no such button
  for (int i = 0; i < 65; ++i) actions.push_back({kVkA, static_cast<uint16_t>(i % 2), 10});
  const MacroImage img = MakeMacroImage(MacroWith(1, actions), 1, 192);
  EXPECT_EQ(img.leftOut, 2u);
  // Record 64 (bytes 189 to 191) is action i = 63: a 10 ms press of A, giving 1 step and key 0x04.
  EXPECT_EQ(img.bytes[189], 0x01);  // the 64th record fills the image
  EXPECT_EQ(img.bytes[191], 0x04);
}

// ---- Key matrix ---------------------------------------------------------------------------------

class Kb916MatrixTest : public ::testing::Test {
 protected:
  // The macro list is shared state. It is cleared before and after each test so that macros added
  // here never reach another test.
  Kb916MatrixTest() {
    TheMacroList().Clear();
    // Entry 3 sits at matrix position 126, past the last one (125), so Build must reject it. The
    // other entries use positions 0, 5, 125, 7 and 8.
    defaults = {At(0, 0), At(5, 5), At(125, 125), At(126, 0), At(7, 7), At(8, 8)};
    keys = defaults;
  }
  ~Kb916MatrixTest() override { TheMacroList().Clear(); }

  // Key codes come from the shared macro list, and each macro image is 192 bytes. `buffers` limits
  // how many distinct macros get a buffer.
  MatrixBuild Build(size_t buffers = 10) {
    MatrixInput in;
    in.keys = keys;
    in.defaults = defaults;
    in.code = [](const KeyItem& k) { return KeyCode(k, &TheMacroList()); };
    in.macros = &TheMacroList();
    in.bufferNum = buffers;
    in.imageLen = 192;
    return BuildMatrix(in);
  }
  // A macro-function key pointing at macro `id`.
  KeyItem MacroKey(uint32_t id) {
    KeyItem k = KeyOf(0x05000000);
    k.dwMacroID = id;
    return k;
  }

  std::vector<KeyItem> defaults;
  std::vector<KeyItem> keys;
  LogCapture log{1};
};

TEST_F(Kb916MatrixTest, KeysGoToTheirPositions) {
  // keys[i] lands at defaults[i].dwMatrixInx, so this mute key goes to position 5.
  keys[1] = KeyOf(0x04000028);  // mute
  keys[4] = KeyOf(0x0B000001);  // no code on this keyboard
  keys[5].dwFunc = 0;           // no function: stays 0
  const MatrixBuild b = Build();
  // A layout key A codes as 0x00040000, with A's 0x04 in byte 2.
  EXPECT_EQ(b.matrix[0], 0x00040000u);
  EXPECT_EQ(b.matrix[5], 0xE2000001u);
  EXPECT_EQ(b.matrix[125], 0x00040000u);
  EXPECT_EQ(b.matrix[7], 0u);
  EXPECT_EQ(b.matrix[8], 0u);
  // The key at position 126 is logged and skipped. The key with no code is logged and leaves its
  // place 0.
  EXPECT_TRUE(log.Has("Wrong MatrixInx=126, Key[3]"));
  EXPECT_TRUE(log.Has("Invaild key code, Key[4]"));
  EXPECT_TRUE(b.macros.empty());
}

TEST_F(Kb916MatrixTest, MacrosGetBuffersAndTheirLoopCount) {
  TheMacroList().Add(MacroWith(0x111, {{kVkA, 1, 1000}}, 0, 3));
  TheMacroList().Add(MacroWith(0x222, {{kVkB, 1, 10}}, 1, 7));
  TheMacroList().Add(MacroWith(0x333, {{kVkB, 1, 10}}, 0, 0));
  keys[0] = MacroKey(0x111);
  keys[1] = MacroKey(0x222);
  keys[2] = MacroKey(0x111);  // the same macro: the same buffer
  keys[4] = MacroKey(0x333);
  keys[5] = MacroKey(0x999);  // not in the list
  const MatrixBuild b = Build();
  ASSERT_EQ(b.macros.size(), 3u);
  // Byte 1 is the buffer number minus one (0x00 for buffer 1, 0x01 for 2, 0x02 for 3). Byte 2 is
  // the loop-mode bit. Byte 3 is the loop count, which only loop mode 0 uses.
  EXPECT_EQ(b.matrix[0], 0x03010002u);    // buffer 1, play count, 3 loops
  EXPECT_EQ(b.matrix[5], 0x00020102u);    // buffer 2, until a key: no count
  // keys[2] shares macro 0x111 with keys[0], so it gets the same code and no new buffer. That
  // leaves three buffers for three distinct macros.
  EXPECT_EQ(b.matrix[125], 0x03010002u);
  EXPECT_EQ(b.matrix[7], 0x01010202u);    // a count of 0 plays once
  // Macro 0x999 is not in the list, so its key stays 0.
  EXPECT_EQ(b.matrix[8], 0u);
  EXPECT_EQ(b.macros[1].macroId, 0x222u);
  EXPECT_EQ(b.macros[1].bufferId, 2);

  // Buffers lie back to back, 192 bytes apart. Byte 2 of each first record is the key: A (0x04)
  // for buffer 1, B (0x05) for buffers 2 and 3. Byte 576 lies past the third buffer and stays 0.
  const auto report = MacroReport(b.macros, 192);
  EXPECT_EQ(report[0], 100);       // buffer 1 at 0
  EXPECT_EQ(report[2], 0x04);
  EXPECT_EQ(report[192 + 2], 0x05);  // buffer 2 at 192
  EXPECT_EQ(report[384 + 2], 0x05);
  EXPECT_EQ(report[576], 0);
}

TEST_F(Kb916MatrixTest, AMacroWithoutABufferLeftDisablesItsKey) {
  TheMacroList().Add(MacroWith(0x111, {{kVkA, 1, 10}}));
  TheMacroList().Add(MacroWith(0x222, {{kVkB, 1, 10}}));
  keys[0] = MacroKey(0x111);
  keys[1] = MacroKey(0x222);
  // With one buffer, the second macro is counted in macrosLeftOut and its key is written as 0
  // instead of playing nothing.
  const MatrixBuild b = Build(1);
  EXPECT_EQ(b.macros.size(), 1u);
  EXPECT_EQ(b.macrosLeftOut, 1u);
  EXPECT_NE(b.matrix[0], 0u);
  EXPECT_EQ(b.matrix[5], 0u);
}

TEST(Kb916MatrixBytes, LittleEndianAndTheKeyboardKeepsWhatIsNotSet) {
  KeyMatrix fresh{};
  fresh[0] = 0x05040200;
  fresh[125] = 0x11223344;
  const auto bytes = MatrixBytes(fresh);
  // Each matrix entry is four little-endian bytes. Entry 125's top byte sits at 125 × 4 + 3 = 503.
  EXPECT_EQ((std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4)),
            (std::vector<uint8_t>{0x00, 0x02, 0x04, 0x05}));
  EXPECT_EQ(bytes[503], 0x11);
  // Bytes back to matrix must give the same matrix.
  EXPECT_EQ(MatrixFromBytes(bytes), fresh);

  KeyMatrix keyboard{};
  keyboard.fill(0x00290000);
  // A zero entry in the new matrix takes the keyboard's value. Non-zero entries win.
  const KeyMatrix merged = KeepKeyboardValues(fresh, keyboard);
  EXPECT_EQ(merged[0], 0x05040200u);
  EXPECT_EQ(merged[1], 0x00290000u);
  EXPECT_EQ(merged[125], 0x11223344u);
}

}  // namespace
}  // namespace varnel::k916
