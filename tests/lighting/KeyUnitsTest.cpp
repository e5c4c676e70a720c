/*
 * Checks the key-unit text parser and the unit-file loader. Each line of the text lists key names,
 * optionally followed by a colon and red, green and blue numbers packed into a COLORREF. The
 * parser returns one unit per line that still has a known key. A recording UI port catches the
 * warning raised for an unknown name. The loader must find a unit file whatever the case of its
 * folder and file name.
 */
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "lighting/KeyUnits.h"
#include "platform/UiPort.h"

namespace varnel {
namespace {

// One parser case. The name labels the generated test, and keys and colours need one entry per
// expected unit, because Parse indexes both by unit number.
struct UnitCase {
  const char* name;
  const char* text;
  bool withColours;
  std::vector<std::vector<uint8_t>> keys;
  std::vector<std::optional<COLORREF>> colours;
};

// The scope routes UI messages into ui for the lifetime of each test, so UnknownNameWarns can read
// the parser's warning back.
class KeyUnits : public ::testing::TestWithParam<UnitCase> {
 protected:
  RecordingUiPort ui;
  ScopedUiPort scope{ui};
};

TEST_P(KeyUnits, Parse) {
  const UnitCase& c = GetParam();
  const auto units = ParseKeyUnits(c.text, "test_unit.txt", c.withColours);
  ASSERT_EQ(units.size(), c.keys.size());
  for (size_t u = 0; u < units.size(); ++u) {
    EXPECT_EQ(units[u].keys, c.keys[u]) << "unit " << u;
    EXPECT_EQ(units[u].colour, c.colours[u]) << "unit " << u;
  }
}

// A unit without a colour, either because colours were not asked for or because the colour field
// was empty.
const std::optional<COLORREF> none;

// Worked values: 300 wraps to 300 − 256 = 44, and "1,2,3" packs as 1 | 2<<8 | 3<<16 = 0x030201. A
// lone 7 fills only red, and numbers after a second colon are ignored. The line "zz" gives no unit
// at all, because its only name is unknown.
INSTANTIATE_TEST_SUITE_P(
    Lines, KeyUnits,
    ::testing::Values(
        UnitCase{"CommentThenRedPair", "; a comment\nF1,F2:255,0,0\n", true, {{112, 113}},
                 {COLORREF{0x0000FF}}},
        UnitCase{"ColourModulo256", "esc:300,0,0", true, {{27}}, {COLORREF{44}}},
        UnitCase{"GreenAndBlueShifted", "a:1,2,3", true, {{65}}, {COLORREF{0x030201}}},
        UnitCase{"MissingNumbersAreZero", "a: 7", true, {{65}}, {COLORREF{7}}},
        UnitCase{"OnlyTwoFieldsCount", "a:1,2,3:9,9,9", true, {{65}}, {COLORREF{0x030201}}},
        UnitCase{"ColourNotAskedFor", "a:1,2,3", false, {{65}}, {none}},
        UnitCase{"EmptyColourField", "a:\nb", true, {{65}, {66}}, {none, none}},
        UnitCase{"TrimmedNamesCrLfAndBlankLines", " esc , num1 ,Tab\r\n\r\n\nnumenter\r\n",
                 false, {{27, 97, 9}, {253}}, {none, none}},
        UnitCase{"UnknownNamesDroppedLineWithoutKeysSkipped", "zz\nq, zz, w\n", false,
                 {{81, 87}}, {none}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(KeyUnits, UnknownNameWarns) {
  ParseKeyUnits("q, zz\n", "x_unit.txt", false);
  const auto msgs = ui.Messages();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].text, "text_to_vk: wrong string=zz, pszALL=q, zz, file=x_unit.txt");
  EXPECT_EQ(msgs[0].caption, "Warning");
}

// Each of the 33 lines holds 35 keys. The parser stops at kMaxUnitKeys keys per unit and kMaxUnits
// units and drops the rest rather than failing.
TEST_F(KeyUnits, AtMostThirtyKeysAndThirtyUnits) {
  std::string line;
  for (int i = 0; i < 35; ++i) line += "a,";
  std::string text;
  for (int i = 0; i < 33; ++i) text += line + "\n";
  const auto units = ParseKeyUnits(text, "t", false);
  ASSERT_EQ(units.size(), kMaxUnits);
  EXPECT_EQ(units[0].keys.size(), kMaxUnitKeys);
}

TEST_F(KeyUnits, FileInCartoonFolder) {
  test::TempDir app;
  // Windows names: the folder and file are found whatever their case.
  app.Write("cartoon/Fixon_Unit.txt", "\xEF\xBB\xBF" "f1:0,255,0\n");
  // The file is asked for in lower case, and the bytes written before "f1" must not spoil the
  // first name. A missing file yields an empty list rather than an error.
  const auto units = init_key_color_unit_by_txt(UnitFilePath(app.path(), "fixon_unit.txt"), true);
  ASSERT_EQ(units.size(), 1u);
  EXPECT_EQ(units[0].keys, std::vector<uint8_t>{112});
  EXPECT_EQ(units[0].colour, COLORREF{0x00FF00});
  EXPECT_TRUE(init_key_color_unit_by_txt(app.path() / "missing.txt", true).empty());
}

}  // namespace
}  // namespace varnel
