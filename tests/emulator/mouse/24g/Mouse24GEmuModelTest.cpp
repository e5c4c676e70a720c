// The firmware model of the wireless mouse family: commands and their answers, persistent
// profile blocks, stored matrices and macros, device events and the state as JSON.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "Emu24G.h"
#include "emulator/EmuBus.h"

namespace varnel {
namespace {

using nlohmann::json;
using test::Default24GBlock;
using test::Emu24GDevice;
using test::Hex;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Command and data are two report channels on interface 2; notifications come on interface 1.
constexpr const char* kCmd = "emu:mouse/2#1";
constexpr const char* kData = "emu:mouse/2#2";
constexpr const char* kNotify = "emu:mouse/1";

class Mouse24GEmuTest : public ::testing::Test {
 protected:
  // withNotify decides whether the device has the notification interface that events need.
  void Make(json state, bool withNotify = true) {
    std::string error;
    m_bus = test::MakeEmuBus(
        {{"devices", json::array({Emu24GDevice("mouse", test::k24GCablePid, std::move(state), true,
                                               withNotify)})}},
        &error);
    ASSERT_TRUE(m_bus) << error;
    m_cmd = m_bus->Open(kCmd, HidOpenAccess::None).value;
    m_data = m_bus->Open(kData, HidOpenAccess::None).value;
  }

  // Command {code, a1, a2} and its 8-byte answer.
  std::array<uint8_t, 8> Query(uint8_t code, uint8_t a1 = 0, uint8_t a2 = 0) {
    // Byte 0 is report id 5 and byte 1 the command code, which the answer echoes in its own byte
    // 1.
    const std::array<uint8_t, 8> out{5, code, a1, a2, 0, 0, 0, 0};
    EXPECT_EQ(m_bus->SetFeature(m_cmd, out), HidStatus::Ok);
    std::array<uint8_t, 8> in{5};
    EXPECT_TRUE(m_bus->GetFeature(m_cmd, in).ok());
    return in;
  }
  // The command selects what the data channel answers. The 520-byte data report with id 8 follows,
  // and bytes 8 to 507 are returned, 500 bytes in all.
  std::vector<uint8_t> ReadData(uint8_t selector) {
    Query(selector);
    std::vector<uint8_t> in(520, 0);
    in[0] = 8;
    EXPECT_TRUE(m_bus->GetFeature(m_data, in).ok());
    return std::vector<uint8_t>(in.begin() + 8, in.begin() + 508);
  }
  // The data report of a 519-byte record: bytes 1-518 carry it, byte 519 stays 0.
  static std::vector<uint8_t> DataReport(const std::vector<uint8_t>& record) {
    std::vector<uint8_t> report(520, 0);
    report[0] = 8;
    std::copy_n(record.begin(), std::min<size_t>(record.size(), 518), report.begin() + 1);
    return report;
  }
  void WriteData(std::vector<uint8_t> record) {
    EXPECT_EQ(m_bus->SetFeature(m_data, DataReport(record)), HidStatus::Ok);
  }
  // Records as the device code builds them.
  static std::vector<uint8_t> BlockRecord(uint8_t selector, const std::vector<uint8_t>& block) {
    std::vector<uint8_t> record(519, 0);
    record[0] = selector;
    record[2] = 0x92;
    std::copy(block.begin(), block.end(), record.begin() + 7);
    return record;
  }
  // 80 matrix bytes from record byte 7, followed by the 0xA5 marker at record byte 87, report byte
  // 88.
  static std::vector<uint8_t> MatrixRecord(uint8_t selector) {
    std::vector<uint8_t> record(519, 0);
    record[0] = selector;
    record[2] = 0x50;
    for (size_t i = 0; i < 80; ++i) record[7 + i] = static_cast<uint8_t>(0x80 + i);
    record[87] = 0xA5;
    return record;
  }
  json State() const { return m_bus->DumpState()["devices"][0]["state"]; }

  std::unique_ptr<EmuBus> m_bus;
  HidHandle m_cmd = kNullHidHandle;
  HidHandle m_data = kNullHidHandle;
};

TEST_F(Mouse24GEmuTest, QueriesAnswerAsTheFirmware) {
  Make({{"psd", "24470501"},
        {"power", {{"source", "battery"}, {"level", 55}, {"raw", 0x0f3c}}}});
  EXPECT_THAT(Query(0x01), ElementsAre(5, 0x01, 0x24, 0x47, 0x05, 0x01, 0, 0));
  // Level 55 is in byte 3 and raw 0x0f3c is little-endian in bytes 4-5 as 3c 0f.
  EXPECT_THAT(Query(0x90), ElementsAre(5, 0x90, 0x11, 55, 0x3c, 0x0f, 0, 0));
  EXPECT_THAT(Query(0x80), ElementsAre(5, 0x80, 1, 1, 0, 0, 0, 0));  // always on, on the cable
  // These setters are checked through the state rather than through their answers: 0x1B sets lod2,
  // 0x1A sets debounce and 0x02 sets the current profile.
  Query(0x1B, 9, 0);
  Query(0x1A, 4);
  Query(0x02, 3);
  EXPECT_EQ(State()["lod2"], 9);
  EXPECT_EQ(State()["debounce"], 4);
  EXPECT_EQ(State()["curProfile"], 3);
}

TEST_F(Mouse24GEmuTest, ReceiverReportsTheMouseSwitchedOff) {
  Make({{"link", "receiver"}, {"online", false}});
  EXPECT_THAT(Query(0x80), ElementsAre(5, 0x80, 0, 0, 0, 0, 0, 0));
  EXPECT_EQ(State()["curProfile"], 2);  // the receiver's profile is current
}

TEST_F(Mouse24GEmuTest, ProfileWritesKeepTheRestOfTheAnswer) {
  std::vector<uint8_t> answer = Default24GBlock();
  answer.resize(500, 0);
  answer[147] = 0x5A;  // preserved bytes inside and beyond the block
  answer[300] = 0x77;
  // Selector 0x21 reads the second profile entry and 0x11 the first, which is empty.
  Make({{"profiles", json::array({"", Hex(answer)})}});
  EXPECT_EQ(ReadData(0x21), answer);
  EXPECT_EQ(ReadData(0x11)[1], 0);  // an empty profile reads as zeros

  std::vector<uint8_t> block(148);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i + 1);
  // The block starts with 0x64 and has 0xA5 at offset 144. Other values in these bytes are
  // refused, as RecordsWithWrongFixedBytesAreRefused shows.
  block[0] = 0x64;  // the fixed bytes
  block[144] = 0xA5;
  std::vector<uint8_t> record = BlockRecord(0x21, block);
  record[7 + 148] = 0xEE;  // beyond the block: not stored
  WriteData(record);
  // Exactly 148 bytes are stored: byte 148 stays 0 and byte 300 keeps its 0x77.
  const std::vector<uint8_t> back = ReadData(0x21);
  EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.begin() + 148), block);
  EXPECT_EQ(back[148], 0);
  EXPECT_EQ(back[300], 0x77);

  // The data channel answers the last selection until the next command.
  std::vector<uint8_t> in(520, 0);
  in[0] = 8;
  // With no new command the answer is the last selection: 0x21 is echoed in byte 1, and byte 9 is
  // block[1] = 2, since the payload starts at byte 8.
  ASSERT_TRUE(m_bus->GetFeature(m_data, in).ok());
  EXPECT_EQ(in[1], 0x21);
  EXPECT_EQ(in[9], 2);
  // Replugging forgets it.
  m_bus->Unplug("mouse");
  m_bus->Plug("mouse");
  m_data = m_bus->Open(kData, HidOpenAccess::None).value;
  in.assign(520, 0);
  in[0] = 8;
  ASSERT_TRUE(m_bus->GetFeature(m_data, in).ok());
  // After the replug nothing is selected, so the payload reads back as zero.
  EXPECT_EQ(in[8], 0);
}

TEST_F(Mouse24GEmuTest, LiftOffAnswers) {
  Make({{"lod", json::array({"0035", "0010"})}});
  // Selector 0x51 reads the first lod entry and 0x52 the second. A two-byte entry reads as zero
  // beyond its end.
  EXPECT_EQ(ReadData(0x51)[1], 0x35);
  EXPECT_EQ(ReadData(0x52)[1], 0x10);
  EXPECT_EQ(ReadData(0x52)[2], 0);
}

// The lift-off write lands in the lift-off answer of the device's own connection.
TEST_F(Mouse24GEmuTest, LiftOffWriteIsWhatTheLiftOffReadAnswers) {
  const struct {
    const char* link;
    uint8_t own, other;
  } cases[] = {{"cable", 0x51, 0x52}, {"receiver", 0x52, 0x51}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    Make({{"link", c.link}, {"lod", json::array({"00 35 07", "00 35 07"})}});
    // Command 0x1B replaces byte 1 of the own answer only, leaving bytes 0 and 2 as they were, 0
    // and 7.
    Query(0x1B, 0x22, 0);
    const std::vector<uint8_t> own = ReadData(c.own);
    EXPECT_THAT(std::vector<uint8_t>(own.begin(), own.begin() + 3), ElementsAre(0, 0x22, 7));
    EXPECT_EQ(ReadData(c.other)[1], 0x35);
    EXPECT_EQ(State()["lod2"], 0x22);
  }
}

// Records whose fixed bytes are wrong are refused as the firmware refuses them: the transfer
// fails and nothing of them is stored.
TEST_F(Mouse24GEmuTest, RecordsWithWrongFixedBytesAreRefused) {
  std::vector<uint8_t> block = Default24GBlock();
  // A value that differs from the stored block, so an accepted write can be told from the stored
  // block by this byte.
  block[3] = 0x26;  // differs from what the device holds
  const auto blockReport = [&](size_t at, uint8_t value) {
    // Report offsets are record offsets + 1: byte 8 is block[0] and byte 152 is block[144].
    std::vector<uint8_t> report = DataReport(BlockRecord(0x11, block));
    report[at] = value;
    return report;
  };
  const auto matrixReport = [&](uint8_t marker) {
    std::vector<uint8_t> report = DataReport(MatrixRecord(0x12));
    report[88] = marker;
    return report;
  };
  const struct {
    const char* name;
    std::vector<uint8_t> report;
  } cases[] = {
      {"block header not 0x64", blockReport(8, 0x65)},
      {"block marker not 0xA5", blockReport(8 + 144, 0x00)},
      {"report byte 519 set", blockReport(519, 0x01)},
      {"matrix marker not 0xA5", matrixReport(0xA4)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh bus per case, so each refused record is compared against untouched defaults.
    Make(nullptr);
    const json before = State();
    EXPECT_EQ(m_bus->SetFeature(m_data, c.report), HidStatus::IoError);
    EXPECT_EQ(State(), before);
  }

  // The same records with their fixed bytes in place are taken.
  Make(nullptr);
  EXPECT_EQ(m_bus->SetFeature(m_data, blockReport(8, 0x64)), HidStatus::Ok);
  EXPECT_EQ(ReadData(0x11)[3], 0x26);
  EXPECT_EQ(m_bus->SetFeature(m_data, matrixReport(0xA5)), HidStatus::Ok);
  // Selector 0x12 stores under matrix "1", starting with the 0x80 0x81 from MatrixRecord.
  EXPECT_EQ(State()["matrices"]["1"].get<std::string>().substr(0, 4), "8081");
}

TEST_F(Mouse24GEmuTest, MatricesAndMacrosAreStoredAsWritten) {
  Make(nullptr);
  // Selector 0x32 stores under matrix "3". 80 bytes are 160 hex characters, so the marker byte is
  // not stored.
  std::vector<uint8_t> matrix = MatrixRecord(0x32);
  matrix[7] = 0x01;
  matrix[86] = 0x42;
  WriteData(matrix);
  std::vector<uint8_t> macro(519, 0);
  macro[0] = 0x30;
  macro[1] = 0x02;
  // Byte 7 gives the macro key "4", and the macro is stored from byte 8 to byte 517, 510 bytes or
  // 1020 hex characters, with 0x99 last.
  macro[7] = 4;
  macro[8] = 0x81;
  macro[517] = 0x99;
  WriteData(macro);
  const json s = State();
  const std::string m = s["matrices"]["3"];
  EXPECT_EQ(m.size(), 160u);
  EXPECT_EQ(m.substr(0, 2), "01");
  EXPECT_EQ(m.substr(158), "42");
  const std::string mac = s["macros"]["4"];
  EXPECT_EQ(mac.substr(0, 2), "81");
  EXPECT_EQ(mac.size(), 1020u);  // 510 bytes, the last one set
  EXPECT_EQ(mac.substr(1018), "99");
}

TEST_F(Mouse24GEmuTest, EventsChangeTheStateAndNotify) {
  Make(nullptr);
  const HidHandle notify = m_bus->Open(kNotify, HidOpenAccess::ReadWrite).value;
  std::array<uint8_t, 8> in{};
  // A successful event returns "" and queues one 8-byte report on the notification interface. A
  // read with timeout 0 takes it.
  EXPECT_EQ(m_bus->Trigger("mouse", "dpi", {"3"}), "");
  ASSERT_TRUE(m_bus->Read(notify, in, 0, nullptr).ok());
  EXPECT_THAT(in, ElementsAre(7, 0x10, 4, 3, 0, 0, 0, 0));
  EXPECT_EQ(State()["profiles"][0].get<std::string>().substr(6, 2), "36");

  EXPECT_EQ(m_bus->Trigger("mouse", "rate", {"2"}), "");
  ASSERT_TRUE(m_bus->Read(notify, in, 0, nullptr).ok());
  EXPECT_THAT(in, ElementsAre(7, 0x10, 2, 3, 0, 0, 0, 0));

  EXPECT_EQ(m_bus->Trigger("mouse", "connection", {"wireless"}), "");
  ASSERT_TRUE(m_bus->Read(notify, in, 0, nullptr).ok());
  EXPECT_EQ(in[1], 0x11);
  EXPECT_EQ(State()["power"]["source"], "battery");

  // dpi accepts 1-6 and rate 1-4. A device name not on the bus is reported as an error.
  EXPECT_THAT(m_bus->Trigger("mouse", "dpi", {"7"}), HasSubstr("1-6"));
  EXPECT_THAT(m_bus->Trigger("mouse", "rate", {"5"}), HasSubstr("1-4"));
  EXPECT_THAT(m_bus->Trigger("mouse", "wheel", {}), HasSubstr("unknown event"));
  EXPECT_THAT(m_bus->Trigger("nobody", "dpi", {"1"}), HasSubstr("no emulated device"));
  // With timeout 0 and nothing queued, the read returns Timeout at once.
  EXPECT_EQ(m_bus->Read(notify, in, 0, nullptr).status, HidStatus::Timeout);  // nothing queued
}

TEST_F(Mouse24GEmuTest, EventWithoutNotificationInterfaceIsAnError) {
  Make(nullptr, /*withNotify=*/false);
  EXPECT_THAT(m_bus->Trigger("mouse", "dpi", {"2"}), HasSubstr("no notification interface"));
}

TEST_F(Mouse24GEmuTest, StateRoundTrips) {
  Make({{"psd", "01020304"},
        {"link", "receiver"},
        {"online", false},
        {"curProfile", 3},
        {"power", {{"source", "0x12"}, {"level", 3}, {"raw", 7}}},
        {"lod2", 5},
        {"matrices", {{"2", "0102"}}},
        {"macros", {{"17", "ff"}}}});
  const json first = State();
  EXPECT_EQ(first["power"]["source"], "0x12");
  // A short matrix is padded to 80 bytes, 160 hex characters, unlike the keyboard, which dumps
  // matrices as given. A non-named power source is kept as its text.
  EXPECT_EQ(first["matrices"]["2"].get<std::string>().size(), 160u);
  std::string error;
  auto again = test::MakeEmuBus(
      {{"devices", json::array({Emu24GDevice("mouse", test::k24GCablePid, first)})}}, &error);
  ASSERT_TRUE(again) << error;
  EXPECT_EQ(again->DumpState()["devices"][0]["state"], first);
}

TEST_F(Mouse24GEmuTest, BadStatesAreRefused) {
  // psd needs 4 bytes. link accepts only cable or receiver. curProfile 4 is out of range. 1002 hex
  // characters make 501 bytes, one past a 500-byte profile. At most three profiles are allowed.
  const std::pair<json, const char*> cases[] = {
      {{{"psd", "0102"}}, "\"psd\""},
      {{{"link", "usb"}}, "\"link\""},
      {{{"curProfile", 4}}, "\"curProfile\""},
      {{{"profiles", json::array({std::string(1002, '0')})}}, "\"profiles\"[0]"},
      {{{"profiles", json::array({"", "", "", ""})}}, "at most 3"},
      {{{"power", {{"source", "mains"}}}}, "power.source"},
      {{{"matrices", {{"4", "00"}}}}, "bad entry \"4\""},
      {{{"colour", 1}}, "unknown key \"colour\""},
  };
  for (const auto& [state, text] : cases) {
    SCOPED_TRACE(state.dump());
    std::string error;
    EXPECT_FALSE(test::MakeEmuBus(
        {{"devices", json::array({Emu24GDevice("mouse", test::k24GCablePid, state)})}}, &error));
    EXPECT_THAT(error, HasSubstr(text));
  }
}

TEST_F(Mouse24GEmuTest, NeedsCommandAndDataInterfaces) {
  json dev = Emu24GDevice("mouse", test::k24GCablePid, nullptr);
  // Erases the interfaces array's element 1, which leaves no channels with the 8- and 520-byte
  // feature lengths.
  dev["interfaces"].erase(1);  // the vendor interface with command and data
  std::string error;
  EXPECT_FALSE(test::MakeEmuBus({{"devices", json::array({dev})}}, &error));
  EXPECT_THAT(error, HasSubstr("feature length 8 (command) and 520 (data)"));
}

TEST(Mouse24GDefaultDescription, ShippedDescriptionLoads) {
  EmuDescriptionResult r =
      LoadEmuDescriptionFile(std::filesystem::path(VARNEL_SOURCE_DIR) / "data/models/24G/emulator.json");
  ASSERT_TRUE(r.description) << r.error;
  std::string error;
  auto bus = EmuBus::Create(std::move(*r.description), &error);
  ASSERT_TRUE(bus) << error;
  const json state = bus->DumpState();
  // The shipped description holds two devices: the cable mouse with PID 0x36 and, second, the one
  // with PID 0x37 on the receiver link.
  ASSERT_EQ(state["devices"].size(), 2u);
  EXPECT_EQ(state["devices"][0]["pid"], 0x36);
  EXPECT_EQ(state["devices"][1]["pid"], 0x37);
  EXPECT_EQ(state["devices"][1]["state"]["link"], "receiver");
}

}  // namespace
}  // namespace varnel
