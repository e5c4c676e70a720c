// The firmware model of the 916 keyboard family: one report per interface, the identification
// code in the LED report, colour groups kept by number, the music channel, tables that outlive a
// replug, its state as JSON and the interfaces it needs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Emu916.h"
#include "EmuBusSupport.h"
#include "TestSupport.h"
#include "platform/NumberText.h"

namespace varnel {
namespace {

using nlohmann::json;
using test::Emu916Device;
using test::Kb916Path;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

using Bytes = std::vector<uint8_t>;

// Builds a report buffer with the id in byte 0 and every other byte set to fill; it serves both as
// data to send and as a buffer the bus fills in.
Bytes Report(uint8_t id, size_t len, uint8_t fill = 0) {
  Bytes b(len, fill);
  b[0] = id;
  return b;
}

class Kb916EmuTest : public ::testing::Test {
 protected:
  // Builds a one-device bus from the shared 916 test device with the given state and connection
  // path (cable by default), then opens all five nodes.
  void Make(json state, Kb916Path path = Kb916Path::Cable) {
    std::string error;
    m_bus = test::MakeEmuBus({{"devices", json::array({Emu916Device(std::move(state), path)})}},
                             &error);
    ASSERT_TRUE(m_bus) << error;
    OpenAll();
  }
  // Called again after Plug in the replug test, so it only opens the five nodes and stores their
  // handles.
  void OpenAll() {
    const auto open = [this](const char* path) {
      return m_bus->Open(path, HidOpenAccess::ReadWrite).value;
    };
    m_matrix = open(test::k916MatrixPath);
    m_led = open(test::k916LedPath);
    m_colour = open(test::k916ColourPath);
    m_macro = open(test::k916MacroPath);
    m_music = open(test::k916MusicPath);
  }
  // Asks the node for the feature report with this id and length and returns the buffer as the
  // device filled it; a refusal only fails the EXPECT.
  Bytes Get(HidHandle h, uint8_t id, size_t len) {
    Bytes in = Report(id, len);
    EXPECT_TRUE(m_bus->GetFeature(h, in).ok());
    return in;
  }
  json State() const { return m_bus->DumpState()["devices"][0]["state"]; }

  std::unique_ptr<EmuBus> m_bus;
  HidHandle m_matrix = kNullHidHandle, m_led = kNullHidHandle, m_colour = kNullHidHandle,
            m_macro = kNullHidHandle, m_music = kNullHidHandle;
};

// The six "psd" bytes appear at bytes 9 to 14 of LED report 10 (42 bytes). After the host writes a
// report filled with 0x33, bytes 1 and 41 read back as written while byte 9 still holds the code.
TEST_F(Kb916EmuTest, LedReportCarriesTheCodeTheHostCannotChange) {
  Make({{"psd", "a1a2a3a4a5a6"}});
  const Bytes first = Get(m_led, 10, 42);
  EXPECT_THAT(Bytes(first.begin(), first.begin() + 15),
              ElementsAre(10, 1, 1, 3, 4, 1, 0xFF, 0, 0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6));
  Bytes written = Report(10, 42, 0x33);
  ASSERT_EQ(m_bus->SetFeature(m_led, written), HidStatus::Ok);
  const Bytes after = Get(m_led, 10, 42);
  EXPECT_EQ(after[1], 0x33);
  EXPECT_EQ(after[9], 0xA1);  // still the keyboard's code
  EXPECT_EQ(after[41], 0x33);
}

TEST_F(Kb916EmuTest, TablesReadBackWhatWasWrittenAndOutliveAReplug) {
  Make(json::object());
  // Matrix (id 9, 505 bytes) and macros (id 12, 1921 bytes). The first and last payload bytes are
  // marked, so a table cut short or not kept would show.
  const struct {
    HidHandle* handle;
    uint8_t id;
    size_t len;
    const char* key;
  } tables[] = {{&m_matrix, 9, 505, "matrix"}, {&m_macro, 12, 1921, "macros"}};
  for (const auto& t : tables) {
    SCOPED_TRACE(t.key);
    Bytes out = Report(t.id, t.len);
    out[1] = 0x5A;
    out[t.len - 1] = 0xA5;
    ASSERT_EQ(m_bus->SetFeature(*t.handle, out), HidStatus::Ok);
  }
  // Unplug and Plug return true for a known device; the old handles are not used again, and
  // OpenAll replaces them.
  ASSERT_TRUE(m_bus->Unplug("keyboard"));
  ASSERT_TRUE(m_bus->Plug("keyboard"));
  OpenAll();
  for (const auto& t : tables) {
    SCOPED_TRACE(t.key);
    const Bytes in = Get(*t.handle, t.id, t.len);
    EXPECT_EQ(in[1], 0x5A);
    EXPECT_EQ(in[t.len - 1], 0xA5);
  }
}

// Colour report 11 is 379 bytes and byte 1 holds the group number. Before any write, a read gives
// zeros after the id. Each group is kept under its decimal number, and a read answers with the
// group written last, here 2, which the state also records as lastColourGroup.
TEST_F(Kb916EmuTest, ColourGroupsAreKeptByNumberAndTheLastOneAnswers) {
  Make(json::object());
  EXPECT_EQ(Get(m_colour, 11, 379), Report(11, 379));  // nothing written yet
  Bytes one = Report(11, 379, 0x11);
  one[1] = 1;
  Bytes two = Report(11, 379, 0x22);
  two[1] = 2;
  ASSERT_EQ(m_bus->SetFeature(m_colour, one), HidStatus::Ok);
  ASSERT_EQ(m_bus->SetFeature(m_colour, two), HidStatus::Ok);
  EXPECT_EQ(Get(m_colour, 11, 379), two);
  const json s = State();
  EXPECT_EQ(s["lastColourGroup"], 2);
  EXPECT_TRUE(s["colourGroups"].contains("1"));
  EXPECT_TRUE(s["colourGroups"].contains("2"));
}

// Each write to music report 14 adds one to musicFrames. A read returns the "effectData" bytes
// after the id, followed by zeros, so "0102" reads as 14, 1, 2, 0.
TEST_F(Kb916EmuTest, MusicFramesAreCountedAndEffectDataAnswered) {
  Make({{"effectData", "0102"}});
  Bytes frame = Report(14, 379, 0x44);
  ASSERT_EQ(m_bus->SetFeature(m_music, frame), HidStatus::Ok);
  ASSERT_EQ(m_bus->SetFeature(m_music, frame), HidStatus::Ok);
  EXPECT_EQ(State()["musicFrames"], 2);
  const Bytes effect = Get(m_music, 14, 379);
  EXPECT_THAT(Bytes(effect.begin(), effect.begin() + 4), ElementsAre(14, 1, 2, 0));
}

// The LED node takes only report id 10; id 13 is refused both when written and when read.
TEST_F(Kb916EmuTest, AReportOfAnotherIdStalls) {
  Make(json::object());
  EXPECT_NE(m_bus->SetFeature(m_led, Report(13, 42)), HidStatus::Ok);
  Bytes in = Report(13, 42);
  EXPECT_FALSE(m_bus->GetFeature(m_led, in).ok());
}

// Every state key is given, including hex with spaces in "macros". The dump must then build a
// second bus whose dump is identical, so what is dumped must always load again unchanged.
TEST_F(Kb916EmuTest, StateRoundTrips) {
  Make({{"psd", "010203040506"},
        {"led", "0203"},
        {"colourGroups", {{"1", "01ff"}, {"9", "09"}}},
        {"lastColourGroup", 9},
        {"matrix", "00002900"},
        {"macros", "64 00 04"},
        {"musicFrames", 3},
        {"lastMusicFrame", "33"},
        {"effectData", "44 55"}});
  const json first = State();
  EXPECT_EQ(first["led"], "0203");
  EXPECT_EQ(first["colourGroups"]["1"], "01ff");
  std::string error;
  auto again = test::MakeEmuBus({{"devices", json::array({Emu916Device(first)})}}, &error);
  ASSERT_TRUE(again) << error;
  EXPECT_EQ(again->DumpState()["devices"][0]["state"], first);
}

// psd has 4 bytes where the LED report carries 6. "led" at 84 hex digits is 42 bytes, the whole of
// report 10 with its id. "matrix" at 1010 digits is 505 bytes, the whole of report 9.
// lastColourGroup 3 names no stored group. A negative musicFrames and the unknown key "colour" are
// refused as well.
TEST_F(Kb916EmuTest, BadStatesAreRefused) {
  const std::pair<json, const char*> cases[] = {
      {{{"psd", "01020304"}}, "\"psd\""},
      {{{"led", std::string(84, '0')}}, "\"led\""},
      {{{"colourGroups", {{"x", "00"}}}}, "bad entry \"x\""},
      {{{"lastColourGroup", 3}}, "\"lastColourGroup\" names no entry"},
      {{{"matrix", std::string(1010, '0')}}, "\"matrix\""},
      {{{"musicFrames", -1}}, "\"musicFrames\""},
      {{{"colour", 1}}, "unknown key \"colour\""},
  };
  for (const auto& [state, text] : cases) {
    SCOPED_TRACE(state.dump());
    std::string error;
    EXPECT_FALSE(test::MakeEmuBus({{"devices", json::array({Emu916Device(state)})}}, &error));
    EXPECT_THAT(error, HasSubstr(text));
  }
}

// The no-music and media-only paths must both build. Removing the second collection of the
// interface at array position 2 leaves no 1921-byte macro report, and the error names that length.
TEST_F(Kb916EmuTest, InterfacesTheFamilyNeeds) {
  for (const Kb916Path path : {Kb916Path::NoMusic, Kb916Path::MediaOnly}) {
    std::string error;
    EXPECT_TRUE(test::MakeEmuBus({{"devices", json::array({Emu916Device(nullptr, path)})}}, &error))
        << error;
  }
  json d = Emu916Device(nullptr);
  d["interfaces"][2]["collections"].erase(1);  // without the macro interface
  std::string error;
  EXPECT_FALSE(test::MakeEmuBus({{"devices", json::array({d})}}, &error));
  EXPECT_THAT(error, HasSubstr("1921 (macro)"));
}

// Ties the shipped 916 description to the test constants: its LED report must carry k916Psd at
// bytes 9 to 14, and its first device must have k916Pid as product id.
TEST(Kb916ShippedDescription, IsTheKeyboardOfTheShippedFolder) {
  std::string error;
  auto bus = EmuBus::CreateFromFile(
      std::filesystem::path(VARNEL_SOURCE_DIR) / "data/models/916/emulator.json", &error);
  ASSERT_TRUE(bus) << error;
  const HidHandle led = bus->Open(test::k916LedPath, HidOpenAccess::ReadWrite).value;
  ASSERT_NE(led, kNullHidHandle);
  Bytes in = Report(10, 42);
  ASSERT_TRUE(bus->GetFeature(led, in).ok());
  EXPECT_EQ(ToHex(Bytes(in.begin() + 9, in.begin() + 15)), test::k916Psd);
  EXPECT_EQ(bus->Description().devices[0].productId, test::k916Pid);
}

}  // namespace
}  // namespace varnel
