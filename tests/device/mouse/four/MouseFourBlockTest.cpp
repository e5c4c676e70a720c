/*
 * Checks the two encoders of a Four mode block against fixed byte positions, writing into a block
 * that the fixture pre-fills with 0xEE so bytes left alone stand out. The DPI-and-rate encoder
 * leaves byte 75 untouched, while the lighting encoder writes bytes 75, 106 and 153 to 157. The
 * fixture gives the encoders a model that points at a sensor step table and a mouse model, plus a
 * mode record with ten DPI levels.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "config/DeviceModel.h"
#include "config/SensorTable.h"
#include "device/mouse/four/MouseFourBlock.h"
#include "store/ProfileRecord.h"

namespace varnel {
namespace {

class BlockFourTest : public ::testing::Test {
 protected:
  BlockFourTest() : m_rec(MakeZeroProfile()) {
    m_steps.dwSensor = 0x3395;
    // Every multiple of 100 up to 26000 gets the code dpi / 10. Level 10's 4000 DPI therefore
    // codes 400, which is written as low byte 0x90 and high byte 1.
    for (uint32_t dpi = 100; dpi <= 26000; dpi += 100) m_steps.Add(dpi, dpi / 10);
    m_model.ms = &m_ms;
    m_model.steps = &m_steps;
    m_block.fill(0xEE);
    // Level i+1 gets X 400·(i+1), Y 200·(i+1) and colour (i+1, 0x20+i, 0x40+i).
    for (size_t i = 0; i < kMsDpiLevels; ++i)
      Mode().Dpi[i] = {static_cast<uint32_t>(400 * (i + 1)), static_cast<uint32_t>(200 * (i + 1)), MakeRgb(i + 1, 0x20 + i, 0x40 + i), 0};
    Mode().nDpiLevels = 10;
  }
  ModeRec& Mode() { return m_rec->Ms.Pro8948.Mode[0]; }
  std::vector<uint8_t> Bytes(size_t from, size_t to) {
    return std::vector<uint8_t>(m_block.begin() + from, m_block.begin() + to);
  }

  std::unique_ptr<ProfileRecord> m_rec;
  SensorSteps m_steps;
  MsModel m_ms;
  BlockFourModel m_model;
  std::array<uint8_t, kFourBlockLen> m_block{};
};

TEST_F(BlockFourTest, TenLevelsSplitIntoLowAndHighBytes) {
  Mode().dwReportRate = 0x125;
  m_ms.nShowUsbRate = 0;  // the rate is written all the same
  EncodeFourDpiAndRate(m_block, Mode(), 2, m_model);
  EXPECT_EQ(m_block[0], 0x64);
  EXPECT_EQ(m_block[2], 0x60 | 1);
  EXPECT_EQ(m_block[3], 0x3A);  // ten levels, the third current
  // X codes dpi / 10: 40, 80, … 400.
  std::vector<uint8_t> low, high;
  for (uint32_t i = 1; i <= 10; ++i) {
    low.push_back(static_cast<uint8_t>((40 * i) & 0xFF));
    high.push_back(static_cast<uint8_t>((40 * i) >> 8));
  }
  // Low bytes of the ten X codes sit at 5 to 14 and their high bytes at 15 to 24.
  EXPECT_EQ(Bytes(5, 15), low);
  EXPECT_EQ(Bytes(15, 25), high);
  EXPECT_EQ(Bytes(25, 45), std::vector<uint8_t>(20, 0));  // no Y without separate X/Y
  // Each level's colour takes three bytes starting at byte 45, so level 9 starts at 45 + 8·3 = 69.
  EXPECT_EQ(Bytes(45, 48), (std::vector<uint8_t>{1, 0x20, 0x40}));
  EXPECT_EQ(Bytes(69, 75), (std::vector<uint8_t>{9, 0x28, 0x48, 10, 0x29, 0x49}));
  EXPECT_EQ(m_block[75], 0xEE);
}

TEST_F(BlockFourTest, SeparateYAndLevelCountOfTheRecord) {
  Mode().bXYSeparate = 1;
  Mode().nDpiLevels = 4;
  Mode().Dpi[1].dwOff = 1;
  m_block[2] = 0x0E;
  EncodeFourDpiAndRate(m_block, Mode(), 3, m_model);
  EXPECT_EQ(m_block[2], 0x83);  // unknown rate 0: code 3, bit 7
  EXPECT_EQ(m_block[3], 0x34);  // level 4 is the third enabled one
  // Y codes put low bytes at 25 to 34 and high bytes at 35 to 44. Level 1's Y of 200 codes 20, and
  // levels 9 and 10 are still written even though the record counts 4 levels.
  EXPECT_EQ(m_block[25], 20);
  EXPECT_EQ(m_block[35], 0);
  EXPECT_EQ(m_block[34], static_cast<uint8_t>(200));
  EXPECT_EQ(m_block[44], 0);
  EXPECT_EQ(m_block[33], static_cast<uint8_t>(180 & 0xFF));
}

TEST_F(BlockFourTest, LightingAndDpiIndicator) {
  m_ms.LedEft[0] = {1, 0, 5, {}, {}};
  Mode().dwCurEffect = 0;
  Mode().Led[0].dwSpeed = 2;
  Mode().Led[0].dwBrightness = 3;
  Mode().nDpiIndicatorMode = 2;
  Mode().DpiInd[2] = {0x107, 4, MakeRgb(1, 2, 3)};
  m_ms.byRGBIndex = {2, 1, 0};
  EncodeFourLighting(m_block, Mode(), m_ms);
  // Byte 75 takes effect code 5 from the model, and effect 0's speed 2 and brightness 3 come out
  // as 0x32 at byte 106.
  EXPECT_EQ(m_block[75], 5);
  EXPECT_EQ(m_block[106], 0x32);
  // Bytes 153 to 157 hold the indicator mode, the low byte of its first value (0x107 gives 7), and
  // the colour in the order byRGBIndex gives, so (1, 2, 3) comes out as 3, 2, 1.
  EXPECT_EQ(Bytes(153, 158), (std::vector<uint8_t>{2, 7, 3, 2, 1}));
  Mode().nDpiIndicatorMode = 0;
  Mode().DpiInd[0] = {9, 4, MakeRgb(4, 5, 6)};
  EncodeFourLighting(m_block, Mode(), m_ms);
  // With indicator mode 0 the byte after the mode is 0, even though the record holds 9 there.
  EXPECT_EQ(Bytes(153, 158), (std::vector<uint8_t>{0, 0, 6, 5, 4}));
}

}  // namespace
}  // namespace varnel
