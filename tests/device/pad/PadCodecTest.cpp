// The pad's general block against the bytes the pad expects.
#include <gtest/gtest.h>

#include <memory>

#include "config/AppConfig.h"
#include "device/pad/PadCodec.h"
#include "store/ProfileDefaults.h"

namespace varnel {
namespace {

using pad::GeneralBlock;

// A record with the defaults of a new profile (no LedParam).
std::unique_ptr<ProfileRecord> Defaults() {
  auto rec = std::make_unique<ProfileRecord>();
  const PadModel saved = gVar.Pad;
  gVar.Pad.dwLedParam = {};
  LoadPadRecordDefault(*rec);
  gVar.Pad = saved;
  return rec;
}

GeneralBlock Encoded(const PadPart& part, GeneralBlock block = {}) {
  EXPECT_TRUE(pad::EncodeGeneral(part, block));
  return block;
}

TEST(PadCodec, EffectSpeedBrightnessAndOption) {
  struct Case {
    uint32_t effect;
    uint32_t speed, brightness, direction;
    uint8_t byte2, byte3, byte4;
  };
  const Case cases[] = {
      {10, 2, 256, 5, 0, 0x42, 0},       // off; the default brightness 256 is code 4
      {9, 2, 32, 5, 10, 0x12, 0},        // the last effect record
      {0, 17, 80, 6, 1, 0x21, 0x80},     // speed keeps its low 4 bits; direction 6 for code 1
      {2, 3, 112, 6, 3, 0x33, 0x80},     // … and for code 3
      {1, 3, 112, 6, 2, 0x33, 0},        // not for code 2
      {4, 0, 0, 6, 5, 0x40, 0},          // nor for code 5
      {3, 15, 33, 6, 4, 0x4F, 7},        // code 4: the number of colours (the default mask: 7)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.effect);
    auto rec = Defaults();
    rec->Pad.dwCurEffect = c.effect;
    rec->Pad.Eft[c.effect].dwParam = {c.speed, c.brightness, c.direction, 0};
    const GeneralBlock b = Encoded(rec->Pad);
    EXPECT_EQ(b[2], c.byte2);
    EXPECT_EQ(b[3], c.byte3);
    EXPECT_EQ(b[4], c.byte4);
  }
}

TEST(PadCodec, ColourListByMask) {
  auto rec = Defaults();
  rec->Pad.dwCurEffect = 3;  // code 4: byte 4 counts the colours
  PadLedRec& e = rec->Pad.Eft[3];

  e.dwColorMask = 0x7F;
  GeneralBlock b = Encoded(rec->Pad);
  const GeneralBlock all = {0, 0, 4, 0x42, 7,
                            0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x80, 0x00,
                            0xFF, 0xFA, 0xC6, 0x03, 0xFA, 0x03, 0x6A, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(b, all);

  e.dwColorMask = 0xFF80;  // only bits 0-6 count
  b = Encoded(rec->Pad);
  EXPECT_EQ(b[4], 0);
  for (size_t i = 5; i < b.size(); ++i) EXPECT_EQ(b[i], 0) << i;

  e.dwColorMask = 0b1000100;  // colours 2 (green) and 6 (white), packed from byte 5
  b = Encoded(rec->Pad, {0xAA, 0x55, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
  EXPECT_EQ(b[0], 0xAA);  // the pad's code stays as read
  EXPECT_EQ(b[1], 0x55);
  EXPECT_EQ(b[4], 2);
  const GeneralBlock twoColours = {0xAA, 0x55, 4, 0x42, 2, 0x00, 0xFF, 0x00, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(b, twoColours);
}

TEST(PadCodec, CurrentEffectOutsideTheRecordsIsRefused) {
  auto rec = Defaults();
  rec->Pad.dwCurEffect = 11;
  GeneralBlock b{};
  b[2] = 7;
  EXPECT_FALSE(pad::EncodeGeneral(rec->Pad, b));
  EXPECT_EQ(b[2], 7);
}

TEST(PadCodec, IdentificationCode) {
  const GeneralBlock b = {0x12, 0x34};
  EXPECT_TRUE(pad::CodeMatches(b, {0x12, 0x34}));
  EXPECT_FALSE(pad::CodeMatches(b, {0x12, 0x35}));
  EXPECT_FALSE(pad::CodeMatches(b, {0x13, 0x34}));
  EXPECT_TRUE(pad::CodeMatches(b, {0x00, 0x35}));  // a zero byte: not checked
  EXPECT_TRUE(pad::CodeMatches(b, {0x13, 0x00}));
}

}  // namespace
}  // namespace varnel
