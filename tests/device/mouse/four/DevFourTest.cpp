// The Four mouse family over the emulated mouse: look-up (mode query, per-mode reads) and the apply
// (blocks of the modes written, lift-off and debounce before the keys, matrices of every mode,
// the mode command at the end).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "DeviceTestSupport.h"
#include "EmuBusSupport.h"
#include "TestSupport.h"
#include "config/AppConfig.h"
#include "config/SensorKeys.h"
#include "config/SensorTable.h"
#include "device/FamilyTable.h"
#include "device/mouse/MouseDefaults.h"
#include "device/mouse/four/DevFour.h"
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
using test::LogCapture;
using ::testing::ElementsAre;

// Builds a 158-byte mode answer that is zero apart from its first four bytes. Byte 3 takes the
// levels argument: its low nibble is the level count and its high nibble is the 1-based position
// of the current level. So 0x2A is position 2 of 10 levels, and the look-up turns it into current
// level 1.
std::vector<uint8_t> FourBlock(uint8_t levels) {
  std::vector<uint8_t> b(158, 0);
  b[0] = 0x64;
  b[1] = 23;  // 0x3395
  b[2] = 4;
  b[3] = levels;
  return b;
}

class DevFourTest : public ::testing::Test {
 protected:
  // Every test starts from the same globals: a Four mouse with firmware code 4, two lift-off
  // steps, two debounce steps, and one sensor entry with six DPI values and three modes. The three
  // scopes install the virtual clock, the recording UI port and the recording pointer settings for
  // the fixture's lifetime.
  DevFourTest() : m_clockScope(m_clock), m_uiScope(m_ui), m_pointerScope(m_pointer) {
    gVar = GVar{};
    gVar.nMsFw = 0x04;  // a family code of 0x1x would write two modes
    MsModel& ms = gVar.Ms;
    ms.wVid = 0x258a;
    ms.wPid[0] = 0x49;
    ms.LedEft = DefaultMsLedEffects(gVar.nMsFw, 0);
    ms.nShowLOD = 1;
    ms.byLodHW = {0x11, 0x22};
    ms.nLodHWNum = 2;
    ms.dwLOD = 0x0A0201;
    ms.byDebounceUi = {2, 4};
    ms.byDebounceHw = {1, 2};
    ms.nDefDebounce = 1;
    BuildSensorTables();
    SensorCfg& s = gVar.Sensors[0];
    s = SensorCfg{};
    s.Sensor = 0x3395;
    s.DM = 6;
    s.DEFLEVEL = 0;
    s.DPI = {400, 800, 1600, 3200, 6400, 12800};
    s.DC = DefaultDpiColours();
    s.nModeNum = 3;
    gVar.dwCurSensor = 0x3395;
    gVar.pSensorCfg = &s;
    // Slot 0 of every default key table becomes a left click on matrix index 1 and the rest is
    // emptied, so the matrices the apply writes start from known contents.
    for (MsKeyTable& t : g_defMsKEY) {
      t = {};
      t[0].dwFunc = kFuncLeftClick;
      t[0].dwMatrixInx = 1;
    }
    TheMacroList().Clear();
    TheBulletList().Clear();
    m_rec = MakeZeroProfile();
    m_rec->dwID = 0x123456;
    LoadMouseDefault(*m_rec);
  }
  ~DevFourTest() override {
    // The mouse is released first, then the bus scope, then gVar is cleared, which reverses the
    // order in which the constructor and Found set them up; this way the device does not outlive
    // the backend it was opened on.
    m_mouse.reset();
    m_busScope.reset();
    gVar = GVar{};
  }
  // The bus is built from the shipped Four description, with the given keys merged over the first
  // device's state. json update replaces whole top-level keys, so an override of "profiles"
  // replaces the entire array.
  void Found(const json& state = json::object()) {
    json d = json::parse(
        test::ReadFile(std::string(VARNEL_SOURCE_DIR) + "/data/models/Four/emulator.json"));
    d["devices"][0]["state"].update(state);
    std::string error;
    m_bus = test::MakeEmuBus(d, &error);
    ASSERT_TRUE(m_bus) << error;
    m_busScope.emplace(*m_bus);
    m_mouse = std::make_unique<CDevFour>(gVar.nMsFw, &m_owner);
    ASSERT_EQ(m_mouse->FindHIDDevice(), 1);
  }
  // Clearing the sleeps and marking the transfer count first means Kinds and ProtocolSleeps see
  // this apply alone and not the look-up done by Found.
  bool Apply(uint32_t flags) {
    m_clock.ClearSleeps();
    m_from = m_bus->Scripted().Transfers().size();
    return m_mouse->ApplySetting(*m_rec, &m_window, 1067, flags);
  }
  // Names each successful set-feature since the mark. A report starting with 6 is a data block:
  // byte 1 carries the mode in its high nibble and the kind in its low one (1 profile, 2 matrix),
  // and byte 1 equal to 0x30 is a macro numbered by byte 8. Any other report is a command shown as
  // byte 1 in hex and byte 2 in decimal, so bytes 0x1a and 2 read "cmd 1a 2".
  std::vector<std::string> Kinds() const {
    std::vector<std::string> out;
    const auto all = m_bus->Scripted().Transfers();
    for (size_t i = m_from; i < all.size(); ++i) {
      const auto& t = all[i];
      if (t.op != "set_feature" || t.status != HidStatus::Ok) continue;
      const auto& d = t.data;
      if (d[0] == 6) {
        const int n = d[1] >> 4;
        out.push_back(d[1] == 0x30          ? "macro " + std::to_string(d[8])
                      : (d[1] & 0x0F) == 1 ? "profile " + std::to_string(n)
                      : (d[1] & 0x0F) == 2 ? "matrix " + std::to_string(n)
                                           : "data?");
      } else {
        out.push_back(StrPrintf("cmd %02x %d", d[1], d[2]));
      }
    }
    return out;
  }
  // Leaves out every 20 ms pause and keeps the rest for comparison.
  std::vector<uint32_t> ProtocolSleeps() const {
    std::vector<uint32_t> out;
    for (uint32_t ms : m_clock.Sleeps())
      if (ms != 20) out.push_back(ms);
    return out;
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
  std::unique_ptr<CDevFour> m_mouse;
  std::unique_ptr<ProfileRecord> m_rec;
  size_t m_from = 0;
};

TEST_F(DevFourTest, FoundWithTheLevelsAndLiftOffOfEveryMode) {
  // Modes 1 to 3 answer with levels bytes 0x2A, 0x33 and 0x43. Positions 2 and 3 become current
  // levels 1 and 2, while position 4 of 3 levels is logged and left at 0. Only two lift-off
  // answers are given, so mode 3 gets none.
  Found({{"curProfile", 3},
         {"profiles", json::array({ToHex(FourBlock(0x2A)), ToHex(FourBlock(0x33)),
                                   ToHex(FourBlock(0x43))})},
         {"lod", json::array({"0035", "000f"})}});
  const auto p = m_mouse->Snapshot();
  EXPECT_EQ(p.mode, 3);
  EXPECT_EQ(p.sensor, 0x3395u);
  EXPECT_EQ(p.curDpiLevel[1], 1);
  EXPECT_EQ(p.curDpiLevel[2], 2);
  EXPECT_EQ(p.curDpiLevel[3], 0);  // position 4 of 3: "Get wrong curdpi"
  EXPECT_EQ(p.curLodLevel[1], 2);
  EXPECT_EQ(p.curLodLevel[2], 0);
  EXPECT_TRUE(m_log.Has("InitForProN: nPro=3"));
  EXPECT_TRUE(m_log.Has("CDevFour::FindHIDDevice, Get wrong curdpi"));
  EXPECT_TRUE(m_log.Has("GetLOD Err"));  // the lift-off answers exist for modes 1 and 2 only
}

TEST_F(DevFourTest, FullApplyOrderAndPauses) {
  Found();
  // The record's mode 2 shows up as the block "profile 3" and the closing "cmd 02 3", and the
  // emulated mouse ends on profile 3.
  m_rec->Ms.Pro8948.nMode = 2;
  ASSERT_TRUE(Apply(0x806F));
  EXPECT_THAT(Kinds(), ElementsAre("cmd 31 0", "profile 3", "cmd 1b 34", "cmd 1a 2", "matrix 1",
                                   "matrix 2", "matrix 3", "cmd 02 3"));
  EXPECT_THAT(ProtocolSleeps(),
              ElementsAre(30, 30, 30, 30, 30, 30, 50, 50, 50, 30, 1500));
  std::vector<uint32_t> positions;
  for (const auto& e : m_window.Events()) positions.push_back(e.wParam);
  // The window sink receives four progress positions, from 40 to 100 in steps of 20.
  EXPECT_THAT(positions, ElementsAre(40, 60, 80, 100));
  const json state = m_bus->DumpState()["devices"][0]["state"];
  EXPECT_EQ(state["curProfile"], 3);
}

TEST_F(DevFourTest, ResetApplyOfATwoModeModel) {
  Found();
  // With nPopByte1 at 3 and m_bReset set, this apply writes two mode blocks, each after its own
  // command, ends with "cmd 02 1", and clears m_bReset afterwards.
  gVar.Ms.nPopByte1 = 3;
  m_mouse->m_bReset = 1;
  ASSERT_TRUE(Apply(0x02));
  EXPECT_THAT(Kinds(), ElementsAre("cmd 11 0", "profile 1", "cmd 21 0", "profile 2", "cmd 02 1"));
  EXPECT_TRUE(m_log.Has("----- Writing LED for mode2 ------"));
  EXPECT_EQ(m_mouse->m_bReset, 0);
}

TEST_F(DevFourTest, DebounceAloneEndsAfterIt) {
  Found();
  // Flags 0x40 on their own send only the debounce command and nothing after it.
  ASSERT_TRUE(Apply(0x40));
  EXPECT_THAT(Kinds(), ElementsAre("cmd 1a 2"));
}

TEST(FourFamilyTest, LowNibbleFour) {
  // Codes 4, 0x14 and 0x304 share the low nibble 4, and each one resolves to the Four row with a
  // non-null factory.
  for (int32_t fw : {4, 0x14, 0x304}) {
    const FamilyRow* row = FindFamily(DeviceSlot::Mouse, fw);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->name, "Four");
    EXPECT_NE(row->make, nullptr);
  }
}

}  // namespace
}  // namespace varnel
