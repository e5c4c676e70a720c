// The 8948 mouse family over the emulated mouse: look-up (mode query, identification and sensor
// checks, the current level of every mode) and the apply (blocks of the modes written, matrices
// of every mode, macro buffers and their limits, pauses, failures).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "DeviceTestSupport.h"
#include "Emu8948.h"
#include "config/AppConfig.h"
#include "config/SensorKeys.h"
#include "config/SensorTable.h"
#include "device/FamilyTable.h"
#include "device/mouse/8948/Dev8948.h"
#include "device/mouse/MouseDefaults.h"
#include "device/mouse/MouseKeyMatrix.h"
#include "emulator/EmuBus.h"
#include "macro/MacroList.h"
#include "platform/Clock.h"
#include "platform/NumberText.h"
#include "platform/PointerSettings.h"
#include "platform/UiPort.h"
#include "store/ProfileRecord.h"

namespace varnel {
namespace {

using nlohmann::json;
using test::Block8948;
using test::LogCapture;
using ::testing::ElementsAre;

// Progress message id passed to ApplySetting; the window sink's events record the progress
// positions.
constexpr uint32_t kProgress = 1067;
// The emulated mouse's data path; FailAlways on it makes the block reads fail.
const std::string kDataPath = "emu:mouse/2#2";

class Dev8948Test : public ::testing::Test {
 protected:
  // Installs a virtual clock, UI port and pointer settings for the fixture's lifetime, and
  // rebuilds the global gVar as an MsFw 0x01 model with sensor 0x3325, three modes and six DPI
  // levels.
  Dev8948Test() : m_clockScope(m_clock), m_uiScope(m_ui), m_pointerScope(m_pointer) {
    gVar = GVar{};
    gVar.nMsFw = 0x01;  // variant C, three modes
    MsModel& ms = gVar.Ms;
    ms.wVid = 0x258a;
    ms.wPid[0] = test::k8948Pid;
    ms.LedEft = DefaultMsLedEffects(gVar.nMsFw, 0);
    ms.nShowLOD = 1;
    ms.byLodHW = {0x11, 0x22};
    ms.nLodHWNum = 2;
    ms.dwLOD = 0x0A0201;
    ms.byDebounceUi = {2, 4, 6, 8};
    ms.byDebounceHw = {1, 2, 3, 4};
    ms.nDefDebounce = 2;
    // BuildSensorTables fills the sensor tables first, then entry 0 is overwritten with the
    // configuration these tests expect.
    BuildSensorTables();
    SensorCfg& s = gVar.Sensors[0];
    s = SensorCfg{};
    s.Sensor = 0x3325;
    s.DM = 6;
    s.DEFLEVEL = 0;
    s.DPI = {400, 800, 1600, 3200, 4800, 6000};
    s.DC = DefaultDpiColours();
    s.nModeNum = 3;
    gVar.dwCurSensor = 0x3325;
    gVar.pSensorCfg = &s;
    // Every default key table gets left, right and middle click at matrix positions 1-3.
    for (MsKeyTable& t : g_defMsKEY) {
      t = {};
      const KeyFunc funcs[3] = {kFuncLeftClick, kFuncRightClick, kFuncMiddleClick};
      for (size_t i = 0; i < 3; ++i)
        t[i].dwFunc = funcs[i], t[i].dwMatrixInx = static_cast<uint32_t>(i + 1);
    }
    TheMacroList().Clear();
    TheBulletList().Clear();
    m_rec = MakeZeroProfile();
    m_rec->dwID = 0x123456;
    // LoadMouseDefault fills the zeroed profile from the model set up above, so it must come after
    // gVar and the default key tables.
    LoadMouseDefault(*m_rec);
  }
  ~Dev8948Test() override {
    // The mouse is released first, then the HID backend scope; then the shared lists and gVar are
    // reset for the next test.
    m_mouse.reset();
    m_busScope.reset();
    TheMacroList().Clear();
    TheBulletList().Clear();
    gVar = GVar{};
  }

  // Any earlier mouse and backend are dropped. A new emulated bus is built from the description
  // and installed as the HID backend, and a fresh CDev8948 is made with the current nMsFw;
  // ASSERT_TRUE returns from Bus on a build error.
  void Bus(const json& state = json::object()) {
    m_mouse.reset();
    m_busScope.reset();
    const json d = test::Description8948(state);
    std::string error;
    m_bus = test::MakeEmuBus(d, &error);
    ASSERT_TRUE(m_bus) << error;
    m_busScope.emplace(*m_bus);
    m_mouse = std::make_unique<CDev8948>(gVar.nMsFw, &m_owner);
  }
  void Found(const json& state = json::object()) {
    Bus(state);
    ASSERT_EQ(m_mouse->FindHIDDevice(), 1);
  }
  // Resets the recorded sleeps and remembers the transfer count, so Sent, Kinds and ProtocolSleeps
  // see only this apply.
  bool Apply(uint32_t flags) {
    m_clock.ClearSleeps();
    m_from = m_bus->Scripted().Transfers().size();
    return m_mouse->ApplySetting(*m_rec, &m_window, kProgress, flags);
  }
  // The set-features that went out: data reports (id 4) and commands (id 5), in order.
  std::vector<std::vector<uint8_t>> Sent() const {
    std::vector<std::vector<uint8_t>> out;
    const auto all = m_bus->Scripted().Transfers();
    for (size_t i = m_from; i < all.size(); ++i)
      if (all[i].op == "set_feature" && all[i].status == HidStatus::Ok) out.push_back(all[i].data);
    return out;
  }
  // "cmd XX", "profile N", "matrix N", "macro ID".
  std::vector<std::string> Kinds() const {
    std::vector<std::string> out;
    for (const auto& d : Sent()) {
      if (d[0] == 4) {
        // Byte 1 of a data report holds the mode in its high nibble and the kind in its low
        // nibble, so 0x21 is the block of mode 2; 0x30 is a macro image whose buffer id sits at
        // byte 8.
        const int n = d[1] >> 4;
        out.push_back(d[1] == 0x30          ? "macro " + std::to_string(d[8])
                      : (d[1] & 0x0F) == 1 ? "profile " + std::to_string(n)
                      : (d[1] & 0x0F) == 2 ? "matrix " + std::to_string(n)
                                           : "data?");
      } else {
        out.push_back(StrPrintf("cmd %02x", d[1]));
      }
    }
    return out;
  }
  std::vector<uint32_t> ProtocolSleeps() const {
    std::vector<uint32_t> out;
    // 20 ms sleeps are dropped, so only the protocol's own delays remain.
    for (uint32_t ms : m_clock.Sleeps())
      if (ms != 20) out.push_back(ms);
    return out;
  }
  bool LogHas(const std::string& part) const {
    for (const std::string& line : m_log.Lines())
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
  json State() const { return m_bus->DumpState()["devices"][0]["state"]; }
  std::vector<uint8_t> StoredBlock(int mode) const {
    // Modes are 1-based here; the stored block is padded with zeros to 140 bytes.
    auto b = ParseHexBytes(State()["profiles"][mode - 1].get<std::string>()).value();
    b.resize(140, 0);
    return b;
  }
  static StMacro Macro(uint32_t id) {
    StMacro m = MakeEmptyMacro("macro", id);
    m.actions[0] = {0x41, 1, 20};
    m.actions[1] = {0x41, 0, 300};
    return m;
  }
  void Bind(size_t mode, size_t key, uint32_t id, uint8_t type = kFuncTypeMacro) {
    // Binds key layer 0 of the given zero-based mode to the macro id, with the given function
    // type.
    KeyItem& k = m_rec->Ms.Pro8948.Mode[mode].Keys[0][key];
    k.dwFunc = MakeKeyFunc(type, 0);
    k.dwMacroID = id;
  }

  VirtualClock m_clock;
  ScopedClock m_clockScope;
  RecordingUiPort m_ui;
  ScopedUiPort m_uiScope;
  RecordingPointerSettings m_pointer;
  ScopedPointerSettings m_pointerScope;
  LogCapture m_log;
  test::RecordingSink m_owner;
  test::RecordingSink m_window;
  std::unique_ptr<EmuBus> m_bus;
  std::optional<ScopedHidBackend> m_busScope;
  std::unique_ptr<CDev8948> m_mouse;
  std::unique_ptr<ProfileRecord> m_rec;
  size_t m_from = 0;
};

TEST_F(Dev8948Test, FoundWithTheModeAndTheCurrentLevelOfEveryMode) {
  // curProfile 2 makes the mouse answer mode 2; each mode block carries its own level byte.
  Found({{"curProfile", 2},
         {"profiles",
          json::array({ToHex(Block8948(0x23, 0xF8)), ToHex(Block8948(0x22, 0xFA)),
                       ToHex(Block8948(0x43, 0xF8))})}});
  EXPECT_TRUE(m_mouse->IsConnected());
  EXPECT_EQ(m_mouse->Snapshot().mode, 2);
  EXPECT_EQ(m_mouse->Snapshot().sensor, 0x3325u);
  EXPECT_EQ(m_mouse->Snapshot().curDpiLevel[1], 1);
  EXPECT_EQ(m_mouse->Snapshot().curDpiLevel[2], 2);  // levels 1 and 3 usable: the second
  EXPECT_EQ(m_mouse->Snapshot().curDpiLevel[3], 0);  // position 4 of 3: unchanged
  EXPECT_EQ(m_mouse->LevelConnection(), 2);
  EXPECT_TRUE(LogHas("CDev8948::FindHIDDevice,  GetMode=2"));
  EXPECT_TRUE(LogHas("CDev8948::FindHIDDevice, g_nCurDpiLevel = 1, 2"));
  // Identification, mode, then the blocks of modes 1-3 with the command delay between them.
  std::vector<uint8_t> codes;
  for (const auto& t : m_bus->Scripted().Transfers())
    if (t.op == "set_feature" && t.data[0] == 5) codes.push_back(t.data[1]);
  EXPECT_THAT(codes, ElementsAre(0x01, 0x02, 0x11, 0x21, 0x31));
  // Command delays: identification, its query, the mode query, then per block read (and before
  // the reads of modes 2 and 3).
  EXPECT_THAT(ProtocolSleeps(), ElementsAre(30, 30, 30, 30, 30, 30, 30, 30));
}

TEST(ModeAnswerTest, OnlyModesOneToThree) {
  // Byte 1 of the answer is the mode; 0, 4 and 0xFF give kNoMode.
  for (uint8_t v : {0, 4, 0xFF}) EXPECT_EQ(ModeOfAnswer(CmdBytes{2, v, 0, 0, 0}), kNoMode) << +v;
  for (uint8_t v : {1, 2, 3}) EXPECT_EQ(ModeOfAnswer(CmdBytes{2, v, 0, 0, 0}), v);
}

TEST_F(Dev8948Test, SensorRules) {
  // Another sensor than the configured one.
  auto other = Block8948();
  other[1] = 17;
  Bus({{"profiles", json::array({ToHex(other)})}});
  // A sensor that differs from dwCurSensor returns -1, shows both codes and drops the connection.
  EXPECT_EQ(m_mouse->FindHIDDevice(), -1);
  EXPECT_FALSE(m_mouse->IsConnected());
  EXPECT_EQ(m_ui.Messages().back().text, "Sensor unmatch: dev=0x3335, cfg=0x3325");
  // No sensor: rejected, the handles stay.
  auto none = Block8948();
  none[1] = 0;
  Bus({{"profiles", json::array({ToHex(none)})}});
  EXPECT_EQ(m_mouse->FindHIDDevice(), -1);
  EXPECT_TRUE(m_mouse->IsConnected());
  EXPECT_EQ(m_ui.Messages().back().text, "     Senr error    ");
  // With AutoSw a sensor without a section is not supported.
  gVar.Ms.nAutoSw = 1;
  Bus({{"profiles", json::array({ToHex(other)})}});
  // With nAutoSw set, a sensor without a configuration section makes FindHIDDevice return 0.
  EXPECT_EQ(m_mouse->FindHIDDevice(), 0);
  EXPECT_EQ(m_ui.Messages().back().text, "Sensor 3335 is not supported");
  // A configured identification code the mouse does not have.
  gVar.Ms.nAutoSw = 0;
  // An nPsd that the emulated mouse does not match returns -1.
  gVar.nPsd = {1, 2, 3, 4};
  Bus();
  EXPECT_EQ(m_mouse->FindHIDDevice(), -1);
  EXPECT_EQ(m_ui.Messages().back().text, "Psd Unmatch");
}

TEST_F(Dev8948Test, FailedFirstReadIsNotFound) {
  Bus();
  // Every transfer on the data path fails, so the first block read fails and FindHIDDevice returns
  // 0 without a connection.
  m_bus->Scripted().FailAlways(HidStatus::IoError, kDataPath);
  EXPECT_EQ(m_mouse->FindHIDDevice(), 0);
  EXPECT_FALSE(m_mouse->IsConnected());
  EXPECT_TRUE(LogHas("CDev8948::FindHIDDevice,  Get general data error"));
}

TEST_F(Dev8948Test, FullApplyWritesTheCurrentModeAndTheMatricesOfEveryMode) {
  Found();
  add_macro(Macro(0xA1));
  add_macro(Macro(0xA2));
  Bind(0, 2, 0xA1);
  Bind(2, 0, 0xA1);  // the same macro in mode 3: one buffer
  Bind(1, 1, 0xA2);
  // nMode 1 is mode 2 (zero-based), the only block written; report rate 0x250 becomes rate code 2.
  m_rec->Ms.Pro8948.nMode = 1;
  m_rec->Ms.Pro8948.Mode[1].dwReportRate = 0x250;
  // Flags 0x806F here write the current mode's block, the macro images, every mode's matrix and
  // the two closing commands.
  ASSERT_TRUE(Apply(0x806F));

  EXPECT_THAT(Kinds(), ElementsAre("cmd 21", "profile 2", "macro 1", "macro 2", "matrix 1",
                                   "matrix 2", "matrix 3", "cmd 1b", "cmd 1a"));
  const auto sent = Sent();
  // Report id 4 and kind 0x21, then from byte 8 the 140-byte block, whose byte 2 holds rate code
  // 2.
  EXPECT_THAT(std::vector<uint8_t>(sent[1].begin(), sent[1].begin() + 14),
              ElementsAre(4, 0x21, 0, 0x7B, 0, 0, 0, 0, 0x64, 11, 0x02, 0x16, 0xC0, 3));
  EXPECT_EQ(sent[1][8 + 140], 0);  // 140 bytes only
  // Matrices: mode 1 key 3 and mode 3 key 1 on buffer 1, mode 2 key 2 on buffer 2.
  EXPECT_THAT(std::vector<uint8_t>(sent[4].begin() + 16, sent[4].begin() + 20),
              ElementsAre(0x70, 0x01, 0x01, 0x01));
  EXPECT_THAT(std::vector<uint8_t>(sent[5].begin() + 12, sent[5].begin() + 16),
              ElementsAre(0x70, 0x02, 0x01, 0x01));
  EXPECT_THAT(std::vector<uint8_t>(sent[6].begin() + 8, sent[6].begin() + 12),
              ElementsAre(0x70, 0x01, 0x01, 0x01));
  EXPECT_THAT(sent[7], ElementsAre(5, 0x1B, 0x22, 0, 0, 0));
  EXPECT_THAT(sent[8], ElementsAre(5, 0x1A, 3, 0, 0, 0));
  // The 8948 and Four wheel/movement records keep their own kind: here only keys.
  EXPECT_THAT(std::vector<uint8_t>(sent[2].begin() + 9, sent[2].begin() + 14),
              ElementsAre(0x00, 0x02, 0x50, 0x14, 0x04));

  // Read delay, 50 before the read, 50 before the write, 60 per macro, 50 per matrix and 50
  // after them, lift-off, debounce, the end and the macro pause.
  EXPECT_THAT(ProtocolSleeps(),
              ElementsAre(50, 30, 50, 60, 60, 50, 50, 50, 50, 50, 50, 1500, 3000));
  std::vector<uint32_t> positions;
  for (const auto& e : m_window.Events()) positions.push_back(e.wParam);
  // The window gets four progress steps, 40 to 100.
  EXPECT_THAT(positions, ElementsAre(40, 60, 80, 100));
  EXPECT_TRUE(LogHas("Apply_8948"));
  EXPECT_TRUE(LogHas("Writing Mode 2 -----------"));
  EXPECT_TRUE(LogHas("-------KeyMode3-------"));
  // Only mode 2's block was written, so mode 1 keeps rate code 4.
  EXPECT_EQ(StoredBlock(2)[2], 0x02);
  EXPECT_EQ(StoredBlock(1)[2], 0x04);  // the other modes stay
}

TEST_F(Dev8948Test, ResetApplyWritesEveryModeAndClearsTheLightsOffByte) {
  Found();
  // m_bReset makes the apply read and write every mode's block, and it is cleared when the apply
  // ends.
  m_mouse->m_bReset = 1;
  ASSERT_TRUE(Apply(0x02));
  EXPECT_THAT(Kinds(), ElementsAre("cmd 11", "profile 1", "cmd 21", "profile 2", "cmd 31",
                                   "profile 3"));
  EXPECT_EQ(m_mouse->m_bReset, 0);
  for (const auto& d : Sent()) {
    if (d[0] == 4) {
      // Byte 122 of each written block is zeroed on reset.
      EXPECT_EQ(d[8 + 122], 0);
    }
  }
  // Two modes when the model's pop byte is 3.
  gVar.Ms.nPopByte1 = 3;
  m_mouse->m_bReset = 1;
  ASSERT_TRUE(Apply(0x03));
  EXPECT_THAT(Kinds(), ElementsAre("cmd 11", "profile 1", "cmd 21", "profile 2", "matrix 1",
                                   "matrix 2"));
}

TEST_F(Dev8948Test, MacroLimitsAndRecoilBufferIds) {
  Found();
  for (uint32_t id = 1; id <= 3; ++id) {
    StMacro m = Macro(0x100 + id);
    add_bullet(m);
    Bind(0, id - 1, 0x100 + id, kFuncTypeRecoil);
  }
  add_macro(Macro(0xA1));
  Bind(1, 0, 0xA1);
  // Low nibble 2: recoil buffers from 11 (a family code of 0x1x: two modes).
  gVar.nMsFw = 0x12;
  m_mouse = std::make_unique<CDev8948>(gVar.nMsFw, &m_owner);
  ASSERT_EQ(m_mouse->FindHIDDevice(), 1);
  ASSERT_TRUE(Apply(0x01));
  EXPECT_THAT(Kinds(), ElementsAre("macro 1", "macro 11", "macro 12", "macro 13", "matrix 1",
                                   "matrix 2"));
  const auto sent = Sent();
  // Mode 1 key 0 is a recoil entry (0x61) whose buffer byte is 11 | 0x80, which is 0x8B.
  EXPECT_THAT(std::vector<uint8_t>(sent[4].begin() + 8, sent[4].begin() + 10),
              ElementsAre(0x61, 0x8B));
  EXPECT_FALSE(LogHas("Macro number error!!!"));
}

TEST_F(Dev8948Test, TooManyRecoilMacrosAreCutToEight) {
  gVar.nMsFw = 0x11;  // recoil keys
  Found();
  // Nine bullets over modes 1 and 2, with no macros, exceed the limit; only eight images are
  // written and the count error is logged.
  for (uint32_t id = 1; id <= 9; ++id) {
    add_bullet(Macro(0x100 + id));
    Bind(id % 2, id / 2, 0x100 + id, kFuncTypeRecoil);  // modes 1 and 2
  }
  ASSERT_TRUE(Apply(0x01));
  size_t macros = 0;
  for (const std::string& k : Kinds()) macros += k.rfind("macro", 0) == 0;
  EXPECT_EQ(macros, 8u);
  EXPECT_TRUE(LogHas("Macro number error!!!, nMacroNum=0, nBulletNum=9"));
}

TEST_F(Dev8948Test, FailedReadStopsTheApply) {
  Found();
  // With reads failing, the apply returns false and still clears m_bReset.
  m_bus->Scripted().FailAlways(HidStatus::IoError, kDataPath);
  EXPECT_FALSE(Apply(0x802F));
  EXPECT_TRUE(LogHas("Get general data error, err="));
  EXPECT_EQ(m_mouse->m_bReset, 0);
}

TEST_F(Dev8948Test, ModeAndDpiButtonsReachTheOwnerAsTypedChanges) {
  Found();
  // Waits for the n-th owner notification and returns its wParam.
  auto notified = [&](size_t n) {
    EXPECT_TRUE(test::WaitUntil([&] { return m_owner.Events().size() >= n; }));
    return m_owner.Events().at(n - 1).wParam;
  };
  // The mode button: the mouse runs mode 2 and names its level's position.
  ASSERT_EQ(m_bus->Trigger("mouse", "mode", {"2"}), "");
  const uint32_t mode2 = notified(1);
  // The notification carries the mode in its low byte and, in byte 1, the high nibble of the
  // stored block's byte 3, which is the level position.
  EXPECT_EQ(mode2, 2u | static_cast<uint32_t>(StoredBlock(2)[3] >> 4) << 8);
  std::optional<DeviceChanged> change = m_mouse->OnNotification(mode2);
  ASSERT_TRUE(change);
  // OnNotification reports the mode zero-based: mouse mode 2 becomes 1.
  EXPECT_EQ(change->mode, 1);
  EXPECT_EQ(m_mouse->LevelConnection(), 2);  // reads and applies follow the mouse
  // The DPI button: the position among the mode's enabled levels.
  ASSERT_EQ(m_bus->Trigger("mouse", "dpi", {"3"}), "");
  EXPECT_EQ(notified(2), 2u | 3u << 8);
  // The top byte of the notification comes back as systemByte.
  change = m_mouse->OnNotification(2u | 3u << 8 | 0x5Au << 24);
  ASSERT_TRUE(change);
  EXPECT_EQ(change->dpiPosition, 3);
  EXPECT_EQ(change->systemByte, 0x5A);
  EXPECT_TRUE(LogHas("OnDeviceBehavior_Old  Buffer= 2 3 0 5a, nPopByte1=0"));
  // No position: nothing to show.
  EXPECT_FALSE(m_mouse->OnNotification(2u));
  EXPECT_FALSE(m_mouse->OnNotification(2u | 0x10u << 8));
  m_mouse->ClearHandle();
  EXPECT_FALSE(m_mouse->OnNotification(2u | 3u << 8));
  EXPECT_TRUE(LogHas("589"));
}

TEST_F(Dev8948Test, FamilyTableServesEveryOtherMsFw) {
  for (int32_t fw : {1, 2, 3, 0x11, 0x201, 0x301, 6}) {
    // Every listed MsFw code resolves to the 8948 row with a factory.
    const FamilyRow* row = FindFamily(DeviceSlot::Mouse, fw);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->name, "8948") << fw;
    EXPECT_NE(row->make, nullptr);
  }
}

}  // namespace
}  // namespace varnel
