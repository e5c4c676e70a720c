/*
 * These tests cover how language texts are loaded into global string variables declared in
 * TextKeys.def. Each text is either single or part of a numbered family. LoadLangText and
 * LoadLangTextBytes read them from the first config element, and LookupText finds a loaded text by
 * its key. A few keys keep built-in defaults when the file lacks them, leaves them empty or cannot
 * be loaded. ResetLangText runs before and after each test because the texts are process-wide.
 */
#include "config/LangText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "config/XmlDoc.h"

namespace varnel {
namespace {

// A key name paired with the address of the global that holds its text.
struct KeyRef {
  std::string key;
  std::string* text;
};

// Expands TextKeys.def: a family key n (counting from 1) refers to element n - 1, so tc_msg1 is
// tc_msg[0].
std::vector<KeyRef> AllKeys() {
  std::vector<KeyRef> keys;
#define VARNEL_TEXT_SINGLE(name) keys.push_back({#name, &name});
#define VARNEL_TEXT_FAMILY(name, count) \
  for (size_t n = 0; n < (count); ++n) keys.push_back({#name + std::to_string(n + 1), &name[n]});
#include "config/TextKeys.def"
#undef VARNEL_TEXT_SINGLE
#undef VARNEL_TEXT_FAMILY
  return keys;
}

std::string Config(const std::string& body) { return "<?xml version=\"1.0\"?><config>" + body + "</config>"; }

class LangTextTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetLangText(); }
  void TearDown() override { ResetLangText(); }
  test::TempDir dir;
};

TEST_F(LangTextTest, ReadCountAndEveryKeyFillsItsOwnText) {
  // Total number of keys read from a language file.
  EXPECT_EQ(LangTextReadCount(), 437u);
  std::string body;
  // Each element's text is its own key name, so any key wired to the wrong global shows as a
  // mismatch.
  for (const auto& k : AllKeys()) body += "<" + k.key + ">" + k.key + "</" + k.key + ">";
  ASSERT_TRUE(LoadLangTextBytes(Config(body)));
  for (const auto& k : AllKeys()) {
    EXPECT_EQ(*k.text, k.key);
    EXPECT_EQ(LookupText(k.key), k.key);
  }
  // An unusable name is never answered with the "list is full" text.
  EXPECT_EQ(tc_tips3_invalid, "Invalid name");
}

TEST_F(LangTextTest, DefaultsWhenMissingEmptyOrUnloadable) {
  // The second entry is broken XML; its load result is ignored because the defaults must hold
  // either way.
  const std::string files[] = {Config("<tc_title>T</tc_title><tc_lod></tc_lod>"), "<config><a>"};
  for (const auto& xml : files) {
    SCOPED_TRACE(xml);
    LoadLangTextBytes(xml);
    EXPECT_EQ(tc_lod, "LOD");
    EXPECT_EQ(tc_k45, "K45");
    EXPECT_EQ(tc_k56, "K56");
    EXPECT_EQ(tc_tips3, "The number of profile has reached it's maximum");
    EXPECT_EQ(tc_tips3_invalid, "Invalid name");
  }
  // Loading the broken file last also cleared the title set by the first file.
  EXPECT_EQ(tc_title, "");  // the broken file gave nothing
  EXPECT_FALSE(LoadLangText(dir.path() / "missing" / "text.xml"));
  EXPECT_EQ(tc_lod, "LOD");
}

TEST_F(LangTextTest, FirstElementAndFirstSectionWin) {
  ASSERT_TRUE(LoadLangTextBytes(
      "<config><tc_title>A</tc_title><tc_title>B</tc_title><tc_ok/><tc_ok>late</tc_ok>"
      "<x><tc_apply>nested</tc_apply></x></config><config><tc_cancel>second</tc_cancel></config>"));
  EXPECT_EQ(tc_title, "A");
  // An empty element still counts as the first one, nested elements are not read, and a second
  // config section is ignored.
  EXPECT_EQ(tc_ok, "");
  EXPECT_EQ(tc_apply, "");
  EXPECT_EQ(tc_cancel, "");
}

TEST_F(LangTextTest, SwitchingLanguageReplacesEveryText) {
  ASSERT_TRUE(LoadLangText(dir.Write("en/text.xml",
      Config("<tc_title>Title</tc_title><tc_lod>Lift</tc_lod><tc_msg3>m3</tc_msg3><tc_tips3>Full</tc_tips3>"))));
  EXPECT_EQ(tc_lod, "Lift");
  EXPECT_EQ(tc_tips3, "Full");
  EXPECT_EQ(tc_tips3_invalid, "Invalid name");
  ASSERT_TRUE(LoadLangText(dir.Write("de/text.xml", Config("<tc_click>Klick</tc_click>"))));
  EXPECT_EQ(tc_click, "Klick");
  // A new language replaces every text: keys it lacks fall back to empty or to their defaults.
  EXPECT_EQ(tc_title, "");
  EXPECT_EQ(tc_msg[2], "");
  EXPECT_EQ(tc_lod, "LOD");
  EXPECT_EQ(tc_tips3_invalid, "Invalid name");
}

TEST_F(LangTextTest, FamiliesAndLookup) {
  // tc_msg31 lies past the family's size and is dropped. Lookups reject index 0, leading zeros,
  // other letter case and tc_tips3_invalid.
  ASSERT_TRUE(LoadLangTextBytes(Config(
      "<tc_msg1>a</tc_msg1><tc_msg30>b</tc_msg30><tc_msg31>x</tc_msg31><tc_ms21>c</tc_ms21>"
      "<tc_ms_led1>d</tc_ms_led1><tc_macro_msg36>e</tc_macro_msg36><tc_title>A&amp;B&nbsp;</tc_title>")));
  EXPECT_EQ(tc_msg[0], "a");
  EXPECT_EQ(tc_msg[29], "b");
  EXPECT_EQ(tc_ms[20], "c");
  EXPECT_EQ(tc_ms_led[0], "d");
  EXPECT_EQ(tc_ms[0], "");
  EXPECT_EQ(tc_macro_msg[35], "e");
  // Entities are decoded, with nbsp becoming the UTF-8 bytes C2 A0.
  EXPECT_EQ(tc_title, "A&B\xC2\xA0");
  const std::pair<const char*, std::optional<std::string>> lookups[] = {
      {"tc_msg30", "b"}, {"tc_macro_msg36", "e"}, {"tc_ms_led1", "d"}, {"tc_msg0", std::nullopt},
      {"tc_msg31", std::nullopt}, {"tc_msg03", std::nullopt}, {"TC_TITLE", std::nullopt},
      {"tc_tips3_invalid", std::nullopt}, {"tc_lod", "LOD"}};
  for (const auto& [key, expected] : lookups) EXPECT_EQ(LookupText(key), expected) << key;
}

TEST_F(LangTextTest, LoadAgreesWithGetTextForEveryKey) {
  // Mixes an element outside config, duplicates, a nested element, CDATA and a second config, so
  // any rule where loading and GetText disagree shows up.
  const std::string xml =
      "<other><tc_title>no</tc_title></other>" +
      Config("<tc_title>t</tc_title><tc_title>t2</tc_title><tc_kb12>k</tc_kb12><g><tc_ok>no</tc_ok></g>"
             "<tc_ok>ok</tc_ok><tc_sf5><![CDATA[<raw>]]></tc_sf5>") +
      "<config><tc_apply>no</tc_apply></config>";
  ASSERT_TRUE(LoadLangTextBytes(xml));
  XmlDoc doc;
  doc.XmlLoadBytes(xml);
  ASSERT_TRUE(doc.XmlParse());
  for (const auto& k : AllKeys()) {
    // Keys with defaults are skipped because GetText gives only what the file holds.
    if (k.key == "tc_lod" || k.key == "tc_k45" || k.key == "tc_k56" || k.key == "tc_tips3") continue;
    EXPECT_EQ(*k.text, GetText(doc, "config", k.key)) << k.key;
  }
  EXPECT_EQ(tc_ok, "ok");
  EXPECT_EQ(tc_sf[4], "<raw>");
}

}  // namespace
}  // namespace varnel
