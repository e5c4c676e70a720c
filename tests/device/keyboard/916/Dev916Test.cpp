// The 916 keyboard's device object over its emulated keyboard: finding and identifying it by the
// code in its LED report, the apply's reports in their order with their pauses and progress,
// reset, failures with and without GoWithNoDev, the music channel and the state `read` shows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "DeviceTestSupport.h"
#include "Emu916.h"
#include "config/AppConfig.h"
#include "config/DeviceModel.h"
#include "config/KbKeys.h"
#include "config/LangText.h"
#include "device/keyboard/916/Dev916.h"
#include "emulator/EmuBus.h"
#include "hid/HidTrace.h"
#include "macro/MacroList.h"
#include "platform/Clock.h"
#include "platform/NumberText.h"
#include "platform/UiPort.h"
#include "store/ProfileDefaults.h"
#include "store/ProfileRecord.h"

namespace varnel {
namespace {

using nlohmann::json;
using test::FailingBackend;
using test::LogCapture;
using test::RecordingSink;
using ::testing::ElementsAre;

// Tests drive CDev916 against one emulated keyboard on an EmuBus. A FailingBackend that can fail
// every transfer of one report id sits over the bus, and a HidTrace over that writes each transfer
// to a JSON-lines file. Plug builds the bus and device, FindHIDDevice must succeed before Apply,
// and the helpers read the trace back: Kinds lists the transfers since m_mark, and LastSet finds
// the newest write of a report. BusState returns the LED, colour, matrix and macro bytes the
// emulator stored. The fixture sets global settings (gVar, hwParam, g_defKEY, the macro list) in
// its constructor and puts them back in its destructor, and a VirtualClock records pauses instead
// of sleeping.
constexpr uint32_t kProgress = 1067;
// The number of effects named in tc_kb_led and loaded into the default record.
constexpr size_t kEffects = 14;

// One traced feature transfer; op has " failed" appended when the trace marks the transfer not ok.
struct Sent {
  std::string op;
  std::string path;
  std::vector<uint8_t> data;
};

// Matrix and LED positions are separate: the fixture's A has both at 64, while B has matrix 100
// and LED 125.
KeyItem Key(uint8_t vk, uint32_t matrix, uint32_t led) {
  KeyItem k;
  k.dwFunc = kFuncLayoutKey;
  k.byKey = vk;
  k.dwMatrixInx = matrix;
  k.dwLedInx = led;
  k.nFnInx = -1;
  return k;
}

// The emulator leaves trailing zero bytes out of its state: they are put back up to minLen.
std::vector<uint8_t> Bytes(const json& hex, size_t minLen = 0) {
  std::vector<uint8_t> bytes = ParseHexBytes(hex.get<std::string>()).value();
  if (bytes.size() < minLen) bytes.resize(minLen);
  return bytes;
}

class Dev916Test : public ::testing::Test {
 protected:
  // The clock and UI port are installed and hwParam is saved before the body changes any globals.
  Dev916Test() : m_scopedClock(m_clock), m_scopedUi(m_ui), m_savedHw(hwParam) {
    gVar = GVar{};
    gVar.nKbFw = 21;
    KbModel& kb = gVar.Kb;
    kb.wVid = test::k916Vid;
    kb.wPid = test::k916Pid;
    // The configured identification code; FindHIDDevice compares it with the code read from the
    // LED report (see the Psd unmatch log line).
    kb.byPsd = {0x3a, 0x91, 0x5c, 0x07, 0x21, 0x16};
    kb.LedEft = DefaultKbLedEffects();
    kb.nGaoshouIndex = 13;
    kb.nGaoshouGroupNum = 2;
    kb.nK916RGB = 0;
    kb.bSyncKB = 0;
    // Ten macro buffers of 192 bytes each.
    hwParam.nMacroBufferSize = 192;
    hwParam.nMacroBufferNum = 10;
    for (size_t i = 0; i < kEffects; ++i) tc_kb_led[i] = "effect";
    g_defKEY = {};
    g_defKEY[0] = Key(0x1B, 0, 0);      // Esc
    g_defKEY[1] = Key(0x41, 64, 64);    // A
    g_defKEY[2] = Key(0x42, 100, 125);  // B
    kb.nUIKeyNum = 3;
    TheMacroList().Clear();
    // dwID must be non-zero for ApplySetting to send anything (see RecordWithoutIdIsNotApplied).
    m_rec = MakeZeroProfile();
    m_rec->dwID = 0x123456;
    LoadKbRecordDefault(*m_rec, kEffects);
  }
  ~Dev916Test() override {
    // The device goes first; then the globals are put back so the next test starts from the
    // defaults.
    m_dev.reset();
    TheMacroList().Clear();
    ResetLangText();
    g_defKEY = {};
    gVar = GVar{};
    hwParam = m_savedHw;
  }

  // Adds the default psd unless the case gives one, and describes one emulated 916 on the chosen
  // path. FailingBackend and HidTrace are layered over the bus before the device is made. The mark
  // is set past whatever the trace already holds, so Kinds starts empty.
  void Plug(json state = json::object(), test::Kb916Path path = test::Kb916Path::Cable) {
    if (!state.contains("psd")) state["psd"] = test::k916Psd;
    const json d = {{"devices", json::array({test::Emu916Device(state, path)})}};
    EmuDescriptionResult r = LoadEmuDescription(d.dump());
    ASSERT_TRUE(r.description) << r.error;
    std::string error;
    m_bus = EmuBus::Create(std::move(*r.description), &error);
    ASSERT_TRUE(m_bus) << error;
    m_failing.emplace(*m_bus);
    m_trace.emplace(*m_failing, (m_dir.path() / "trace.jsonl").string());
    m_dev = std::make_unique<CDev916>(&m_owner, &*m_trace);
    m_mark = Trace().size();
  }
  json BusState() const { return m_bus->DumpState()["devices"][0]["state"]; }

  // Clears recorded sleeps and moves the mark, so Kinds and Sleeps cover only this apply.
  bool Apply(uint32_t flags) {
    m_clock.ClearSleeps();
    m_mark = Trace().size();
    return m_dev->ApplySetting(*m_rec, &m_window, kProgress, flags);
  }
  // Rereads the whole file on each call and keeps only feature transfers. A last line is handled
  // with or without its newline.
  std::vector<Sent> Trace() const {
    std::vector<Sent> out;
    const std::string text = test::ReadFile(m_dir.path() / "trace.jsonl");
    size_t pos = 0;
    while (pos < text.size()) {
      const size_t end = text.find('\n', pos);
      const json j = json::parse(text.substr(pos, end - pos));
      if (j["op"] == "set_feature" || j["op"] == "get_feature")
        out.push_back({j["op"].get<std::string>() + (j["ok"] == true ? "" : " failed"),
                       j["path"], Bytes(j["data"])});
      pos = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
  }
  // The transfers since the mark: "set 10" for a set-feature of report 10, "get 9", …
  std::vector<std::string> Kinds() const {
    std::vector<std::string> out;
    const auto all = Trace();
    for (size_t i = m_mark; i < all.size(); ++i) {
      const Sent& s = all[i];
      // Both op names are 11 characters, so only a failed one is longer and gets a "!", as in
      // "set! 11".
      const std::string verb = s.op.substr(0, 3) + (s.op.size() > 11 ? "!" : "");
      out.push_back(verb + " " + std::to_string(s.data[0]));
    }
    return out;
  }
  // Returns a pointer into a function-static copy, so each call overwrites what an earlier
  // returned pointer shows.
  const Sent* LastSet(uint8_t id) const {
    static Sent found;
    const auto all = Trace();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
      if (it->op == "set_feature" && it->data[0] == id) return &(found = *it);
    return nullptr;
  }
  // The progress positions posted to the window, in the order they arrived.
  std::vector<uint32_t> Positions() const {
    std::vector<uint32_t> out;
    for (const auto& e : m_window.Events()) out.push_back(e.wParam);
    return out;
  }

  VirtualClock m_clock;
  ScopedClock m_scopedClock;
  RecordingUiPort m_ui;
  ScopedUiPort m_scopedUi;
  HwParam m_savedHw;
  LogCapture m_log{1};
  test::TempDir m_dir;
  RecordingSink m_window;
  RecordingSink m_owner;
  std::unique_ptr<EmuBus> m_bus;
  // Optional, because these are built over the bus in Plug rather than at construction.
  std::optional<FailingBackend> m_failing;
  std::optional<HidTrace> m_trace;
  std::unique_ptr<CDev916> m_dev;
  std::unique_ptr<ProfileRecord> m_rec;
  size_t m_mark = 0;
};

// ---- Finding the keyboard ---------------------------------------------------------------------

TEST_F(Dev916Test, FindsAndIdentifiesTheKeyboardByTheCodeOfItsLedReport) {
  // psd is what gVar holds for the case, found is FindHIDDevice's return, and readsLed tells
  // whether a get of report 10 happened.
  const struct {
    const char* name;
    json state;
    test::Kb916Path path;
    std::array<uint8_t, 8> psd;
    int found;
    const char* because;
    bool readsLed;
  } cases[] = {
      {"matching code", json::object(), test::Kb916Path::Cable, gVar.Kb.byPsd, 1, "", true},
      {"another code", {{"psd", "3a915c072117"}}, test::Kb916Path::Cable, gVar.Kb.byPsd, 0,
       "the keyboard's identification code is not the configured one", true},
      {"no code configured", {{"psd", "010203040506"}}, test::Kb916Path::Cable, {}, 1, "", false},
      {"without music channel", json::object(), test::Kb916Path::NoMusic, gVar.Kb.byPsd, 1, "",
       true},
      {"wireless path only", json::object(), test::Kb916Path::MediaOnly, gVar.Kb.byPsd, 0,
       "only the keyboard's consumer-control interface is there (it is connected through its "
       "wireless path)",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gVar.Kb.byPsd = c.psd;
    Plug(c.state, c.path);
    EXPECT_EQ(m_dev->FindHIDDevice(), c.found);
    EXPECT_EQ(m_dev->IsConnected(), c.found == 1);
    EXPECT_EQ(m_dev->Driver().MediaOnly(), c.path == test::Kb916Path::MediaOnly);
    EXPECT_EQ(m_dev->Info().extra.value("notFoundBecause", std::string()), c.because);
    bool readLed = false;
    const auto sent = Trace();
    for (size_t i = m_mark; i < sent.size(); ++i)
      readLed |= sent[i].op == "get_feature" && sent[i].data[0] == 10;
    EXPECT_EQ(readLed, c.readsLed);
    // Dropped so that the next Plug starts from a new device.
    m_dev.reset();
  }
  // The log prints codes in hex without leading zeros, so 0x07 shows as 7.
  EXPECT_TRUE(m_log.Has("Psd unmatch: gVar.nPsd=3a,91,5c,7,21,16, nDevPsd=3a,91,5c,7,21,17"));
}

TEST_F(Dev916Test, ACodeThatCannotBeReadIsNotAKeyboard) {
  Plug();
  m_failing->failReportId = 10;
  EXPECT_EQ(m_dev->FindHIDDevice(), 0);
  EXPECT_TRUE(m_dev->Driver().CodeReadFailed());
  // A failed code read leaves three 200 pauses on the clock, and the keyboard counts as not found.
  EXPECT_THAT(m_clock.Sleeps(), ElementsAre(200, 200, 200));
  EXPECT_TRUE(m_log.Has("Get Psd Failed"));
}

TEST_F(Dev916Test, FoundKeyboardKeepsItsInterfacesAndVersion) {
  Plug();
  ASSERT_EQ(m_dev->FindHIDDevice(), 1);
  EXPECT_EQ(m_dev->GetPid(), test::k916Pid);
  EXPECT_EQ(m_dev->Info().fwVersion, 0x0105);
  EXPECT_TRUE(m_log.Has("FW Version=0x105"));
  // Finding sends one transfer only, a 42-byte LED read, and logs the version 0x0105, feature
  // length 379 and report id 14.
  EXPECT_TRUE(m_log.Has("nFeatureLength=379, nReportID=14"));
  const auto sent = Trace();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].path, test::k916LedPath);
  EXPECT_EQ(sent[0].data.size(), 42u);
}

// ---- Apply ------------------------------------------------------------------------------------

TEST_F(Dev916Test, FullApplyWritesEveryPartInOrderWithThePauses) {
  // With bSyncKB set, the keyboard's matrix is read (get 9) before the write, and entries the
  // profile leaves empty keep the keyboard's values.
  gVar.Kb.bSyncKB = 1;
  // The keyboard's own matrix: Esc and a key the profile does not set (position 7).
  Plug({{"matrix", "00002900 00000000 00000000 00000000 00000000 00000000 00000000 00002400"}});
  ASSERT_EQ(m_dev->FindHIDDevice(), 1);
  StMacro m = MakeEmptyMacro("m", 0xA1);
  m.actions[0] = {0x41, 1, 1000};
  m.actions[1] = {0x41, 0, 10};
  m.dwLoopMode = 0;
  m.wLoopCount = 5;
  TheMacroList().Add(m);
  m_rec->Kb.Keys[0].dwFunc = kFuncMacro;
  m_rec->Kb.Keys[0].dwMacroID = 0xA1;
  m_rec->Kb.Keys[1].byModifier = kModLShift;  // Shift+A
  m_rec->Kb.Keys[2].dwFunc = kFuncMediaMute;
  m_rec->Kb.dwCurEffect = 2;
  m_rec->Kb.wCurGameGroup = 1;
  m_rec->Kb.Led[2].dwParam = {3, 4, 1, 0};
  m_rec->Kb.Led[2].clr[0] = 0xFFFF00;  // cyan
  m_rec->Kb.Led[2].dwExtra[0] = 0;
  m_rec->Kb.GameColors[1][1] = MakeRgb(0xA0, 0xB0, 0xC0);  // A, LED 64

  ASSERT_TRUE(Apply(0x8007));

  // The order is: LED read, LED write, colour group, macros, matrix read, matrix write.
  EXPECT_THAT(Kinds(), ElementsAre("get 10", "set 10", "set 11", "set 12", "get 9", "set 9"));
  EXPECT_THAT(m_clock.Sleeps(), ElementsAre(50, 100, 100, 100, 50, 40, 500));
  EXPECT_THAT(Positions(), ElementsAre(20, 70, 100));

  const json s = BusState();
  const auto led = Bytes(s["led"]);
  // The colour 0xFFFF00 is sent low byte first, as 00 FF FF.
  EXPECT_THAT(std::vector<uint8_t>(led.begin(), led.begin() + 8),
              ElementsAre(gVar.Kb.LedEft[2].nCode, 2, 3, 4, 6, 0x00, 0xFF, 0xFF));
  // Game group 1 is stored as group "2", whose first byte is 2. Three 126-byte planes follow from
  // byte 1, in red, green, blue order, and key A lights LED 64 in each.
  const auto colours = Bytes(s["colourGroups"]["2"]);
  EXPECT_EQ(colours[0], 2);
  EXPECT_EQ(colours[1 + 64], 0xA0);
  EXPECT_EQ(colours[1 + 126 + 64], 0xB0);
  EXPECT_EQ(colours[1 + 252 + 64], 0xC0);
  const auto matrix = Bytes(s["matrix"]);
  ASSERT_GE(matrix.size(), 4u * 101);
  EXPECT_THAT(std::vector<uint8_t>(matrix.begin(), matrix.begin() + 4),
              ElementsAre(0x02, 0x00, 0x01, 0x05));  // macro buffer 1, count mode, 5 times
  EXPECT_THAT(std::vector<uint8_t>(matrix.begin() + 28, matrix.begin() + 32),
              ElementsAre(0, 0, 0x24, 0));  // the keyboard's own value stays
  EXPECT_THAT(std::vector<uint8_t>(matrix.begin() + 4 * 64, matrix.begin() + 4 * 65),
              ElementsAre(0, 0x02, 0x04, 0));  // Shift+A
  EXPECT_THAT(std::vector<uint8_t>(matrix.begin() + 4 * 100, matrix.begin() + 4 * 101),
              ElementsAre(0x01, 0, 0x00, 0xE2));  // mute
  const auto macros = Bytes(s["macros"], 7);
  EXPECT_THAT(std::vector<uint8_t>(macros.begin(), macros.begin() + 7),
              ElementsAre(100, 0x00, 0x04, 0x80 | 1, 0x00, 0x04, 0));
  EXPECT_TRUE(m_log.Has("Apply_K916"));
  EXPECT_TRUE(m_log.Has("SyncKB=1"));
  EXPECT_TRUE(m_log.Has("MacroBufferSize= 192"));
  EXPECT_FALSE(m_dev->Busy());
}

TEST_F(Dev916Test, ReportsGoOutAtTheirInterfacesLengths) {
  Plug();
  ASSERT_EQ(m_dev->FindHIDDevice(), 1);
  ASSERT_TRUE(Apply(0x8007));
  const struct {
    uint8_t id;
    const char* path;
    size_t len;
  } cases[] = {{10, test::k916LedPath, 42},
               {11, test::k916ColourPath, 379},
               {12, test::k916MacroPath, 1921},
               {9, test::k916MatrixPath, 505}};
  for (const auto& c : cases) {
    const Sent* s = LastSet(c.id);
    ASSERT_NE(s, nullptr) << int(c.id);
    EXPECT_EQ(s->path, c.path);
    EXPECT_EQ(s->data.size(), c.len);
  }
}

TEST_F(Dev916Test, ResetApplyWritesThePerKeyEffectAndAnEmptyGroupFirst) {
  // The emulator starts with colour group 1 holding data, so the test can see it emptied.
  Plug({{"colourGroups", {{"1", "01ffffff"}}}, {"lastColourGroup", 1}});
  ASSERT_EQ(m_dev->FindHIDDevice(), 1);
  m_dev->m_bReset = 1;
  ASSERT_TRUE(Apply(0x02));
  EXPECT_EQ(m_dev->m_bReset, 0);
  // LED is written twice, around the write of the emptied colour group.
  EXPECT_THAT(Kinds(), ElementsAre("get 10", "set 10", "set 11", "set 10"));
  EXPECT_THAT(m_clock.Sleeps(), ElementsAre(50, 100, 100, 100, 500));
  const auto all = Trace();
  EXPECT_EQ(all[m_mark + 1].data[1], 14);  // the per-key effect + 1
  EXPECT_EQ(all[m_mark + 1].data[2], 1);   // group 0 + 1
  const json s = BusState();
  EXPECT_EQ(Bytes(s["colourGroups"]["1"]), std::vector<uint8_t>{1});  // emptied
  EXPECT_TRUE(m_log.Has("Reset: Led[0]=14, Led[1]=1"));
}

TEST_F(Dev916Test, AColourTheKeyboardCannotShowIsLoggedAndTheRestWritten) {
  Plug();
  ASSERT_EQ(m_dev->FindHIDDevice(), 1);
  m_rec->Kb.dwCurEffect = 0;
  m_rec->Kb.Led[0].dwParam[3] = 0;
  m_rec->Kb.Led[0].dwExtra[0] = 0;
  m_rec->Kb.Led[0].clr[0] = 0x123456;
  ASSERT_TRUE(Apply(0x02));
  // The value is logged but still written low byte first, as 56 34 12.
  EXPECT_TRUE(m_log.Has("Wrong 7-color value: 0x123456 !!!!"));
  const auto led = Bytes(BusState()["led"]);
  EXPECT_THAT(std::vector<uint8_t>(led.begin() + 4, led.begin() + 8),
              ElementsAre(0, 0x56, 0x34, 0x12));
}

// Each failed transfer is tried three times. Without GoWithNoDev the apply stops and returns
// false. With it, the failure is logged and the later reports still go out. When report 10 fails
// under GoWithNoDev, the LED write fails as well, because the backend fails every transfer of that
// report.
TEST_F(Dev916Test, AFailedTransferEndsTheApplyUnlessGoWithNoDev) {
  const struct {
    const char* name;
    uint8_t failId;
    bool goNoDev;
    bool result;
    std::vector<std::string> kinds;
    const char* logged;
  } cases[] = {
      {"LED read", 10, false, false, {"get! 10", "get! 10", "get! 10"}, "Get LED Failed."},
      {"colour write", 11, false, false,
       {"get 10", "set 10", "set! 11", "set! 11", "set! 11"}, "Set color group 1 failed"},
      {"macro write", 12, false, false,
       {"get 10", "set 10", "set 11", "set! 12", "set! 12", "set! 12"},
       "Set macro failed, err=0x1f"},
      {"matrix write", 9, false, false,
       {"get 10", "set 10", "set 11", "set 12", "set! 9", "set! 9", "set! 9"},
       "Set matrix, err=0x1f"},
      {"LED read, GoWithNoDev", 10, true, true,
       {"get! 10", "get! 10", "get! 10", "set! 10", "set! 10", "set! 10", "set 11", "set 12",
        "set 9"},
       "Set led data, err=0x1f"},
      {"colour write, GoWithNoDev", 11, true, true,
       {"get 10", "set 10", "set! 11", "set! 11", "set! 11", "set 12", "set 9"},
       "Set color group 1 failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gVar.nGoWithNoDev = c.goNoDev ? 1 : 0;
    Plug();
    ASSERT_EQ(m_dev->FindHIDDevice(), 1);
    m_failing->failReportId = c.failId;
    EXPECT_EQ(Apply(0x8007), c.result);
    EXPECT_EQ(Kinds(), c.kinds);
    EXPECT_TRUE(m_log.Has(c.logged));
    EXPECT_EQ(m_window.Events().back().wParam, 100u);  // the progress window closes
    EXPECT_FALSE(m_dev->Busy());
    m_dev.reset();
  }
}

TEST_F(Dev916Test, RecordWithoutIdIsNotApplied) {
  Plug();
  ASSERT_EQ(m_dev->FindHIDDevice(), 1);
  m_rec->dwID = 0;
  m_dev->m_bReset = 1;
  // A zero dwID stops the apply before any transfer, yet m_bReset is still cleared.
  EXPECT_FALSE(Apply(0x8007));
  EXPECT_TRUE(Kinds().empty());
  EXPECT_EQ(m_dev->m_bReset, 0);
}

// ---- Music and reading back -------------------------------------------------------------------

TEST_F(Dev916Test, MusicGoesThroughItsOwnChannel) {
  // 378 bytes are accepted and sent after report id 14 as 379 bytes; 379 bytes are refused.
  // ReadEffect fills a 378-byte buffer from the emulator's effect data, with zeros after its three
  // bytes, and refuses a 377-byte buffer.
  Plug({{"effectData", "0a0b0c"}});
  ASSERT_EQ(m_dev->FindHIDDevice(), 1);
  std::vector<uint8_t> frame(378, 0);
  frame[0] = 0x11;
  frame[377] = 0x22;
  EXPECT_EQ(m_dev->SendMusic(frame), 1);
  const Sent* s = LastSet(14);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->path, test::k916MusicPath);
  ASSERT_EQ(s->data.size(), 379u);
  EXPECT_EQ(s->data[1], 0x11);
  EXPECT_EQ(s->data[378], 0x22);
  EXPECT_EQ(BusState()["musicFrames"], 1);
  std::vector<uint8_t> out(378, 0xFF);
  EXPECT_EQ(m_dev->ReadEffect(out), 1);
  EXPECT_THAT(std::vector<uint8_t>(out.begin(), out.begin() + 4), ElementsAre(0x0a, 0x0b, 0x0c, 0));
  // Too much data, too small a buffer: refused without a transfer.
  const size_t before = Trace().size();
  EXPECT_EQ(m_dev->SendMusic(std::vector<uint8_t>(379, 0)), 0);
  std::vector<uint8_t> small(377);
  EXPECT_EQ(m_dev->ReadEffect(small), 0);
  EXPECT_EQ(Trace().size(), before);
}

TEST_F(Dev916Test, WithoutMusicChannelMusicIsRefused) {
  Plug(json::object(), test::Kb916Path::NoMusic);
  ASSERT_EQ(m_dev->FindHIDDevice(), 1);
  EXPECT_EQ(m_dev->SendMusic(std::vector<uint8_t>(378, 1)), 0);
}

TEST_F(Dev916Test, ReadStateShowsLedColourGroupAndMatrix) {
  // LED byte 0 is the effect and byte 4 the colour number. Matrix entry 0 (02 00 00 00) is read
  // back as a macro on Esc, the key at matrix 0.
  Plug({{"led", "05020304 06"}, {"matrix", "02000000 00020400"}});
  ASSERT_EQ(m_dev->FindHIDDevice(), 1);
  const StateRead r = m_dev->ReadState(std::nullopt);
  ASSERT_TRUE(r.state) << r.error;
  const json& d = r.state->detail;
  EXPECT_EQ(d["led"]["effect"], 5);
  EXPECT_EQ(d["led"]["colourNumber"], 6);
  EXPECT_EQ(d["led"]["psd"], test::k916Psd);
  EXPECT_EQ(d["matrix"]["keys"][0]["kind"], "macro");
  EXPECT_EQ(d["matrix"]["keys"][0]["name"], "Esc");
  // Called with 2 instead of nullopt, ReadState returns no state.
  EXPECT_FALSE(m_dev->ReadState(2).state);
}

}  // namespace
}  // namespace varnel
