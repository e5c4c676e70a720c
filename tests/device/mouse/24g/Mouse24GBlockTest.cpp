/*
 * Tests the 24G mouse settings block and its key matrix. A fixture fills one profile mode with DPI
 * levels and effect records, then runs EncodeDpiAndRate and EncodeLighting into a zeroed byte
 * block and checks exact byte offsets. DecodeBlock is then expected to read the same fields back.
 * LastGeneral is checked to keep a valid block and to overwrite invalid ones with it. A second
 * fixture clears the shared macro and bullet lists around each test, runs BuildKeyMatrix with
 * hardware encoders, and checks matrix entries, buffer ids and the messages for keys that cannot
 * be placed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "DeviceTestSupport.h"
#include "config/DeviceModel.h"
#include "config/SensorTable.h"
#include "device/mouse/24g/Mouse24GBlock.h"
#include "device/mouse/MouseHwCodes.h"
#include "macro/MacroList.h"
#include "platform/UiPort.h"
#include "store/ProfileRecord.h"

namespace varnel {
namespace {

using test::LogCapture;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// A step table of 100 … 16000 DPI with code = dpi / 100 - 1, as the family's usual sensor.
std::unique_ptr<SensorSteps> Steps() {
  // Each step from 100 to 16000 in steps of 100 gets code dpi / 100 - 1, so 400 maps to 3, 800 to
  // 7, 3200 to 31 and 16000 to 159; 1650 falls between steps and has no code.
  auto s = std::make_unique<SensorSteps>();
  s->dwSensor = 0x3335;
  for (uint32_t dpi = 100; dpi <= 16000; dpi += 100) s->Add(dpi, dpi / 100 - 1);
  return s;
}

class BlockTest : public ::testing::Test {
 protected:
  // The model points at the fixture's own MsModel and step table, so tests change behaviour by
  // editing m_ms or m_model before an encode; the block starts all zero, so untouched bytes read
  // back as 0.
  BlockTest() : m_rec(MakeZeroProfile()), m_steps(Steps()) {
    m_model.ms = &m_ms;
    m_model.steps = m_steps.get();
    m_model.defaultLevel = 1;
    m_block.fill(0);
  }
  ModeRec& Mode() { return m_rec->Ms.Pro8948.Mode[0]; }
  BlockSpan Block() { return BlockSpan(m_block.data(), kBlockLen); }
  // Levels of the given DPI values, enabled as the mask says (bit i = level i + 1).
  void Levels(std::vector<uint32_t> dpis, uint32_t enabled) {
    for (size_t i = 0; i < kMsDpiLevels; ++i) {
      const uint32_t dpi = i < dpis.size() ? dpis[i] : 0;
      // X and Y get the same DPI and level i gets colour (10i, 20i, 30i); the last field is stored
      // inverted, 0 for an enabled level and 1 for a disabled one, and levels past the list get
      // DPI 0.
      Mode().Dpi[i] = {dpi, dpi, MakeRgb(10 * i, 20 * i, 30 * i), ((enabled >> i) & 1) ? 0u : 1u};
    }
  }
  // One effect record (index i) with code `code`, made current.
  MsLedRec& Effect(size_t i, int32_t code) {
    // Effect i is switched on at model level with its layout code, and the mode's per-effect
    // record i is returned for the test to fill.
    m_ms.LedEft[i].bEnable = 1;
    m_ms.LedEft[i].nCode = code;
    Mode().dwCurEffect = static_cast<uint32_t>(i);
    return Mode().Led[i];
  }

  std::unique_ptr<ProfileRecord> m_rec;
  std::unique_ptr<SensorSteps> m_steps;
  MsModel m_ms;
  BlockModel m_model;
  std::array<uint8_t, kBlockLen> m_block{};
};

TEST_F(BlockTest, LevelCountAndPositionAmongEnabledLevels) {
  struct Case {
    uint32_t enabled;
    int cur;
    uint8_t expected;
  };
  // The expected byte holds the position of the current level among the enabled ones in the high
  // nibble and the count of enabled levels in the low nibble, e.g. mask 0b0111 with current 1
  // gives position 2 of 3, 0x23.
  const Case cases[] = {
      {0b1011, 2, 0x33},    // levels 1, 2, 4 on; current level 3 is off: position = count
      {0b0111, 1, 0x23},    // levels 1-3 on, current level 2
      {0b111111, 0, 0x16},  // six levels, the first current
      {0b101010, 5, 0x33},  // levels 2, 4, 6; the third of them
      {0b1011, 3, 0x33},    // level 4 is the third enabled level
      {0b0111, 9, 0x33},    // a current level beyond the table
      {0, 0, 0x00},         // no level at all
      {0x3FF, 7, 0x88},     // levels 9 and 10 are not sent
  };
  for (const Case& c : cases) {
    // The same ten DPI values are set every time, so only the mask and the current index change
    // between cases.
    Levels({400, 800, 1600, 3200, 6400, 12800, 100, 200, 300, 500}, c.enabled);
    EXPECT_EQ(LevelByte(Mode(), c.cur), c.expected) << std::hex << c.enabled << " cur " << c.cur;
  }
}

TEST_F(BlockTest, DpiCodesColoursAndSeparateFlag) {
  Levels({400, 800, 1650, 3200}, 0b1111);
  Mode().Dpi[1].dwY = 1600;
  // byDPIRGBIndex {2, 1, 0} reverses the colour bytes, so the level colour (10, 20, 30) is written
  // 30, 20, 10.
  m_ms.byDPIRGBIndex = {2, 1, 0};
  m_block[1] = 0xD1;  // sensor code and its top bits stay
  m_block[2] = 0x74;  // bits 4-6 stay
  m_block[4] = 0x5A;
  m_block[30] = 0xEE;  // stale Y byte is cleared

  // Rate 0x500 maps to rate code 3, which lands in the low bits of byte 2 next to the kept bits
  // 4-6.
  Mode().dwReportRate = 0x500;
  EncodeDpiAndRate(Block(), Mode(), 0, m_model);
  EXPECT_EQ(m_block[0], 0x64);
  EXPECT_EQ(m_block[1], 0xD1);
  EXPECT_EQ(m_block[2], 0x73);  // rate code 3, separate flag off
  EXPECT_EQ(m_block[4], 0x5A);
  // Current level 0 of four enabled levels gives position 1, count 4.
  EXPECT_EQ(m_block[3], 0x14);
  // X codes little-endian; 1650 is no step of the sensor: 0.
  EXPECT_THAT(std::vector<uint8_t>(m_block.begin() + 5, m_block.begin() + 13),
              ElementsAre(3, 0, 7, 0, 0, 0, 31, 0));
  EXPECT_EQ(m_block[30], 0);  // Y area untouched but cleared without the separate flag
  // Colour of level 2 (10, 20, 30) with red and blue swapped.
  EXPECT_THAT(std::vector<uint8_t>(m_block.begin() + 40, m_block.begin() + 43),
              ElementsAre(30, 20, 10));

  // The separate flag raises bit 7 of byte 2 (0x73 becomes 0xF3) and writes Y codes, little-endian
  // like the X codes, so level 2's 1600 DPI, code 15, sits at bytes 23-24.
  Mode().bXYSeparate = 1;
  EncodeDpiAndRate(Block(), Mode(), 0, m_model);
  EXPECT_EQ(m_block[2], 0xF3);
  EXPECT_EQ(m_block[23], 15);  // level 2 Y = 1600
  EXPECT_EQ(m_block[24], 0);
}

TEST_F(BlockTest, DecodingGivesBackWhatWasEncoded) {
  // Mask 0b1101 enables levels 1, 3 and 4, and current index 2 is level 3, so the decoder must
  // report 3 enabled levels and position 2.
  Levels({400, 800, 1600, 16000}, 0b1101);
  Mode().Dpi[3].dwY = 3200;
  Mode().bXYSeparate = 1;
  // Rate 0x1000 is code 4, which decodes to 1000 Hz.
  Mode().dwReportRate = 0x1000;
  m_ms.byDPIRGBIndex = {2, 0, 1};
  m_ms.byRGBIndex = {1, 2, 0};
  m_ms.nShowNoSleep = 1;
  m_rec->Ms.Pro8948.wNoSleep = 1;
  // Indicator mode 1 selects the second entry; its first field 0x105 is decoded as parameter 5,
  // and its colour comes back unchanged through byRGBIndex.
  Mode().DpiInd = {{{3, 9, 0}, {0x105, 4, MakeRgb(1, 2, 3)}}};
  Mode().nDpiIndicatorMode = 1;
  // Byte 1 carries the sensor code; the encoder keeps it, so the decoder reads 5.
  m_block[1] = 0x05;
  EncodeDpiAndRate(Block(), Mode(), 2, m_model);
  EncodeLighting(Block(), m_rec->Ms.Pro8948, Mode(), m_model);

  const BlockFields f = DecodeBlock(m_block, m_ms);
  EXPECT_EQ(f.sensorCode, 5);
  EXPECT_EQ(f.rateCode, 4);
  EXPECT_EQ(f.rateHz, 1000u);
  EXPECT_TRUE(f.xySeparate);
  EXPECT_EQ(f.enabledLevels, 3);
  EXPECT_EQ(f.levelPosition, 2);  // level 3 is the second enabled one
  EXPECT_EQ(f.dpiX[3], 159);      // 16000 DPI, above one byte
  EXPECT_EQ(f.dpiY[3], 31);
  // The codes give back their DPI values; a code of no step and a missing table give none.
  EXPECT_EQ(DpiOfHardwareCode(m_steps.get(), f.dpiX[3]), 16000);
  EXPECT_EQ(DpiOfHardwareCode(m_steps.get(), f.dpiY[3]), 3200);
  EXPECT_EQ(DpiOfHardwareCode(m_steps.get(), 160), std::nullopt);
  EXPECT_EQ(DpiOfHardwareCode(nullptr, 3), std::nullopt);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(f.dpiColours[i], Mode().Dpi[i].clr) << i;
  EXPECT_EQ(f.indicatorMode, 1);
  EXPECT_EQ(f.indicatorParam, 5);
  EXPECT_EQ(f.indicatorColour, MakeRgb(1, 2, 3));
  EXPECT_TRUE(f.noSleepOrMotionSync);
  EXPECT_FALSE(f.ledOffWhenMoving);

  m_block[2] = 0x07;  // a rate code the family does not have
  EXPECT_EQ(DecodeBlock(m_block, m_ms).rateHz, 0u);
}

TEST_F(BlockTest, LargeDpiCodesAreLittleEndian) {
  auto steps = std::make_unique<SensorSteps>();
  // A single step whose code needs two bytes, so the test can see the low byte go first at byte 5.
  steps->Add(26000, 0x1234);
  m_model.steps = steps.get();
  Levels({26000}, 1);
  EncodeDpiAndRate(Block(), Mode(), 0, m_model);
  EXPECT_EQ(m_block[5], 0x34);
  EXPECT_EQ(m_block[6], 0x12);
}

TEST_F(BlockTest, ReportRateCodeOnlyWhenTheModelShowsIt) {
  // Known rates map to codes 1-4; 0x2000 and 0 are not in the map and fall back to code 3.
  const std::pair<uint32_t, uint8_t> rates[] = {{0x125, 1},  {0x250, 2},  {0x500, 3},
                                                {0x1000, 4}, {0x2000, 3}, {0, 3}};
  for (const auto& [rate, code] : rates) {
    // Bit 5 is set beforehand and must survive each write; only the low rate bits change.
    m_block[2] = 0x20;
    Mode().dwReportRate = rate;
    EncodeDpiAndRate(Block(), Mode(), 0, m_model);
    EXPECT_EQ(m_block[2], 0x20 | code) << std::hex << rate;
  }
  // Without ShowUsbRate the device's rate stays, unless a reset asks for the rate.
  m_ms.nShowUsbRate = 0;
  m_block[2] = 0x02;
  Mode().dwReportRate = 0x1000;
  EncodeDpiAndRate(Block(), Mode(), 0, m_model);
  EXPECT_EQ(m_block[2], 0x02);
  m_ms.nSetUsbRateOnReset = 1;
  EncodeDpiAndRate(Block(), Mode(), 0, m_model);
  EXPECT_EQ(m_block[2], 0x02);
  // Both nSetUsbRateOnReset and model.reset are needed; then rate code 4 replaces the kept 0x02.
  m_model.reset = true;
  EncodeDpiAndRate(Block(), Mode(), 0, m_model);
  EXPECT_EQ(m_block[2], 0x04);
}

TEST_F(BlockTest, UnknownCurrentLevelTakesTheSensorDefault) {
  Levels({400, 800, 1600}, 0b111);
  m_model.defaultLevel = 2;
  // Index -1 falls back to model.defaultLevel 2, here level 3 of three, giving 0x33.
  EncodeDpiAndRate(Block(), Mode(), -1, m_model);
  EXPECT_EQ(m_block[3], 0x33);
}

// Every lighting layout: what it writes, from one effect record.
TEST_F(BlockTest, EveryLightingLayout) {
  // With ApplyAllLed off, only the current effect's layout is written.
  m_ms.nApplyAllLed = 0;
  // Brightness index 2 picks byLightHW[2] 0x3 and speed index 1 picks bySpeedHW[1] 0x6; the
  // layouts pack them as 0x36, brightness in the high nibble.
  m_ms.byLightHW = {0x1, 0x2, 0x3, 0x4};
  m_ms.bySpeedHW = {0x5, 0x6, 0x7};
  const COLORREF c1 = MakeRgb(1, 2, 3), c2 = MakeRgb(4, 5, 6), c3 = MakeRgb(7, 8, 9);
  struct Case {
    int32_t layout;
    int32_t subMsFw;
    std::vector<std::pair<size_t, uint8_t>> bytes;
  };
  // Effect: brightness index 2 (0x3), speed index 1 (0x6), direction 3, parameter 0x1B,
  // colours c1, c2, c3 (count 3).
  const Case cases[] = {
      {1, 0, {{62, 0x36}, {63, 1}}},
      {2, 0, {{64, 0x3F}, {65, 1}, {66, 2}, {67, 3}}},  // low nibble of 64 kept
      {2, 1, {{64, 0x3B}, {94, 1}, {95, 2}, {96, 3}, {97, 4}, {100, 7}, {102, 9}}},
      {3, 0, {{68, 0x36}, {69, 3}, {70, 1}, {73, 4}, {76, 7}, {78, 9}, {79, 0}, {90, 0}, {91, 0xFF}}},
      {4, 0, {{91, 0xF6}}},
      {5, 0, {{92, 0x36}}},
      {6, 0, {{93, 0x3F}, {94, 1}, {97, 4}, {100, 7}, {103, 0}, {123, 0}}},
      {7, 0, {{124, 0x36}, {125, 1}, {128, 4}, {131, 0xFF}}},  // two colours only
      {8, 0, {{131, 0x36}}},
      {9, 0, {{132, 0x36}}},
      {10, 0, {{133, 0xF6}}},
      {11, 0, {{62, 0xFF}, {68, 0xFF}, {92, 0xFF}, {131, 0xFF}}},  // unknown layout: nothing
  };
  for (const Case& c : cases) {
    m_block.fill(0xFF);
    // subMsFw only changes layout 2, which moves its colours from byte 65 to byte 94.
    m_model.subMsFw = c.subMsFw;
    MsLedRec& e = Effect(4, c.layout);
    e = {};
    e.dwBrightness = 2;
    e.dwSpeed = 1;
    e.dwDirection = 3;
    e.dwParam = 0x1B;
    e.clr[0] = c1, e.clr[1] = c2, e.clr[2] = c3;
    e.dwColorNum = 3;
    EncodeLighting(Block(), m_rec->Ms.Pro8948, Mode(), m_model);
    // Byte 61 always carries the current effect's layout code, and byte 144 is set to 0xA5 on
    // every encode, even for the unknown layout 11.
    EXPECT_EQ(m_block[61], c.layout) << c.layout;
    EXPECT_EQ(m_block[144], 0xA5);
    for (const auto& [at, value] : c.bytes)
      EXPECT_EQ(m_block[at], value)
          << "layout " << c.layout << " sub " << c.subMsFw << " byte " << at;
  }
  // Direction other than 3 clears the flag byte of layout 1.
  Effect(4, 1).dwDirection = 4;
  EncodeLighting(Block(), m_rec->Ms.Pro8948, Mode(), m_model);
  EXPECT_EQ(m_block[63], 0);
}

// Layout 3 takes up to 8 colours from byte 70 (the eighth in bytes 91-93); layout 7 holds two.
TEST_F(BlockTest, ColourListsOfLayoutsThreeAndSeven) {
  m_ms.nApplyAllLed = 0;
  struct Case {
    int32_t layout;
    uint32_t count;
    std::vector<std::pair<size_t, uint8_t>> bytes;
  };
  // Colour k of layout 3 starts at byte 70 + 3k, so the seventh is at 88-90 and the eighth at
  // 91-93; a count above 8 is written as 8 and byte 94 stays untouched. Layout 7 takes colours
  // from 125 and stops at two whatever the count.
  const Case cases[] = {
      {3, 7, {{69, 7}, {70, 0x10}, {88, 0x16}, {89, 0x26}, {90, 0x36}, {91, 0xEE}, {93, 0xEE}}},
      {3, 8, {{69, 8}, {88, 0x16}, {91, 0x17}, {92, 0x27}, {93, 0x37}, {94, 0xEE}}},
      {3, 10, {{69, 8}, {91, 0x17}, {93, 0x37}, {94, 0xEE}}},  // at most 8 colours
      {7, 10, {{125, 0x10}, {128, 0x11}, {130, 0x31}, {131, 0xEE}, {134, 0xEE}, {144, 0xA5}}},
  };
  for (const Case& c : cases) {
    m_block.fill(0xEE);
    MsLedRec& e = Effect(2, c.layout);
    e = {};
    // Ten distinct colours (0x10+k, 0x20+k, 0x30+k) make each written slot identifiable.
    for (size_t k = 0; k < 10; ++k) e.clr[k] = MakeRgb(0x10 + k, 0x20 + k, 0x30 + k);
    e.dwColorNum = c.count;
    EncodeLighting(Block(), m_rec->Ms.Pro8948, Mode(), m_model);
    for (const auto& [at, value] : c.bytes)
      EXPECT_EQ(m_block[at], value) << "layout " << c.layout << " count " << c.count << " byte " << at;
  }
}

TEST_F(BlockTest, ApplyAllLedWritesEveryEnabledEffectNotMasked) {
  m_ms.nApplyAllLed = 1;
  m_ms.LedEft = {};
  for (size_t i = 0; i < 3; ++i) {
    m_ms.LedEft[i].bEnable = 1;
    m_ms.LedEft[i].nCode = static_cast<int32_t>(8 + i);  // layouts 8, 9, 10
    Mode().Led[i].dwBrightness = 1;
  }
  // dwLedMask bit 1 masks effect 1, so byte 132 of layout 9 stays 0 while layouts 8 and 10 write
  // bytes 131 and 133.
  m_ms.dwLedMask = 0b010;  // effect 1 (layout 9) is not written
  Mode().dwCurEffect = 0;
  m_block.fill(0);
  EncodeLighting(Block(), m_rec->Ms.Pro8948, Mode(), m_model);
  EXPECT_EQ(m_block[61], 8);
  EXPECT_EQ(m_block[131], 0x21);  // brightness code 2, speed code 1
  EXPECT_EQ(m_block[132], 0x00);
  EXPECT_EQ(m_block[133], 0x01);
  // Only the current one with ApplyAllLed 0.
  m_ms.nApplyAllLed = 0;
  m_ms.dwLedMask = 0;
  m_block.fill(0);
  EncodeLighting(Block(), m_rec->Ms.Pro8948, Mode(), m_model);
  // Byte 133 stays 0 now because only the current effect 0 (layout 8) is written.
  EXPECT_EQ(m_block[131], 0x21);
  EXPECT_EQ(m_block[133], 0x00);
}

TEST_F(BlockTest, SwitchByteAndDpiIndicator) {
  Pro8948Rec& ms = m_rec->Ms.Pro8948;
  struct Case {
    int32_t noSleepModel, ledOffModel, motionModel;
    uint16_t noSleep;
    uint32_t ledOff;
    uint16_t motion;
    uint8_t before, expected;
  };
  // In byte 145, bit 7 is shared by no-sleep and motion sync and bit 2 is LED off when moving;
  // bits 0-1 are cleared in every case, and a feature whose model flag is 0 leaves its bit as it
  // was.
  const Case cases[] = {
      {0, 0, 0, 1, 1, 1, 0xFF, 0xFC},  // nothing shown: bits 2 and 7 kept, 0-1 cleared
      {1, 0, 0, 1, 0, 0, 0x00, 0x80}, {1, 1, 0, 0, 1, 0, 0x80, 0x04},
      {1, 0, 1, 1, 0, 0, 0x00, 0x00},  // motion sync is written last and prevails
      {0, 0, 1, 0, 0, 1, 0x03, 0x80},
  };
  for (const Case& c : cases) {
    m_ms.nShowNoSleep = c.noSleepModel;
    m_ms.nLedOFFWhenMoving = c.ledOffModel;
    m_ms.nShowMotionSync = c.motionModel;
    ms.wNoSleep = c.noSleep;
    ms.dwLedOffMoving = c.ledOff;
    Mode().wMotionSync = c.motion;
    m_block[145] = c.before;
    EncodeLighting(Block(), ms, Mode(), m_model);
    EXPECT_EQ(m_block[145], c.expected) << int(c.before) << " " << int(c.expected);
  }

  m_ms.byRGBIndex = {1, 2, 0};
  // Indicator entries for modes 0, 1 and 7; their colours go out through byRGBIndex {1, 2, 0}, so
  // (1, 2, 3) is written 3, 1, 2.
  Mode().DpiInd = {{{3, 4, MakeRgb(1, 2, 3)}, {0x105, 4, MakeRgb(4, 5, 6)}, {7, 4, 0}}};
  Mode().nDpiIndicatorMode = 0;
  EncodeLighting(Block(), ms, Mode(), m_model);
  // Bytes 139-143 hold the mode, a parameter byte and three colour bytes; in mode 0 the parameter
  // byte is 0, while mode 1 sends the low byte of 0x105.
  EXPECT_THAT(std::vector<uint8_t>(m_block.begin() + 139, m_block.begin() + 144),
              ElementsAre(0, 0, 3, 1, 2));
  Mode().nDpiIndicatorMode = 1;
  EncodeLighting(Block(), ms, Mode(), m_model);
  EXPECT_THAT(std::vector<uint8_t>(m_block.begin() + 139, m_block.begin() + 144),
              ElementsAre(1, 0x05, 6, 4, 5));
  Mode().nDpiIndicatorMode = 7;  // no such entry
  EncodeLighting(Block(), ms, Mode(), m_model);
  EXPECT_THAT(std::vector<uint8_t>(m_block.begin() + 139, m_block.begin() + 144),
              ElementsAre(7, 0, 0, 0, 0));
}

TEST(LastGeneral, KeepsTheLastValidBlockAndReplacesInvalidOnes) {
  LastGeneral last;
  std::array<uint8_t, 1024> buf{};
  bool replaced = true;
  // An all-zero block with nothing remembered is rejected and not replaced.
  EXPECT_FALSE(last.Check(buf, &replaced));  // nothing remembered yet
  EXPECT_FALSE(replaced);

  buf[1] = 17;  // sensor 0x3335
  buf[2] = 0x04;
  buf[3] = 0x16;
  buf[600] = 0x77;
  // A valid block is stored whole, so byte 600 comes back from Get.
  EXPECT_TRUE(last.Check(buf, &replaced));
  EXPECT_FALSE(replaced);
  EXPECT_EQ(last.Get()[600], 0x77);

  struct Case {
    uint8_t sensor, rate;
  };
  // Each of these sensor or rate bytes fails the check: the block is overwritten by the remembered
  // one, which restores bytes 2 and 3 and still counts as a valid result.
  for (const Case c : {Case{17, 0x84}, Case{17, 0}, Case{17, 5}, Case{10, 4}, Case{0, 4}}) {
    std::array<uint8_t, 1024> bad{};
    bad[1] = c.sensor;
    bad[2] = c.rate;
    EXPECT_TRUE(last.Check(bad, &replaced)) << int(c.sensor) << " " << int(c.rate);
    EXPECT_TRUE(replaced);
    EXPECT_EQ(bad[2], 0x04);
    EXPECT_EQ(bad[3], 0x16);
  }
}

// ---- Key matrix ------------------------------------------------------------------------------

class MatrixTest : public ::testing::Test {
 protected:
  // Default key i sits at matrix position i + 1, except key 20, which gets position 0 and is
  // skipped.
  MatrixTest() {
    TheMacroList().Clear();
    TheBulletList().Clear();
    for (size_t i = 0; i < kMsKeyCount; ++i)
      m_defaults[i].dwMatrixInx = static_cast<uint32_t>(i + 1);
    m_defaults[20].dwMatrixInx = 0;
  }
  ~MatrixTest() override {
    TheMacroList().Clear();
    TheBulletList().Clear();
  }
  // A macro named after its hex id that presses and releases key code 0x41 with 20 and 300 ms
  // delays.
  static StMacro Macro(uint32_t id, uint16_t loops = 0) {
    char name[16];
    std::snprintf(name, sizeof name, "m%x", id);
    StMacro m = MakeEmptyMacro(name, id);
    m.wLoopCount = loops;
    m.actions[0] = {0x41, 1, 20};
    m.actions[1] = {0x41, 0, 300};
    return m;
  }
  static KeyItem MacroKey(uint32_t id, uint8_t type = kFuncTypeMacro) {
    KeyItem k;
    k.dwFunc = MakeKeyFunc(type, 0);
    k.dwMacroID = id;
    return k;
  }
  // Builds mode 0's matrix from m_layer, placing keys by the m_defaults positions and encoding
  // keys, macro images (24G variant) and recoil images; with recoil false, no recoil images are
  // built.
  KeyBuild Build(bool recoil = true) {
    const KeyEncoders enc{
        [](const KeyItem& k) { return keyinfo_to_hardware_code(k); },
        [](const StMacro& m, std::span<uint8_t> out) {
          return StMacro_To_HdMacro(&m, out, HdMacroVariant::k24G);
        },
        [](const StMacro& m, std::span<uint8_t> out) { return StMacro_To_HdBullet(&m, out); }};
    return BuildKeyMatrix(0, m_layer, m_defaults, recoil, TheMacroList(), TheBulletList(), enc);
  }

  LogCapture m_log{1};
  RecordingUiPort m_ui;
  ScopedUiPort m_scopedUi{m_ui};
  MsKeyTable m_layer{};
  MsKeyTable m_defaults{};
};

TEST_F(MatrixTest, CodesGoToTheDefaultTablePositions) {
  m_layer[0].dwFunc = kFuncLeftClick;
  m_layer[1].dwFunc = kFuncRightClick;
  m_layer[2].dwFunc = kFuncDpiCycle;
  m_defaults[0].dwMatrixInx = 3;  // key 0 sits at position 3
  m_defaults[2].dwMatrixInx = 0;  // key 2 has no position: skipped
  const KeyBuild b = Build();
  // Position 3 maps to matrix index 2, so position p goes to index p - 1; index 0 keeps
  // kMatrixDefault because key 2 had no position.
  EXPECT_EQ(b.matrix[2], 0x111u);
  EXPECT_EQ(b.matrix[1], 0x211u);
  EXPECT_EQ(b.matrix[0], kMatrixDefault);
  for (size_t i = 3; i < kMatrixEntries; ++i) EXPECT_EQ(b.matrix[i], kMatrixDefault) << i;
  // MatrixBytes writes each 32-bit entry little-endian, four bytes per position.
  const auto bytes = MatrixBytes(b.matrix);
  EXPECT_THAT(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 12),
              ElementsAre(0x50, 0x01, 0, 0, 0x11, 0x02, 0, 0, 0x11, 0x01, 0, 0));
}

TEST_F(MatrixTest, MissingMacroLeavesTheEntryDisabled) {
  m_layer[3] = MacroKey(0x1234);
  const KeyBuild b = Build();
  // Macro 0x1234 was never added: the entry stays default, no image is made, and one message with
  // an empty caption names the key, function and macro id.
  EXPECT_EQ(b.matrix[3], kMatrixDefault);
  EXPECT_TRUE(b.macros.empty());
  const auto msgs = m_ui.Messages();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].text.rfind("Invalid key 3: FunID=0x5000000, MacroID=0x1234, Name=", 0), 0u)
      << msgs[0].text;
  EXPECT_EQ(msgs[0].caption, "");
  EXPECT_TRUE(m_log.Has("Key[0][3] Set To Macro NULL"));
}

TEST_F(MatrixTest, MacroUsedByTwoKeysIsPreparedOnce) {
  add_macro(Macro(0x111, 3));
  add_macro(Macro(0x222));
  m_layer[0] = MacroKey(0x222);
  m_layer[4] = MacroKey(0x111);
  m_layer[6] = MacroKey(0x222);
  const KeyBuild b = Build();
  // Buffer ids follow key order: key 0's macro 0x222 gets buffer 1, key 4's 0x111 gets buffer 2,
  // and key 6 reuses buffer 1 without a second image.
  ASSERT_EQ(b.macros.size(), 2u);
  EXPECT_EQ(b.macros[0].bufferId, 1);
  EXPECT_EQ(b.macros[0].macroId, 0x222u);
  EXPECT_EQ(b.macros[1].bufferId, 2);
  EXPECT_EQ(b.matrix[0], 0x01010170u);
  EXPECT_EQ(b.matrix[6], 0x01010170u);
  // The entry's low byte 0x70 marks a macro key and byte 1 is the buffer id; the top byte is 3 for
  // the macro with loop count 3.
  EXPECT_EQ(b.matrix[4], 0x03010270u);
  // The image of "press A 20 ms, release A 300 ms".
  EXPECT_THAT(std::vector<uint8_t>(b.macros[0].bytes.begin(), b.macros[0].bytes.begin() + 8),
              ElementsAre(0x00, 0x02, 0x50, 0x14, 0x04, 0xD1, 0x2C, 0x04));
  EXPECT_EQ(TheMacroList().Get(0x222)->Macro_Buffer_ID, 0);  // the shared list stays as it was
  EXPECT_FALSE(b.TooMany());
  EXPECT_TRUE(m_log.Has("New Assign Buffer_ID= 1"));
  EXPECT_EQ(m_log.Count("New Assign Buffer_ID= 2"), 1u);
}

TEST_F(MatrixTest, RecoilMacrosContinueTheNumberingAndAreNumberedInTheMatrix) {
  add_macro(Macro(0x10));
  add_bullet(Macro(0x20));
  add_bullet(Macro(0x30));
  m_layer[1] = MacroKey(0x20, kFuncTypeRecoil);
  m_layer[2] = MacroKey(0x10);
  m_layer[5] = MacroKey(0x30, kFuncTypeRecoil);
  KeyBuild b = Build();
  ASSERT_EQ(b.macros.size(), 1u);
  ASSERT_EQ(b.bullets.size(), 2u);
  // Bullet buffers continue after the single macro buffer, so they are 2 and 3.
  EXPECT_EQ(b.bullets[0].bufferId, 2);
  EXPECT_EQ(b.bullets[1].bufferId, 3);
  EXPECT_EQ(b.matrix[1], 0x01018261u);  // running number 1, buffer 2 | 0x80
  EXPECT_EQ(b.matrix[5], 0x01018362u);
  EXPECT_EQ(b.matrix[2], 0x01010170u);

  // Models below MsFw 0x10 have no recoil buffers: the code stays without a buffer id.
  b = Build(false);
  EXPECT_TRUE(b.bullets.empty());
  EXPECT_EQ(b.matrix[1], 0x01010061u);
}

TEST_F(MatrixTest, MoreMacrosThanImageAreasAreReportedAndLeftOut) {
  for (uint32_t i = 0; i < 15; ++i) {
    add_macro(Macro(0x100 + i));
    m_layer[i] = MacroKey(0x100 + i);
  }
  for (uint32_t i = 0; i < 5; ++i) {
    add_bullet(Macro(0x200 + i));
    m_layer[15 + i] = MacroKey(0x200 + i, kFuncTypeRecoil);
  }
  const KeyBuild b = Build();
  // Fifteen macros want buffers but only kMaxMacroImages images are kept; all five bullets still
  // get images, numbered 15 to 19 right after the kept macros, and the macro left out keeps a
  // default entry and no buffer id in the shared list.
  EXPECT_TRUE(b.TooMany());
  EXPECT_EQ(b.macrosWanted, 15u);
  EXPECT_EQ(b.bulletsWanted, 5u);
  ASSERT_EQ(b.macros.size(), kMaxMacroImages);
  ASSERT_EQ(b.bullets.size(), 5u);
  EXPECT_EQ(b.bullets.front().bufferId, 15);
  EXPECT_EQ(b.bullets.back().bufferId, 19);
  EXPECT_EQ(b.matrix[14], kMatrixDefault);  // the fifteenth macro has no buffer
  EXPECT_EQ(TheMacroList().Get(0x10E)->Macro_Buffer_ID, 0);
}

}  // namespace
}  // namespace varnel
