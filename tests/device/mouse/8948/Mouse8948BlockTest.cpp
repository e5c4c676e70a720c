/*
 * Tests the 8948 block encoders, which write DPI levels, report rate and per-level colours near
 * the front of a fixed-length block and lighting into later bytes. It also tests the helpers that
 * pick a lighting variant and a reset byte from a family code and recover the current level from
 * the packed level bytes. The fixture owns a zeroed profile, a step table and an MsModel, and
 * points a Block8948Model at the last two. Each test edits mode 0 of the profile, encodes into a
 * block prefilled with 0xEE and compares byte ranges, so any byte the encoder skips stays visibly
 * 0xEE.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "config/DeviceModel.h"
#include "config/SensorTable.h"
#include "device/mouse/8948/Mouse8948Block.h"
#include "store/ProfileRecord.h"

namespace varnel {
namespace {

// Steps of 100 … 12800 DPI with code = dpi / 100 (codes above 255 show the 8-bit packing).
std::unique_ptr<SensorSteps> Steps() {
  auto s = std::make_unique<SensorSteps>();
  s->dwSensor = 0x3325;
  // This gives 128 steps. 12800 DPI gets code 128, and 25600 has no step at all, which the packing
  // test uses to show a DPI without a step going out as 0.
  for (uint32_t dpi = 100; dpi <= 12800; dpi += 100) s->Add(dpi, dpi / 100);
  return s;
}

class Block8948Test : public ::testing::Test {
 protected:
  // m_model keeps raw pointers to m_ms and the step table, so both must live as long as the
  // fixture. defaultLevel is the level the encoder uses when the current level passed in is
  // negative.
  Block8948Test() : m_rec(MakeZeroProfile()), m_steps(Steps()) {
    m_model.ms = &m_ms;
    m_model.steps = m_steps.get();
    m_model.defaultLevel = 0;
    m_block.fill(0xEE);
  }
  ModeRec& Mode() { return m_rec->Ms.Pro8948.Mode[0]; }
  std::span<uint8_t, k8948BlockLen> Block() { return m_block; }
  // Level i + 1 = (x[i], y[i]), enabled by the mask.
  void Levels(std::vector<uint32_t> x, std::vector<uint32_t> y, uint32_t enabled) {
    // The last field is 0 for an enabled level and 1 for a disabled one, so the mask is inverted
    // here. Levels past the given lists get 0 DPI, and level i's colour is (i + 1, 0x20 + i, 0x40
    // + i), which the colour test reads back.
    for (size_t i = 0; i < kMsDpiLevels; ++i)
      Mode().Dpi[i] = {i < x.size() ? x[i] : 0, i < y.size() ? y[i] : 0,
                       MakeRgb(i + 1, 0x20 + i, 0x40 + i), ((enabled >> i) & 1) ? 0u : 1u};
  }
  std::vector<uint8_t> Bytes(size_t from, size_t to) {
    return std::vector<uint8_t>(m_block.begin() + from, m_block.begin() + to);
  }
  // The two-zone words from the mode's current-effect word on.
  void Words(std::initializer_list<std::pair<size_t, uint32_t>> words) {
    // Index 0 is dwCurEffect itself and index i is the 4-byte word i positions later, so tests
    // address the fields after it by position; this relies on them being consecutive 32-bit words
    // in ModeRec.
    auto* base = reinterpret_cast<uint8_t*>(&Mode()) + offsetof(ModeRec, dwCurEffect);
    for (const auto& [i, v] : words) std::memcpy(base + 4 * i, &v, 4);
  }

  std::unique_ptr<ProfileRecord> m_rec;
  std::unique_ptr<SensorSteps> m_steps;
  MsModel m_ms;
  Block8948Model m_model;
  std::array<uint8_t, k8948BlockLen> m_block{};
};

TEST_F(Block8948Test, EnabledLevelsArePackedAsEightBitCodes) {
  struct Case {
    uint32_t enabled;
    bool separate;
    int cur;
    // In levels the low nibble is the count of levels sent and the high nibble is the 1-based
    // position of the current one among them, 0 when none. unused has a bit set for each of the
    // eight slots past that count, so two sent levels give 0xFC.
    uint8_t levels, unused;
    std::vector<uint8_t> dpi;  // bytes 5 …
  };
  const Case cases[] = {
      {0b111, false, 0, 0x13, 0xF8, {4, 8, 16}},
      {0b101, true, 2, 0x22, 0xFC, {4, 2, 16, 6}},  // X1, Y1, X3, Y3
      {0xFF, false, 7, 0x88, 0x00, {4, 8, 16, 32, 64, 128, 0, 0}},  // 25600: not a step
      {0x3FF, false, 0, 0x18, 0x00, {4, 8, 16, 32, 64, 128, 0, 0}},  // levels 9, 10 not sent
      {0, false, 0, 0x00, 0xFF, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.enabled);
    // Refilled for each case so bytes left by the previous case cannot pass for this one's output.
    m_block.fill(0xEE);
    // Levels 7 and 8 have no step, and levels 9 and 10 are there only to show that at most eight
    // levels are sent.
    Levels({400, 800, 1600, 3200, 6400, 12800, 25600, 25600, 400, 400},
           {200, 400, 600, 800, 1000, 1200, 1400, 1600}, c.enabled);
    if (c.enabled == 0xFF) Mode().Dpi[5].dwX = 12800;  // code 128
    Mode().bXYSeparate = c.separate ? 1 : 0;
    Mode().dwReportRate = 0x1000;
    Encode8948DpiAndRate(Block(), Mode(), c.cur, m_model);
    EXPECT_EQ(m_block[0], 0x64);
    // Bits 4 to 6 survive from the byte already in the block, the low bits carry the rate code,
    // and bit 7 is set only for separate X and Y.
    EXPECT_EQ(m_block[2], (0xEE & 0x70) | 4 | (c.separate ? 0x80 : 0));
    EXPECT_EQ(m_block[3], c.levels);
    EXPECT_EQ(m_block[4], c.unused);
    std::vector<uint8_t> dpi = c.dpi;
    // Bytes 5 to 20 hold up to 16 codes, one per level, or an X and Y pair per level when
    // separate; slots not used are zeroed.
    dpi.resize(16, 0);
    EXPECT_EQ(Bytes(5, 21), dpi);
    // Byte 1 is never written by this encoder.
    EXPECT_EQ(m_block[1], 0xEE);
  }
}

TEST_F(Block8948Test, ColoursInTheirOrderWithAlmostBlackSentAsBlack) {
  Levels({400}, {}, 1);
  Mode().Dpi[1].clr = 0x010101;
  Mode().Dpi[2].clr = 0x010102;
  // Each colour goes out as three bytes taken from the COLORREF in this index order, so (1, 0x20,
  // 0x40) becomes 0x40, 0x20, 1. Here 0x010101 is sent as 0, 0, 0 while 0x010102 is not.
  m_ms.byDPIRGBIndex = {2, 1, 0};
  Encode8948DpiAndRate(Block(), Mode(), 0, m_model);
  EXPECT_EQ(Bytes(21, 30), (std::vector<uint8_t>{0x40, 0x20, 1, 0, 0, 0, 1, 1, 2}));
  // Eight 3-byte colour slots run from byte 21 to 44, so level 8's colour (8, 0x27, 0x47) lands at
  // 42 and byte 45 is left alone.
  EXPECT_EQ(Bytes(42, 45), (std::vector<uint8_t>{0x47, 0x27, 8}));
  EXPECT_EQ(m_block[45], 0xEE);
}

TEST_F(Block8948Test, RateOnlyWhenShownOrOnResetWhenAsked) {
  Levels({400}, {}, 1);
  Mode().dwReportRate = 0x250;
  m_ms.nShowUsbRate = 0;
  m_block[2] = 0x84;
  // With nShowUsbRate 0 the low bits of byte 2 stay as read, while bit 7 is still rewritten from
  // bXYSeparate.
  Encode8948DpiAndRate(Block(), Mode(), 0, m_model);
  EXPECT_EQ(m_block[2], 0x04);  // the rate kept, bit 7 from the record
  m_ms.nSetUsbRateOnReset = 1;
  m_model.reset = true;
  // When the model encodes for a reset and nSetUsbRateOnReset is set, the rate is written even
  // though it is hidden.
  Encode8948DpiAndRate(Block(), Mode(), 0, m_model);
  EXPECT_EQ(m_block[2], 0x02);
  // A current level below 0: the sensor's default level.
  Levels({400, 800, 1600}, {}, 0b111);
  m_model.defaultLevel = 2;
  Encode8948DpiAndRate(Block(), Mode(), -1, m_model);
  // Three enabled levels and default level 2 give position 3 in the high nibble and count 3 in the
  // low nibble.
  EXPECT_EQ(m_block[3], 0x33);
}

TEST(Lighting8948Test, VariantOfTheFamilyCode) {
  const std::pair<int32_t, Lighting8948> cases[] = {
      {0x03, Lighting8948::kA},  {0x303, Lighting8948::kA}, {0x301, Lighting8948::kB},
      {0x300, Lighting8948::kB}, {0x01, Lighting8948::kC},  {0x12, Lighting8948::kC},
      {0x201, Lighting8948::kD}, {0x202, Lighting8948::kD}, {0x101, Lighting8948::kE},
      {0x402, Lighting8948::kE}, {0x06, Lighting8948::kNone}, {0x200, Lighting8948::kNone},
  };
  // The low byte alone does not decide the variant: 0x03 and 0x303 give kA, but 0x300 and 0x301
  // give kB, and 0x200 matches none.
  for (const auto& [fw, v] : cases) EXPECT_EQ(Lighting8948Of(fw), v) << std::hex << fw;
  EXPECT_EQ(ResetByte8948(0x03), 114u);
  EXPECT_EQ(ResetByte8948(0x201), 122u);
}

TEST(CurrentLevel8948Test, PositionAmongUsableLevels) {
  // The high nibble of the first byte is a 1-based position among the slots sent, and the result
  // is that slot's 0-based level. Position 0, or 4 when the count is 3, gives no level.
  EXPECT_EQ(CurrentLevel8948(0x23, 0xF8), 1);
  EXPECT_EQ(CurrentLevel8948(0x22, 0xFA), 2);  // levels 1 and 3 usable: the second is level 3
  EXPECT_EQ(CurrentLevel8948(0x13, 0xF8), 0);
  EXPECT_EQ(CurrentLevel8948(0x43, 0xF8), std::nullopt);
  EXPECT_EQ(CurrentLevel8948(0x03, 0xF8), std::nullopt);
}

TEST_F(Block8948Test, TwoZones) {
  m_ms.byRGBIndex = {0, 1, 2};
  // Zone 1 effect 0 (static) with colours words 5 … ; zone 2 effect 4.
  Words({{0, 4u << 16 | 0u},
         {1, 0x105},
         {2, 7},
         {5, MakeRgb(1, 2, 3)},
         {6, MakeRgb(4, 5, 6)},
         {7, MakeRgb(7, 8, 9)},
         {15, 0b101},
         {18, 0x0A},
         {19, 0x0B},
         {22, MakeRgb(0x21, 0x22, 0x23)},
         {23, MakeRgb(0x24, 0x25, 0x26)},
         {32, 0b11}});
  // Distinct seeds show which bits the zone writes keep: byte 79 gains 0x10 over its existing low
  // nibble, and byte 45 is not touched for zone 2's effect 4.
  m_block[79] = 0x0C;
  m_block[45] = 0x0D;
  Encode8948Lighting(Block(), Lighting8948::kB, Mode(), m_ms);
  EXPECT_EQ(m_block[79], 0x1C);
  EXPECT_EQ(m_block[80], 1);
  EXPECT_EQ(Bytes(81, 87), (std::vector<uint8_t>{7, 1, 2, 3, 5, 2}));
  EXPECT_EQ(Bytes(87, 93), (std::vector<uint8_t>{1, 2, 3, 7, 8, 9}));
  // Zone 1's colour slots are zero-padded through byte 107, seven 3-byte slots from byte 87.
  EXPECT_EQ(Bytes(93, 108), std::vector<uint8_t>(15, 0));
  EXPECT_EQ(Bytes(108, 110), (std::vector<uint8_t>{5, 5}));
  EXPECT_EQ(m_block[45], 0x0D);  // z(4) = 0
  EXPECT_EQ(m_block[46], 2);
  EXPECT_EQ(m_block[48], 0x0B);
  EXPECT_EQ(Bytes(49, 52), std::vector<uint8_t>(3, 0xEE));  // only for effect 0
  EXPECT_EQ(m_block[52], 0x0A);
  EXPECT_EQ(m_block[53], 2);  // the zone-2 list's own count
  EXPECT_EQ(Bytes(54, 60), (std::vector<uint8_t>{0x21, 0x22, 0x23, 0x24, 0x25, 0x26}));
  // Zone 2 likewise zeroes its unused slots through byte 74, seven slots from byte 54.
  EXPECT_EQ(Bytes(60, 75), std::vector<uint8_t>(15, 0));
  EXPECT_EQ(Bytes(75, 77), (std::vector<uint8_t>{0x0A, 0x0A}));
}

TEST_F(Block8948Test, SingleEffectWithColourAndWithOptions) {
  struct Case {
    Lighting8948 v;
    uint32_t effect;
    std::vector<std::pair<size_t, uint8_t>> bytes;
  };
  // Effect records: speed 0x31, brightness 0x32, colour (1, 2, 3), word 16 = p0 3, p1 0x44, p2 0x55.
  const Case cases[] = {
      {Lighting8948::kD, 0, {{45, 0}, {122, 1}}},
      {Lighting8948::kD, 1, {{45, 0x1E}, {122, 0}, {48, 0x32}, {49, 1}, {50, 2}, {51, 3}, {46, 1}}},
      {Lighting8948::kD, 2, {{45, 0x2E}, {122, 0}, {52, 0x31}, {49, 1}, {50, 2}, {51, 3}, {46, 1}}},
      {Lighting8948::kD, 3, {{45, 0x2E}, {122, 0}, {52, 0x31}, {46, 3}}},
      {Lighting8948::kD, 4, {{45, 0x3E}, {122, 0}, {76, 0x31}}},
      {Lighting8948::kE, 0, {{45, 0}, {122, 1}}},
      {Lighting8948::kE, 1, {{45, 0x11}, {122, 0}, {46, 2}, {48, 0x32}}},
      {Lighting8948::kE, 2, {{45, 0x23}, {122, 0}, {46, 2}, {52, 0x31}, {77, 0x44}, {78, 0x55}}},
      {Lighting8948::kE, 3, {{45, 0x23}, {122, 0}, {46, 3}, {52, 0x31}, {77, 0x44}, {78, 0x55}}},
      {Lighting8948::kE, 4, {{45, 0x33}, {122, 0}, {46, 2}, {76, 0x31}, {77, 0x44}, {78, 0x55}}},
      {Lighting8948::kE, 5, {}},  // effects beyond 4: the block stays as read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.v) << " effect " << c.effect);
    m_block.fill(0xEE);
    Mode().dwCurEffect = c.effect;
    // Every LED record gets the same values, so whichever effect is current reads speed 0x31,
    // brightness 0x32 and colour (1, 2, 3).
    for (MsLedRec& e : Mode().Led) {
      e.dwSpeed = 0x31;
      e.dwBrightness = 0x32;
      e.clr[0] = MakeRgb(1, 2, 3);
      e.dwColorNum = 0x554403;
    }
    Encode8948Lighting(Block(), c.v, Mode(), m_ms);
    // The whole block is compared, so a write outside the listed bytes fails the case.
    std::array<uint8_t, k8948BlockLen> expected;
    expected.fill(0xEE);
    for (const auto& [at, v] : c.bytes) expected[at] = v;
    EXPECT_EQ(m_block, expected);
  }
  // D without DPI colours clears the low nibble of byte 45.
  m_ms.nShowDpiColor = 0;
  Mode().dwCurEffect = 1;
  Encode8948Lighting(Block(), Lighting8948::kD, Mode(), m_ms);
  EXPECT_EQ(m_block[45], 0x10);
  // E with option p0 = 2: only byte 77.
  m_block.fill(0xEE);
  Mode().dwCurEffect = 4;
  Mode().Led[4].dwColorNum = 0x554402;
  Encode8948Lighting(Block(), Lighting8948::kE, Mode(), m_ms);
  // For kE effects 2 to 4 the low nibble of byte 45 follows p0. Lowering p0 from 3 to 2 turns 0x33
  // into 0x32 and leaves byte 78 unwritten.
  EXPECT_EQ(m_block[45], 0x32);
  EXPECT_EQ(m_block[77], 0x44);
  EXPECT_EQ(m_block[78], 0xEE);
}

}  // namespace
}  // namespace varnel
