// The "New" keyboards' images: report chunks, key codes, macro images, configuration block,
// colour table and colour groups.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "DeviceTestSupport.h"
#include "MacroTestSupport.h"
#include "config/DeviceModel.h"
#include "config/KeyItem.h"
#include "device/keyboard/new/KbNewCodec.h"
#include "macro/StMacro.h"
#include "platform/ByteOrder.h"
#include "store/ProfileRecord.h"

namespace varnel::kbnew {
namespace {

using Bytes = std::vector<uint8_t>;
using test::Act;
using test::MacroOf;

// A function key with dwExtra as its argument, and nFnInx set to -1.
KeyItem Item(KeyFunc func, uint32_t extra = 0) {
  KeyItem item;
  item.dwFunc = func;
  item.dwExtra = extra;
  item.nFnInx = -1;
  return item;
}

// A layout key: its codes come from the virtual keys vk and vk2 together with the modifier bits.
KeyItem Key(uint8_t vk, uint8_t modifier = 0, uint8_t vk2 = 0) {
  KeyItem item = Item(kFuncLayoutKey);
  item.byKey = vk;
  item.byModifier = modifier;
  item.byKey2 = vk2;
  return item;
}

// The first kHeaderLen bytes: report id 6, op, the op's argument, 0, chunk count, chunk index,
// then the payload length low and high.
Bytes Header(const Report& r) { return Bytes(r.begin(), r.begin() + kHeaderLen); }

// ---- Report framing -----------------------------------------------------------------------------

TEST(KbNewFraming, TransfersGoInChunksOfAtMost512Bytes) {
  struct Case {
    size_t length;
    size_t chunks;
  };
  // The chunk count is length / 512 rounded up, but zero bytes still take one report.
  for (const Case c : {Case{0, 1}, Case{1, 1}, Case{504, 1}, Case{512, 1}, Case{513, 2},
                       Case{1000, 2}, Case{1024, 2}, Case{1025, 3}}) {
    SCOPED_TRACE(c.length);
    EXPECT_EQ(ChunkCount(c.length), c.chunks);
  }
}

TEST(KbNewFraming, AThousandByteWriteIsTwoChunksOf512And488) {
  Bytes data(1000);
  // The pattern differs between neighbouring bytes, so a misplaced chunk payload would show.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 1);
  // The arguments are op, its argument, total length, chunk index and data; each call builds one
  // chunk of the whole transfer.
  const Report first = ChunkReport(0x05, 0x00, data.size(), 0, data);
  const Report second = ChunkReport(0x05, 0x00, data.size(), 1, data);
  // 0x0200 = 512 bytes in the first chunk; 0x01E8 = 488 = 1000 - 512 in the second.
  EXPECT_EQ(Header(first), (Bytes{0x06, 0x05, 0x00, 0x00, 2, 0, 0x00, 0x02}));   // 512
  EXPECT_EQ(Header(second), (Bytes{0x06, 0x05, 0x00, 0x00, 2, 1, 0xE8, 0x01}));  // 488
  EXPECT_EQ(Bytes(first.begin() + 8, first.end()), Bytes(data.begin(), data.begin() + 512));
  EXPECT_EQ(Bytes(second.begin() + 8, second.begin() + 8 + 488),
            Bytes(data.begin() + 512, data.end()));
  // The rest of the last report past its 488 bytes stays zero.
  for (size_t i = 8 + 488; i < kReportLen; ++i) EXPECT_EQ(second[i], 0) << i;
}

TEST(KbNewFraming, AReadRequestCarriesTheLengthButNoPayload) {
  // A read asks for 378 bytes (0x017A) of group 3 in one chunk and carries no payload.
  const Report r = ChunkReport(0x86, 3, 378, 0, {});
  EXPECT_EQ(Header(r), (Bytes{0x06, 0x86, 3, 0, 1, 0, 0x7A, 0x01}));
  for (size_t i = kHeaderLen; i < kReportLen; ++i) EXPECT_EQ(r[i], 0) << i;
}

// ---- Key codes ----------------------------------------------------------------------------------

TEST(KbNewKeyCodes, EveryFunctionKind) {
  struct Case {
    const char* what;
    KeyItem item;
    uint32_t code;
  };
  // DPI step 2 gives 0xA40A, where 0xA4 is the low byte of the second entry, 0x1A4. Step 4 is past
  // the three entries and has no code.
  const std::array<uint16_t, 3> dpi = {0x12, 0x1A4, 0x30};
  // Clicks have low byte 1, the button in byte 1 (1 left, 2 right, 3 middle, 4 forward, 5 back)
  // and the click count in byte 2. Layout keys put the modifier in byte 1, the second usage in
  // byte 2 and the first usage in byte 3, so Ctrl with A and B gives 0x04050100. A disabled key
  // gives 0, while unsupported functions give kNoCode.
  const Case cases[] = {
      {"left click", Item(kFuncLeftClick), 0x10101},
      {"middle click", Item(kFuncMiddleClick), 0x10301},
      {"right click", Item(kFuncRightClick), 0x10201},
      {"forward", Item(kFuncForward), 0x10401},
      {"back", Item(kFuncBack), 0x10501},
      {"double click", Item(kFuncDoubleClick), 0x20101},
      {"triple click", Item(kFuncTripleClick), 0x30101},
      {"wheel has no code", Item(kFuncWheelUp), kNoCode},
      {"Fn key", Key(250), 0x0D},
      {"Shift+A", Key(0x41, 0x02), 0x04000200},
      {"Ctrl + A and B", Key(0x41, 0x01, 0x42), 0x04050100},
      {"modifier alone", Key(0, 0x04), 0x00000400},
      {"media play/pause", Item(kFuncMediaPlayPause), 0xCD000002},
      {"my computer", Item(kFuncAppMyComputer), 0x94010002},
      {"unknown media", Item(MakeKeyFunc(4, 0x60)), kNoCode},
      {"key disabled", Item(MakeKeyFunc(8, 162)), 0},
      {"repeat left button", Item(MakeKeyFunc(8, 164), 0xF00302), 0x03020101},
      {"repeat middle button", Item(MakeKeyFunc(8, 164), 0xF20105), 0x01050301},
      {"repeat a key has no code", Item(MakeKeyFunc(8, 164), 0x410105), kNoCode},
      {"DPI step 2", Item(MakeKeyFunc(8, 166), 2), 0xA40A},
      {"DPI step past the table", Item(MakeKeyFunc(8, 166), 4), kNoCode},
      {"167", Item(MakeKeyFunc(8, 167)), 0x08},
      {"168", Item(MakeKeyFunc(8, 168)), 0x105},
      {"169", Item(MakeKeyFunc(8, 169)), 0x205},
      {"170", Item(MakeKeyFunc(8, 170)), 0x405},
      {"171", Item(MakeKeyFunc(8, 171)), 0x06},
      {"176", Item(MakeKeyFunc(8, 176)), 0x08},
      {"177", Item(MakeKeyFunc(8, 177)), 0x208},
      {"178", Item(MakeKeyFunc(8, 178)), 0x10408},
      {"179", Item(MakeKeyFunc(8, 179)), 0x20408},
      {"180", Item(MakeKeyFunc(8, 180)), 0x408},
      {"181", Item(MakeKeyFunc(8, 181)), 0x10308},
      {"182", Item(MakeKeyFunc(8, 182)), 0x20308},
      {"183", Item(MakeKeyFunc(8, 183)), 0x308},
      {"other function", Item(MakeKeyFunc(8, 172)), kNoCode},
      {"hardware function is not this family's", Item(MakeKeyFunc(9, 1), 0x1234), kNoCode},
  };
  // In the repeat cases, dwExtra's top byte 0xF0 picks the left button and 0xF2 the middle one;
  // its bytes 1 and 0 go to bytes 3 and 2 of the code. A key (0x41) there has no code.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(KeyCode(c.item, nullptr, dpi), c.code);
  }
}

TEST(KbNewKeyCodes, MacroCarriesModeAndLoopCount) {
  test::LogCapture log;
  KeyItem item = Item(kFuncMacro);
  item.dwMacroID = 0x42;
  // Without a macro object the code is kNoCode, and the missing id is logged.
  EXPECT_EQ(KeyCode(item, nullptr, {}), kNoCode);
  EXPECT_TRUE(log.Has("keyinfo_to_hardware_code can't find macro id 0x42"));

  struct Case {
    uint32_t loopMode;
    uint16_t loops;
    uint32_t code;
  };
  // code = loops << 16 | mode byte << 8 | 3. Modes 0, 1, 2 and 3 give mode bytes 0x01, 0x02, 0x04
  // and 0x00; 300 loops clamp to 0xFF, while 0 stays 0.
  for (const Case c : {Case{0, 5, 0x050103}, Case{1, 1, 0x010203}, Case{2, 0, 0x000403},
                       Case{3, 2, 0x020003}, Case{0, 300, 0xFF0103}}) {
    SCOPED_TRACE(c.loops);
    StMacro m = MacroOf({});
    m.dwLoopMode = c.loopMode;
    m.wLoopCount = c.loops;
    EXPECT_EQ(KeyCode(item, &m, {}), c.code);
  }
}

// ---- Macro images -------------------------------------------------------------------------------

TEST(KbNewMacros, AMacroWithoutActionsIsItsName) {
  // The image is the name alone, one 16-bit little-endian unit per character: 'R' at bytes 0–1,
  // the sixth letter 'd' at byte 10, and zero after the name.
  StMacro m = MakeEmptyMacro("Reload", 7);
  const Bytes img = MacroImage(m);
  ASSERT_EQ(img.size(), kMacroNameLen);
  EXPECT_EQ((Bytes{img[0], img[1], img[10], img[11], img[12]}), (Bytes{'R', 0, 'd', 0, 0}));
}

TEST(KbNewMacros, ANameLongerThan15UnitsIsCut) {
  StMacro m = MakeEmptyMacro("abcdefghijklmnopqrst", 7);
  const Bytes img = MacroImage(m);
  ASSERT_EQ(img.size(), kMacroNameLen);
  // Unit 14, at byte 28, holds the fifteenth letter 'o'; the letters after it are cut.
  EXPECT_EQ(GetLe16(&img[28]), 'o');
}

TEST(KbNewMacros, RecordsOfKeysModifiersAndButtons) {
  size_t leftOut = 0;
  const StMacro m = MacroOf({
      Act(0x41, 1, 1000),             // A pressed, 1000 ms = 0x3E8
      Act(0x41, 0, 5),                // A released
      Act(0xA1, 1, 0x123),            // right Shift
      Act(0x10, 0, 20),               // Shift without a side: the left one
      Act(kMacroRightButton, 1, 9000),  // delay past 12 bits
      Act(kMacroMiddleButton, 0, 1),
      Act(243, 1, 10),                // a fourth button: not playable
      Act(0, 1, 10),                  // code 0 ends the image
      Act(0x42, 1, 10),
  });
  const Bytes img = MacroImage(m, &leftOut);
  const Bytes records(img.begin() + kMacroNameLen, img.end());
  // Each action takes 3 bytes: a flag nibble with the 12-bit delay in bytes 0–1, then the HID
  // code. Releases set 0x80, modifiers 0x10 and mouse buttons 0x20, so the left Shift release
  // reads 0x90 0x14 0xE1. 9000 ms clamps to 0xFFF. Buttons are coded right 0x02 and middle 0x04.
  EXPECT_EQ(records, (Bytes{0x03, 0xE8, 0x04,  //
                            0x80, 0x05, 0x04,  //
                            0x11, 0x23, 0xE5,  //
                            0x90, 0x14, 0xE1,  //
                            0x2F, 0xFF, 0x02,  //
                            0xA0, 0x01, 0x04}));
  EXPECT_EQ(leftOut, 1u);
}

// ---- Configuration block, colour table, colour groups -------------------------------------------

class KbNewLighting : public testing::Test {
 protected:
  KbModel model;
  // Allocated on the heap and value-initialised, so every field starts at zero.
  std::unique_ptr<KbPart> kbOwner = std::make_unique<KbPart>();  // zeroed
  KbPart& kb = *kbOwner;
  // Value-initialised defaults: no function and LED index 0, unless a test sets them.
  std::array<KeyItem, kKbKeyCount> defaults{};
};

TEST_F(KbNewLighting, ConfigurationBlockIsTheProfileBlockFromByte8) {
  model.nLedModeSelectOffset = 4;
  model.LedEft[2].nIndex = 3;
  model.LedEft[0].nParam[2] = 1;  // effect 1 has directions
  model.ptDebounce = Point{1, 1};  // the RGB family would write debounce, wheel and sleep bytes
  model.nWheelMode = 0x0102;
  model.bySleepTime[0] = 5;
  kb.dwCurEffect = 2;
  kb.wCurGameGroup = 1;
  kb.wDebounce = 9;
  kb.wSleepTime = 9;
  kb.Led[0].dwParam = {3, 4, 2, 0};
  kb.Led[0].dwExtra[0] = 5;
  kb.Led[1].dwParam = {2, 1, 0, 1};

  // Block offsets are written below as 8 plus the offset, and bytes 0–7 stay zero. Only the bytes
  // set in expected may be nonzero, so the debounce, wheel and sleep values set above must leave
  // their bytes untouched.
  const CfgBlock cfg = MakeCfg(kb, 2, model, defaults);
  std::array<uint8_t, kCfgLen> expected{};
  expected[8 + 4] = 0;        // not the per-key effect
  expected[8 + 5] = 3;        // the effect's number
  expected[8 + 6] = 1 + 32;   // game group + StartGp
  expected[8 + 20] = 0xFF;
  expected[8 + 21] = 0xFF;
  expected[8 + 22] = 0x85;    // direction 2 without a Direct entry: 8; colour 5
  expected[8 + 23] = 0x34;
  // The test does not set nRandomVal; only its low nibble reaches the block.
  expected[8 + 24] = static_cast<uint8_t>(model.nRandomVal & 0x0F);
  expected[8 + 25] = 0x21;
  EXPECT_EQ(cfg, expected);
}

TEST_F(KbNewLighting, ColourTableIs21BytesPerEffectFromByte0) {
  model.byRGBIndex = {2, 1, 0};
  // Colour j of record i is (i, j, 0xC0), so any table position reveals its record and colour.
  // Byte 39 is record 39 / 21 = 1, colour (39 % 21) / 3 = 6.
  for (size_t i = 0; i < kKbLedRecords; ++i)
    for (size_t j = 0; j < 7; ++j)
      kb.Led[i].clr[j] = MakeRgb(static_cast<uint32_t>(i), static_cast<uint32_t>(j), 0xC0);
  kb.Led[0].clr[0] = MakeRgb(0x11, 0x22, 0x33);
  const Bytes tab = MakeRgbTab(kb, 3, model);
  ASSERT_EQ(tab.size(), 63u);
  EXPECT_EQ((Bytes{tab[0], tab[1], tab[2]}), (Bytes{0x33, 0x22, 0x11}));  // B, G, R
  EXPECT_EQ((Bytes{tab[39], tab[40], tab[41]}), (Bytes{0xC0, 6, 1}));  // effect 1, colour 6
  EXPECT_EQ((Bytes{tab[42], tab[43], tab[44]}), (Bytes{0xC0, 0, 2}));
  // Asking for 40 effects still gives one 21-byte row per record that exists.
  EXPECT_EQ(MakeRgbTab(kb, 40, model).size(), kKbLedRecords * 21);  // the records there are
}

TEST_F(KbNewLighting, ColourGroupPlanesFollowTheColourTableOrder) {
  model.byRGBIndex = {2, 0, 1};      // red plane last, green first
  model.byGameRGBIndex = {0, 1, 2};  // not this family's
  defaults[0] = Item(kFuncLayoutKey);
  defaults[0].dwLedInx = 5;
  defaults[1] = Item(kFuncLayoutKey);
  defaults[1].dwLedInx = 126;  // past a plane: left out
  defaults[2].dwLedInx = 7;    // no function: left out
  kb.GameColors[1][0] = MakeRgb(0x10, 0x20, 0x30);
  kb.GameColors[1][1] = MakeRgb(1, 1, 1);
  kb.GameColors[1][2] = MakeRgb(2, 2, 2);
  const ColourGroup group = MakeColourGroup(kb, model, defaults, 1);
  // Plane p starts at p * 126, so key 0's LED 5 fills offsets 257, 5 and 131.
  ColourGroup expected{};
  expected[2 * 126 + 5] = 0x10;
  expected[0 * 126 + 5] = 0x20;
  expected[1 * 126 + 5] = 0x30;
  EXPECT_EQ(group, expected);
  // Group 0 has no colours set, so its group is all zeros.
  EXPECT_EQ(MakeColourGroup(kb, model, defaults, 0), ColourGroup{});
}

// ---- Reading back -------------------------------------------------------------------------------

TEST(KbNewJson, KeyCodesByTheirKind) {
  // A code of 0 reads as kind "none".
  EXPECT_EQ(KeyCodeJson(0)["kind"], "none");
  EXPECT_EQ(KeyCodeJson(0x04050100)["usage"], "0x4");
  EXPECT_EQ(KeyCodeJson(0x04050100)["usage2"], "0x5");
  // A top byte of 0x0C reads back as buffer id 13.
  EXPECT_EQ(KeyCodeJson(0x0C050103)["bufferId"], 13);
  EXPECT_EQ(KeyCodeJson(0xCD000002)["usage"], "0xcd");
  // The Fn key code 0x0D gets its own kind.
  EXPECT_EQ(KeyCodeJson(0x0D)["kind"], "fnKey");
}

}  // namespace
}  // namespace varnel::kbnew
