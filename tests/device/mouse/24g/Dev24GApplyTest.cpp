// The apply of the wireless mouse family over the emulated mouse: order and bytes of the reports,
// pauses, progress, failures, and the record defaults.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "DeviceTestSupport.h"
#include "config/AppConfig.h"
#include "config/SensorKeys.h"
#include "config/SensorTable.h"
#include "device/mouse/24g/Dev24G.h"
#include "device/mouse/MouseDefaults.h"
#include "hid/HidTrace.h"
#include "device/mouse/24g/Mouse24GBlock.h"
#include "device/DeviceObjectParts.h"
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
using test::FailingBackend;
using test::LogCapture;
using test::PostedEvent;
using test::RecordingSink;
using ::testing::ElementsAre;

// The progress message number; Positions checks that every posted event carries it, with lParam 0.
constexpr uint32_t kProgress = 1067;

// The mouse object on interfaces the test picks (cable or receiver of the shipped description).
class TestDev : public CDev24G {
 public:
  using CDev24G::CDev24G;
  void Connect(HidBackend& bus, bool wireless) {
    const HidIfTable table = EnumMouseInterfaces(gVar.Ms, bus);
    // The receiver's product id 0x37 or the cable's 0x36: the values the fixture puts in wPid2[0]
    // and wPid[0].
    const std::array<uint16_t, 1> pids{wireless ? uint16_t{0x37} : uint16_t{0x36}};
    // The walk gets the vendor id, the chosen product id and the command report length.
    // m_bWireless is set afterwards to match the choice.
    AdoptInterfaces(WalkMouseInterfaces(table, kCmdReportLen24G, gVar.Ms.wVid, pids, bus));
    m_bWireless = wireless ? 1 : 0;
  }
};

struct TraceLine {
  std::string op;
  std::vector<uint8_t> data;
};

// The shipped emulator description, its cable mouse's profile 1 changed by edit.
std::string Description(const std::function<void(json&)>& edit = {}) {
  // Parsed so the edit can change it, then dumped back to text, because Plug hands text to
  // LoadEmuDescription.
  json d =
      json::parse(test::ReadFile(std::string(VARNEL_SOURCE_DIR) + "/data/models/24G/emulator.json"));
  if (edit) edit(d);
  return d.dump();
}

class ApplyTest : public ::testing::Test {
 protected:
  // Fresh globals for each test: one mouse model with three hardware lift-off values, four
  // debounce steps and a 0x3335 sensor with six DPI levels. Seven default keys sit on matrix
  // positions 1 to 7 in every key table.
  ApplyTest() : m_scopedClock(m_clock), m_scopedUi(m_ui), m_scopedPointer(m_pointer) {
    gVar = GVar{};
    gVar.nMsFw = 0x15;
    MsModel& ms = gVar.Ms;
    ms.wVid = 0x258a;
    ms.wPid[0] = 0x36;
    ms.wPid2[0] = 0x37;
    ms.LedEft = DefaultMsLedEffects(5, 0);
    ms.nShowLOD = 1;
    // Lift-off index 1 picks 0x22, the byte the full apply's lift-off report carries.
    ms.byLodHW = {0x11, 0x22, 0x33};
    ms.nLodHWNum = 3;
    ms.dwLOD = 0x0A0201;  // lift-off index 1 by default
    ms.byDebounceUi = {2, 4, 6, 8};
    ms.byDebounceHw = {1, 2, 3, 4};
    // Default debounce index 2; its hardware value byDebounceHw[2] = 3 is what the debounce report
    // sends.
    ms.nDefDebounce = 2;
    BuildSensorTables();
    SensorCfg& s = gVar.Sensors[0];
    s = SensorCfg{};
    s.Sensor = 0x3335;
    s.DM = 6;
    s.DEFLEVEL = 1;
    s.DPI = {400, 800, 1600, 3200, 6400, 12800};
    s.DC = DefaultDpiColours();
    gVar.dwCurSensor = 0x3335;
    gVar.pSensorCfg = &s;
    const KeyFunc funcs[7] = {kFuncLeftClick, kFuncRightClick, kFuncMiddleClick,     kFuncForward,
                              kFuncBack,      kFuncDpiCycle,   kFuncReportRateSwitch};
    for (MsKeyTable& t : g_defMsKEY) {
      t = {};
      for (size_t i = 0; i < 7; ++i)
        t[i].dwFunc = funcs[i], t[i].dwMatrixInx = static_cast<uint32_t>(i + 1);
    }
    TheMacroList().Clear();
    TheBulletList().Clear();
    m_rec = MakeZeroProfile();
    m_rec->dwID = 0x123456;
    // The id must be nonzero; the last test shows id 0 makes the apply fail.
    LoadMouseDefault(*m_rec);
  }
  ~ApplyTest() override {
    // The device goes first, so it no longer uses the trace or the lists when they are cleared.
    m_dev.reset();
    TheMacroList().Clear();
    TheBulletList().Clear();
    gVar = GVar{};
  }

  // Chain: device → trace → failing backend → bus. The trace sees the failing backend's results,
  // and Sent keeps only successful set-features, so a failed write never appears in Kinds. A
  // second Plug rebuilds this chain under any existing device, which is why InvalidBlock resets
  // m_dev first.
  void Plug(const std::string& description = Description(), bool wireless = false) {
    EmuDescriptionResult r = LoadEmuDescription(description);
    ASSERT_TRUE(r.description) << r.error;
    std::string error;
    m_bus = EmuBus::Create(std::move(*r.description), &error);
    ASSERT_TRUE(m_bus) << error;
    m_failing.emplace(*m_bus);
    // The trace file lives in the test's temporary directory and keeps growing across applies
    // within one Plug. Kinds therefore also lists the reports of earlier applies.
    m_trace.emplace(*m_failing, (m_dir.path() / "trace.jsonl").string());
    m_dev = std::make_unique<TestDev>(gVar.nMsFw, &m_owner, &*m_trace);
    m_dev->Connect(*m_trace, wireless);
  }

  bool Apply(uint32_t flags, DeviceEventSink* window = nullptr) {
    m_clock.ClearSleeps();
    // A null window falls back to m_window. The owner test passes a sink marked not alive instead.
    return m_dev->ApplySetting(*m_rec, window ? window : &m_window, kProgress, flags);
  }

  std::vector<TraceLine> Sent() const {
    std::vector<TraceLine> out;
    const std::string text = test::ReadFile(m_dir.path() / "trace.jsonl");
    size_t pos = 0;
    while (pos < text.size()) {
      // The last line may lack a newline; then end is npos, substr takes the rest, and pos moves
      // to the end, which stops the loop.
      const size_t end = text.find('\n', pos);
      const json j = json::parse(text.substr(pos, end - pos));
      if (j["op"] == "set_feature" && j["ok"] == true)
        out.push_back({j["op"], ParseHexBytes(j["data"].get<std::string>()).value()});
      pos = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
  }
  // What each sent report was: "profile", "macro", "matrix", "lod", "debounce", "cmd XX".
  std::vector<std::string> Kinds() const {
    std::vector<std::string> out;
    for (const TraceLine& t : Sent()) {
      // Report id 8 marks the 520-byte data reports: op 0x30 is a macro, a low nibble of 1 is a
      // profile (0x11, 0x21) and 2 is a matrix (0x12, 0x22). Other reports are told apart by byte
      // 1; the profile read command 0x11 shows as "cmd 11".
      if (t.data[0] == 8) {
        out.push_back(t.data[1] == 0x30         ? "macro"
                      : (t.data[1] & 0x0F) == 1 ? "profile"
                      : (t.data[1] & 0x0F) == 2 ? "matrix"
                                                : "data?");
      } else if (t.data[1] == 0x1B) {
        out.push_back("lod");
      } else if (t.data[1] == 0x1A) {
        out.push_back("debounce");
      } else {
        char buf[16];
        std::snprintf(buf, sizeof buf, "cmd %02x", t.data[1]);
        out.push_back(buf);
      }
    }
    return out;
  }
  bool LogHasPrefix(const std::string& prefix) const {
    for (const std::string& line : m_log.Lines())
      if (line.rfind(prefix, 0) == 0) return true;
    return false;
  }
  json State() const { return m_bus->DumpState()["devices"][0]["state"]; }
  std::vector<uint32_t> Positions(const RecordingSink& sink) const {
    std::vector<uint32_t> out;
    for (const PostedEvent& e : sink.Events()) {
      // Every progress event must carry kProgress with lParam 0; only wParam, the position, is
      // returned.
      EXPECT_EQ(e.msg, kProgress);
      EXPECT_EQ(e.lParam, 0);
      out.push_back(e.wParam);
    }
    return out;
  }
  // Presses A after 20 ms and releases it after 300 ms, under the given id.
  static StMacro Macro(uint32_t id) {
    StMacro m = MakeEmptyMacro("macro", id);
    m.actions[0] = {0x41, 1, 20};
    m.actions[1] = {0x41, 0, 300};
    return m;
  }
  // Binds a key in mode record 0, layer 0, to a function of the given type with subcode 0. The
  // macro or bullet is then looked up by its id.
  void BindMacro(size_t key, uint32_t id, uint8_t type = kFuncTypeMacro) {
    KeyItem& k = m_rec->Ms.Pro8948.Mode[0].Keys[0][key];
    k.dwFunc = MakeKeyFunc(type, 0);
    k.dwMacroID = id;
  }

  VirtualClock m_clock;
  ScopedClock m_scopedClock;
  RecordingUiPort m_ui;
  ScopedUiPort m_scopedUi;
  RecordingPointerSettings m_pointer;
  ScopedPointerSettings m_scopedPointer;
  LogCapture m_log{1};
  test::TempDir m_dir;
  RecordingSink m_window;
  RecordingSink m_owner;
  std::unique_ptr<EmuBus> m_bus;
  std::optional<FailingBackend> m_failing;
  std::optional<HidTrace> m_trace;
  std::unique_ptr<TestDev> m_dev;
  std::unique_ptr<ProfileRecord> m_rec;
};

TEST_F(ApplyTest, FullApplyWritesEveryPartInOrderWithTheProtocolPauses) {
  Plug();
  add_macro(Macro(0xA1));
  // Keys 2 and 3 share one macro, and only one macro report is sent for it.
  BindMacro(2, 0xA1);
  BindMacro(3, 0xA1);
  ModeRec& mode = m_rec->Ms.Pro8948.Mode[0];
  mode.Dpi[2].dwOff = 1;  // levels 1, 2, 4, 5, 6 on
  m_dev->SetCurDpiLevel(1, 3);

  ASSERT_TRUE(Apply(0x806F));

  // "cmd 11" is the read of profile 1, sent before anything is written.
  EXPECT_THAT(Kinds(), ElementsAre("cmd 11", "profile", "macro", "matrix", "lod", "debounce"));
  const auto sent = Sent();
  // SetProfile 1: record {0x11, 0, 0x92, 0 x4, block}.
  const std::vector<uint8_t>& profile = sent[1].data;
  ASSERT_EQ(profile.size(), 520u);
  EXPECT_THAT(std::vector<uint8_t>(profile.begin(), profile.begin() + 14),
              ElementsAre(8, 0x11, 0, 0x92, 0, 0, 0, 0, 0x64, 17, 0x03, 0x35, 0x00, 3));
  EXPECT_EQ(profile[8 + 9], 15);  // level 3 still sent: 1600 DPI
  EXPECT_EQ(profile[8 + 144], 0xA5);
  // SetMacro 1: {0x30, 0x02, 0, 0 x4, buffer id, image}.
  const std::vector<uint8_t>& macro = sent[2].data;
  EXPECT_THAT(std::vector<uint8_t>(macro.begin(), macro.begin() + 15),
              ElementsAre(8, 0x30, 0x02, 0, 0, 0, 0, 0, 1, 0x00, 0x02, 0x50, 0x14, 0x04, 0xD1));
  // SetMatrix 1: {0x12, 0, 0x50, 0 x4, 80 bytes, 0xA5}.
  const std::vector<uint8_t>& matrix = sent[3].data;
  EXPECT_THAT(std::vector<uint8_t>(matrix.begin(), matrix.begin() + 12),
              ElementsAre(8, 0x12, 0, 0x50, 0, 0, 0, 0, 0x11, 0x01, 0, 0));
  EXPECT_THAT(std::vector<uint8_t>(matrix.begin() + 16, matrix.begin() + 24),
              ElementsAre(0x70, 0x01, 0x01, 0x01, 0x70, 0x01, 0x01, 0x01));
  EXPECT_EQ(matrix[88], 0xA5);
  // The lift-off report carries byLodHW[1] = 0x22, from LOD index 1; the debounce report carries
  // byDebounceHw[2] = 3.
  EXPECT_THAT(sent[4].data, ElementsAre(5, 0x1B, 0x22, 0, 0, 0, 0, 0));
  EXPECT_THAT(sent[5].data, ElementsAre(5, 0x1A, 3, 0, 0, 0, 0, 0));

  // The emulated mouse holds what was written.
  const json state = State();
  EXPECT_EQ(state["lod2"], 0x22);
  EXPECT_EQ(state["debounce"], 3);
  EXPECT_TRUE(state["matrices"].contains("1"));
  EXPECT_TRUE(state["macros"].contains("1"));

  // Command delay of the read, then 50 (block), 60 (macro), 50 (matrix), 50 (lift-off),
  // 50 (debounce), 1500 (end), 3000 (a macro was written).
  EXPECT_THAT(m_clock.Sleeps(), ElementsAre(30, 50, 60, 50, 50, 50, 1500, 3000));
  const auto sleeps = m_clock.Sleeps();
  EXPECT_EQ(std::accumulate(sleeps.begin(), sleeps.end(), 0u),
            30u + 50 + 60 + 50 + 50 + 50 + 1500 + 3000);
  // Four progress steps up to 100 go to the window; the owner gets none while the window is alive.
  EXPECT_THAT(Positions(m_window), ElementsAre(40, 60, 80, 100));
  EXPECT_TRUE(m_owner.Events().empty());
  // Buffer ids are given per apply.
  EXPECT_EQ(TheMacroList().Get(0xA1)->Macro_Buffer_ID, 0);
  EXPECT_TRUE(m_log.Has("-------KeyMode1-------"));
  EXPECT_TRUE(m_log.Has("g_nCurDpiLevel[1]=3"));
  EXPECT_TRUE(m_log.Has("SetLOD2: nLod=34, nFixLine=0"));
  EXPECT_TRUE(m_log.Has("SetDebounce: 3"));
}

TEST_F(ApplyTest, ReceiverWritesProfileTwoAndSkipsLiftOffWithoutWirelessLod) {
  // With no wireless lift-off, the receiver apply sends no lift-off report.
  gVar.Ms.nWirlessLOD = 0;
  Plug(Description(), true);
  // Mode 1 selects profile 2: the read command and the profile are 0x21, the matrix 0x22.
  m_rec->Ms.Pro8948.nMode = 1;
  ASSERT_TRUE(Apply(0x802F));
  const auto sent = Sent();
  EXPECT_THAT(Kinds(), ElementsAre("cmd 21", "profile", "matrix"));
  EXPECT_EQ(sent[1].data[1], 0x21);
  EXPECT_EQ(sent[2].data[1], 0x22);
  // With flags 0x802F no debounce report follows, and with no macro there is no 3000 ms pause.
  EXPECT_THAT(m_clock.Sleeps(), ElementsAre(30, 50, 50, 1500));
}

TEST_F(ApplyTest, SingleModeModelsWriteTheConnectionsProfileFromModeOne) {
  gVar.Ms.nSingleMode = 1;
  Plug(Description(), true);
  m_rec->Ms.Pro8948.nMode = 2;  // ignored: mode record 1 is sent
  m_rec->Ms.Pro8948.Mode[0].Dpi[1].dwOff = 1;
  m_rec->Ms.Pro8948.Mode[2].Dpi[1].dwOff = 0;
  m_dev->SetCurDpiLevel(1, 2);  // level 3, the second enabled one
  m_dev->SetCurDpiLevel(2, 0);
  ASSERT_TRUE(Apply(0x03));
  EXPECT_TRUE(m_log.Has("SingleMode, nProIndex=2"));
  EXPECT_TRUE(m_log.Has("-------KeyMode1-------"));
  EXPECT_THAT(Kinds(), ElementsAre("cmd 21", "profile", "matrix"));
  const auto sent = Sent();
  EXPECT_EQ(sent[1].data[1], 0x21);
  // The block's DPI byte follows mode record 1's enabled levels, since the record's mode 2 is not
  // used.
  EXPECT_EQ(sent[1].data[8 + 3], 0x25);
  EXPECT_EQ(sent[2].data[1], 0x22);
}

TEST_F(ApplyTest, StopsAtTheFirstFailedWriteUnlessGoWithNoDev) {
  Plug();
  add_macro(Macro(0xA1));
  BindMacro(2, 0xA1);
  m_failing->failCode = 0x30;  // every SetMacro fails
  // The reset flag is cleared even though this apply fails.
  m_dev->m_bReset = 1;

  EXPECT_FALSE(Apply(0x806F));
  // The failed macro writes are missing here because Sent drops trace lines that failed.
  EXPECT_THAT(Kinds(), ElementsAre("cmd 11", "profile"));
  EXPECT_THAT(Positions(m_window), ElementsAre(40, 60));
  EXPECT_TRUE(m_log.Has("SetMacro, err=0x1f"));
  EXPECT_TRUE(m_log.Has("Apply Reset..."));
  EXPECT_EQ(m_dev->m_bReset, 0);
  // No buffer was written: no 3000 ms pause; the retries of the transport pause 200 ms each.
  EXPECT_THAT(m_clock.Sleeps(), ElementsAre(30, 50, 200, 200, 200));
  EXPECT_EQ(TheMacroList().Get(0xA1)->Macro_Buffer_ID, 0);

  gVar.nGoWithNoDev = 1;
  // The trace still holds the first apply's reports, so the list starts with them. The second
  // apply passes over the macro and still writes matrix, lift-off and debounce.
  EXPECT_TRUE(Apply(0x806F));
  EXPECT_THAT(Kinds(),
              ElementsAre("cmd 11", "profile", "cmd 11", "profile", "matrix", "lod", "debounce"));
}

TEST_F(ApplyTest, FailedProfileReadStopsBeforeAnythingIsWritten) {
  Plug();
  m_failing->failCode = 0x11;  // the profile-1 read command
  // A failing read command ends the apply before any write and before any progress event.
  EXPECT_FALSE(Apply(0x802F));
  EXPECT_TRUE(Kinds().empty());
  EXPECT_TRUE(m_log.Has("GetProfile failed, PRO=1"));
  EXPECT_TRUE(Positions(m_window).empty());
}

TEST_F(ApplyTest, FlagsEightSetsOnlyThePointerSettings) {
  Plug();
  ModeRec& mode = m_rec->Ms.Pro8948.Mode[0];
  mode.Win = {5, 400, 12, 0, 0};
  // Flag 0x08 alone sends nothing to the mouse. It makes one pointer call with mask 7, reports
  // progress 40 then 100, and has only the 1500 ms end pause.
  ASSERT_TRUE(Apply(0x08));
  EXPECT_TRUE(Kinds().empty());
  ASSERT_EQ(m_pointer.Calls().size(), 1u);
  EXPECT_EQ(m_pointer.Calls()[0].values, (PointerValues{5, 400, 12, 0, 0}));
  EXPECT_EQ(m_pointer.Calls()[0].mask, 7u);
  EXPECT_THAT(Positions(m_window), ElementsAre(40, 100));
  EXPECT_THAT(m_clock.Sleeps(), ElementsAre(1500));

  // A model that shows none of the pointer settings leaves the desktop alone.
  gVar.Ms.nShowSys = 0x18;
  ASSERT_TRUE(Apply(0x08));
  EXPECT_EQ(m_pointer.Calls().size(), 1u);
}

// The profile block read from the mouse is checked before writing. A rejected block with nothing
// remembered raises one warning and goes out as read. With a block remembered through
// LastBlock().Check, the remembered bytes are sent instead, with no warning.
TEST_F(ApplyTest, InvalidBlockIsReplacedByTheLastGoodOne) {
  // Byte 2 = 0x84 (separate X/Y with rate 4) does not count as valid.
  const std::string invalid = Description([](json& d) {
    std::string p = d["devices"][0]["state"]["profiles"][0];
    p.replace(6, 2, "84");
    p.replace(3, 2, "02");  // and another sensor code
    d["devices"][0]["state"]["profiles"][0] = p;
  });
  // Without a remembered block: a warning, and the block goes out as read.
  Plug(invalid);
  ASSERT_TRUE(Apply(0x02));
  ASSERT_EQ(m_ui.Messages().size(), 1u);
  EXPECT_EQ(m_ui.Messages()[0].text, "Warning: value=0");
  EXPECT_EQ(m_ui.Messages()[0].caption, " ");
  EXPECT_EQ(Sent()[1].data[8 + 1], 0x02);
  EXPECT_FALSE(LogHasPrefix("lastGeneral:"));

  std::array<uint8_t, 1024> good{};
  good[1] = 17, good[2] = 3, good[3] = 0x11, good[4] = 0x42;
  m_ui.Clear();
  // The device is reset before the second Plug, which rebuilds the backends the device uses.
  m_dev.reset();
  Plug(invalid);
  m_dev->LastBlock().Check(good, nullptr);  // a valid block this mouse gave earlier
  ASSERT_TRUE(Apply(0x02));
  EXPECT_TRUE(m_ui.Messages().empty());
  EXPECT_TRUE(LogHasPrefix("lastGeneral:"));
  const auto sent = Sent();
  EXPECT_EQ(sent.back().data[8 + 1], 17);
  EXPECT_EQ(sent.back().data[8 + 4], 0x42);  // the remembered block's own bytes
  EXPECT_EQ(sent.back().data[8 + 2], 0x03);  // with the record's rate
}

TEST_F(ApplyTest, MacroNumberErrorIsShownAndTheApplyGoesOn) {
  // Twenty keys on matrix positions 1 to 20, so every bound key reaches the matrix.
  for (MsKeyTable& t : g_defMsKEY)
    for (size_t i = 0; i < 20; ++i) t[i].dwMatrixInx = static_cast<uint32_t>(i + 1);
  // 15 macros plus 5 recoil bullets make 20 images. The error message appears, yet 19 macro
  // reports are written, and the matrix still ends the apply.
  for (uint32_t i = 0; i < 15; ++i) {
    add_macro(Macro(0x100 + i));
    BindMacro(i, 0x100 + i);
  }
  for (uint32_t i = 0; i < 5; ++i) {
    add_bullet(Macro(0x200 + i));
    BindMacro(15 + i, 0x200 + i, kFuncTypeRecoil);
  }
  Plug();
  ASSERT_TRUE(Apply(0x01));
  ASSERT_FALSE(m_ui.Messages().empty());
  EXPECT_EQ(m_ui.Messages().back().text, "Macro number error");
  EXPECT_EQ(m_ui.Messages().back().caption, "Error");
  EXPECT_TRUE(m_log.Has("Macro number error!!!, nMacroNum=15, nBulletNum=5"));
  const auto kinds = Kinds();
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "macro"), 19);
  EXPECT_EQ(kinds.back(), "matrix");
  EXPECT_EQ(State()["macros"].size(), 19u);
}

TEST_F(ApplyTest, MissingMacroIsReportedAndTheKeyStaysDisabled) {
  Plug();
  // The id is absent from the macro list: a message names key 1 with its function and id, and the
  // key's matrix entry becomes 0x50 0x01 0 0.
  BindMacro(1, 0xDEAD);
  ASSERT_TRUE(Apply(0x01));
  ASSERT_EQ(m_ui.Messages().size(), 1u);
  EXPECT_EQ(m_ui.Messages()[0].text.rfind("Invalid key 1: FunID=0x5000000, MacroID=0xdead", 0), 0u);
  EXPECT_TRUE(m_log.Has("Key[0][1] Set To Macro NULL"));
  const auto matrix = Sent().back().data;
  EXPECT_THAT(std::vector<uint8_t>(matrix.begin() + 12, matrix.begin() + 16),
              ElementsAre(0x50, 0x01, 0, 0));
  EXPECT_THAT(m_clock.Sleeps(), ElementsAre(50, 1500));  // no macro: no 3000 ms pause
}

TEST_F(ApplyTest, ProgressGoesToTheOwnerWhenTheWindowIsGone) {
  Plug();
  RecordingSink gone;
  // A sink marked not alive stands in for a closed window; progress then goes to the owner, and
  // "hWnd=0" is logged.
  gone.alive = false;
  ASSERT_TRUE(Apply(0x20, &gone));
  EXPECT_TRUE(gone.Events().empty());
  EXPECT_THAT(Positions(m_owner), ElementsAre(40, 60, 80, 100));
  EXPECT_TRUE(m_log.Has("hWnd=0"));
}

TEST_F(ApplyTest, ConnectionCheckAndProfileIdZero) {
  Plug();
  m_rec->Ms.Pro8948.nMode = 1;  // the receiver's profile on a cable mouse
  InstallLogBackend(0, {});     // the check runs only with logging off
  EXPECT_FALSE(Apply(0x802F));
  InstallLogBackend(1, {});
  ASSERT_EQ(m_ui.Messages().size(), 1u);
  // The check shows the text "1001", and the apply fails before sending anything.
  EXPECT_EQ(m_ui.Messages()[0].text, "1001");
  EXPECT_TRUE(Kinds().empty());

  // With logging on the check is skipped.
  EXPECT_TRUE(Apply(0x20));

  // With id 0 the apply fails, and the reset flag is still cleared.
  m_rec->dwID = 0;
  m_dev->m_bReset = 1;
  EXPECT_FALSE(Apply(0x802F));
  EXPECT_EQ(m_dev->m_bReset, 0);
}

// ---- Defaults ---------------------------------------------------------------------------------

TEST_F(ApplyTest, LoadDefaultFillsEveryGroupOfTheFamily) {
  gVar.Ms.nShowLOD = 2;
  gVar.Ms.dwLOD = 0x0A0305;  // five levels, index 3
  gVar.Ms.byLODVal = {7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
  gVar.Ms.nDefEffect = 4;
  m_rec->Ms.Pro8948.nMode = 2;
  LoadMouseDefault(*m_rec);
  const Pro8948Rec& ms = m_rec->Ms.Pro8948;
  EXPECT_EQ(ms.nMode, 2u);  // the family keeps the mode
  EXPECT_EQ(ms.wDebounce, 2);
  for (const ModeRec& m : ms.Mode) {
    EXPECT_EQ(m.dwCurEffect, 4u);
    EXPECT_EQ(m.Led[1].dwSpeed, 1u);
    EXPECT_EQ(m.Led[1].dwBrightness, 3u);
    EXPECT_EQ(m.Led[1].dwColorNum, 1u);  // fifth parameter of effect record 1
    EXPECT_EQ(m.Led[2].dwColorNum, 7u);
    EXPECT_EQ(m.Led[2].dwColorMask, 0x7Fu);
    EXPECT_EQ(m.Led[2].clr, gVar.Ms.LedEft[2].clr);
    EXPECT_EQ(m.byLodCount, 5);
    EXPECT_EQ(m.byLodIndex, 3);
    // 0xE0 marks slots 5 to 7 of eight, the slots past the five levels, and only the first five
    // lift-off values are kept.
    EXPECT_EQ(m.byLodDisabled, 0xE0);
    EXPECT_THAT(m.byLodVal, ElementsAre(7, 8, 9, 10, 11, 0, 0, 0));
    EXPECT_EQ(m.Dpi[0].dwX, 400u);
    EXPECT_EQ(m.Dpi[6].dwOff, 1u);
    EXPECT_EQ(m.Win.dwDoubleClickTime, 550u);
  }
  // Of the three mode records, record 0 gets indicator mode 0 and record 2 gets mode 1.
  EXPECT_EQ(ms.Mode[0].nDpiIndicatorMode, 0u);
  EXPECT_EQ(ms.Mode[2].nDpiIndicatorMode, 1u);

  // Lift-off kind 1: the index is the low byte of LOD; a group reset touches its mode only.
  gVar.Ms.nShowLOD = 1;
  TestDev dev(gVar.nMsFw);
  // Mask 0b010 resets only mode record 1. With nShowLOD 1, its index comes from the LOD low byte,
  // 5, while record 0 keeps 3.
  dev.SetPerfDefault(*m_rec, 0b010);
  EXPECT_EQ(ms.Mode[1].byLodIndex, 5);
  EXPECT_EQ(ms.Mode[0].byLodIndex, 3);

  // Models with MsFw high byte 1 or 2 get five fixed effect records.
  gVar.nMsFw = 0x115;
  // Mask 0b001 resets only mode record 0's effect records.
  dev.SetLedDefault(*m_rec, 0b001);
  EXPECT_EQ(ms.Mode[0].Led[3].dwSpeed, 2u);
  EXPECT_EQ(ms.Mode[0].Led[1].dwSpeed, 1u);
  EXPECT_EQ(ms.Mode[0].Led[0].clr[0], MakeRgb(255, 0, 0));
  EXPECT_EQ(ms.Mode[0].Led[5].dwBrightness, 0u);
}

// Mode -1 takes the record's nMode, and layer -1 that mode's nCurLayer. Mode 3 or layer 5 gives
// null.
TEST_F(ApplyTest, KeyLayersByModeAndLayerRule) {
  TestDev dev(gVar.nMsFw);
  m_rec->Ms.Pro8948.nMode = 1;
  m_rec->Ms.Pro8948.Mode[1].nCurLayer = 3;
  EXPECT_EQ(dev.GetModeRec(*m_rec, -1, -1), m_rec->Ms.Pro8948.Mode[1].Keys[3].data());
  EXPECT_EQ(dev.GetModeRec(*m_rec, 0, -1), m_rec->Ms.Pro8948.Mode[0].Keys[0].data());
  EXPECT_EQ(dev.GetModeRec(*m_rec, 2, 4), m_rec->Ms.Pro8948.Mode[2].Keys[4].data());
  EXPECT_EQ(dev.GetModeRec(*m_rec, 3, 0), nullptr);
  EXPECT_EQ(dev.GetModeRec(*m_rec, 0, 5), nullptr);
}

// DeviceObjectParts fills a record with the same mouse defaults for firmware 0x15 and for 0x13.
TEST_F(ApplyTest, ProfileStoreUsesTheFamilyDefaults) {
  DeviceObjectParts devices;
  auto rec = MakeZeroProfile();
  devices.LoadMsDefault(*rec);
  EXPECT_EQ(rec->Ms.Pro8948.Mode[2].nDpiIndicatorMode, 1u);
  EXPECT_EQ(rec->Ms.Pro8948.Mode[0].Led[2].dwColorNum, 7u);
  EXPECT_FALSE(devices.MouseWireless().has_value());
  gVar.nMsFw = 0x13;  // the 8948 family shares the mouse defaults
  rec = MakeZeroProfile();
  devices.LoadMsDefault(*rec);
  EXPECT_EQ(rec->Ms.Pro8948.Mode[2].nDpiIndicatorMode, 1u);
}

}  // namespace
}  // namespace varnel
