// The RGB keyboard's device object over the emulated keyboard of data/models/916RGB/emulator.json:
// finding and identifying it, the apply's reports, pauses, progress, refusals and failures, the
// effect outside an apply, the music channel and the state `read` shows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <numeric>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "DeviceTestSupport.h"
#include "config/AppConfig.h"
#include "config/DeviceModel.h"
#include "config/KbKeys.h"
#include "config/LangText.h"
#include "device/keyboard/916rgb/Dev916Rgb.h"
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

// The message number ApplySetting is given for its progress posts.
constexpr uint32_t kProgress = 1067;
constexpr size_t kEffects = 14;

// One successful feature report from the trace, with its operation and its bytes.
struct Sent {
  std::string op;  // set_feature / get_feature
  std::vector<uint8_t> data;
};

// The shipped emulator description for the model, read from the source tree.
json ShippedDescription() {
  return json::parse(
      test::ReadFile(std::string(VARNEL_SOURCE_DIR) + "/data/models/916RGB/emulator.json"));
}

// A layout key at the given matrix and LED places. fnSlot -1 is the default; F1 below takes Fn
// slot 0.
KeyItem Key(uint8_t vk, uint32_t matrix, uint32_t led, int32_t fnSlot = -1) {
  KeyItem k;
  k.dwFunc = kFuncLayoutKey;
  k.byKey = vk;
  k.dwMatrixInx = matrix;
  k.dwLedInx = led;
  k.nFnInx = fnSlot;
  return k;
}

class Kb916Test : public ::testing::Test {
 protected:
  // gVar, g_defKEY and the macro list are globals that the device reads. The fixture fills them
  // for a three-key keyboard: Esc at 0, A at 10, and F1 at 20 with play/pause in Fn slot 0.
  Kb916Test() : m_scopedClock(m_clock), m_scopedUi(m_ui) {
    gVar = GVar{};
    gVar.nKbFw = 22;
    KbModel& kb = gVar.Kb;
    kb.wVid = 0x258a;
    kb.wPid = 0x0186;
    kb.byPsd = {0x3a, 0x91, 0x5c, 0x07};
    kb.LedEft = DefaultKbLedEffects();
    kb.LedEft[13].nIndex = 14;
    kb.LedEft[13].nCode = 14;
    kb.nRandomVal = 7;
    kb.byRGBIndex = {0, 1, 2};
    kb.byGameRGBIndex = {0, 1, 2};
    kb.nGaoshouGroupNum = 5;
    kb.bSyncKB = 0;
    for (size_t i = 0; i < kEffects; ++i) tc_kb_led[i] = "effect";
    g_defKEY = {};
    g_defKEY[0] = Key(0x1B, 0, 0);        // Esc
    g_defKEY[1] = Key(0x41, 10, 10);      // A
    g_defKEY[2] = Key(0x70, 20, 20, 0);   // F1, Fn slot 0
    g_defKEY[2].dwFnFunc = kFuncMediaPlayPause;
    kb.nUIKeyNum = 3;
    TheMacroList().Clear();
    m_rec = MakeZeroProfile();
    m_rec->dwID = 0x123456;
    LoadKbRecordDefault(*m_rec, kEffects);
  }
  // The device is destroyed first, then the shared list, language text and globals go back to
  // their defaults so the next test starts fresh.
  ~Kb916Test() override {
    m_dev.reset();
    TheMacroList().Clear();
    ResetLangText();
    g_defKEY = {};
    gVar = GVar{};
  }

  // Each wrapper holds the one created before it: the failing backend wraps the bus, and the trace
  // wraps the backend and writes trace.jsonl. Members are destroyed in reverse order, so the
  // device goes before the trace, the trace before the backend and the backend before the bus.
  // m_mark skips the reports sent so far.
  void Plug(const std::function<void(json&)>& edit = {}) {
    json d = ShippedDescription();
    if (edit) edit(d);
    EmuDescriptionResult r = LoadEmuDescription(d.dump());
    ASSERT_TRUE(r.description) << r.error;
    std::string error;
    m_bus = EmuBus::Create(std::move(*r.description), &error);
    ASSERT_TRUE(m_bus) << error;
    m_failing.emplace(*m_bus);
    m_trace.emplace(*m_failing, (m_dir.path() / "trace.jsonl").string());
    m_dev = std::make_unique<CDev916RGB>(gVar.nKbFw, &m_owner, &*m_trace);
    m_mark = Trace().size();
  }
  // The state object of the description's first device, which the cases edit before the bus is
  // built.
  static json& State(json& d) { return d["devices"][0]["state"]; }
  json BusState() const { return m_bus->DumpState()["devices"][0]["state"]; }

  // Clears recorded sleeps and moves m_mark, so that Kinds and m_clock.Sleeps cover only this
  // apply.
  bool Apply(uint32_t flags) {
    m_clock.ClearSleeps();
    m_mark = Trace().size();
    return m_dev->ApplySetting(*m_rec, &m_window, kProgress, flags);
  }
  // Reads the whole trace file each time. It keeps only successful set_feature and get_feature
  // lines. A last line with no newline is read up to the end of the text.
  std::vector<Sent> Trace() const {
    std::vector<Sent> out;
    const std::string text = test::ReadFile(m_dir.path() / "trace.jsonl");
    size_t pos = 0;
    while (pos < text.size()) {
      const size_t end = text.find('\n', pos);
      const json j = json::parse(text.substr(pos, end - pos));
      if (j["ok"] == true && (j["op"] == "set_feature" || j["op"] == "get_feature"))
        out.push_back({j["op"], ParseHexBytes(j["data"].get<std::string>()).value()});
      pos = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
  }
  // The reports sent since the apply began, by what they were: "read 83" for a read request,
  // "write 03" for a data write (with its sub when it has several), "music".
  std::vector<std::string> Kinds() const {
    std::vector<std::string> out;
    const auto all = Trace();
    // Only set_feature reports after m_mark count. Report 5 shows as "cmd" and report 6 as
    // "write", each with its next two bytes. Anything else shows as "music".
    for (size_t i = m_mark; i < all.size(); ++i) {
      const Sent& s = all[i];
      if (s.op != "set_feature") continue;
      char buf[24];
      if (s.data[0] == 5)
        std::snprintf(buf, sizeof buf, "cmd %02x %02x", s.data[1], s.data[2]);
      else if (s.data[0] == 6)
        std::snprintf(buf, sizeof buf, "write %02x %02x", s.data[1], s.data[2]);
      else
        std::snprintf(buf, sizeof buf, "music");
      out.push_back(buf);
    }
    return out;
  }
  // Progress positions posted since the last call.
  std::vector<uint32_t> Positions() {
    std::vector<uint32_t> out;
    const auto events = m_window.Events();
    // wParam of each progress event. m_seenEvents makes a second call return only newer positions.
    for (size_t i = m_seenEvents; i < events.size(); ++i) out.push_back(events[i].wParam);
    m_seenEvents = events.size();
    return out;
  }

  VirtualClock m_clock;
  ScopedClock m_scopedClock;
  RecordingUiPort m_ui;
  ScopedUiPort m_scopedUi;
  LogCapture m_log{1};
  test::TempDir m_dir;
  RecordingSink m_window;
  RecordingSink m_owner;
  std::unique_ptr<EmuBus> m_bus;
  std::optional<FailingBackend> m_failing;
  std::optional<HidTrace> m_trace;
  std::unique_ptr<CDev916RGB> m_dev;
  std::unique_ptr<ProfileRecord> m_rec;
  size_t m_mark = 0;
  size_t m_seenEvents = 0;
};

// ---- Finding the keyboard ---------------------------------------------------------------------

struct FindCase {
  // `device` edits the emulator state and `model` edits gVar.Kb. Either may be empty. `asksCode`
  // is whether a code request was sent.
  const char* name;
  std::function<void(json& state)> device;
  std::function<void(KbModel&)> model;
  int found;
  const char* because;  // Info's notFoundBecause, empty when found
  bool asksCode;
};

TEST_F(Kb916Test, FindsAndIdentifiesTheKeyboardByItsCode) {
  const std::vector<FindCase> cases = {
      {"matching code", {}, {}, 1, "", true},
      {"code answer not valid", [](json& s) { s["answerCode"] = 0; }, {}, 0,
       "the keyboard did not give its identification code", true},
      {"only the second code matches", [](json& s) { s["psd"] = "01020304"; },
       [](KbModel& kb) { kb.byPsd2 = {1, 2, 3, 4}; }, 1, "", true},
      {"neither code matches", [](json& s) { s["psd"] = "01020304"; }, {}, 0,
       "the keyboard's identification code is not the configured one", true},
      {"model without the check", [](json& s) { s["psd"] = "01020304"; },
       [](KbModel& kb) { kb.nOldPsd = 1; }, 1, "", false},
  };
  for (const FindCase& c : cases) {
    SCOPED_TRACE(c.name);
    // gVar.Kb is saved and put back, and the device dropped, so that one case's model edits do not
    // leak into the next.
    const KbModel saved = gVar.Kb;
    if (c.model) c.model(gVar.Kb);
    Plug([&](json& d) {
      if (c.device) c.device(State(d));
    });
    EXPECT_EQ(m_dev->FindHIDDevice(), c.found);
    EXPECT_EQ(m_dev->IsConnected(), c.found == 1);
    EXPECT_EQ(m_dev->Info().extra.value("notFoundBecause", std::string()), c.because);
    bool asked = false;
    const auto sent = Trace();
    for (size_t i = m_mark; i < sent.size(); ++i)
      asked |= sent[i].op == "set_feature" && sent[i].data[0] == 5 && sent[i].data[2] == 0x81;
    EXPECT_EQ(asked, c.asksCode);
    m_dev.reset();
    gVar.Kb = saved;
  }
}

TEST_F(Kb916Test, TheCommandReportGoesOutAtItsOwnLength) {
  Plug();
  ASSERT_EQ(m_dev->FindHIDDevice(), 1);
  const auto sent = Trace();
  ASSERT_FALSE(sent.empty());
  // The command report is six bytes long.
  EXPECT_THAT(sent[0].data, ElementsAre(5, 5, 0x81, 0, 0, 0));
  EXPECT_EQ(m_dev->GetPid(), 0x0186);
  EXPECT_EQ(m_dev->Info().fwVersion, 0x0110);
}

TEST_F(Kb916Test, OnlyTheWirelessPathIsNotAKeyboardToWrite) {
  // Drops every collection on usage page 0xff00 and every interface left with none. Only a media
  // path then remains.
  Plug([](json& d) {
    json& ifaces = d["devices"][0]["interfaces"];
    json kept = json::array();
    for (json& i : ifaces) {
      json cols = json::array();
      for (json& c : i["collections"])
        if (c["usagePage"] != "0xff00") cols.push_back(c);
      if (!cols.empty()) kept.push_back({{"interface", i["interface"]}, {"collections", cols}});
    }
    ifaces = kept;
  });
  EXPECT_EQ(m_dev->FindHIDDevice(), 0);
  // The driver sees only the media path, so the device is reported as not found, with the reason
  // naming the wireless path.
  EXPECT_TRUE(m_dev->Driver().MediaOnly());
  EXPECT_FALSE(m_dev->IsConnected());
  EXPECT_THAT(m_dev->Info().extra.value("notFoundBecause", std::string()),
              ::testing::HasSubstr("wireless path"));
}

// ---- Apply ------------------------------------------------------------------------------------

TEST_F(Kb916Test, FullApplyWritesEveryPartInOrderWithThePauses) {
  Plug();
  ASSERT_EQ(m_dev->FindHIDDevice(), 1);
  // Macro 0xA1 presses A for 250 ms and releases it 10 ms later. Esc's key in the profile plays
  // it.
  StMacro m = MakeEmptyMacro("m", 0xA1);
  m.actions[0] = {0x41, 1, 250};
  m.actions[1] = {0x41, 0, 10};
  add_macro(m);
  m_rec->Kb.Keys[0].dwFunc = kFuncMacro;
  m_rec->Kb.Keys[0].dwMacroID = 0xA1;
  m_rec->Kb.Keys[1].byModifier = kModLShift;  // Shift+A
  m_rec->Kb.dwCurEffect = 2;
  m_rec->Kb.Led[2].dwParam = {3, 4, 1, 0};
  m_rec->Kb.Led[2].clr[0] = MakeRgb(0x11, 0x22, 0x33);

  ASSERT_TRUE(Apply(0x8007));

  // Six reports in this order: two command reads, then writes for the loaded block, macros, key
  // matrix and final block.
  EXPECT_THAT(Kinds(), ElementsAre("cmd 83 b6", "cmd 88 b8", "write 08 b8", "write 05 dc",
                                   "write 04 d4", "write 03 b6"));
  // WaitTm 30 at the start, after the loaded block and the loaded colour table, + 20 after
  // each lighting, macro and matrix write, WaitTm after the block, 500 at the end; 20 ms between
  // every read request and its answer.
  EXPECT_THAT(m_clock.Sleeps(), ElementsAre(30, 20, 30, 20, 30, 50, 50, 50, 30, 500));
  // Progress reaches 20, then 40, then 100.
  EXPECT_THAT(Positions(), ElementsAre(20, 40, 100));

  const json s = BusState();
  const auto cfg = ParseHexBytes(s["cfg"].get<std::string>()).value();
  ASSERT_GE(cfg.size(), 8u + 50);
  EXPECT_EQ(cfg[0], 0);
  EXPECT_EQ(cfg[8 + 4], 0);                       // not the game-group effect
  EXPECT_EQ(cfg[8 + 5], 3);                       // display number of effect 3
  EXPECT_EQ(cfg[8 + 23 + 2 * 2], 0x34);           // speed 3, brightness 4
  const auto tab = ParseHexBytes(s["rgbTab"].get<std::string>()).value();
  EXPECT_THAT(std::vector<uint8_t>(tab.begin() + 21 + 42, tab.begin() + 21 + 45),
              ElementsAre(0x11, 0x22, 0x33));
  const auto matrix = ParseHexBytes(s["matrices"]["0"].get<std::string>()).value();
  // Esc plays macro buffer 1 (count mode), A is Shift+A, F1 redirects to Fn slot 0 whose single
  // and combination functions follow the keys.
  EXPECT_THAT(std::vector<uint8_t>(matrix.begin(), matrix.begin() + 4), ElementsAre(0x10, 0, 1, 0));
  EXPECT_THAT(std::vector<uint8_t>(matrix.begin() + 40, matrix.begin() + 44),
              ElementsAre(0, 0, 0x02, 0x04));
  EXPECT_THAT(std::vector<uint8_t>(matrix.begin() + 80, matrix.begin() + 84),
              ElementsAre(0, 0, 0, 0x02));
  EXPECT_THAT(std::vector<uint8_t>(matrix.begin() + 4 * 132, matrix.begin() + 4 * 133),
              ElementsAre(0, 0, 0, 0x3A));  // F1 itself
  EXPECT_THAT(std::vector<uint8_t>(matrix.begin() + 4 * (132 + 48), matrix.begin() + 4 * (133 + 48)),
              ElementsAre(0x04, 0, 0, 0xCD));  // play/pause
  const auto chunk = ParseHexBytes(s["macros"]["0"].get<std::string>()).value();
  // The 250 ms press shows as 50 next to A's 0x04, and the 10 ms release as 0x80 | 10.
  EXPECT_THAT(std::vector<uint8_t>(chunk.begin(), chunk.begin() + 10),
              ElementsAre(0, 1, 50, 0x04, 0, 3, 0, 2, 0x80 | 10, 0x04));
  EXPECT_TRUE(m_log.Has("CDev916RGB::ApplySetting: hWnd=1, nWaitTm=30"));
  EXPECT_TRUE(m_log.Has("FillMatrix (nMatrixNum=132, nMaxFnNum=48, bSyncKB=0) "
                        "---------------------------------------"));
  // Busy falls back to false once the apply ends.
  EXPECT_FALSE(m_dev->Busy());
}

TEST_F(Kb916Test, ResetApplyFillsTheResetProfileAndKeepsTheColourTablesPlace) {
  // cfg[0] names the current on-board profile. Each profile's block follows at 131-byte steps, the
  // second starting at 131.
  gVar.Kb.nDefCfg = 1;  // a reset makes the second on-board profile current
  Plug();
  ASSERT_EQ(m_dev->FindHIDDevice(), 1);
  m_rec->Kb.dwCurEffect = 1;
  m_rec->Kb.Led[0].clr[0] = MakeRgb(1, 2, 3);
  m_dev->m_bReset = 1;
  ASSERT_TRUE(Apply(0x02));
  // The apply consumes the reset flag.
  EXPECT_EQ(m_dev->m_bReset, 0);
  const json s = BusState();
  const auto cfg = ParseHexBytes(s["cfg"].get<std::string>()).value();
  EXPECT_EQ(cfg[0], 1);
  EXPECT_EQ(cfg[131 + 5], 2);  // effect 2 in the second block
  const auto tab = ParseHexBytes(s["rgbTab"].get<std::string>()).value();
  // Led[0]'s first colour lands at byte 21 of the table, where the full apply's Led[2] colour sits
  // 42 bytes further on.
  EXPECT_THAT(std::vector<uint8_t>(tab.begin() + 21, tab.begin() + 24), ElementsAre(1, 2, 3));
}

TEST_F(Kb916Test, GameGroupEffectWritesThePerKeyLightingInsteadOfTheColourTable) {
  Plug();
  ASSERT_EQ(m_dev->FindHIDDevice(), 1);
  m_rec->Kb.dwCurEffect = gVar.Kb.nGaoshouIndex;
  // GameColors[1][1] is key 1 (A) of group 1, lit at LED 10.
  m_rec->Kb.GameColors[1][1] = MakeRgb(0xA0, 0xB0, 0xC0);  // group 1, key A (LED 10)

  ASSERT_TRUE(Apply(0x12));

  // The colour-table write is replaced by two write 09 reports that carry the per-key lighting.
  EXPECT_THAT(Kinds(), ElementsAre("cmd 83 b6", "write 09 bc", "write 09 c0", "write 03 b6"));
  const auto all = Trace();
  std::vector<uint8_t> led;
  // Each 09 report's payload starts after 8 bytes. Joined, they make 2048 bytes, with the three
  // colour planes from byte 378 at 126 bytes each.
  for (const Sent& s : all)
    if (s.op == "set_feature" && s.data[0] == 6 && s.data[1] == 0x09)
      led.insert(led.end(), s.data.begin() + 8, s.data.end());
  ASSERT_EQ(led.size(), 2048u);
  EXPECT_EQ(led[378 + 0 * 126 + 10], 0xA0);
  EXPECT_EQ(led[378 + 1 * 126 + 10], 0xB0);
  EXPECT_EQ(led[378 + 2 * 126 + 10], 0xC0);
  const auto cfg = ParseHexBytes(BusState()["cfg"].get<std::string>()).value();
  // cfg[8 + 4] is 1 for the game-group effect, where the full apply wrote 0.
  EXPECT_EQ(cfg[8 + 4], 1);
}

TEST_F(Kb916Test, RefusalsEndTheApplyWithoutWritingAndWithoutFailure) {
  struct Case {
    const char* name;
    std::function<void(KbModel&)> model;
    std::function<void(json&)> device;
    const char* text;
  };
  // Each refusal needs a model flag; the wireless case also needs the device state to say
  // wireless. The apply returns true after one command read, shows the message and posts 20 and
  // 100.
  const std::vector<Case> cases = {
      {"wireless", [](KbModel& kb) { kb.nTipForWireless = 1; },
       [](json& s) { s["wireless"] = true; }, "Please switch the keyboard to wired mode"},
      {"another on-board profile", [](KbModel& kb) { kb.nTipForDevCfg = 1; kb.nOurCfg = 1; }, {},
       "The keyboard is set to another on-board profile"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KbModel saved = gVar.Kb;
    c.model(gVar.Kb);
    Plug([&](json& d) {
      if (c.device) c.device(State(d));
    });
    ASSERT_EQ(m_dev->FindHIDDevice(), 1);
    m_ui.Clear();
    EXPECT_TRUE(Apply(0x8007));
    EXPECT_THAT(Kinds(), ElementsAre("cmd 83 b6"));
    ASSERT_FALSE(m_ui.Messages().empty());
    EXPECT_EQ(m_ui.Messages().back().text, c.text);
    EXPECT_THAT(Positions(), ElementsAre(20, 100));
    m_dev.reset();
    gVar.Kb = saved;
  }
}

TEST_F(Kb916Test, AFailedWriteStopsTheApplyUnlessGoWithNoDev) {
  Plug();
  ASSERT_EQ(m_dev->FindHIDDevice(), 1);
  // The failing backend rejects data writes with code 0x04, which the log names as the key matrix.
  m_failing->failCode = 0x04;  // the key matrix
  EXPECT_FALSE(Apply(0x8007));
  // The apply stops at the failed matrix write, so the final block is never written.
  EXPECT_THAT(Kinds(), ElementsAre("cmd 83 b6", "cmd 88 b8", "write 08 b8"));
  EXPECT_TRUE(m_log.Has("SetKeyMatrix error, err=0x1f"));
  EXPECT_FALSE(m_dev->Busy());

  gVar.nGoWithNoDev = 1;
  // With nGoWithNoDev the failure is passed over and the final 03 write still goes. No macro is
  // set here, so there is no 05 write.
  EXPECT_TRUE(Apply(0x8007));
  EXPECT_THAT(Kinds(), ElementsAre("cmd 83 b6", "cmd 88 b8", "write 08 b8", "write 03 b6"));
}

TEST_F(Kb916Test, SyncedMatrixSendsKeysOnAnFnRedirectToTheirFnSlot) {
  // With bSyncKB the matrix is first read from the keyboard (cmd 84 d4) and then written back.
  gVar.Kb.bSyncKB = 1;
  Plug([](json& d) {
    std::vector<uint8_t> m(1024, 0);
    // A's entry (index 10) holds 0x02 with 5 in its top byte, which the apply treats as a redirect
    // to Fn slot 5.
    m[4 * 10] = 0x02, m[4 * 10 + 3] = 5;  // the keyboard has an Fn redirect at A's place
    State(d)["matrices"]["0"] = ToHex(m);
  });
  ASSERT_EQ(m_dev->FindHIDDevice(), 1);
  ASSERT_TRUE(Apply(0x01));
  EXPECT_THAT(Kinds(), ElementsAre("cmd 83 b6", "cmd 84 d4", "write 04 d4"));
  const auto matrix = ParseHexBytes(BusState()["matrices"]["0"].get<std::string>()).value();
  EXPECT_THAT(std::vector<uint8_t>(matrix.begin() + 40, matrix.begin() + 44),
              ElementsAre(0x02, 0, 0, 5));  // the redirect stays
  // The redirect is kept, and A's own code goes to Fn slot 5, entry 132 + 5 = 137.
  EXPECT_THAT(std::vector<uint8_t>(matrix.begin() + 4 * 137, matrix.begin() + 4 * 138),
              ElementsAre(0, 0, 0, 0x04));  // A in Fn slot 5
}

// A virtual clock that runs something once, at the first pause it is asked for.
class HookClock final : public Clock {
 public:
  // The hook runs on the first SleepMs only. All time otherwise comes from an inner virtual clock.
  explicit HookClock(std::function<void()> hook) : m_hook(std::move(hook)) {}
  LocalTime Local() override { return m_inner.Local(); }
  uint64_t TickMs() override { return m_inner.TickMs(); }
  void SleepMs(uint32_t ms) override {
    // std::exchange empties m_hook before calling it, so a pause taken inside the hook cannot run
    // it again.
    if (m_hook) std::exchange(m_hook, nullptr)();
    m_inner.SleepMs(ms);
  }

 private:
  VirtualClock m_inner;
  std::function<void()> m_hook;
};

TEST_F(Kb916Test, MusicStaysOffTheKeyboardWhileAnApplyRuns) {
  Plug();
  ASSERT_EQ(m_dev->FindHIDDevice(), 1);
  const std::vector<uint8_t> frame(378, 1);
  std::vector<uint8_t> effect(378, 0);
  int sent = -1, read = -1;
  // Runs during the apply's first pause, while the apply holds the keyboard.
  HookClock clock([&] {
    sent = m_dev->SendMusic(frame);
    read = m_dev->ReadEffect(effect);
  });
  {
    // The hook clock is current only for this apply. The fixture's clock comes back when the scope
    // ends.
    ScopedClock scoped(clock);
    ASSERT_TRUE(m_dev->ApplySetting(*m_rec, &m_window, kProgress, 0x02));
  }
  EXPECT_EQ(sent, 0);
  EXPECT_EQ(read, 0);
  EXPECT_EQ(BusState()["musicFrames"], 0);
  // Once the apply is over, music frames get through again.
  EXPECT_EQ(m_dev->SendMusic(frame), 1);
}

// ---- Outside an apply -------------------------------------------------------------------------

TEST_F(Kb916Test, EffectMusicAndReadState) {
  Plug();
  ASSERT_EQ(m_dev->FindHIDDevice(), 1);

  // SetKbEffect(4) shows display number 5 outside an apply, with the game-group byte still 0.
  ASSERT_EQ(m_dev->SetKbEffect(4), 1);
  const auto cfg = ParseHexBytes(BusState()["cfg"].get<std::string>()).value();
  EXPECT_EQ(cfg[8 + 4], 0);
  EXPECT_EQ(cfg[8 + 5], 5);  // display number of effect 5

  const std::vector<uint8_t> frame(378, 0x42);
  EXPECT_EQ(m_dev->SendMusic(frame), 1);
  // A music frame must be exactly 378 bytes. A 379-byte frame is refused and never reaches the
  // bus, so the count stays at 1.
  EXPECT_EQ(m_dev->SendMusic(std::vector<uint8_t>(379, 0)), 0);
  EXPECT_EQ(BusState()["musicFrames"], 1);
  std::vector<uint8_t> effect(378, 0);
  EXPECT_EQ(m_dev->ReadEffect(effect), 1);

  // With no profile given, ReadState reads the current one, profile 1. Asking for profile 3 gives
  // no state.
  const StateRead read = m_dev->ReadState(std::nullopt);
  ASSERT_TRUE(read.state) << read.error;
  EXPECT_EQ(read.state->profile, 1);
  EXPECT_TRUE(read.state->detail.contains("cfg"));
  EXPECT_TRUE(read.state->detail.contains("rgbTab"));
  EXPECT_TRUE(read.state->detail.contains("matrix"));
  EXPECT_FALSE(m_dev->ReadState(3).state);
}

}  // namespace
}  // namespace varnel
