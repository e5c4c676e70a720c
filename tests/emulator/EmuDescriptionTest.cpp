// Descriptions of the emulated bus: synthesised report descriptors read back by our parser, and
// the errors of malformed descriptions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "emulator/EmuDescription.h"
#include "platform/NumberText.h"

namespace varnel {
namespace {

struct SynthCase {
  const char* name;
  std::vector<EmuCollectionSpec> specs;
};

class Synthesise : public ::testing::TestWithParam<SynthCase> {};

// Round trip: the specs are turned into a report descriptor, parsed back, and each parsed
// collection must match its spec at the same index, so the synthesiser must emit collections in
// the given order. A reportId of 0 means the collection has no report id, so the parser must list
// none; any other value must come back as the single id of that collection.
TEST_P(Synthesise, ParserReadsBackEveryCollection) {
  const auto& specs = GetParam().specs;
  // Both steps run on the same spec list, so a fault in either the synthesiser or the parser fails
  // this test; the error text is checked first so a parse failure shows its message.
  const HidDescriptorResult r = ParseReportDescriptor(SynthesiseReportDescriptor(specs));
  EXPECT_EQ(r.error, "");
  // ASSERT rather than EXPECT, because the loop below indexes r.collections by the spec index and
  // would read past its end if fewer collections came back.
  ASSERT_EQ(r.collections.size(), specs.size());
  for (size_t i = 0; i < specs.size(); ++i) {
    const EmuCollectionSpec& s = specs[i];
    const HidCollectionCaps& c = r.collections[i];
    EXPECT_EQ(c.usagePage, s.usagePage) << i;
    EXPECT_EQ(c.usage, s.usage) << i;
    EXPECT_EQ(c.reportIds, s.reportId ? std::vector<uint8_t>{s.reportId} : std::vector<uint8_t>{});
    EXPECT_EQ(c.inputLen, s.inputLen) << i;
    EXPECT_EQ(c.outputLen, s.outputLen) << i;
    EXPECT_EQ(c.featureLen, s.featureLen) << i;
  }
}

// Each case name becomes the test name through the lambda at the end, so names must stay unique
// and usable as identifiers. The cases cover a single collection, one without a report id, a small
// usage page, lengths at the top of their ranges, and three collections with mixed ids that must
// keep their order.
INSTANTIATE_TEST_SUITE_P(
    Specs, Synthesise,
    ::testing::Values(
        SynthCase{"NewCommand", {{0xFF00, 1, 6, 0, 0, 520}}},
        SynthCase{"NoReportId", {{0xFF00, 1, 0, 4, 0, 0}}},
        SynthCase{"AllKindsAndSmallPage", {{0x0001, 0x0006, 0, 9, 2, 1}}},
        SynthCase{"LargestLengths", {{0xFF00, 0xFFFF, 255, 65535, 256, 257}}},
        SynthCase{"SeveralCollections",
                  {{0x000C, 1, 3, 3, 0, 0}, {0xFF00, 1, 6, 0, 0, 520}, {0xFF01, 2, 7, 8, 0, 8}}}),
    [](const auto& p) { return std::string(p.param.name); });

// A minimal valid device around one interface entry.
std::string Device(const std::string& extra, const std::string& interfaces =
                                                 R"([{"interface":0,"collections":[{"featureLen":8}]}])") {
  // Builds one device named d1 whose "interfaces" value is inserted verbatim and whose extra text
  // goes after it, inside the device object, so extra must begin with a comma. With the defaults
  // the device is valid: one interface holding one collection with featureLen 8. The text ends in
  // "}]}", so a case that needs a top-level key drops the last '}' and appends its own
  // ",\"faults\":[...]}".
  return R"({"devices":[{"name":"d1","family":"scripted","vid":1,"pid":2,"interfaces":)" +
         interfaces + extra + "}]}";
}

// One description exercises both interface forms (raw descriptor hex and a collections list) and
// four faults. Numbers may be given as hex strings ("0x258a", "0x0105", "0x3") or as plain numbers
// (288), the family name is turned into its registered spelling, and fields left out fall back to
// defaults.
TEST(EmuDescription, ReadsDevicesAndFaults) {
  const EmuDescriptionResult r = LoadEmuDescription(R"({
    "devices":[{"name":"kb.1","family":"new","vid":"0x258a","pid":288,"version":"0x0105",
      "product":"Keyboard","present":false,
      "interfaces":[{"interface":2,"descriptor":"06 00ff 0901 a101 8506 150026ff00 7508 9607 02 0901 b102 c0"},
                    {"interface":1,"collections":[{"inputLen":4}]}],
      "state":{"psd":"0102030405060708"}}],
    "faults":[{"type":"fail","transfer":"0x3","status":"timeout","device":"kb.1","interface":1},
              {"type":"unplugAt","transfer":9},
              {"type":"stall","transfer":4,"ms":250,"device":"kb.1"},
              {"type":"stall"}]})");
  ASSERT_TRUE(r.description) << r.error;
  const EmuDeviceDesc& d = r.description->devices.at(0);
  EXPECT_EQ(d.family, "New");  // the registered spelling
  EXPECT_EQ(d.vendorId, 0x258A);
  EXPECT_EQ(d.productId, 288);
  EXPECT_EQ(d.versionNumber, 0x0105);
  EXPECT_FALSE(d.present);
  ASSERT_EQ(d.interfaces.size(), 2u);
  EXPECT_EQ(d.interfaces[0].number, 2);
  // The descriptor-form interface is parsed into caps like any real device, so its one collection
  // reports the feature length given in the hex.
  EXPECT_EQ(d.interfaces[0].caps.at(0).featureLen, 520);
  EXPECT_EQ(d.interfaces[1].caps.at(0).inputLen, 4);
  EXPECT_EQ(d.state["psd"], "0102030405060708");
  // Faults keep their order from the JSON, so index 3 is the bare {"type":"stall"} entry.
  ASSERT_EQ(r.description->faults.size(), 4u);
  EXPECT_EQ(r.description->faults[0].transfer, 3u);
  EXPECT_EQ(r.description->faults[0].status, HidStatus::Timeout);
  EXPECT_EQ(r.description->faults[0].interface, 1);
  // "unplugAt" names no device, and the device then stays empty rather than being an error.
  EXPECT_EQ(r.description->faults[1].device, "");
  EXPECT_EQ(r.description->faults[2].type, EmuFaultType::Stall);
  EXPECT_EQ(r.description->faults[2].transfer, 4u);
  EXPECT_EQ(r.description->faults[2].stallMs, 250u);
  EXPECT_EQ(r.description->faults[3].transfer, 0u);  // every transfer
  // 5000 is the stall time used when "ms" is absent, as opposed to the explicit 250 of fault 2.
  EXPECT_EQ(r.description->faults[3].stallMs, 5000u);
}

// One malformed description and a fragment its error must contain; matching a fragment lets the
// full message carry more context, such as the path to the bad field.
struct ErrorCase {
  const char* name;
  std::string json;
  const char* error;  // expected part of the message
};

class DescriptionError : public ::testing::TestWithParam<ErrorCase> {};

// A refused description must give no description at all, not a partial one, and the full error is
// printed when the fragment is missing.
TEST_P(DescriptionError, IsReportedWithWhere) {
  const EmuDescriptionResult r = LoadEmuDescription(GetParam().json);
  EXPECT_FALSE(r.description);
  EXPECT_NE(r.error.find(GetParam().error), std::string::npos) << r.error;
}

// The cases run from the top level (not JSON, not an object, no devices) through device fields,
// the two interface forms, collection rules and name or id reuse, to each fault field. Fault cases
// cut the closing '}' off Device("") to add a top-level "faults" key. VidOutOfRange uses 65536,
// one past the largest 16-bit value; a negative pid is reported as "must be a number", not as out
// of range.
INSTANTIATE_TEST_SUITE_P(
    Cases, DescriptionError,
    ::testing::Values(
        ErrorCase{"NotJson", "{\"devices\":[", "not valid JSON"},
        ErrorCase{"NotObject", "[]", "description: must be a JSON object"},
        ErrorCase{"NoDevices", "{}", "\"devices\" is missing"},
        ErrorCase{"BadName", R"({"devices":[{"name":"a/b"}]})", "devices[0]: \"name\" must be"},
        ErrorCase{"UnknownFamily",
                  R"({"devices":[{"name":"x","family":"toaster","vid":1,"pid":1,"interfaces":[]}]})",
                  "device \"x\": unknown family \"toaster\" (known: scripted, New"},
        ErrorCase{"MisspeltKey", Device(R"(,"pdi":3)"), "device \"d1\": unknown key \"pdi\""},
        ErrorCase{"VidOutOfRange",
                  R"({"devices":[{"name":"d1","family":"scripted","vid":65536,"pid":2,"interfaces":[]}]})",
                  "device \"d1\": \"vid\" is out of range"},
        ErrorCase{"NegativePid",
                  R"({"devices":[{"name":"d1","family":"scripted","vid":1,"pid":-2,"interfaces":[]}]})",
                  "\"pid\" must be a number"},
        ErrorCase{"NoInterfaces", Device("", "[]"), "\"interfaces\" must be a non-empty array"},
        ErrorCase{"BothForms",
                  Device("", R"([{"interface":0,"descriptor":"c0","collections":[]}])"),
                  "device \"d1\": interface 0: give either"},
        ErrorCase{"BadHex", Device("", R"([{"interface":0,"descriptor":"a1 0"}])"),
                  "interface 0: \"descriptor\" is not valid hex"},
        ErrorCase{"MalformedDescriptor", Device("", R"([{"interface":0,"descriptor":"a1 01"}])"),
                  "interface 0: report descriptor: collection not closed"},
        ErrorCase{"NoCollection", Device("", R"([{"interface":0,"descriptor":""}])"),
                  "report descriptor has no collection"},
        ErrorCase{"EmptyCollection",
                  Device("", R"([{"interface":0,"collections":[{"usage":1}]}])"),
                  "collections[0]: needs at least one of"},
        ErrorCase{"SeveralWithoutId",
                  Device("", R"([{"interface":0,"collections":[{"reportId":1,"inputLen":2},{"inputLen":2}]}])"),
                  "collections[1]: \"reportId\" is needed"},
        ErrorCase{"SameIdTwice",
                  Device("", R"([{"interface":0,"collections":[{"reportId":1,"inputLen":2},{"reportId":1,"featureLen":2}]}])"),
                  "report id 1 is used by another collection"},
        ErrorCase{"InterfaceTwice",
                  Device("", R"([{"interface":0,"collections":[{"inputLen":2}]},{"interface":0,"collections":[{"inputLen":2}]}])"),
                  "interface 0 is given twice"},
        ErrorCase{"NameTwice",
                  R"({"devices":[{"name":"a","family":"scripted","vid":1,"pid":1,"interfaces":[{"interface":0,"collections":[{"inputLen":2}]}]},
                                 {"name":"a","family":"scripted","vid":1,"pid":1,"interfaces":[{"interface":0,"collections":[{"inputLen":2}]}]}]})",
                  "devices[1]: device name \"a\" is used twice"},
        ErrorCase{"FaultUnknownDevice",
                  Device("").substr(0, Device("").size() - 1) + R"(,"faults":[{"type":"fail","transfer":1,"device":"zz"}]})",
                  "faults[0]: no device named \"zz\""},
        ErrorCase{"FaultNoTransfer",
                  Device("").substr(0, Device("").size() - 1) + R"(,"faults":[{"type":"fail"}]})",
                  "faults[0]: \"transfer\" is missing"},
        ErrorCase{"FaultTransferZero",
                  Device("").substr(0, Device("").size() - 1) + R"(,"faults":[{"type":"unplugAt","transfer":0}]})",
                  "\"transfer\" counts from 1"},
        ErrorCase{"FaultBadStatus",
                  Device("").substr(0, Device("").size() - 1) + R"(,"faults":[{"type":"failAlways","status":"melted"}]})",
                  "\"status\" must be"},
        ErrorCase{"FaultMsWithoutStall",
                  Device("").substr(0, Device("").size() - 1) + R"(,"faults":[{"type":"fail","transfer":1,"ms":9}]})",
                  "\"ms\" is only for \"stall\""},
        ErrorCase{"SpoilNoTransfer",
                  Device("").substr(0, Device("").size() - 1) + R"(,"faults":[{"type":"spoil","seed":3}]})",
                  "faults[0]: \"transfer\" is missing"},
        ErrorCase{"SpoilBytesAndSeed",
                  Device("").substr(0, Device("").size() - 1) + R"(,"faults":[{"type":"spoil","transfer":1,"bytes":"05","seed":3}]})",
                  "give either \"bytes\" or \"seed\""},
        ErrorCase{"SpoilBadBytes",
                  Device("").substr(0, Device("").size() - 1) + R"(,"faults":[{"type":"spoil","transfer":1,"bytes":"5"}]})",
                  "\"bytes\" must be hex"},
        ErrorCase{"SeedWithoutSpoil",
                  Device("").substr(0, Device("").size() - 1) + R"(,"faults":[{"type":"fail","transfer":1,"seed":3}]})",
                  "\"bytes\" and \"seed\" are only for \"spoil\""},
        ErrorCase{"FaultNoSuchInterface",
                  Device("").substr(0, Device("").size() - 1) + R"(,"faults":[{"type":"denyOpen","device":"d1","interface":4}]})",
                  "device \"d1\" has no interface 4"}),
    [](const auto& p) { return std::string(p.param.name); });

// ParseHexBytes accepts mixed case and whitespace between bytes, including newlines. It gives a
// false result for a non-hex digit or for an odd digit count, where "012" leaves half a byte.
// ToHex writes lowercase digits with no separators. EmuNodePath joins "emu:", the device name, "/"
// and the interface number. An unreadable file is reported through the result's error text rather
// than thrown.
TEST(EmuDescription, HexAndFileHelpers) {
  EXPECT_EQ(ParseHexBytes("0a FF\n10"), (std::vector<uint8_t>{0x0A, 0xFF, 0x10}));
  EXPECT_FALSE(ParseHexBytes("0g"));
  EXPECT_FALSE(ParseHexBytes("012"));
  EXPECT_EQ(ToHex(std::vector<uint8_t>{0x0A, 0xFF}), "0aff");
  EXPECT_EQ(EmuNodePath("kb1", 2), "emu:kb1/2");
  EXPECT_NE(LoadEmuDescriptionFile("/nonexistent/x.json").error.find("cannot read"),
            std::string::npos);
}

// VARNEL_SOURCE_DIR points at the source tree, so this guards the data file itself: an edit to
// newkb.json must still load and keep exactly two devices.
TEST(EmuDescription, ShippedExampleLoads) {
  const EmuDescriptionResult r =
      LoadEmuDescriptionFile(std::string(VARNEL_SOURCE_DIR) + "/data/emulator/newkb.json");
  ASSERT_TRUE(r.description) << r.error;
  EXPECT_EQ(r.description->devices.size(), 2u);
}

}  // namespace
}  // namespace varnel
