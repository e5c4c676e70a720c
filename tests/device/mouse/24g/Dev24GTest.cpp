// The wireless mouse family over the emulated bus: finding the mouse on its cable or receiver,
// the identification and sensor checks, the reads at connection time and the queries after it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "DeviceTestSupport.h"
#include "Emu24G.h"
#include "config/AppConfig.h"
#include "device/mouse/24g/Dev24G.h"
#include "device/FamilyTable.h"
#include "device/SlotEvents.h"
#include "platform/Clock.h"
#include "platform/UiPort.h"

namespace varnel {
namespace {

using nlohmann::json;
using test::Default24GBlock;
using test::Emu24GDevice;
using test::Hex;
using test::k24GCablePid;
using test::k24GReceiverPid;
using test::LogCapture;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Exercises the 24G mouse object against an emulated HID bus. Each test builds a bus holding a
// cable mouse, a receiver or both, and the fixture creates a fresh mouse object on it. The test
// then calls FindHIDDevice and checks the open handles, the commands and pauses recorded by the
// bus and the virtual clock, the messages shown through the recording UI port and the captured log
// lines. Global configuration in gVar is reset by the fixture on both construction and
// destruction, and tests change it before building the bus or before searching. Parameterized
// suites cover the automatic sensor switch and byte 3 of the profile block, while later tests
// cover the power and online queries, notifications turned into typed changes, and the family
// table chosen by selector.
json State(const std::vector<uint8_t>& block, json extra = json::object()) {
  json s = {{"psd", "24470501"}, {"profiles", json::array({Hex(block), Hex(block)})}};
  s.update(extra);
  return s;
}

// Adds the receiver link and an 80 percent battery reading to State's result; update replaces
// matching top-level keys, so entries in extra override these as well as State's own.
json ReceiverState(const std::vector<uint8_t>& block, json extra = json::object()) {
  json s = State(block, {{"link", "receiver"}, {"power", {{"source", "battery"}, {"level", 80}}}});
  s.update(extra);
  return s;
}

class Dev24GTest : public ::testing::Test {
 protected:
  // Members are initialized in declaration order, so the recording clock and UI port exist before
  // their scopes install them. gVar then gets the 24G vendor, both PIDs, firmware selector 5 and
  // the expected sensor 0x3335, which the default block reports.
  Dev24GTest() : m_clockScope(m_clock), m_uiScope(m_ui) {
    gVar = GVar{};
    gVar.nMsFw = 5;
    gVar.Ms.wVid = test::k24GVid;
    gVar.Ms.wPid[0] = k24GCablePid;
    gVar.Ms.wPid2[0] = k24GReceiverPid;
    gVar.dwCurSensor = 0x3335;
    gVar.pszTitle = "Varnel";
  }
  // The mouse is destroyed first and the backend scope second, so the mouse goes while the
  // emulated bus is still installed; resetting gVar last keeps one test's settings out of the
  // next.
  ~Dev24GTest() override {
    m_mouse.reset();
    m_busScope.reset();
    gVar = GVar{};
  }

  // The bus with the given devices (and faults); a fresh mouse object on it.
  void Bus(std::vector<json> devices, json faults = json::array()) {
    // The old mouse and backend scope are dropped before m_bus is replaced, so neither outlives
    // the bus it used.
    m_mouse.reset();
    m_busScope.reset();
    std::string error;
    m_bus = test::MakeEmuBus({{"devices", devices}, {"faults", faults}}, &error);
    // ASSERT_TRUE in a void helper returns from Bus only, leaving no mouse object; the error text
    // describes what was wrong with the bus description.
    ASSERT_TRUE(m_bus) << error;
    m_busScope.emplace(*m_bus);
    m_mouse = std::make_unique<CDev24G>(5, &m_sink);
  }
  void Cable(const std::vector<uint8_t>& block = Default24GBlock(), json extra = json::object()) {
    Bus({Emu24GDevice("mouse", k24GCablePid, State(block, extra))});
  }
  void Receiver(const std::vector<uint8_t>& block = Default24GBlock(), json extra = json::object()) {
    Bus({Emu24GDevice("receiver", k24GReceiverPid, ReceiverState(block, extra))});
  }

  // Command codes sent on the command interfaces, in order.
  std::vector<uint8_t> Commands() const {
    std::vector<uint8_t> codes;
    for (const ScriptedTransfer& t : m_bus->Scripted().Transfers())
      if (t.op == "set_feature" && t.data.size() == 8) codes.push_back(t.data[1]);
    return codes;
  }
  // The pauses of the protocol, without the notification reader's 20 ms polls.
  std::vector<uint32_t> ProtocolSleeps() const {
    std::vector<uint32_t> out;
    for (uint32_t ms : m_clock.Sleeps())
      if (ms != 20) out.push_back(ms);
    return out;
  }
  json DeviceState(const std::string& name) const {
    const json all = m_bus->DumpState();
    for (const json& d : all["devices"])
      if (d["name"] == name) return d["state"];
    // Null when no emulated device has that name.
    return nullptr;
  }
  std::vector<std::string> MessageTexts() const {
    std::vector<std::string> out;
    // Joined as "[caption] text", the form the expectations compare against.
    for (const UiMessage& m : m_ui.Messages()) out.push_back("[" + m.caption + "] " + m.text);
    return out;
  }

  VirtualClock m_clock;
  ScopedClock m_clockScope;
  RecordingUiPort m_ui;
  ScopedUiPort m_uiScope;
  LogCapture m_log;
  test::RecordingSink m_sink;
  std::unique_ptr<EmuBus> m_bus;
  // Optional so that Bus can reset it and build it again for each new bus.
  std::optional<ScopedHidBackend> m_busScope;
  std::unique_ptr<CDev24G> m_mouse;
};

TEST_F(Dev24GTest, FoundOnTheCable) {
  Cable();
  // 1 means connected; the cable gives IsWireless 0 and mode 1.
  EXPECT_EQ(m_mouse->FindHIDDevice(), 1);
  EXPECT_NE(m_mouse->GetHandle(), kNullHidHandle);
  EXPECT_EQ(m_mouse->GetPid(), k24GCablePid);
  EXPECT_EQ(m_mouse->IsWireless(), 0);
  EXPECT_EQ(m_mouse->m_nMode, 1);
  EXPECT_EQ(m_mouse->Snapshot().mode, 1);
  EXPECT_EQ(m_mouse->SensorId(), 0x3335u);
  EXPECT_EQ(m_mouse->FwVersion(), 0x0103);
  EXPECT_EQ(m_mouse->Snapshot().curDpiLevel[1], 0);
  // Identification, then profile 1; pauses: before the code, command delay, before the
  // profile, command delay.
  EXPECT_THAT(Commands(), ElementsAre(0x01, 0x11));
  EXPECT_THAT(ProtocolSleeps(), ElementsAre(30, 30, 30, 30));
  EXPECT_THAT(m_ui.Messages(), IsEmpty());
  EXPECT_TRUE(m_log.Has("CDev24G::FindHIDDevice, looking for VID=258A, PID=0036, PID2=0037"));
  EXPECT_TRUE(m_log.Has("CDev24G::FindHIDDevice,  GetMode=1, gVar.Ms.nSingleMode=0"));
  EXPECT_TRUE(m_log.Has("CDev24G::FindHIDDevice, GetProfile (ProIndex=1)"));
  // The profile block is logged as spaced hex bytes; byte 3 of the default block is 0x16, which
  // gives cable level 0.
  EXPECT_TRUE(m_log.Has(" 64 11 04 16 00 03 00 07 00 0f "));
  EXPECT_TRUE(m_log.Has("CDev24G::FindHIDDevice, nMsSensor=0x3335, bAutoSwitch=0"));
  EXPECT_TRUE(m_log.Has("CDev24G::FindHIDDevice, g_nCurDpiLevel = 0, 0"));
  EXPECT_TRUE(m_log.Has("FW Version=0x103"));
}

TEST_F(Dev24GTest, FoundOnTheReceiverReadsTheSecondProfile) {
  std::vector<uint8_t> block = Default24GBlock();
  block[3] = 0x36;  // level 3 of 6
  Receiver(block);
  EXPECT_EQ(m_mouse->FindHIDDevice(), 1);
  EXPECT_EQ(m_mouse->GetPid(), k24GReceiverPid);
  EXPECT_EQ(m_mouse->IsWireless(), 1);
  EXPECT_EQ(m_mouse->Snapshot().mode, 2);
  // The receiver reads profile 2 (0x21), and its level goes to slot 2 of the snapshot.
  EXPECT_THAT(Commands(), ElementsAre(0x01, 0x21));
  // By the byte 3 rule, 0x36 gives level index 2 in the receiver slot, and the cable slot keeps 0.
  EXPECT_EQ(m_mouse->Snapshot().curDpiLevel[2], 2);
  EXPECT_EQ(m_mouse->Snapshot().curDpiLevel[1], 0);
}

TEST_F(Dev24GTest, CableWinsWhenBothArePresent) {
  Bus({Emu24GDevice("receiver", k24GReceiverPid, ReceiverState(Default24GBlock())),
       Emu24GDevice("mouse", k24GCablePid, State(Default24GBlock()))});
  EXPECT_EQ(m_mouse->FindHIDDevice(), 1);
  EXPECT_EQ(m_mouse->GetPid(), k24GCablePid);
  EXPECT_EQ(m_mouse->IsWireless(), 0);
  // A count of 3 is one device's command, data and notification handles, so none of the receiver's
  // handles stay open.
  EXPECT_EQ(m_bus->Scripted().OpenHandleCount(), 3u);
}

TEST_F(Dev24GTest, NothingFoundWithoutCommandAndDataInterfaces) {
  // With present false the command and data interfaces are absent, so no handle opens and no
  // command is sent.
  Bus({Emu24GDevice("mouse", k24GCablePid, State(Default24GBlock()), /*present=*/false)});
  EXPECT_EQ(m_mouse->FindHIDDevice(), 0);
  EXPECT_EQ(m_mouse->GetHandle(), kNullHidHandle);
  EXPECT_THAT(Commands(), IsEmpty());
  EXPECT_EQ(m_bus->Scripted().OpenHandleCount(), 0u);
  EXPECT_TRUE(m_log.Has("CDev24G::FindHIDDevice, hCmd=0x0, hData=0x0, hNotify=0x0, PID=0000"));
}

TEST_F(Dev24GTest, FoundWithoutNotificationInterface) {
  Bus({Emu24GDevice("mouse", k24GCablePid, State(Default24GBlock()), true, /*withNotify=*/false)});
  EXPECT_EQ(m_mouse->FindHIDDevice(), 1);
  // Two handles, command and data: without a notification interface the search still succeeds.
  EXPECT_EQ(m_bus->Scripted().OpenHandleCount(), 2u);
}

TEST_F(Dev24GTest, IdentificationMismatchKeepsThePreviousConnection) {
  Cable();
  ASSERT_EQ(m_mouse->FindHIDDevice(), 1);
  const HidHandle before = m_mouse->GetHandle();
  // A configured code different from the device's 24,47,05,01 makes the second search return -1.
  gVar.nPsd = {1, 2, 3, 4, 0, 0};
  EXPECT_EQ(m_mouse->FindHIDDevice(), -1);
  EXPECT_EQ(m_mouse->GetHandle(), before);
  EXPECT_EQ(m_bus->Scripted().OpenHandleCount(), 3u);  // the new handles are closed again
  EXPECT_THAT(MessageTexts(), ElementsAre("[Warning] Psd Unmatch"));
  EXPECT_TRUE(m_log.Has("Psd unmatched: dev=24,47,05,01"));

  gVar.nPsd = {0x24, 0x47, 0x05, 0x01, 0, 0};  // the device's own code is accepted
  EXPECT_EQ(m_mouse->FindHIDDevice(), 1);
}

TEST_F(Dev24GTest, FailedIdentificationIsNotFatalWithoutConfiguredCode) {
  // Every transfer on the command collection fails: the code cannot be read, and then the
  // profile read fails too.
  Bus({Emu24GDevice("mouse", k24GCablePid, State(Default24GBlock()))},
      json::array({{{"type", "failAlways"}, {"device", "mouse"}, {"interface", 2}, {"collection", 1}}}));
  // The result is 0, not -1: with no code configured the failed read only raises a warning, and it
  // is the failed profile read that ends the search and closes every handle.
  EXPECT_EQ(m_mouse->FindHIDDevice(), 0);
  EXPECT_THAT(MessageTexts(), ElementsAre("[Warning] GetPsd Err"));
  EXPECT_TRUE(m_log.Has("CDev24G::FindHIDDevice, GetPsd, err=0x1f"));
  EXPECT_TRUE(m_log.Has("CDev24G::FindHIDDevice,  Get general data error"));
  EXPECT_EQ(m_mouse->GetHandle(), kNullHidHandle);
  EXPECT_EQ(m_bus->Scripted().OpenHandleCount(), 0u);
}

TEST_F(Dev24GTest, SensorZeroRejectsButKeepsTheHandles) {
  std::vector<uint8_t> block = Default24GBlock();
  block[1] = 10;  // a code without a sensor
  Cable(block);
  // The result is -1 with the handles left open, unlike the sensor mismatch in the next test.
  EXPECT_EQ(m_mouse->FindHIDDevice(), -1);
  EXPECT_THAT(MessageTexts(), ElementsAre("[Warning]      Senr error    "));
  EXPECT_NE(m_mouse->GetHandle(), kNullHidHandle);
}

TEST_F(Dev24GTest, SensorUnmatchClosesTheHandles) {
  // The configured sensor differs from the device's 0x3335; with automatic switching off the
  // search fails and closes every handle.
  gVar.dwCurSensor = 0x3389;
  Cable();
  EXPECT_EQ(m_mouse->FindHIDDevice(), -1);
  EXPECT_THAT(MessageTexts(), ElementsAre("[Info] Sensor unmatch: dev=0x3335, cfg=0x3389"));
  EXPECT_EQ(m_mouse->GetHandle(), kNullHidHandle);
  EXPECT_EQ(m_bus->Scripted().OpenHandleCount(), 0u);
}

// One automatic-switch case: whether gVar has a section for the device's sensor 0x3335, that
// section's code, the expected FindHIDDevice result and the single expected message.
struct AutoSwCase {
  const char* name;
  bool sectionExists;
  std::array<uint8_t, 4> sectionPsd;
  int result;
  const char* message;  // "" for none
};

class Dev24GAutoSwTest : public Dev24GTest, public ::testing::WithParamInterface<AutoSwCase> {};

TEST_P(Dev24GAutoSwTest, SensorSectionDecides) {
  const AutoSwCase& c = GetParam();
  // Automatic switching is on, and the configured sensor 0x3389 in section 0 differs from the
  // device's, so section 1 decides the outcome.
  gVar.Ms.nAutoSw = 1;
  gVar.dwCurSensor = 0x3389;
  gVar.Sensors[0].Sensor = 0x3389;
  if (c.sectionExists) {
    gVar.Sensors[1].Sensor = 0x3335;
    gVar.Sensors[1].Psd = c.sectionPsd;
  }
  Cable();
  EXPECT_EQ(m_mouse->FindHIDDevice(), c.result);
  if (*c.message) {
    EXPECT_THAT(MessageTexts(), ElementsAre(c.message));
  } else {
    EXPECT_THAT(MessageTexts(), IsEmpty());
  }
  // Handles remain only when the search succeeds; the 0 and -1 outcomes both close them.
  EXPECT_EQ(m_mouse->GetHandle() != kNullHidHandle, c.result == 1);
  // The sensor found is the mouse's: the loaded configuration stays as it was.
  EXPECT_EQ(gVar.dwCurSensor, 0x3389u);
  if (c.sectionExists) {
    // The active sensor and the capabilities follow section 1, even in the case where its code
    // mismatches and the search fails.
    EXPECT_EQ(m_mouse->ActiveSensor(), 0x3335u);
    EXPECT_EQ(m_mouse->Capabilities().sensor, 0x3335u);
  }
}

// An empty section code is accepted like a matching one. A differing code fails with -1, and a
// missing section gives 0 with an unsupported-sensor message.
INSTANTIATE_TEST_SUITE_P(
    Cases, Dev24GAutoSwTest,
    ::testing::Values(
        AutoSwCase{"NoSection", false, {}, 0, "[Info] Sensor 3335 is not supported"},
        AutoSwCase{"SectionWithoutCode", true, {}, 1, ""},
        AutoSwCase{"SectionCodeMatches", true, {0x24, 0x47, 0x05, 0x01}, 1, ""},
        AutoSwCase{"SectionCodeDiffers", true, {0x24, 0x47, 0x05, 0x02}, -1,
                   "[Warning] Psd unmatch for 3335"}),
    [](const auto& p) { return std::string(p.param.name); });

struct CurDpiCase {
  uint8_t byte3;
  int level;  // expected current level of the cable connection; the old value 5 when invalid
  // Whether the "Get wrong curdpi" log line is expected.
  bool wrong;
};

class Dev24GCurDpiTest : public Dev24GTest, public ::testing::WithParamInterface<CurDpiCase> {};

TEST_P(Dev24GCurDpiTest, CurrentLevelFromByte3) {
  std::vector<uint8_t> block = Default24GBlock();
  block[3] = GetParam().byte3;
  Cable(block);
  // The cable level is preset to 5, so a rejected byte 3 shows up as the unchanged value.
  m_mouse->SetCurDpiLevel(1, 5);
  EXPECT_EQ(m_mouse->FindHIDDevice(), 1);
  EXPECT_EQ(m_mouse->Snapshot().curDpiLevel[1], GetParam().level);
  EXPECT_EQ(m_log.Has("CDev24G::FindHIDDevice, Get wrong curdpi"), GetParam().wrong);
}

// In these cases the high nibble of byte 3 is one more than the level and the low nibble is the
// number of levels. 0x23 gives 1 and 0x16 gives 0. 0x43, which is above its 3 levels, and 0x03,
// which is zero, keep the old 5 and log wrong curdpi.
INSTANTIATE_TEST_SUITE_P(Cases, Dev24GCurDpiTest,
                         ::testing::Values(CurDpiCase{0x23, 1, false}, CurDpiCase{0x43, 5, true},
                                           CurDpiCase{0x03, 5, true}, CurDpiCase{0x16, 0, false}));

TEST_F(Dev24GTest, LiftOffLevelFromTheLodAnswer) {
  // With nShowLOD set to 2 the search also reads the lift-off level with command 0x51.
  gVar.Ms.nShowLOD = 2;
  for (const auto& [answer, level] : {std::pair{"000f", 0}, std::pair{"0035", 2}}) {
    SCOPED_TRACE(answer);
    // The device's LOD answer: "000f" maps to level 0 and "0035" to level 2.
    Cable(Default24GBlock(), {{"lod", json::array({answer, "00"})}});
    EXPECT_EQ(m_mouse->FindHIDDevice(), 1);
    EXPECT_EQ(m_mouse->Snapshot().curLodLevel[1], level);
    EXPECT_THAT(Commands(), ElementsAre(0x01, 0x11, 0x51));
  }
  // Logged as a cable and receiver pair; the 2 comes from the second pass.
  EXPECT_TRUE(m_log.Has("g_nCurLODLevel = 2, 0"));
}

TEST_F(Dev24GTest, ReceiverInASingleModeModel) {
  // In a single-mode model the receiver is reported as mode 1, yet the profile read is still 0x21
  // and the level fills both slots.
  gVar.Ms.nSingleMode = 1;
  std::vector<uint8_t> block = Default24GBlock();
  // 0x24 gives level 1 of 4 by the byte 3 rule.
  block[3] = 0x24;
  Receiver(block);
  EXPECT_EQ(m_mouse->FindHIDDevice(), 1);
  EXPECT_EQ(m_mouse->m_nMode, 1);
  EXPECT_EQ(m_mouse->Snapshot().mode, 1);
  EXPECT_EQ(m_mouse->IsWireless(), 1);
  EXPECT_THAT(Commands(), ElementsAre(0x01, 0x21));  // still the receiver's profile
  EXPECT_EQ(m_mouse->Snapshot().curDpiLevel[1], 1);
  EXPECT_EQ(m_mouse->Snapshot().curDpiLevel[2], 1);
}

TEST_F(Dev24GTest, EmptyBlockIsReadThreeTimesAndDiagnosed) {
  // HOME points at a temporary directory with a Desktop folder, where analyz.txt is written;
  // XDG_CONFIG_HOME points at a directory that does not exist.
  test::TempDir home;
  std::filesystem::create_directories(home.path() / "Desktop");
  test::ScopedEnv envHome("HOME", home.path().c_str());
  test::ScopedEnv envConfig("XDG_CONFIG_HOME", (home.path() / "none").c_str());
  struct Case {
    size_t emptyByte;
    int result;
    const char* head;  // start of analyz.txt
  };
  // Byte 3 empty: diagnosed, then accepted (the sensor is known). Byte 1 empty: no sensor.
  for (const Case& c : {Case{3, 1, "Driver Title= Varnel\n64,11,4,0,0,3,0,7,0"},
                        Case{1, -1, "Driver Title= Varnel\n64,0,4,16,0,3,0,7,0"}}) {
    SCOPED_TRACE(c.emptyByte);
    // Removed on each pass so the read checks the file this pass wrote.
    std::filesystem::remove(home.path() / "Desktop" / "analyz.txt");
    std::vector<uint8_t> block = Default24GBlock();
    block[c.emptyByte] = 0;
    Cable(block);
    // Pauses recorded before the search are cleared so that only the search's own pauses are
    // compared.
    m_clock.ClearSleeps();
    EXPECT_EQ(m_mouse->FindHIDDevice(), c.result);
    // An empty byte makes the profile read repeat up to three 0x11 commands, each retry preceded
    // by 100 ms and followed by the 30 ms command delay.
    EXPECT_THAT(Commands(), ElementsAre(0x01, 0x11, 0x11, 0x11));
    EXPECT_THAT(ProtocolSleeps(), ElementsAre(30, 30, 30, 30, 100, 30, 100, 30));
    const std::string text = test::ReadFile(home.path() / "Desktop" / "analyz.txt");
    // The title line comes first, then the block in hex without leading zeros, separated by
    // commas; the zeroed byte shows as 0.
    EXPECT_EQ(text.substr(0, 40), c.head);
    EXPECT_EQ(text.substr(text.size() - 5), ",0,00");  // the 100th byte as "%02X"
  }
  EXPECT_TRUE(m_log.Has("CDev24G::FindHIDDevice, Get wrong curdpi"));
  // Messages from both passes stay recorded, and only the byte 1 pass raised the sensor warning.
  EXPECT_THAT(MessageTexts(), ElementsAre("[Warning]      Senr error    "));
}

// A 100-byte block whose last byte 0x05 prints as 05. With a 600-character title the whole text is
// cut to 500 characters.
TEST(Dev24GAnalyzText, FormatAndLimit) {
  std::vector<uint8_t> block(100, 0xAB);
  block[99] = 0x05;
  const std::string text = AnalyzText("T", block);
  EXPECT_EQ(text.substr(0, 20), "Driver Title= T\nAB,A");
  EXPECT_EQ(text.substr(text.size() - 6), ",AB,05");
  EXPECT_EQ(AnalyzText(std::string(600, 'x'), block).size(), 500u);
}

TEST_F(Dev24GTest, PowerAnswers) {
  struct Case {
    json power;
    bool ok;
    int level, cable, raw;
  };
  // A cable source gives cable 1 and a battery source gives 0. An unknown source makes GetPower
  // return false and leaves all three outputs at -1.
  const Case cases[] = {
      {{{"source", "cable"}, {"level", 100}, {"raw", 4150}}, true, 100, 1, 4150},
      {{{"source", "battery"}, {"level", 37}, {"raw", 3600}}, true, 37, 0, 3600},
      {{{"source", "0x12"}, {"level", 50}, {"raw", 1}}, false, -1, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.power.dump());
    Cable(Default24GBlock(), {{"power", c.power}});
    ASSERT_EQ(m_mouse->FindHIDDevice(), 1);
    int level = -1, cable = -1, raw = -1;
    EXPECT_EQ(m_mouse->GetPower(level, cable, raw), c.ok);
    EXPECT_EQ(level, c.level);
    EXPECT_EQ(cable, c.cable);
    EXPECT_EQ(raw, c.raw);
  }
}

TEST_F(Dev24GTest, OnlineAnswers) {
  // An online value of false in the receiver state reads as 0, and the default state reads as 1;
  // after ClearHandle the query itself fails.
  Receiver(Default24GBlock(), {{"online", false}});
  ASSERT_EQ(m_mouse->FindHIDDevice(), 1);
  int online = -1;
  EXPECT_TRUE(m_mouse->GetOnline(online));
  EXPECT_EQ(online, 0);
  Receiver();
  ASSERT_EQ(m_mouse->FindHIDDevice(), 1);
  EXPECT_TRUE(m_mouse->GetOnline(online));
  EXPECT_EQ(online, 1);
  m_mouse->ClearHandle();
  EXPECT_FALSE(m_mouse->GetOnline(online));
}

TEST_F(Dev24GTest, SetCurProfileSelectsTheOnBoardProfile) {
  Cable();
  ASSERT_EQ(m_mouse->FindHIDDevice(), 1);
  // The argument is zero-based: index 2 makes the device record on-board profile 3.
  EXPECT_TRUE(m_mouse->SetCurProfile(2));
  EXPECT_EQ(DeviceState("mouse")["curProfile"], 3);
}

TEST_F(Dev24GTest, ReconnectingRestartsTheReader) {
  Cable();
  ASSERT_EQ(m_mouse->FindHIDDevice(), 1);
  // The second search closes the first connection's handles and starts the reader again, and the
  // reader still delivers the dpi event.
  ASSERT_EQ(m_mouse->FindHIDDevice(), 1);
  EXPECT_EQ(m_bus->Scripted().OpenHandleCount(), 3u);  // the first connection was closed
  ASSERT_EQ(m_bus->Trigger("mouse", "dpi", {"4"}), "");
  EXPECT_TRUE(test::WaitUntil([&] { return !m_sink.Events().empty(); }));
  // The event's wParam carries the raw notification bytes 0x10, 4 and 4 in its low three bytes.
  EXPECT_EQ(m_sink.Events().front().wParam, 0x10u | 4u << 8 | 4u << 16);
}

TEST_F(Dev24GTest, NotificationsBecomeTypedChangesAndMoveTheMousesOwnLevels) {
  // DM 6 gives the sensor six levels, which the last notification case exceeds.
  gVar.Sensors[0].Sensor = 0x3335;
  gVar.Sensors[0].DM = 6;
  Cable();
  ASSERT_EQ(m_mouse->FindHIDDevice(), 1);
  struct Case {
    uint32_t raw;  // b0 | b1 << 8 | b2 << 16
    int singleMode;
    std::optional<int> mode, level;
    std::optional<uint32_t> rate;
    std::array<int, 4> levels;  // the mouse's current levels afterwards (index 3 unused)
    const char* log;
  };
  // Byte 0 picks the connection (0x10 cable, 0x11 receiver), and byte 2 is one more than the
  // level. Byte 1 is a rate code: 4 maps to 0x1000 and 1 to 0x125, while 5 is rejected with "Wrong
  // rate value".
  const Case cases[] = {
      {0x10 | 4u << 8 | 3u << 16, 0, 0, 2, 0x1000, {0, 2, 0, 0}, "OnDeviceBehavior: g_nCurDpiLevel=2, 0, nProIndex=0"},
      {0x11 | 1u << 8 | 6u << 16, 0, 1, 5, 0x125, {0, 2, 5, 0}, "OnDeviceBehavior: g_nCurDpiLevel=2, 5, nProIndex=1"},
      // Single-mode models stay in mode 0 and move both connections' levels.
      {0x11 | 5u << 8 | 2u << 16, 1, 0, 1, std::nullopt, {0, 1, 1, 0}, "Wrong rate value"},
      // A level beyond the sensor's six: the mode still follows, the levels stay.
      {0x10 | 1u << 8 | 7u << 16, 0, 0, std::nullopt, std::nullopt, {0, 1, 1, 0}, "nCurDpiLevel = 6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    gVar.Ms.nSingleMode = c.singleMode;
    const std::optional<DeviceChanged> change = m_mouse->OnNotification(c.raw);
    ASSERT_TRUE(change);
    EXPECT_EQ(change->mode, c.mode);
    // The receiver flag follows byte 0 even when single mode reports mode 0.
    EXPECT_EQ(change->receiver, (c.raw & 0xFF) == 0x11);
    EXPECT_EQ(change->dpiLevel, c.level);
    EXPECT_EQ(change->rateCode, c.rate);
    EXPECT_EQ(m_mouse->Snapshot().curDpiLevel, c.levels);
    EXPECT_TRUE(m_log.Has(c.log));
  }
  EXPECT_FALSE(m_mouse->OnNotification(0x20 | 1u << 8 | 1u << 16));  // not a mode notification
  m_mouse->ClearHandle();
  // After ClearHandle even a valid cable notification yields no change.
  EXPECT_FALSE(m_mouse->OnNotification(0x10 | 1u << 8 | 1u << 16));
  EXPECT_TRUE(m_log.Has("589"));
}

TEST_F(Dev24GTest, AnOnDeviceButtonReachesTheSlotsListenerAsATypedChange) {
  gVar.Sensors[0].Sensor = 0x3335;
  gVar.Sensors[0].DM = 6;
  Cable();
  // Collects the typed changes under a mutex, because events arrive while the test thread is
  // polling the vector.
  struct Changes : DeviceEventListener {
    void OnDeviceEvent(const DeviceEvent& e) override {
      std::lock_guard<std::mutex> lock(mutex);
      if (const auto* c = std::get_if<DeviceChanged>(&e)) changes.push_back(*c);
    }
    std::mutex mutex;
    std::vector<DeviceChanged> changes;
  } listener;
  // Events from this mouse go through SlotEvents to the listener instead of the fixture's sink,
  // and SetDevice binds the slot to the mouse before the search.
  SlotEvents events(DeviceSlot::Mouse, listener);
  CDev24G mouse(5, &events);
  events.SetDevice(&mouse);
  ASSERT_EQ(mouse.FindHIDDevice(), 1);
  ASSERT_EQ(m_bus->Trigger("mouse", "dpi", {"4"}), "");
  EXPECT_TRUE(test::WaitUntil([&] {
    std::lock_guard<std::mutex> lock(listener.mutex);
    return !listener.changes.empty();
  }));
  mouse.ClearHandle();
  ASSERT_EQ(listener.changes.size(), 1u);
  // The trigger value 4 arrives as byte 2, which is level 3 with rate 0x1000, and the cable level
  // of the mouse moves with it.
  EXPECT_EQ(listener.changes[0].dpiLevel, 3);
  EXPECT_EQ(listener.changes[0].rateCode, 0x1000u);
  EXPECT_EQ(mouse.Snapshot().curDpiLevel[1], 3);
}

TEST_F(Dev24GTest, FamilyTableChoosesTheFamilyBySelector) {
  Cable();
  // With the cable present, FindDevice picks the 24G family and builds a CDev24G.
  DeviceFind r = FindDevice(DeviceSlot::Mouse);
  EXPECT_TRUE(r.Connected());
  ASSERT_NE(r.family, nullptr);
  EXPECT_EQ(r.family->name, "24G");
  EXPECT_NE(dynamic_cast<CDev24G*>(r.device.get()), nullptr);

  struct Case {
    DeviceSlot slot;
    int32_t selector;
    const char* family;  // nullptr: no family
    bool hasDeviceObject;
  };
  // Selector 0 for the mouse, 25 for the keyboard and 1 for the pad have no family; every listed
  // family has a constructor.
  const Case cases[] = {
      {DeviceSlot::Mouse, 0x05, "24G", true},     {DeviceSlot::Mouse, 0x15, "24G", true},
      {DeviceSlot::Mouse, 0x04, "Four", true},    {DeviceSlot::Mouse, 0x14, "Four", true},
      {DeviceSlot::Mouse, 0x01, "8948", true},    {DeviceSlot::Mouse, 0x13, "8948", true},
      {DeviceSlot::Mouse, 0, nullptr, false},     {DeviceSlot::Keyboard, 20, "816", true},
      {DeviceSlot::Keyboard, 21, "916", true},    {DeviceSlot::Keyboard, 22, "916RGB", true},
      {DeviceSlot::Keyboard, 23, "916RGB", true},  {DeviceSlot::Keyboard, 24, "New", true},
      {DeviceSlot::Keyboard, 25, nullptr, false}, {DeviceSlot::Pad, 40, "Pad", true},
      {DeviceSlot::Pad, 1, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(SlotName(c.slot)) + " " + std::to_string(c.selector));
    const FamilyRow* row = FindFamily(c.slot, c.selector);
    if (c.family == nullptr) {
      EXPECT_EQ(row, nullptr);
      continue;
    }
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->name, c.family);
    EXPECT_EQ(row->make != nullptr, c.hasDeviceObject);
  }
  // The 24G layout: data report 6 for a configuration whose low nibble is 4.
  EXPECT_EQ(Layout24G(0x05).dataReportId, 8);
  EXPECT_EQ(Layout24G(0x04).dataReportId, 6);
  // The command length of 8 matches the eight-byte reports that Commands() picks out.
  EXPECT_EQ(Layout24G(0x05).cmdLen, 8u);
}

}  // namespace
}  // namespace varnel
