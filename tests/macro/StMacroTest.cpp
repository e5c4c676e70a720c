// The macro record, its file encoding and the layout normalisation of its key codes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "macro/StMacro.h"

namespace varnel {
namespace {

uint32_t Le32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

StMacro Sample() {
  StMacro m = MakeEmptyMacro("Combo", 0x00ABCDEF);
  m.actions[0] = {0x41, 1, 30};
  m.actions[1] = {0x41, 0, 0};
  m.actions[2] = {static_cast<uint16_t>(kMacroWheelUp | (3 << 8)), 0, 50};
  m.dwLoopMode = 2;
  return m;
}

TEST(MacroTea, PublishedVectorsAndInverse) {
  // Published TEA test vectors (key and block as big-endian words).
  struct Vector {
    TeaKey key;
    uint32_t plain[2];
    uint32_t cipher[2];
  };
  const TeaKey k2 = {0x01234567, 0x12345678, 0x23456789, 0x3456789A};
  const Vector vectors[] = {
      {{0, 0, 0, 0}, {0, 0}, {0x41EA3A0A, 0x94BAA940}},
      {{0, 0, 0, 0}, {0x01020304, 0x05060708}, {0x6A2F9CF3, 0xFCCF3C55}},
      {k2, {0, 0}, {0x34E943B0, 0x900F5DCB}},
      {k2, {0x01020304, 0x05060708}, {0x773DC179, 0x878A81C0}},
  };
  for (const Vector& t : vectors) {
    uint32_t v[2] = {t.plain[0], t.plain[1]};
    TeaEncipher(v, t.key);
    EXPECT_EQ(v[0], t.cipher[0]);
    EXPECT_EQ(v[1], t.cipher[1]);
    TeaDecipher(v, t.key);
    EXPECT_EQ(v[0], t.plain[0]);
    EXPECT_EQ(v[1], t.plain[1]);
  }
}

TEST(MacroEncoding, FileBytesOfKnownBlocks) {
  // With the macro key, from an independent TEA implementation: the block {magic, ID 0x123456}
  // and a zero block, as they lie in the file (each word little-endian, first word first).
  StMacro m;
  m.dwMagic = kMacroMagic;
  m.dwID = 0x123456;
  const MacroBytes enc = encode_stmacro(m);
  const uint8_t head[8] = {0x82, 0xD0, 0xDE, 0xD9, 0x31, 0x22, 0xF0, 0xF2};
  const uint8_t zero[8] = {0x83, 0x7F, 0xBD, 0xF1, 0x31, 0x32, 0xEB, 0x1E};
  EXPECT_EQ(std::memcmp(enc.data(), head, 8), 0);
  for (size_t b = 1; b < 185; ++b) ASSERT_EQ(std::memcmp(enc.data() + 8 * b, zero, 8), 0) << b;
}

TEST(MacroEncoding, BlocksAreEncipheredOnTheirOwnWithTheMacroKey) {
  const StMacro m = Sample();
  const MacroBytes plain = RecordBytes(m);
  const MacroBytes enc = encode_stmacro(m);
  ASSERT_EQ(enc.size(), 1480u);
  for (size_t b = 0; b < 185; ++b) {
    uint32_t v[2] = {Le32(plain.data() + 8 * b), Le32(plain.data() + 8 * b + 4)};
    TeaEncipher(v, TeaKey{0x9130B3E0, 0x64B2B38E, 0x86276416, 0x6562199A});
    ASSERT_EQ(Le32(enc.data() + 8 * b), v[0]) << "block " << b;
    ASSERT_EQ(Le32(enc.data() + 8 * b + 4), v[1]) << "block " << b;
  }
  // No chaining: the zero blocks at the end all look the same.
  EXPECT_EQ(std::memcmp(enc.data() + 1464, enc.data() + 1472, 8), 0);
  EXPECT_TRUE(decode_stmacro(enc) == m);
}

// The old form: every byte of the plain record rotated right by two bits.
MacroBytes Legacy(const StMacro& m) {
  MacroBytes b = RecordBytes(m);
  for (uint8_t& x : b) x = static_cast<uint8_t>((x >> 2) | (x << 6));
  return b;
}

TEST(MacroEncoding, LegacyRotatedForm) {
  const StMacro m = Sample();
  const MacroBytes legacy = Legacy(m);
  EXPECT_EQ(Le32(legacy.data()), kMacroLegacyMagic);
  EXPECT_TRUE(decode_stmacro(legacy) == m);

  // With ID 0 the rotated record is not taken: the bytes are deciphered and are no macro.
  StMacro zeroId = m;
  zeroId.dwID = 0;
  const StMacro decoded = decode_stmacro(Legacy(zeroId));
  EXPECT_NE(decoded.dwMagic, kMacroMagic);
}

TEST(MacroEncoding, FileBytesPlainEncodedAndShort) {
  const StMacro m = Sample();
  const MacroBytes plain = RecordBytes(m);
  const MacroBytes enc = encode_stmacro(m);
  EXPECT_TRUE(MacroFromFileBytes(plain) == m);
  EXPECT_TRUE(MacroFromFileBytes(enc) == m);
  // The import path never takes the plain form.
  EXPECT_NE(DecodeFileBytes(plain).dwMagic, kMacroMagic);
  EXPECT_TRUE(DecodeFileBytes(enc) == m);

  // A short plain file: the rest of the record is zero.
  const StMacro head = MacroFromFileBytes(std::span(plain.data(), 110));
  EXPECT_EQ(head.dwID, m.dwID);
  EXPECT_EQ(head.actions[0].wCode, 0x41);
  EXPECT_EQ(uint32_t{head.actions[0].dwDelay}, 0u);  // a copy: the field is not aligned
  EXPECT_EQ(MacroActionCount(head), 1u);  // its code is there, its delay cut off
  // Longer input: only the first 1,480 bytes count.
  std::vector<uint8_t> longer(enc.begin(), enc.end());
  longer.resize(4000, 0xEE);
  EXPECT_TRUE(MacroFromFileBytes(longer) == m);
}

TEST(MacroRecord, EmptyMacroAndNames) {
  const StMacro m = MakeEmptyMacro(std::string(40, 'x'), 7);
  EXPECT_EQ(m.dwMagic, kMacroMagic);
  EXPECT_EQ(m.dwID, 7u);
  EXPECT_EQ(m.dwRecDelay, 1u);
  EXPECT_EQ(m.dwLoopMode, 0u);
  EXPECT_EQ(m.wLoopCount, 1);
  EXPECT_EQ(MacroActionCount(m), 0u);
  EXPECT_EQ(MacroName(m), std::string(39, 'x'));
  EXPECT_EQ(m.szName[39], 0);

  StMacro n;
  SetMacroName(n, "宏一");
  EXPECT_EQ(n.szName[0], u'宏');
  EXPECT_EQ(MacroName(n), "宏一");
  // A character outside the BMP that does not fit whole is dropped, not split.
  SetMacroName(n, std::string(38, 'a') + "\xF0\x9F\x98\x80");
  EXPECT_EQ(MacroName(n), std::string(38, 'a'));
  EXPECT_EQ(n.szName[38], 0);
  // A name without terminator (from a file) still reads.
  for (auto& u : n.szName) u = u'b';
  EXPECT_EQ(MacroName(n), std::string(40, 'b'));
}

TEST(MacroRecord, ActionListEndsAtCodeAndDelayZero) {
  StMacro m = Sample();
  EXPECT_EQ(MacroActionCount(m), 3u);
  m.actions[1] = {0, 1, 0};  // state alone does not keep the list going
  EXPECT_EQ(MacroActionCount(m), 1u);
  m.actions[1] = {0, 0, 5};  // a pause does
  EXPECT_EQ(MacroActionCount(m), 3u);
  for (auto& a : m.actions) a = {1, 1, 1};
  EXPECT_EQ(MacroActionCount(m), 171u);
}

TEST(MacroRecord, MouseButtonsNeedTheirBitInMacroHasMsKey) {
  struct Case {
    uint16_t code;
    uint32_t mask;
    bool unsupported;
  };
  const Case cases[] = {
      {0x41, 0, false},
      {kMacroLeftButton, 0, true},
      {kMacroLeftButton, 0x01, false},
      {kMacroRightButton, 0x01, true},
      {kMacroWheelDown, 0x3F, true},
      {kMacroWheelDown, 0x40, false},
      {static_cast<uint16_t>(kMacroWheelUp | (5 << 8)), 0x20, false},  // amount in the high byte
      {kMacroMoveUp, 0, false},                                        // moves need no bit
      {kMacroMoveRight, 0, false},
  };
  for (const Case& c : cases) {
    StMacro m = MakeEmptyMacro("m", 1);
    m.actions[0] = {0x20, 1, 10};
    m.actions[1] = {c.code, 0, 10};
    EXPECT_EQ(MacroHasUnsupportedKey(m, c.mask), c.unsupported) << c.code << " " << c.mask;
  }
  // Entries after the end of the list are not looked at.
  StMacro m = MakeEmptyMacro("m", 1);
  m.actions[1] = {kMacroLeftButton, 1, 0};
  EXPECT_FALSE(MacroHasUnsupportedKey(m, 0));
}

// Recorded → stored and stored → shown, as listed for macro recording and display.
struct LayoutCase {
  LayoutLanguage language;
  std::vector<std::pair<int, int>> toStored;
  std::vector<std::pair<int, int>> toShown;
};

TEST(MacroLayout, NormalisationTablesInBothDirections) {
  const LayoutCase cases[] = {
      {LayoutLanguage::German,
       {{89, 90}, {90, 89}, {186, 219}, {187, 221}, {188, 188}, {189, 191}, {190, 190},
        {191, 220}, {192, 186}, {219, 189}, {220, 192}, {221, 187}, {222, 222}},
       {{89, 90}, {90, 89}, {186, 192}, {187, 221}, {188, 188}, {189, 219}, {190, 190},
        {191, 189}, {192, 220}, {219, 186}, {220, 191}, {221, 187}, {222, 222}}},
      {LayoutLanguage::Spanish,
       {{186, 219}, {187, 221}, {188, 188}, {189, 191}, {190, 190}, {191, 220}, {192, 186},
        {219, 189}, {220, 192}, {221, 187}, {222, 222}},
       {{219, 186}, {221, 187}, {191, 189}, {220, 191}, {186, 192}, {189, 219}, {192, 220},
        {187, 221}}},
      {LayoutLanguage::French,
       {{65, 81}, {77, 186}, {81, 65}, {87, 90}, {90, 87}, {186, 221}, {187, 187}, {188, 77},
        {190, 188}, {191, 190}, {192, 222}, {219, 189}, {221, 219}, {222, 192}, {223, 191}},
       {{81, 65}, {186, 77}, {65, 81}, {90, 87}, {87, 90}, {221, 186}, {187, 187}, {77, 188},
        {188, 190}, {190, 191}, {222, 192}, {189, 219}, {219, 221}, {192, 222}, {191, 223}}},
      {LayoutLanguage::Japanese,
       {{186, 222}, {187, 186}, {192, 219}, {219, 221}, {220, 195}, {221, 220}, {222, 187},
        {226, 193}},
       {{186, 187}, {187, 222}, {193, 226}, {219, 192}, {220, 221}, {221, 219}, {222, 186},
        {255, 220}, {195, 195}}},
      {LayoutLanguage::Turkish,
       {{188, 220}, {189, 187}, {190, 191}, {191, 188}, {220, 190}, {223, 189}},
       {{187, 189}, {188, 191}, {189, 223}, {190, 220}, {191, 190}, {220, 188}}},
      {LayoutLanguage::Other, {{89, 89}, {186, 186}, {226, 226}}, {{255, 255}, {90, 90}}},
  };
  for (const LayoutCase& c : cases) {
    for (const auto& [from, to] : c.toStored) {
      EXPECT_EQ(MacroCodeToStored(static_cast<uint16_t>(from), c.language), to)
          << "language " << static_cast<int>(c.language) << " recorded " << from;
    }
    for (const auto& [from, to] : c.toShown) {
      EXPECT_EQ(MacroCodeToShown(static_cast<uint16_t>(from), c.language), to)
          << "language " << static_cast<int>(c.language) << " stored " << from;
    }
  }
  // Codes not listed and the high byte (amounts) pass unchanged.
  EXPECT_EQ(MacroCodeToStored(0x0341, LayoutLanguage::German), 0x0341);
  EXPECT_EQ(MacroCodeToStored(0x0259, LayoutLanguage::German), 0x025A);
  EXPECT_EQ(MacroCodeToShown(kMacroLeftButton, LayoutLanguage::Japanese), kMacroLeftButton);
}

}  // namespace
}  // namespace varnel
