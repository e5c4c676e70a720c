#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "DeviceTestSupport.h"
#include "config/DeviceModel.h"
#include "config/SensorTable.h"
#include "device/mouse/MouseBlockBytes.h"
#include "device/mouse/MouseEffectTable.h"
#include "store/ProfileRecord.h"

namespace varnel {
namespace {

constexpr COLORREF kC1 = MakeRgb(0x11, 0x12, 0x13);
constexpr COLORREF kC2 = MakeRgb(0x21, 0x22, 0x23);
constexpr COLORREF kC3 = MakeRgb(0x31, 0x32, 0x33);

// One model with effect codes 0 … 11 at effect numbers 0 … 11; LightHW and SpeedHW map index i to
// 0x8 + i and 0x4 + i, so table values are told apart from raw words.
class EffectTableTest : public ::testing::Test {
 protected:
  EffectTableTest() : m_rec(MakeZeroProfile()) {
    for (size_t i = 0; i < 12; ++i) {
      m_ms.LedEft[i].bEnable = 1;
      m_ms.LedEft[i].nCode = static_cast<int32_t>(i);
    }
    m_ms.byLightHW = {8, 9, 10, 11, 12, 13, 14, 15};
    m_ms.bySpeedHW = {4, 5, 6, 7, 8, 9, 10, 11};
    m_ms.nApplyAllLed = 0;
    m_ms.nLedOffVal = 3;
  }
  ModeRec& Mode() { return m_rec->Ms.Pro8948.Mode[0]; }
  // Effect number `code` current, speed index 1, brightness index 2, colours kC1 … kC3 (mask of
  // the first and third, count 3).
  MsLedRec& Current(uint32_t code) {
    Mode().dwCurEffect = code;
    MsLedRec& e = Mode().Led[code];
    e.dwSpeed = 1;
    e.dwBrightness = 2;
    e.clr[0] = kC1;
    e.clr[1] = kC2;
    e.clr[2] = kC3;
    e.dwColorMask = 0b101;
    e.dwColorNum = 3;
    return e;
  }
  std::vector<uint8_t> Encode(EffectColumn col, size_t len, uint8_t fill = 0xEE) {
    std::vector<uint8_t> b(len, fill);
    EncodeEffectTable(b, col, Mode(), m_ms);
    return b;
  }

  std::unique_ptr<ProfileRecord> m_rec;
  MsModel m_ms;
};

// (byte, value) pairs one effect writes; every other byte keeps the fill.
struct Row {
  EffectColumn col;
  uint32_t code;
  std::vector<std::pair<size_t, uint8_t>> bytes;
};

TEST_F(EffectTableTest, EveryCodeOfEveryColumnWritesItsBytes) {
  // A and C: SB = LightHW[2] << 4 | SpeedHW[1] = 0xA5; colours by mask: kC1, kC3 (n = 2).
  // Four: SB = 2 << 4 | 1 = 0x21; colours the first three: kC1, kC2, kC3.
  const Row rows[] = {
      {EffectColumn::kC, 0, {{45, 0}, {122, 3}}},
      {EffectColumn::kA, 0, {{45, 0}}},
      {EffectColumn::kFour, 0, {{75, 0}}},
      {EffectColumn::kC, 1, {{45, 1}, {122, 0}, {46, 0xA5}, {47, 0}}},
      {EffectColumn::kA, 1, {{45, 1}, {46, 0xA5}, {47, 0}}},
      {EffectColumn::kFour, 1, {{75, 1}, {76, 0x21}, {77, 0}}},
      {EffectColumn::kC, 2, {{45, 2}, {122, 0}, {48, 0xAE}, {49, 0x11}, {50, 0x12}, {51, 0x13}}},
      {EffectColumn::kFour, 2, {{75, 2}, {78, 0x2E}, {79, 0x11}, {80, 0x12}, {81, 0x13}}},
      {EffectColumn::kC, 4, {{45, 4}, {122, 0}, {75, 0xA5}}},
      {EffectColumn::kA, 5, {{45, 5}, {76, 0xA5}}},
      {EffectColumn::kFour, 4, {{75, 4}, {105, 0x21}}},
      {EffectColumn::kFour, 5, {{75, 5}, {106, 0x21}}},
      {EffectColumn::kC, 8, {{45, 8}, {122, 0}, {115, 0xA5}}},
      {EffectColumn::kA, 8, {{45, 8}, {109, 0xA5}}},
      {EffectColumn::kFour, 8, {{75, 8}, {145, 0x21}}},
      {EffectColumn::kC, 9, {{45, 9}, {122, 0}, {116, 0xA5}}},
      {EffectColumn::kA, 9, {{45, 9}, {110, 0xA5}}},
      {EffectColumn::kFour, 9, {{75, 9}, {146, 0x21}}},
      {EffectColumn::kC, 10, {{45, 10}, {122, 0}, {117, 0xE5}}},
      {EffectColumn::kA, 10, {{45, 10}, {111, 0xE5}}},
      {EffectColumn::kFour, 10, {{75, 10}, {147, 0xE1}}},
      {EffectColumn::kC, 11, {{45, 11}, {122, 0}}},
      {EffectColumn::kA, 11, {{45, 11}, {112, 0xE5}}},
      {EffectColumn::kFour, 11, {{75, 11}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "column " << static_cast<int>(r.col) << " code " << r.code);
    Current(r.code);
    const size_t len = r.col == EffectColumn::kFour ? 158 : 140;
    const auto b = Encode(r.col, len);
    std::vector<uint8_t> expected(len, 0xEE);
    for (const auto& [at, v] : r.bytes) expected[at] = v;
    EXPECT_EQ(b, expected);
    Mode().Led[r.code] = {};
  }
}

TEST_F(EffectTableTest, ListsOfCodesThreeSixAndSeven) {
  // C, code 3: SB, n, seven slots with the masked colours first.
  Current(3);
  auto b = Encode(EffectColumn::kC, 140);
  EXPECT_EQ(b[52], 0xA5);
  EXPECT_EQ(b[53], 2);
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 54, b.begin() + 75),
            (std::vector<uint8_t>{0x11, 0x12, 0x13, 0x31, 0x32, 0x33, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                  0, 0, 0, 0, 0}));
  // Four, code 3: 84-104 cleared, then 3n bytes from 84.
  b = Encode(EffectColumn::kFour, 158);
  EXPECT_EQ(b[82], 0x21);
  EXPECT_EQ(b[83], 3);
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 84, b.begin() + 93),
            (std::vector<uint8_t>{0x11, 0x12, 0x13, 0x21, 0x22, 0x23, 0x31, 0x32, 0x33}));
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 93, b.begin() + 105), std::vector<uint8_t>(12, 0));
  EXPECT_EQ(b[105], 0xEE);

  // C, code 6: list slot k to slot ColorfulSteadyIndex[k] + 1.
  Mode().Led[3] = {};
  Current(6);
  m_ms.byColorfulSteadyIndex = {7, 0, 1, 2, 3, 4, 5, 6};
  b = Encode(EffectColumn::kC, 140);
  EXPECT_EQ(b[77], 0xAE);
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 78, b.begin() + 84),
            (std::vector<uint8_t>{0x31, 0x32, 0x33, 0, 0, 0}));
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 99, b.begin() + 102),
            (std::vector<uint8_t>{0x11, 0x12, 0x13}));
  // An index outside 0-7 leaves that colour out instead of writing past the slots.
  m_ms.byColorfulSteadyIndex = {9, 0, 1, 2, 3, 4, 5, 6};
  b = Encode(EffectColumn::kC, 140);
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 99, b.begin() + 102), (std::vector<uint8_t>{0, 0, 0}));
  EXPECT_EQ(b[102], 0xEE);
  b = Encode(EffectColumn::kFour, 158);
  EXPECT_EQ(b[107], 0x2E);
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 108, b.begin() + 111),
            (std::vector<uint8_t>{0x11, 0x12, 0x13}));
  EXPECT_EQ(b[117], 0);
  EXPECT_EQ(b[137], 0);

  // Code 7: C at 108, A at 102 with two slots; Four at 138 with the list from 139.
  Mode().Led[6] = {};
  Current(7);
  b = Encode(EffectColumn::kC, 140);
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 108, b.begin() + 115),
            (std::vector<uint8_t>{0xA5, 0x11, 0x12, 0x13, 0x31, 0x32, 0x33}));
  b = Encode(EffectColumn::kA, 140);
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 102, b.begin() + 109),
            (std::vector<uint8_t>{0xA5, 0x11, 0x12, 0x13, 0x31, 0x32, 0x33}));
  b = Encode(EffectColumn::kFour, 158);
  EXPECT_EQ(b[138], 0x21);
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 139, b.begin() + 148),
            (std::vector<uint8_t>{0x11, 0x12, 0x13, 0x21, 0x22, 0x23, 0x31, 0x32, 0x33}));
}

TEST_F(EffectTableTest, FourListNeverPassesTheBlockEnd) {
  MsLedRec& e = Current(7);
  e.dwColorNum = 8;
  for (size_t k = 0; k < 8; ++k) e.clr[k] = MakeRgb(k + 1, k + 1, k + 1);
  std::vector<uint8_t> b(170, 0xEE);
  EncodeEffectTable(std::span<uint8_t>(b).first(158), EffectColumn::kFour, Mode(), m_ms);
  EXPECT_EQ(b[156], 6);     // six whole colours fit
  EXPECT_EQ(b[157], 0xEE);  // no part of a seventh one, and nothing past the block
  EXPECT_EQ(b[158], 0xEE);
}

TEST_F(EffectTableTest, ReactionListOfColumnA) {
  MsLedRec& e = Current(10);
  m_ms.nShowReaction = 2;
  e.dwZero = 1;  // multicolour
  auto b = Encode(EffectColumn::kA, 140);
  EXPECT_EQ(b[111], 0xE5);
  EXPECT_EQ(b[112], 0x82);
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 113, b.begin() + 120),
            (std::vector<uint8_t>{0x11, 0x12, 0x13, 0x31, 0x32, 0x33, 0xEE}));
  e.dwZero = 0;
  b = Encode(EffectColumn::kA, 140);
  EXPECT_EQ(b[112], 0x02);
}

TEST_F(EffectTableTest, DirectionThreeAndAllEffects) {
  Current(1).dwDirection = 3;
  EXPECT_EQ(Encode(EffectColumn::kC, 140)[47], 1);
  // With ApplyAllLed every configured effect is written, in order; the current one's code leads.
  m_ms.nApplyAllLed = 1;
  Mode().Led[8].dwSpeed = 2;
  Mode().Led[8].dwBrightness = 1;
  const auto b = Encode(EffectColumn::kC, 140);
  EXPECT_EQ(b[45], 1);
  EXPECT_EQ(b[115], 0x96);   // effect 8 written too
  EXPECT_EQ(b[122], 3);      // effect 0 (lights off) visited first, then nothing clears it
  EXPECT_EQ(ModelEffectCount(m_ms), 12u);
  m_ms.LedEft[5].bEnable = 0;
  EXPECT_EQ(ModelEffectCount(m_ms), 5u);
}

TEST(ModesToWriteTest, RuleOfTheModeFamilies) {
  SensorCfg two;
  two.nModeNum = 2;
  SensorCfg one;
  one.nModeNum = 1;
  struct Case {
    int32_t fw;
    int32_t pop;
    const SensorCfg* sensor;
    int expected;
  };
  const Case cases[] = {
      {0x01, 0, &one, 1},  {0x01, 0, &two, 2}, {0x01, 0, nullptr, 3}, {0x11, 0, &one, 2},
      {0x301, 0, &one, 1}, {0x04, 3, &one, 2}, {0x05, 0, &one, 2},    {0x04, 0, nullptr, 3},
  };
  for (const Case& c : cases) {
    MsModel ms;
    ms.nPopByte1 = c.pop;
    EXPECT_EQ(ModesToWrite(c.fw, ms, c.sensor), c.expected) << std::hex << c.fw;
  }
}

}  // namespace
}  // namespace varnel
