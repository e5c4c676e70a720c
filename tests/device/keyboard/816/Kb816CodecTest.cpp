// The 816 keyboards' data images: key codes (and how they reach the wire), the profile block,
// the colour table, the game-group lighting pairs, the matrix as sent and its macro images.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "DeviceTestSupport.h"
#include "MacroTestSupport.h"
#include "config/DeviceModel.h"
#include "config/KeyFuncName.h"
#include "config/KeyItem.h"
#include "device/keyboard/816/Kb816Codec.h"
#include "device/keyboard/916rgb/Kb916RgbCodec.h"
#include "macro/MacroList.h"
#include "macro/StMacro.h"
#include "platform/UiPort.h"
#include "store/ProfileRecord.h"

namespace varnel::kb816 {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using kb916::kNoCode;
using test::Act;
using test::MacroOf;

// Tests check the 816 codec's pure functions against fixed expectations, with no device involved.
// KeyCode turns a key item into a 32-bit code, and its byte-reversed form must match the 916 RGB
// family's code for most items. FillProfileBlock writes the effect choice, game group and
// per-effect levels into a CfgBlock from byte 8 and ends with a marker, which CfgJson reads back.
// RgbTabPayload lays out effect colours after leading zeros, and BuildLedPair packs game-group
// colours two groups at a time. WireMatrix and kb916::FillMatrix give the matrix and macro images.
// The helpers build KeyItems with nFnInx -1, so none of them has an Fn slot unless a test sets
// one.
KeyItem Item(KeyFunc func, uint32_t extra = 0) {
  KeyItem item;
  item.dwFunc = func;
  item.dwExtra = extra;
  item.nFnInx = -1;
  return item;
}

// Position goes to dwMatrixInx, which is how the cases tell main-block Enter (81) from keypad
// Enter (130) for the same vk 0x0D.
KeyItem Key(uint8_t vk, uint8_t modifier = 0, uint32_t position = 0) {
  KeyItem item = Item(kFuncLayoutKey);
  item.byKey = vk;
  item.byModifier = modifier;
  item.dwMatrixInx = position;
  return item;
}

// Puts 0x08000000 above the number, so Special(162) has dwFunc 0x080000A2; extra carries
// parameters such as the repeat encoding used by 164.
KeyItem Special(uint32_t number, uint32_t extra = 0) { return Item(0x08000000 | number, extra); }

// Each test gets a fresh model, a zeroed KbPart, default items for all kKbKeyCount keys and an
// empty macro list; the log capture lets tests look for logged messages.
class Kb816Codec : public testing::Test {
 protected:
  Kb816Codec() {
    // Colour bytes go out in this channel order unless a test reorders it, as
    // ColourTableAfterItsLeadingZeros does.
    model.byRGBIndex = {0, 1, 2};
    // Five groups give three LED pairs, the last with a dark second half (see
    // LightingPairsByMatrixPosition).
    model.nGaoshouGroupNum = 5;
  }

  KbModel model;
  // kb aliases the owned part, so tests write kb.Led and kb.Keys directly.
  std::unique_ptr<KbPart> kbOwner = std::make_unique<KbPart>();  // zeroed
  KbPart& kb = *kbOwner;
  std::array<KeyItem, kKbKeyCount> defaults{};
  MacroList macros;
  RecordingUiPort ui;
  // Declared after ui, so it is destroyed before the port it installs.
  ScopedUiPort scopedUi{ui};
  test::LogCapture log;
};

// ---- Key codes ----------------------------------------------------------------------------------

TEST_F(Kb816Codec, KeyCodesAsBuilt) {
  // loopMode is the macro's loop mode handed to KeyCode; nullopt stands for a macro that is not in
  // the list.
  struct Case {
    const char* what;
    KeyItem item;
    std::optional<uint32_t> loopMode;
    uint32_t code;
  };
  // Shift+A is 0x0204: modifier bit 0x02 in byte 1 and key 0x04 in byte 0. A lone modifier becomes
  // 0x06 in the top byte with its code in the low byte, and two lone modifiers give 0. For 164 the
  // top byte of extra becomes code byte 1, its lowest byte moves to code byte 3 and its middle
  // byte to byte 2, with 0x20 in byte 0. For example, 0xA1'22'11 becomes 0x11, 0x22, 0xE5, 0x20.
  const Case cases[] = {
      {"left button", Item(kFuncLeftClick), {}, 0x070000F0},
      {"middle button", Item(kFuncMiddleClick), {}, 0x070000F2},
      {"right button", Item(kFuncRightClick), {}, 0x070000F1},
      {"forward", Item(kFuncForward), {}, 0x070000F3},
      {"back", Item(kFuncBack), {}, 0x070000F4},
      {"triple click", Item(kFuncTripleClick), {}, 0x130},
      {"double click has no code", Item(kFuncDoubleClick), {}, kNoCode},
      {"Fn key", Key(250), {}, 0x20000000},
      {"Shift+A", Key(0x41, kModLShift), {}, 0x0204},
      {"Enter in the main block", Key(0x0D, 0, 81), {}, 0x28},
      {"Enter of the keypad", Key(0x0D, 0, 130), {}, 0x58},
      {"left Ctrl alone", Key(0, kModLCtrl), {}, 0x060000E0},
      {"left Shift alone", Key(0, kModLShift), {}, 0x060000E1},
      {"left Alt alone", Key(0, kModLAlt), {}, 0x060000E2},
      {"left Windows alone", Key(0, kModLWin), {}, 0x060000E3},
      {"right Windows plays the left one", Key(0, kModRWin), {}, 0x060000E3},
      {"right Ctrl alone", Key(0, kModRCtrl), {}, 0x060000E4},
      {"right Shift alone", Key(0, kModRShift), {}, 0x060000E5},
      {"right Alt alone", Key(0, kModRAlt), {}, 0x060000E6},
      {"two modifiers without a key", Key(0, kModLCtrl | kModLShift), {}, 0},
      {"mute", Item(kFuncMediaMute), {}, 0x040000E2},
      {"media player", Item(kFuncMediaSelect), {}, 0x04000183},
      {"bookmarks", Item(0x04000039), {}, 0x0400022A},
      {"number 41 is not this family's", Item(0x04000029), {}, kNoCode},
      {"mail", Item(kFuncAppMail), {}, 0x0400018A},
      {"macro, loop count", Item(kFuncMacro), 0, 0x10000100},
      {"macro, until a key", Item(kFuncMacro), 1, 0x10000500},
      {"macro, third mode", Item(kFuncMacro), 2, 0x10000400},
      {"macro, other mode", Item(kFuncMacro), 7, 0x10000000},
      {"macro not in the list", Item(kFuncMacro), std::nullopt, kNoCode},
      {"key off", Special(162), {}, 0},
      {"function 23", Special(23), {}, 0x130},
      {"166", Special(166), {}, 0x8140},
      {"167", Special(167), {}, 0x250},
      {"168", Special(168), {}, 0x2040},
      {"169", Special(169), {}, 0x4040},
      {"170", Special(170), {}, 0x40},
      {"171", Special(171), {}, 0x650},
      {"176", Special(176), {}, 0x0B000300},
      {"177", Special(177), {}, 0x12000300},
      {"178", Special(178), {}, 0x0D000100},
      {"183", Special(183), {}, 0x0C000300},
      {"repeated right Shift", Special(164, 0xA1'22'11), {}, 0x1122E520},
      {"repeated left Windows", Special(164, 0x5B'02'01), {}, 0x0102E320},
      {"repeated mouse button", Special(164, 0xF1'00'05), {}, 0x0500F120},
      {"repeated key A", Special(164, 0x41'00'00), {}, 0x0420},
      {"unknown special", Special(172), {}, kNoCode},
      {"fixed hardware code", Item(0x09000001, 0xCAFE0102), {}, 0xCAFE0102},
      {"recoil macro", Item(kFuncRecoilMacro), {}, kNoCode},
  };
  for (const Case& c : cases) EXPECT_EQ(KeyCode(c.item, c.loopMode), c.code) << c.what;
}

// Shift+A is 0x0204 here and 0x04020000 in the RGB family, which is the same four bytes in the
// other order.
TEST_F(Kb816Codec, OnTheWireMostCodesAreTheRgbFamilysOwn) {
  const KeyItem items[] = {
      Item(kFuncLeftClick), Item(kFuncBack),        Key(0x41, kModLShift), Key(0, kModLAlt),
      Key(0, kModRShift),   Item(kFuncMediaMute),  Item(kFuncAppMail),    Special(176),
      Special(181),         Special(183),          Special(162),
  };
  for (const KeyItem& item : items)
    EXPECT_EQ(Reversed(KeyCode(item, std::nullopt)), kb916::KbKeyCode(item, model, std::nullopt))
        << std::hex << item.dwFunc << " " << int(item.byKey);
  // A macro played by its count: kind in byte 0, mode 1 in byte 2.
  EXPECT_EQ(Reversed(KeyCode(Item(kFuncMacro), 0)), kb916::KbKeyCode(Item(kFuncMacro), model, 0));
}

// ---- Profile block ------------------------------------------------------------------------------

TEST_F(Kb816Codec, ProfileBlock) {
  // Each case edits a copy of the fixture model and a fresh zeroed KbPart, then lists the bytes it
  // expects; bytes it does not list are not checked.
  struct Case {
    const char* what;
    std::function<void(KbModel&, KbPart&)> edit;
    std::vector<std::pair<size_t, uint8_t>> expect;  // Cfg byte, value
  };
  // Sets effect i's speed, brightness, direction and random flag, plus its first extra colour
  // number.
  const auto fill = [](KbPart& k, size_t i, uint32_t speed, uint32_t brightness, uint32_t dir,
                       uint32_t random, uint32_t colour) {
    k.Led[i].dwParam = {speed, brightness, dir, random};
    k.Led[i].dwExtra[0] = colour;
  };
  const std::vector<Case> cases = {
      {"effect selection",
       [](KbModel&, KbPart& k) {
         k.dwCurEffect = 2;
         k.wCurGameGroup = 3;
       },
       {{8 + 4, 0}, {8 + 5, 3}, {8 + 6, 0x23}}},
      {"the game-group effect, other numbering",
       [](KbModel& m, KbPart& k) {
         // With nEffectBase 0 and nStartGp 0x40, choosing nGaoshouIndex is expected to give byte
         // 12 the value 1 and byte 14 the value 0x40.
         m.nEffectBase = 0;
         m.nStartGp = 0x40;
         k.dwCurEffect = m.nGaoshouIndex;
       },
       {{8 + 4, 1}, {8 + 5, 13}, {8 + 6, 0x40}}},
      {"speed and brightness are kept + 1",
       [&](KbModel&, KbPart& k) { fill(k, 1, 4, 5, 1, 0, 3); },
       {{8 + 18 + 2, 0x03}, {8 + 18 + 3, 0x34}}},
      {"levels of 0 stay 0", [&](KbModel&, KbPart& k) { fill(k, 0, 0, 0, 1, 0, 0); },
       {{8 + 18, 0}, {8 + 19, 0}}},
      {"random colour gives 7", [&](KbModel&, KbPart& k) { fill(k, 0, 1, 1, 1, 1, 2); },
       {{8 + 18, 0x07}}},
      {"second direction without a Direct entry",
       [&](KbModel&, KbPart& k) { fill(k, 0, 1, 1, 2, 0, 1); }, {{8 + 18, 0x81}}},
      {"Direct entry of the current effect number, for every effect",
       [&](KbModel& m, KbPart& k) {
         // The entry's last two values, 5 and 6, are expected in the high nibble for directions 1
         // and 2 of effects 0 and 4 (0x50 and 0x60). The unmatched entry in the next case leaves
         // the plain 0x80.
         m.byDirect[1] = {3, 5, 6};
         k.dwCurEffect = 2;
         fill(k, 0, 1, 1, 1, 0, 0);
         fill(k, 4, 1, 1, 2, 0, 0);
       },
       {{8 + 18, 0x50}, {8 + 18 + 8, 0x60}}},
      {"Direct entry of another effect", [&](KbModel& m, KbPart& k) {
         m.byDirect[0] = {7, 5, 6};
         fill(k, 0, 1, 1, 2, 0, 0);
       },
       {{8 + 18, 0x80}}},
      {"EffectOffset moves the effects",
       [&](KbModel& m, KbPart& k) {
         // Effects start at byte 18 by default, two bytes each. Speed 2 and brightness 2 come out
         // as nibbles 1 and 1 (0x11), just as speed 4 and brightness 5 give 0x34.
         m.nEffectOffset = 30;
         fill(k, 0, 2, 2, 1, 0, 4);
       },
       {{8 + 30, 0x04}, {8 + 31, 0x11}, {8 + 18, 0}}},
      {"the marker is written last",
       [&](KbModel& m, KbPart& k) {
         // Effect 1 at offset 60 would take bytes 62 and 63; the expectations show the marker ends
         // up over them.
         m.nEffectOffset = 60;
         fill(k, 1, 3, 3, 1, 0, 0);
       },
       {{8 + 62, 0x5A}, {8 + 63, 0xA5}}},
  };
  // The third argument of FillProfileBlock is the effect count, 14 here.
  for (const Case& c : cases) {
    KbModel m = model;
    auto part = std::make_unique<KbPart>();
    c.edit(m, *part);
    CfgBlock cfg{};
    cfg[0] = 0x77;   // bytes the block does not own keep their values
    cfg[8 + 100] = 0x99;
    FillProfileBlock(cfg, *part, 14, m);
    EXPECT_EQ(cfg[0], 0x77) << c.what;
    EXPECT_EQ(cfg[8 + 100], 0x99) << c.what;
    // The marker is checked in every case, including the one where effect bytes fall on it.
    EXPECT_EQ(cfg[8 + 62], 0x5A) << c.what;
    EXPECT_EQ(cfg[8 + 63], 0xA5) << c.what;
    for (const auto& [at, value] : c.expect) EXPECT_EQ(cfg[at], value) << c.what << " byte " << at;
  }
}

TEST_F(Kb816Codec, EffectsPastTheBlockAreLeftOut) {
  // Two bytes per effect fit effects 0 to 3; effect 4 onward is logged instead of written past the
  // block.
  model.nEffectOffset = 120;  // four effect bytes fit (block bytes 120-127)
  for (auto& e : kb.Led) e.dwParam = {2, 2, 1, 0};
  CfgBlock cfg{};
  FillProfileBlock(cfg, kb, 24, model);
  // Bytes 121 and 127 are the second bytes of effects 0 and 3, each 0x11 for speed 2 and
  // brightness 2.
  EXPECT_EQ(cfg[8 + 121], 0x11);
  EXPECT_EQ(cfg[8 + 127], 0x11);
  EXPECT_TRUE(log.Has("Effect 4 does not fit the profile block (EffectOffset=120)"));
}

TEST_F(Kb816Codec, ProfileBlockAsJson) {
  kb.dwCurEffect = 3;
  kb.wCurGameGroup = 2;
  kb.Led[1].dwParam = {4, 5, 2, 0};
  kb.Led[1].dwExtra[0] = 6;
  CfgBlock cfg{};
  FillProfileBlock(cfg, kb, 2, model);
  // The JSON reports the stored direction, 8 for direction 2, while speed and brightness come back
  // as set (4 and 5).
  const nlohmann::json j = CfgJson(cfg, model, 2);
  EXPECT_EQ(j["effect"], 3);
  EXPECT_EQ(j["gameGroup"], 2);
  EXPECT_EQ(j["gameGroupEffect"], false);
  EXPECT_EQ(j["marker"], true);
  ASSERT_EQ(j["effects"].size(), 2u);
  EXPECT_EQ(j["effects"][1]["speed"], 4);
  EXPECT_EQ(j["effects"][1]["brightness"], 5);
  EXPECT_EQ(j["effects"][1]["direction"], 8);
  EXPECT_EQ(j["effects"][1]["colour"], 6);
}

// ---- Colour table -------------------------------------------------------------------------------

TEST_F(Kb816Codec, ColourTableAfterItsLeadingZeros) {
  model.byRGBIndex = {2, 1, 0};  // the keyboard takes B, G, R
  kb.Led[0].clr[0] = MakeRgb(1, 2, 3);
  kb.Led[1].clr[6] = MakeRgb(4, 5, 6);
  // The payload is 21 zero bytes, then 21 bytes per effect (seven triples), so two effects give 21
  // + 42 = 63 bytes.
  const std::vector<uint8_t> tab = RgbTabPayload(kb, 2, model);
  ASSERT_EQ(tab.size(), 21u + 2 * 21);
  EXPECT_EQ(std::vector<uint8_t>(tab.begin(), tab.begin() + 21), std::vector<uint8_t>(21, 0));
  // clr[0] is R1 G2 B3, and index order 2, 1, 0 sends it as 3, 2, 1.
  EXPECT_THAT(std::vector<uint8_t>(tab.begin() + 21, tab.begin() + 24), ElementsAre(3, 2, 1));
  // Effect 1's seventh colour sits at 21 + 21 + 6 * 3 = 60.
  EXPECT_THAT(std::vector<uint8_t>(tab.begin() + 42 + 18, tab.begin() + 42 + 21),
              ElementsAre(6, 5, 4));
  EXPECT_EQ(RgbTabPayload(kb, 40, model).size(), 21u + 24 * 21);  // at most 24 effects
}

// ---- Game-group lighting ------------------------------------------------------------------------

TEST_F(Kb816Codec, LightingPairsByMatrixPosition) {
  // Sets the key identically in defaults and in the profile, so they differ only where a test
  // edits kb.Keys afterwards.
  const auto key = [&](size_t i, uint32_t position) {
    defaults[i] = Key(0x41 + static_cast<uint8_t>(i), 0, position);
    kb.Keys[i] = defaults[i];
  };
  key(0, 10);
  key(1, 57);   // one of the three positions lit together
  key(2, 140);  // past the plane
  key(3, 20);
  kb.Keys[3].dwMatrixInx = 21;  // the profile's key item gives the position
  kb.GameColors[0][10] = MakeRgb(0x10, 0x20, 0x30);
  kb.GameColors[1][57] = MakeRgb(0xA0, 0xB0, 0xC0);
  kb.GameColors[1][20] = MakeRgb(1, 2, 3);
  kb.GameColors[4][10] = MakeRgb(9, 9, 9);

  // Two groups per pair, so five groups need three pairs; each pair has its own sub number, 172
  // for the first and 180 for the third.
  EXPECT_EQ(LedPairCount(model), 3u);
  EXPECT_EQ(LedPairSub(model, 0), 172);
  EXPECT_EQ(LedPairSub(model, 2), 180);

  // A pair is 792 bytes: three 132-byte planes for one group, then the same for the next group
  // from byte 396.
  const LedPair p0 = BuildLedPair(kb, model, defaults, 0);
  // Group 0: planes blue, green, red of 132 bytes.
  EXPECT_EQ(p0[0 * 132 + 10], 0x30);
  EXPECT_EQ(p0[1 * 132 + 10], 0x20);
  EXPECT_EQ(p0[2 * 132 + 10], 0x10);
  // Group 1 from byte 396; 57 lights 35 and 100 as well.
  for (const size_t pos : {35, 57, 100}) {
    EXPECT_EQ(p0[396 + pos], 0xC0) << pos;
    // 396 + 264 is the start of group 1's red plane.
    EXPECT_EQ(p0[396 + 264 + pos], 0xA0) << pos;
  }
  // Key 3's position comes from kb.Keys (21), not from defaults (20), so byte 21 is lit and byte
  // 20 stays 0.
  EXPECT_EQ(p0[396 + 2 * 132 + 21], 1);
  EXPECT_EQ(p0[396 + 2 * 132 + 20], 0);
  // Position 140 lies past the 132-byte plane and is reported in the log.
  EXPECT_TRUE(log.Has("ERROR: GET Key(Func=" + KeyFuncName(defaults[2]) + ", MatrixInx=140)"));

  // Five groups: the second half of the last pair stays dark.
  const LedPair p2 = BuildLedPair(kb, model, defaults, 2);
  // Pair 2 holds group 4, whose colour is all 9s; a sixth group does not exist.
  EXPECT_EQ(p2[2 * 132 + 10], 9);
  EXPECT_EQ(std::vector<uint8_t>(p2.begin() + 396, p2.end()), std::vector<uint8_t>(396, 0));
}

// ---- Key matrix ---------------------------------------------------------------------------------

TEST_F(Kb816Codec, MatrixGoesOutByteReversedAndKeepsTheKeyboardsEntriesWhereItHasNothing) {
  // WireMatrix byte-reverses each built entry. Given the keyboard's matrix, an entry that is zero
  // in the build takes the keyboard's value, as entry 1 does, while a non-zero built entry
  // replaces it, as entry 0 does.
  kb916::KeyMatrix built{};
  built[0] = 0x0204;
  built[5] = 0x070000F0;
  kb916::KeyMatrix keyboard{};
  keyboard[0] = 0x11111111;
  keyboard[1] = 0x22222222;

  const kb916::KeyMatrix whole = WireMatrix(built, std::nullopt);
  EXPECT_EQ(whole[0], 0x04020000u);
  EXPECT_EQ(whole[1], 0u);
  EXPECT_EQ(whole[5], 0xF0000007u);

  const kb916::KeyMatrix synced = WireMatrix(built, keyboard);
  EXPECT_EQ(synced[0], 0x04020000u);
  EXPECT_EQ(synced[1], 0x22222222u);
  EXPECT_EQ(synced[5], 0xF0000007u);
}

TEST_F(Kb816Codec, FillMatrixPutsMacroBuffersAndFnRedirectsWhereTheKeyboardReadsThem) {
  // The first four actions are right-hand modifier keys and the last releases the left Windows
  // key.
  StMacro m = MacroOf({Act(0xA1, 1, 5), Act(0xA3, 1, 5), Act(0xA5, 1, 5), Act(0x5C, 1, 5),
                       Act(0x5B, 0, 5)},
                      0xA1);
  macros.Add(m);
  defaults[0] = Key(0x41, 0, 3);
  defaults[1] = Key(0x70, 0, 7);
  std::array<KeyItem, kKbKeyCount> keys = defaults;
  keys[0] = Item(kFuncMacro);
  keys[0].dwMacroID = 0xA1;
  keys[0].dwMatrixInx = 3;
  keys[1].nFnInx = 2;
  keys[1].dwFnFunc = kFuncMediaMute;

  // With 48 passed here, the second plane starts at 132, and a slot's Fn entry sits 48 further on:
  // slot 2 is read at 134 alone and at 182 with Fn.
  const kb916::MatrixBuild build = kb916::FillMatrix(MatrixInput(keys, defaults, 48, &macros));
  const kb916::KeyMatrix wire = WireMatrix(build.matrix, std::nullopt);
  // Lists an entry's bytes from least significant up.
  const auto bytes = [&](size_t v) {
    const uint32_t x = wire[v];
    return std::vector<uint8_t>{uint8_t(x), uint8_t(x >> 8), uint8_t(x >> 16), uint8_t(x >> 24)};
  };
  EXPECT_THAT(bytes(3), ElementsAre(0x10, 0, 1, 0));      // macro, count, buffer 1
  EXPECT_THAT(bytes(7), ElementsAre(0x02, 0, 0, 2));      // Fn redirect to slot 2
  EXPECT_THAT(bytes(132 + 2), ElementsAre(0, 0, 0, 0x3A));  // F1 alone
  EXPECT_THAT(bytes(132 + 48 + 2), ElementsAre(0x04, 0, 0, 0xE2));  // with Fn: mute
  // The image does not tell left and right modifiers apart.
  ASSERT_EQ(build.macros.size(), 1u);
  // After the first two bytes, each action is a pair: its third Act value (5), with 0x80 set for a
  // release (0x85 last), followed by its key code.
  EXPECT_THAT(std::vector<uint8_t>(build.macros[0].bytes.begin(), build.macros[0].bytes.begin() + 12),
              ElementsAre(0, 1, 5, 0xE1, 5, 0xE0, 5, 0xE2, 5, 0xE3, 0x85, 0xE3));
}

}  // namespace
}  // namespace varnel::kb816
