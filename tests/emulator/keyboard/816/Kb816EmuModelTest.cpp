// The firmware model of the 816 keyboards: read requests and their answers, the tables it keeps
// across writes and replugging, what it refuses, and its state as JSON.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "EmuBusSupport.h"
#include "TestSupport.h"
#include "platform/ByteOrder.h"
#include "platform/NumberText.h"

namespace varnel {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;

using Bytes = std::vector<uint8_t>;
using test::Pattern;
using test::Slice;

// Length of the data report: Write places its payload from byte 8 and the largest tables are 1024
// bytes, so 8 + 1024 = 1032.
constexpr size_t kDataLen = 1032;
constexpr const char* kCmdPath = "emu:keyboard/1#1";
constexpr const char* kDataPath = "emu:keyboard/1#2";

// Reads the shipped 816 description from the source tree on each call, so each test edits its own
// copy.
json Shipped() {
  return json::parse(
      test::ReadFile(std::string(VARNEL_SOURCE_DIR) + "/data/models/816/emulator.json"));
}

class Kb816EmuTest : public ::testing::Test {
 protected:
  // Device 0's state is replaced before the bus is built, so a bad state makes the build fail and
  // the ASSERT reports the bus error. Both handles are opened only after a successful build.
  void Make(json state = json::object()) {
    json d = Shipped();
    d["devices"][0]["state"] = std::move(state);
    std::string error;
    m_bus = test::MakeEmuBus(d, &error);
    ASSERT_TRUE(m_bus) << error;
    OpenAll();
  }
  // Called again after Plug in the replug test, so it only opens and stores handles, without
  // building anything.
  void OpenAll() {
    m_cmd = m_bus->Open(kCmdPath, HidOpenAccess::ReadWrite).value;
    m_data = m_bus->Open(kDataPath, HidOpenAccess::ReadWrite).value;
  }
  // A read request is a 6-byte report with id 5 carrying op and sub; the other bytes are zero. Its
  // answer is fetched afterwards from the data node.
  HidStatus Command(uint8_t op, uint8_t sub) {
    const std::array<uint8_t, 6> out{5, op, sub};
    return m_bus->SetFeature(m_cmd, out);
  }
  // Fetches data report 6 at full length. Byte 1 echoes the op of the pending answer and is 0 when
  // none is pending, as the replug test relies on.
  Bytes DataAnswer() {
    Bytes in(kDataLen, 0);
    in[0] = 6;
    EXPECT_TRUE(m_bus->GetFeature(m_data, in).ok());
    return in;
  }
  // A refused command only fails the EXPECT; the answer is still fetched, so callers see whatever
  // the data node then holds.
  Bytes Read(uint8_t op, uint8_t sub) {
    EXPECT_EQ(Command(op, sub), HidStatus::Ok);
    return DataAnswer();
  }
  // A write is one full data report: op in byte 1, sub in byte 2, bytes 3 to 7 zero, and the
  // payload from byte 8 onwards.
  HidStatus Write(uint8_t op, uint8_t sub, const Bytes& payload) {
    Bytes r(kDataLen, 0);
    r[0] = 6;
    r[1] = op;
    r[2] = sub;
    std::copy(payload.begin(), payload.end(), r.begin() + 8);
    return m_bus->SetFeature(m_data, r);
  }
  // Takes the state of the first device in the form DumpState gives it, which is also the form
  // Make accepts.
  json State() const { return m_bus->DumpState()["devices"][0]["state"]; }

  std::unique_ptr<EmuBus> m_bus;
  HidHandle m_cmd = kNullHidHandle;
  HidHandle m_data = kNullHidHandle;
};

// With no state given, answers come from the default tables of the shipped description. Each
// answer repeats the op in byte 1 and carries its table from byte 8. Matrix entries are 4 bytes
// each, read little-endian, so position n starts at 8 + 4 * n.
TEST_F(Kb816EmuTest, FirmwareTablesAnswerReadRequests) {
  Make();
  const Bytes cfg = Read(0x83, 0x00);
  EXPECT_EQ(cfg[1], 0x83);
  EXPECT_EQ(cfg[8 + 8 + 5], 1);  // effect 1
  EXPECT_EQ(cfg[8 + 8 + 62], 0x5A);
  EXPECT_EQ(cfg[8 + 8 + 63], 0xA5);
  const Bytes matrix = Read(0x84, 0xC8);
  EXPECT_EQ(matrix[1], 0x84);
  EXPECT_EQ(GetLe32(&matrix[8]), 0x29000000u);             // Esc at position 0
  EXPECT_EQ(GetLe32(&matrix[8 + 4 * 1]), 0x00000002u);     // F1: Fn slot 0
  EXPECT_EQ(GetLe32(&matrix[8 + 4 * 81]), 0x28000000u);    // Enter
  EXPECT_EQ(GetLe32(&matrix[8 + 4 * 130]), 0x58000000u);   // keypad Enter
  EXPECT_EQ(GetLe32(&matrix[8 + 4 * 132]), 0x3A000000u);   // F1 alone
}

// Five tables are written with different patterns, then a read command leaves an answer pending
// before the state is taken. Replugging must drop that pending answer but keep every table. The
// state stores a table under its sub byte in lowercase hex, so the 0x09 write with sub 0xB0
// appears as ledMatrix "b0".
TEST_F(Kb816EmuTest, WritesAreKeptAcrossReplugging) {
  Make();
  const Bytes cfg = Pattern(136, 0x10);
  const Bytes matrix = Pattern(1024, 0x20);
  ASSERT_EQ(Write(0x03, 0x00, cfg), HidStatus::Ok);
  ASSERT_EQ(Write(0x04, 0xC8, matrix), HidStatus::Ok);
  ASSERT_EQ(Write(0x05, 0xD0, Pattern(1024, 0x30)), HidStatus::Ok);
  ASSERT_EQ(Write(0x08, 0xA8, Pattern(1024, 0x40)), HidStatus::Ok);
  ASSERT_EQ(Write(0x09, 0xB0, Pattern(792, 0x50)), HidStatus::Ok);
  ASSERT_EQ(Command(0x84, 0xC8), HidStatus::Ok);
  const json before = State();
  EXPECT_EQ(before["cfgWrites"], 1);
  EXPECT_TRUE(before["macros"].contains("1"));
  EXPECT_EQ(ParseHexBytes(before["ledMatrix"]["b0"].get<std::string>()), Pattern(792, 0x50));

  m_bus->Unplug("keyboard");
  m_bus->Plug("keyboard");
  OpenAll();
  EXPECT_EQ(DataAnswer()[1], 0);  // the pending answer is gone
  EXPECT_EQ(State(), before);
  EXPECT_EQ(Slice(Read(0x84, 0xC8), 8, 1024), matrix);
  EXPECT_EQ(Slice(Read(0x83, 0x00), 8, 136), cfg);
}

// Ops or subs without a table are refused as IoError in both directions. A refused write stores
// nothing, so the state has no "matrix" entry at all.
TEST_F(Kb816EmuTest, UnknownCommandsAndWritesStall) {
  Make();
  EXPECT_EQ(Command(0x88, 0xB8), HidStatus::IoError);  // no colour table to read
  EXPECT_EQ(Command(0x84, 0xD4), HidStatus::IoError);
  EXPECT_EQ(Write(0x04, 0xD4, Pattern(1024, 1)), HidStatus::IoError);
  EXPECT_EQ(Write(0x05, 0xDC, Pattern(1024, 1)), HidStatus::IoError);
  EXPECT_EQ(Write(0x0A, 0x00, Pattern(1024, 1)), HidStatus::IoError);
  EXPECT_TRUE(State()["matrix"].is_null());
}

// State given as JSON seeds the tables. The 4-byte "matrix" is shorter than the table and reads
// back followed by zero, and the other keys dump back as given.
TEST_F(Kb816EmuTest, StateRoundTripAndRefusals) {
  Make({{"matrix", "01020304"}, {"ledMatrix", {{"ac", "ff"}}}, {"cfgWrites", 3}});
  EXPECT_EQ(Slice(Read(0x84, 0xC8), 8, 5), (Bytes{1, 2, 3, 4, 0}));
  const json s = State();
  EXPECT_EQ(s["cfgWrites"], 3);
  EXPECT_EQ(s["ledMatrix"]["ac"], "ff");

  // Each bad state must stop the bus from being built with an error naming the key. "cfg" holds
  // 137 bytes (274 hex digits), one more than the 136 written in the replug test. ledMatrix "xyz"
  // is not a hex key, macros "4" is refused, and "password" is not a key of this family.
  const std::pair<json, const char*> bad[] = {
      {{{"cfg", std::string(2 * 137, 'a')}}, "\"cfg\""},
      {{{"ledMatrix", {{"xyz", "00"}}}}, "\"ledMatrix\""},
      {{{"macros", {{"4", "00"}}}}, "\"macros\""},
      {{{"password", "00"}}, "unknown key"},
  };
  for (const auto& [state, message] : bad) {
    json d = Shipped();
    d["devices"][0]["state"] = state;
    std::string error;
    EXPECT_FALSE(test::MakeEmuBus(d, &error)) << state.dump();
    EXPECT_THAT(error, HasSubstr(message));
  }
  json d = Shipped();
  // Index 1 is a position in the "interfaces" array, not an interface number; removing its first
  // collection must make the family refuse the device.
  d["devices"][0]["interfaces"][1]["collections"].erase(0);
  std::string error;
  EXPECT_FALSE(test::MakeEmuBus(d, &error));
  EXPECT_THAT(error, HasSubstr("family 816 needs"));
}

}  // namespace
}  // namespace varnel
