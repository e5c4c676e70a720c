/*
 * Checks ParseReportDescriptor, which walks a HID report descriptor and returns per top-level
 * collection its usage, report ids, the longest input, output and feature report, the ids of each
 * kind, its fields and reports, plus an error text. Descriptors are written as hex text and turned
 * into bytes by Hex. Summary keeps only usage, ids and lengths, so one expected Caps value can be
 * compared per collection. Well-formed cases must give an empty error. Malformed ones must give an
 * error containing a given part and keep the collections parsed before it. ApplyCollectionCaps and
 * GetReportId are checked on a parsed result.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "hid/HidDescriptor.h"
#include "hid/HidIfTable.h"

namespace varnel {

// Readable failure output for the comparisons below.
void PrintTo(const HidCollectionCaps& c, std::ostream* os) {
  // gtest finds PrintTo by argument-dependent lookup, so it sits in namespace varnel beside the
  // type. The usage page and usage are printed as four hex digits.
  char head[64];
  std::snprintf(head, sizeof head, "{page %04X usage %04X ids [", c.usagePage, c.usage);
  *os << head;
  for (uint8_t id : c.reportIds) *os << ' ' << int{id};
  *os << " ] in " << c.inputLen << " out " << c.outputLen << " feat " << c.featureLen << '}';
}

namespace {

// The usage, ids and lengths of each collection (the per-kind ids and fields are checked apart).
std::vector<HidCollectionCaps> Summary(std::vector<HidCollectionCaps> caps) {
  for (HidCollectionCaps& c : caps) {
    c.inputIds.clear();
    c.outputIds.clear();
    c.featureIds.clear();
    c.fields.clear();
    c.reports.clear();
  }
  return caps;
}

// "05 01 09 02" -> bytes.
std::vector<uint8_t> Hex(const std::string& text) {
  std::vector<uint8_t> out;
  // Spaces are skipped and every other position starts a two-digit hex byte. An empty string gives
  // no bytes, which the empty descriptor case relies on.
  for (size_t i = 0; i < text.size();) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    out.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return out;
}

// Concatenates times copies of the bytes of hex; a count of 0 or less gives an empty vector.
std::vector<uint8_t> Repeat(const std::string& hex, int times) {
  std::vector<uint8_t> out;
  for (int i = 0; i < times; ++i) {
    const std::vector<uint8_t> one = Hex(hex);
    out.insert(out.end(), one.begin(), one.end());
  }
  return out;
}

std::vector<uint8_t> Concat(std::vector<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The expected summary of one collection. in, out and feat are the longest report of each kind in
// bytes, counting the report id byte even when the descriptor declares no ids.
HidCollectionCaps Caps(uint16_t page, uint16_t usage, std::vector<uint8_t> ids, uint16_t in,
                       uint16_t out, uint16_t feat) {
  HidCollectionCaps c;
  c.usagePage = page;
  c.usage = usage;
  c.reportIds = std::move(ids);
  c.inputLen = in;
  c.outputLen = out;
  c.featureLen = feat;
  return c;
}

const std::string kBootMouse =
    "05 01 09 02 A1 01 09 01 A1 00 05 09 19 01 29 03 15 00 25 01 95 03 75 01 81 02 95 01 75 05"
    " 81 01 05 01 09 30 09 31 15 81 25 7F 75 08 95 02 81 06 C0 C0";
// Going by the case name, an 8-byte input and a 5-bit LED output padded to one byte give input 9
// and output 2 once the id byte is added.
const std::string kBootKeyboard =
    "05 01 09 06 A1 01 05 07 19 E0 29 E7 15 00 25 01 75 01 95 08 81 02 95 01 75 08 81 01 95 05"
    " 75 01 05 08 19 01 29 05 91 02 95 01 75 03 91 01 95 06 75 08 15 00 25 65 05 07 19 00 29 65"
    " 81 00 C0";
// Input ids 1 and 2 (id 2 continued inside a nested physical collection), output id 1,
// feature ids 3 and 4.
const std::string kMultiId =
    "05 01 09 02 A1 01"
    " 85 01 75 08 95 04 81 02"
    " 85 02 75 08 95 08 81 02 75 04 95 02 81 03"
    " A1 00 75 08 95 06 81 02 C0"
    " 85 03 75 08 95 02 B1 02"
    " 85 04 75 08 95 20 B1 02"
    " 85 01 75 08 95 01 91 02"
    " C0";

// Feature report 7: 16 bytes in the first collection, 3 more in the second.
const std::string kSharedId =
    "06 00 FF 09 01 A1 01 85 07 75 08 95 10 B1 02 C0"
    " 06 00 FF 09 02 A1 01 85 07 75 08 95 03 B1 02 85 08 75 08 95 01 81 02 C0";
// Input report 2: pen buttons, X and Y in a digitizer collection (5 bytes), pressure and tilt in
// a vendor collection (4 bytes); the vendor collection's own feature report 3.
const std::string kPenTablet =
    "05 0D 09 02 A1 01 85 02 09 20 A1 00 09 42 09 44 15 00 25 01 75 01 95 02 81 02 95 06 81 03"
    " 05 01 09 30 09 31 26 FF 7F 75 10 95 02 81 02 C0 C0"
    " 06 00 FF 09 01 A1 01 85 02 09 01 15 00 26 FF 00 75 08 95 04 81 02"
    " 85 03 09 02 95 02 B1 02 C0";

// One descriptor with its expected summaries in collection order. name goes to SCOPED_TRACE so a
// failing comparison says which case it was.
struct WellFormedCase {
  const char* name;
  std::string hex;
  std::vector<HidCollectionCaps> expected;
};

TEST(ParseReportDescriptor, WellFormedDescriptors) {
  // Worked lengths: the shared id 7 carries 16 + 3 data bytes plus the id byte, so both
  // collections show feature 20. The pen tablet's report 2 gives 5 + 4 + 1 = 10 in both
  // collections. Without ids, the two collections share one unnumbered report and both show the
  // same 6. kMultiId shows 16 and 33 because the longest report of a kind wins, not the sum.
  const std::vector<WellFormedCase> cases = {
      {"boot mouse: 3 buttons, 5 padding bits, X and Y", kBootMouse, {Caps(1, 2, {}, 4, 0, 0)}},
      {"boot keyboard: 8-byte input, LED output of 5 bits + 3 padding",
       kBootKeyboard,
       {Caps(1, 6, {}, 9, 2, 0)}},
      {"vendor: two top-level collections with their own ids",
       "06 00 FF 09 01 A1 01 85 05 75 08 95 40 15 00 26 FF 00 09 01 B1 02 C0"
       " 06 00 FF 09 02 A1 01 85 06 75 08 95 08 09 02 81 02 C0",
       {Caps(0xFF00, 1, {5}, 0, 0, 65), Caps(0xFF00, 2, {6}, 9, 0, 0)}},
      {"no report ids: the id byte is still counted in every kind",
       "06 00 FF 09 01 A1 01 75 08 95 07 09 01 81 02 95 03 09 02 91 02 75 01 95 0C 09 03 B1 02 C0",
       {Caps(0xFF00, 1, {}, 8, 4, 3)}},
      {"several ids: the longest report of each kind wins", kMultiId,
       {Caps(1, 2, {1, 2, 3, 4}, 16, 2, 33)}},
      {"an id shared by two collections is one report of all its fields, shown in both",
       kSharedId,
       {Caps(0xFF00, 1, {7}, 0, 0, 20), Caps(0xFF00, 2, {7, 8}, 2, 0, 20)}},
      {"pen tablet: input report 2 spread over a pen and a vendor collection",
       kPenTablet,
       {Caps(0x0D, 2, {2}, 10, 0, 0), Caps(0xFF00, 1, {2, 3}, 10, 0, 3)}},
      {"no report ids in two collections: one unnumbered report",
       "06 00 FF 09 01 A1 01 75 08 95 02 81 02 C0 06 00 FF 09 02 A1 01 75 08 95 03 81 02 C0",
       {Caps(0xFF00, 1, {}, 6, 0, 0), Caps(0xFF00, 2, {}, 6, 0, 0)}},
      {"a trailing zero byte after the last item is padding",
       "06 00 FF 09 01 A1 01 75 08 95 02 81 02 C0 00", {Caps(0xFF00, 1, {}, 3, 0, 0)}},
      {"several trailing zero bytes too",
       "06 00 FF 09 01 A1 01 75 08 95 02 81 02 C0 00 00 00", {Caps(0xFF00, 1, {}, 3, 0, 0)}},
      {"a zero value byte ends the last item, it is not padding",
       "06 00 FF 09 01 A1 01 75 08 95 02 81 02 C0 26 00 00", {Caps(0xFF00, 1, {}, 3, 0, 0)}},
      {"32-bit usage carries its own page",
       "05 01 0B 01 00 0C 00 A1 01 75 08 95 02 81 02 C0", {Caps(0x0C, 1, {}, 3, 0, 0)}},
      {"16-bit usage takes the page in effect at the Collection item",
       "09 01 05 0C A1 01 75 08 95 02 81 02 C0", {Caps(0x0C, 1, {}, 3, 0, 0)}},
      {"first usage names the collection; Usage Minimum when there is no Usage",
       "05 0C 09 01 09 02 A1 01 C0 19 05 29 07 A1 01 C0",
       {Caps(0x0C, 1, {}, 0, 0, 0), Caps(0x0C, 5, {}, 0, 0, 0)}},
      {"2- and 4-byte data, long item skipped",
       "06 00 FF 0A 34 12 A1 01 FE 02 10 AA BB 77 08 00 00 00 96 00 01 B1 02 C0",
       {Caps(0xFF00, 0x1234, {}, 0, 0, 257)}},
      {"Pop restores report id, size and count",
       "06 00 FF 09 01 A1 01 85 01 75 08 95 04 A4 85 02 75 01 95 03 81 02 B4 81 02 C0",
       {Caps(0xFF00, 1, {1, 2}, 5, 0, 0)}},
      {"absurd size and count saturate at 65535 bytes",
       "06 00 FF 09 01 A1 01 77 FF FF FF FF 97 FF FF FF FF 81 02 81 02 B1 02 C0",
       {Caps(0xFF00, 1, {}, 65535, 0, 65535)}},
      {"wireless receiver: mouse, consumer and system control, then two vendor collections "
       "with input and output arrays of their own ids",
       "05 01 09 02 A1 01 85 02 09 01 A1 00 05 09 19 01 29 10 15 00 25 01 95 10 75 01 81 02"
       " 05 01 16 01 F8 26 FF 07 75 0C 95 02 09 30 09 31 81 06 15 81 25 7F 75 08 95 01 09 38"
       " 81 06 05 0C 0A 38 02 95 01 81 06 C0 C0"
       " 05 0C 09 01 A1 01 85 03 75 10 95 02 15 01 26 FF 02 19 01 2A FF 02 81 00 C0"
       " 05 01 09 80 A1 01 85 04 75 02 95 01 15 01 25 03 09 82 09 81 09 83 81 60 75 06 81 03 C0"
       " 06 00 FF 09 01 A1 01 85 10 75 08 95 06 15 00 26 FF 00 09 01 81 00 09 01 91 00 C0"
       " 06 00 FF 09 02 A1 01 85 11 75 08 95 13 15 00 26 FF 00 09 02 81 00 09 02 91 00 C0",
       {Caps(1, 2, {2}, 8, 0, 0), Caps(0x0C, 1, {3}, 5, 0, 0), Caps(1, 0x80, {4}, 2, 0, 0),
        Caps(0xFF00, 1, {0x10}, 7, 7, 0), Caps(0xFF00, 2, {0x11}, 20, 20, 0)}},
      {"empty descriptor", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes = Hex(c.hex);
    const HidDescriptorResult r = ParseReportDescriptor(bytes);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(Summary(r.collections), c.expected);
  }
}

TEST(ParseReportDescriptor, IdsByKindAndFieldsInDescriptorOrder) {
  const HidDescriptorResult r = ParseReportDescriptor(Hex(kMultiId));
  ASSERT_EQ(r.collections.size(), 1u);
  const HidCollectionCaps& c = r.collections[0];
  EXPECT_EQ(c.inputIds, (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(c.outputIds, (std::vector<uint8_t>{1}));
  EXPECT_EQ(c.featureIds, (std::vector<uint8_t>{3, 4}));
  using F = HidCollectionCaps::Field;
  // Byte-wide variable fields are values; the constant padding field of id 2 gives no entry.
  const std::vector<F> expected = {{0, false, 1}, {0, false, 2}, {0, false, 2},
                                   {2, false, 3}, {2, false, 4}, {1, false, 1}};
  // Field entries read as kind, a button flag and report id. Kind 0 is input, 1 output and 2
  // feature, matching the per-kind ids above. Id 2 gives two entries because its fields continue
  // in the nested collection.
  EXPECT_EQ(c.fields, expected);

  // The boot mouse: buttons (1 bit, variable) and X/Y values.
  const auto mouse = ParseReportDescriptor(Hex(kBootMouse));
  ASSERT_EQ(mouse.collections.size(), 1u);
  EXPECT_EQ(mouse.collections[0].fields, (std::vector<F>{{0, true, 0}, {0, false, 0}}));

  // Enumeration searches feature capabilities before input ones.
  HidInterfaceInfo info;
  // Feature capabilities are searched first, so the first feature id 3 is taken over input id 1.
  // The feature length is the 33 of feature report 4.
  ApplyCollectionCaps(c, info);
  EXPECT_EQ(info.featureLen, 33);
  EXPECT_EQ(GetReportId(info), 3);
}

TEST(ParseReportDescriptor, ReportsWithTheirLengthsInEachCollection) {
  using R = HidCollectionCaps::Report;
  const HidDescriptorResult shared = ParseReportDescriptor(Hex(kSharedId));
  ASSERT_EQ(shared.collections.size(), 2u);
  // Reports read as kind, id and length. Both collections list the shared feature report 7 whole
  // at 20 bytes. The second collection's input report 8 comes first even though the descriptor
  // declares feature 7 before it.
  EXPECT_EQ(shared.collections[0].reports, (std::vector<R>{{2, 7, 20}}));
  EXPECT_EQ(shared.collections[1].reports, (std::vector<R>{{0, 8, 2}, {2, 7, 20}}));
  // Id 7 counts as a feature id of the second collection even though only 3 of its bytes are
  // declared there.
  EXPECT_EQ(shared.collections[1].featureIds, (std::vector<uint8_t>{7}));

  const HidDescriptorResult multi = ParseReportDescriptor(Hex(kMultiId));
  ASSERT_EQ(multi.collections.size(), 1u);
  EXPECT_EQ(multi.collections[0].reports,
            (std::vector<R>{{0, 1, 5}, {0, 2, 16}, {1, 1, 2}, {2, 3, 3}, {2, 4, 33}}));
  const HidDescriptorResult mouse = ParseReportDescriptor(Hex(kBootMouse));
  ASSERT_EQ(mouse.collections.size(), 1u);
  // Without report ids, the single report has id 0 and length 4, which includes the id byte.
  EXPECT_EQ(mouse.collections[0].reports, (std::vector<R>{{0, 0, 4}}));
}

// expected holds the summaries of the collections the parser kept despite the error.
struct MalformedCase {
  const char* name;
  std::vector<uint8_t> bytes;
  std::string errorPart;  // must occur in the error text
  std::vector<HidCollectionCaps> expected;
};

TEST(ParseReportDescriptor, MalformedInputReportsErrorAndKeepsWhatWasParsed) {
  // After some errors the parse goes on. A Pop without Push and a bad report id still count the
  // field. A stray End Collection is followed by a collection with usage 0, since no Usage
  // precedes it. A main item outside any collection is left out of every length. Truncation and
  // too-deep nesting end the parse with what was gathered so far.
  const std::vector<MalformedCase> cases = {
      {"truncated short item",
       Hex("06 00 FF 09 01 A1 01 75 08 95 04 81 02 26 FF"), "truncated item at offset 13",
       {Caps(0xFF00, 1, {}, 5, 0, 0)}},
      {"truncated long item", Hex("06 00 FF 09 01 A1 01 75 08 95 04 81 02 FE 05 00 01"),
       "truncated long item", {Caps(0xFF00, 1, {}, 5, 0, 0)}},
      {"long item header cut off", Hex("FE 01"), "truncated long item", {}},
      {"collection never closed", Hex("06 00 FF 09 01 A1 01 A1 02 75 08 95 04 81 02 C0"),
       "not closed", {Caps(0xFF00, 1, {}, 5, 0, 0)}},
      {"End Collection without Collection",
       Hex("06 00 FF 09 01 A1 01 C0 C0 A1 01 75 08 95 01 81 02 C0"),
       "End Collection without Collection",
       {Caps(0xFF00, 1, {}, 0, 0, 0), Caps(0xFF00, 0, {}, 2, 0, 0)}},
      {"Pop without Push leaves the state alone",
       Hex("06 00 FF 09 01 A1 01 75 08 95 02 B4 81 02 C0"), "Pop without Push",
       {Caps(0xFF00, 1, {}, 3, 0, 0)}},
      {"Push beyond the stack",
       Concat({Hex("06 00 FF 09 01 A1 01 75 08 95 02"), Repeat("A4", 17), Repeat("B4", 16),
               Hex("81 02 C0")}),
       "Push nested deeper than 16", {Caps(0xFF00, 1, {}, 3, 0, 0)}},
      {"collections nested too deep stop the parse", Repeat("A1 00", 40),
       "nested deeper than 32", {Caps(0, 0, {}, 0, 0, 0)}},
      {"report id 0", Hex("06 00 FF 09 01 A1 01 85 00 75 08 95 01 81 02 C0"),
       "invalid report id 0", {Caps(0xFF00, 1, {}, 2, 0, 0)}},
      {"report id above 255",
       Hex("06 00 FF 09 01 A1 01 85 03 86 2C 01 75 08 95 01 81 02 C0"), "invalid report id 300",
       {Caps(0xFF00, 1, {3}, 2, 0, 0)}},
      {"main item outside a collection",
       Hex("75 08 95 04 81 02 06 00 FF 09 01 A1 01 95 01 B1 02 C0"), "outside any collection",
       {Caps(0xFF00, 1, {}, 0, 0, 2)}},
      {"fields with and without report id mixed",
       Hex("06 00 FF 09 01 A1 01 75 08 95 01 81 02 85 01 81 02 C0"), "without a report id",
       {Caps(0xFF00, 1, {1}, 2, 0, 0)}},
      {"reserved item type", Hex("06 00 FF 09 01 A1 01 0C 75 08 95 01 81 02 C0"),
       "reserved item type", {Caps(0xFF00, 1, {}, 2, 0, 0)}},
      {"a zero byte with items after it is not padding",
       Hex("06 00 FF 09 01 A1 01 75 08 95 01 81 02 C0 00 00 C0"), "unknown main item at offset 14",
       {Caps(0xFF00, 1, {}, 2, 0, 0)}},
      {"trailing zeros do not close a collection",
       Hex("06 00 FF 09 01 A1 01 75 08 95 01 81 02 00"), "not closed",
       {Caps(0xFF00, 1, {}, 2, 0, 0)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const HidDescriptorResult r = ParseReportDescriptor(c.bytes);
    EXPECT_NE(r.error.find(c.errorPart), std::string::npos) << r.error;
    EXPECT_EQ(Summary(r.collections), c.expected);
  }
}

// Cutting a descriptor anywhere from its Collection item on must be noticed: either an item is
// cut in half or the collection is left open.
TEST(ParseReportDescriptor, EveryCutInsideACollectionIsAnError) {
  const std::vector<uint8_t> full = Hex(kMultiId);
  ASSERT_EQ(ParseReportDescriptor(full).error, "");
  const size_t collectionItem = 4;  // after "05 01 09 02"
  ASSERT_EQ(full[collectionItem], 0xA1);
  // Each prefix from just past the Collection item up to one byte short of the whole must fail,
  // and may keep at most the one collection that was open.
  for (size_t len = collectionItem + 1; len < full.size(); ++len) {
    SCOPED_TRACE(len);
    const std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<long>(len));
    const HidDescriptorResult r = ParseReportDescriptor(cut);
    EXPECT_NE(r.error, "");
    EXPECT_LE(r.collections.size(), 1u);
  }
}

}  // namespace
}  // namespace varnel
