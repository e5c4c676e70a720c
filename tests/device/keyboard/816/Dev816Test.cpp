// The 816 keyboard's device object over the emulated keyboard of data/models/816/emulator.json:
// finding it by its product text, the apply's reports in their order with their pauses, the
// per-key lighting by pairs, progress, failures with and without GoWithNoDev, and what `read`
// shows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DeviceTestSupport.h"
#include "config/AppConfig.h"
#include "config/DeviceModel.h"
#include "config/KbKeys.h"
#include "config/LangText.h"
#include "device/keyboard/816/Dev816.h"
#include "emulator/EmuBus.h"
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

// Message ApplySetting posts its progress under; Positions reads back only the wParam of each
// event.
constexpr uint32_t kProgress = 1067;
// Number of lighting effects; sizes both the effect names and the record defaults.
constexpr size_t kEffects = 14;
// The shipped emulated keyboard reports this product text, so configuring it lets FindHIDDevice
// match.
constexpr const char* kProduct = "Mechanical Gaming Keyboard";

using Bytes = std::vector<uint8_t>;

// Parsed afresh on each call, so one case's edits never reach the next.
json ShippedDescription() {
  return json::parse(
      test::ReadFile(std::string(VARNEL_SOURCE_DIR) + "/data/models/816/emulator.json"));
}

// Builds a layout key whose LED index equals its matrix position; the default fnSlot of -1 is what
// keys with no Fn entry use here.
KeyItem Key(uint8_t vk, uint32_t matrix, int32_t fnSlot = -1) {
  KeyItem k;
  k.dwFunc = kFuncLayoutKey;
  k.byKey = vk;
  k.dwMatrixInx = matrix;
  k.dwLedInx = matrix;
  k.nFnInx = fnSlot;
  return k;
}

class Kb816Test : public ::testing::Test {
 protected:
  // Resets the global settings, layout and macro list, then lays out four keys at matrix positions
  // 0, 67, 1 and 130 and fills a profile record with defaults for kEffects effects.
  Kb816Test() : m_scopedClock(m_clock), m_scopedUi(m_ui) {
    gVar = GVar{};
    gVar.nKbFw = 20;
    KbModel& kb = gVar.Kb;
    kb.wVid = 0x258a;
    kb.wPid = 0x0816;
    kb.szUSBString = kProduct;
    kb.LedEft = DefaultKbLedEffects();
    kb.byRGBIndex = {0, 1, 2};
    kb.nGaoshouGroupNum = 5;
    kb.bSyncKB = 0;
    for (size_t i = 0; i < kEffects; ++i) tc_kb_led[i] = "effect";
    g_defKEY = {};
    g_defKEY[0] = Key(0x1B, 0);      // Esc
    g_defKEY[1] = Key(0x41, 67);     // A
    g_defKEY[2] = Key(0x70, 1, 0);   // F1, Fn slot 0
    g_defKEY[2].dwFnFunc = kFuncMediaPlayPause;
    g_defKEY[3] = Key(0x0D, 130);    // keypad Enter
    kb.nUIKeyNum = 4;
    TheMacroList().Clear();
    m_rec = MakeZeroProfile();
    m_rec->dwID = 0x123456;
    LoadKbRecordDefault(*m_rec, kEffects);
  }
  // Restores every global the constructor or a test changed, so the next test starts from
  // defaults.
  ~Kb816Test() override {
    m_dev.reset();
    TheMacroList().Clear();
    ResetLangText();
    g_defKEY = {};
    gVar = GVar{};
  }

  // The old device is dropped before the wrapper is replaced because it keeps a pointer to
  // `*m_failing`. Every test reaches the bus through FailingBackend, which records the reports
  // sent and can fail chosen ones.
  void Plug(const std::function<void(json&)>& edit = {}) {
    m_dev.reset();
    json d = ShippedDescription();
    if (edit) edit(d);
    EmuDescriptionResult r = LoadEmuDescription(d.dump());
    // A failed assertion returns only from Plug; the test is still marked failed.
    ASSERT_TRUE(r.description) << r.error;
    std::string error;
    m_bus = EmuBus::Create(std::move(*r.description), &error);
    ASSERT_TRUE(m_bus) << error;
    m_failing.emplace(*m_bus);
    m_dev = std::make_unique<CDev816>(&m_owner, &*m_failing);
  }
  static json& Device(json& d) { return d["devices"][0]; }
  // State of the first emulated device, read from the bus after the apply.
  json BusState() const { return m_bus->DumpState()["devices"][0]["state"]; }
  Bytes BusBytes(const json& value) const { return ParseHexBytes(value.get<std::string>()).value(); }

  // Clears the recorded pauses and reports, so Kinds and Sleeps show only this apply.
  bool Apply(uint32_t flags, DeviceEventSink* window) {
    m_clock.ClearSleeps();
    m_failing->sent.clear();
    return m_dev->ApplySetting(*m_rec, window, kProgress, flags);
  }
  bool Apply(uint32_t flags) { return Apply(flags, &m_window); }
  // The reports sent by the last apply: "cmd OP SUB" for a read request, "write OP SUB" for a
  // data write.
  std::vector<std::string> Kinds() const {
    std::vector<std::string> out;
    for (const Bytes& s : m_failing->sent) {
      char buf[24];
      // Byte 0 of 5 marks a read request, any other a data write; bytes 1 and 2 are printed as the
      // op and sub codes.
      std::snprintf(buf, sizeof buf, "%s %02x %02x", s[0] == 5 ? "cmd" : "write", s[1], s[2]);
      out.push_back(buf);
    }
    return out;
  }
  const Bytes& Sent(size_t i) const { return m_failing->sent.at(i); }
  // Returns only the events since the last call: if three were already seen, it starts at index 3,
  // so each call shows one apply's progress.
  std::vector<uint32_t> Positions() {
    std::vector<uint32_t> out;
    const auto events = m_window.Events();
    for (size_t i = m_seenEvents; i < events.size(); ++i) out.push_back(events[i].wParam);
    m_seenEvents = events.size();
    return out;
  }

  VirtualClock m_clock;
  ScopedClock m_scopedClock;
  RecordingUiPort m_ui;
  ScopedUiPort m_scopedUi;
  LogCapture m_log{1};
  RecordingSink m_window;
  RecordingSink m_owner;
  std::unique_ptr<EmuBus> m_bus;
  std::optional<FailingBackend> m_failing;
  std::unique_ptr<CDev816> m_dev;
  std::unique_ptr<ProfileRecord> m_rec;
  size_t m_seenEvents = 0;
};

// ---- Finding the keyboard ---------------------------------------------------------------------

TEST_F(Kb816Test, FindsTheKeyboardByItsInterfacesAndProductText) {
  struct Case {
    const char* name;
    std::function<void(json& device)> device;
    std::string usbString;
    int found;
    const char* because;
  };
  const std::vector<Case> cases = {
      {"the configured product text", {}, kProduct, 1, ""},
      {"another product text", [](json& d) { d["product"] = "Office Keyboard"; }, kProduct, 0,
       "the keyboard's product text \"Office Keyboard\" is not the configured USBString"},
      {"a model without a USBString takes any text",
       [](json& d) { d["product"] = "Office Keyboard"; }, "", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The product text must be set before Plug, since the device compares against it when
    // searching.
    gVar.Kb.szUSBString = c.usbString;
    Plug([&](json& d) {
      if (c.device) c.device(Device(d));
    });
    EXPECT_EQ(m_dev->FindHIDDevice(), c.found);
    EXPECT_EQ(m_dev->IsConnected(), c.found == 1);
    // A found keyboard carries no reason, so the empty default is expected.
    EXPECT_EQ(m_dev->Info().extra.value("notFoundBecause", std::string()), c.because);
    // The comparison is logged only when a product text is configured.
    if (!c.usbString.empty()) {
      EXPECT_TRUE(m_log.Has(std::string("Usb String=") +
                            (c.device ? "Office Keyboard" : kProduct) + ", Our Str=" + kProduct));
    }
  }
  // Restores the configured text and plugs afresh, so the last found check runs on an unedited
  // bus.
  gVar.Kb.szUSBString = kProduct;
  Plug();
  ASSERT_EQ(m_dev->FindHIDDevice(), 1);
  EXPECT_EQ(m_dev->GetPid(), 0x0816);
  EXPECT_EQ(m_dev->Info().fwVersion, 0x0105);
  EXPECT_TRUE(m_log.Has("FindDev: looking for VID_258A&PID_0816"));
}

// ---- Apply ------------------------------------------------------------------------------------

TEST_F(Kb816Test, FullApplyWritesEveryPartInOrderWithThePauses) {
  Plug();
  ASSERT_EQ(m_dev->FindHIDDevice(), 1);
  StMacro m = MakeEmptyMacro("m", 0xA1);
  m.actions[0] = {0xA1, 1, 20};  // right Shift plays as Shift
  m.actions[1] = {0xA1, 0, 10};
  add_macro(m);
  m_rec->Kb.Keys[0].dwFunc = kFuncMacro;
  m_rec->Kb.Keys[0].dwMacroID = 0xA1;
  m_rec->Kb.Keys[1].byModifier = kModLShift;  // Shift+A
  m_rec->Kb.dwCurEffect = 2;
  m_rec->Kb.wCurGameGroup = 1;
  m_rec->Kb.Led[2].dwParam = {4, 5, 1, 0};  // kept + 1: speed 3, brightness 4
  m_rec->Kb.Led[2].clr[0] = MakeRgb(0x11, 0x22, 0x33);

  // The apply under these flags sends six reports, one for each part of the profile.
  ASSERT_TRUE(Apply(0x8007));

  EXPECT_THAT(Kinds(), ElementsAre("cmd 83 00", "write 03 00", "write 08 a8", "write 05 cc",
                                   "write 04 c8", "write 03 00"));
  // 20 between the read request and its answer, 20 after the block is read, 10 after it went
  // back, 40 after the colour table, 25 after the macro chunk, 10 after the matrix, 10 after the
  // block, 500 and 20 at the end.
  EXPECT_THAT(m_clock.Sleeps(), ElementsAre(20, 20, 10, 40, 25, 10, 10, 500, 20));
  // Progress reaches 20 and 40 on the way and ends at 100.
  EXPECT_THAT(Positions(), ElementsAre(20, 40, 100));

  // The block first goes back as read, its bytes 13 and 14 cleared.
  const Bytes first(Sent(1).begin() + 8, Sent(1).begin() + 8 + 136);
  EXPECT_EQ(Sent(1)[4], 0);
  EXPECT_EQ(first[13], 0);
  EXPECT_EQ(first[14], 0);
  EXPECT_EQ(first[8 + 62], 0x5A);  // the keyboard's own block otherwise
  const Bytes cfg = BusBytes(BusState()["cfg"]);
  // The block is written twice: first as read, then with the profile's values.
  EXPECT_EQ(BusState()["cfgWrites"], 2);
  EXPECT_EQ(cfg[8 + 4], 0);
  // The effect goes out one higher than the record holds: dwCurEffect 2 becomes 3.
  EXPECT_EQ(cfg[8 + 5], 3);     // effect 3
  EXPECT_EQ(cfg[8 + 6], 0x21);  // game group 1
  // Effect 2's byte is at 8 + 18 + 2·2 + 1 = 31; the record's 4 and 5, each less one, give speed 3
  // and brightness 4, packed as 0x34.
  EXPECT_EQ(cfg[8 + 18 + 2 * 2 + 1], 0x34);

  // Colour table: 21 zero bytes, then 21 per effect.
  const Bytes& tab = Sent(2);
  EXPECT_EQ(tab[4], 0x40);
  // The 21 zero bytes come first, so effect 2's colour starts at 21 + 2·21 = 63 in the payload.
  EXPECT_EQ(Bytes(tab.begin() + 8, tab.begin() + 8 + 21), Bytes(21, 0));
  EXPECT_THAT(Bytes(tab.begin() + 8 + 21 + 42, tab.begin() + 8 + 21 + 45),
              ElementsAre(0x11, 0x22, 0x33));

  // The keyboard's matrix reads with the kind in byte 0.
  const Bytes matrix = BusBytes(BusState()["matrix"]);
  // Each matrix position takes four bytes; position 0 holds the macro key, so its kind byte is not
  // the 0 of a plain key.
  EXPECT_THAT(Bytes(matrix.begin(), matrix.begin() + 4), ElementsAre(0x10, 0, 1, 0));
  // Position 67 is A with left Shift; compare the same key without a modifier in the synced test.
  EXPECT_THAT(Bytes(matrix.begin() + 4 * 67, matrix.begin() + 4 * 68), ElementsAre(0, 0, 2, 4));
  EXPECT_THAT(Bytes(matrix.begin() + 4, matrix.begin() + 8), ElementsAre(2, 0, 0, 0));
  EXPECT_THAT(Bytes(matrix.begin() + 4 * 130, matrix.begin() + 4 * 131), ElementsAre(0, 0, 0, 0x58));
  EXPECT_THAT(Bytes(matrix.begin() + 4 * 132, matrix.begin() + 4 * 133), ElementsAre(0, 0, 0, 0x3A));
  EXPECT_THAT(Bytes(matrix.begin() + 4 * 180, matrix.begin() + 4 * 181),
              ElementsAre(0x04, 0, 0, 0xCD));
  // The macro's actions as the keyboard stores them in chunk 0.
  const Bytes chunk = BusBytes(BusState()["macros"]["0"]);
  EXPECT_THAT(Bytes(chunk.begin(), chunk.begin() + 6), ElementsAre(0, 1, 20, 0xE1, 0x8A, 0xE1));
  EXPECT_TRUE(m_log.Has("FwMatrix--------"));
  EXPECT_TRUE(m_log.Has("Macro(0xCC):"));
}

TEST_F(Kb816Test, TheConfigurationAloneAndAReset) {
  // Our configuration number is 0 and the default is 1; the reset flag chooses which one the
  // block's first byte carries.
  gVar.Kb.nOurCfg = 0;
  gVar.Kb.nDefCfg = 1;
  Plug();
  ASSERT_EQ(m_dev->FindHIDDevice(), 1);
  m_dev->m_bReset = 1;
  ASSERT_TRUE(Apply(0x02));
  // An apply that writes the reset clears the flag, so the next apply writes configuration 0
  // again.
  EXPECT_EQ(m_dev->m_bReset, 0);
  EXPECT_THAT(Kinds(), ElementsAre("cmd 83 00", "write 03 00", "write 08 a8", "write 03 00"));
  EXPECT_EQ(BusBytes(BusState()["cfg"])[0], 1);
  ASSERT_TRUE(Apply(0x02));
  EXPECT_EQ(BusBytes(BusState()["cfg"])[0], 0);
}

TEST_F(Kb816Test, GameGroupEffectWritesItsGroupsByPairs) {
  struct Case {
    uint32_t flags;
    uint16_t group;
    std::vector<std::string> kinds;
  };
  // With five groups the pairs are (0,1), (2,3) and (4), so group 3 writes only pair b0 and group
  // 4 only b4; group 7 is past the model's groups and nothing is sent.
  const Case cases[] = {
      {0x8007, 0,
       {"cmd 83 00", "write 03 00", "write 09 ac", "write 09 b0", "write 09 b4", "write 04 c8",
        "write 03 00"}},
      {0x12, 3, {"cmd 83 00", "write 03 00", "write 09 b0", "write 03 00"}},
      {0x10, 4, {"write 09 b4"}},
      {0x10, 7, {}},  // a group the model does not have
  };
  Plug();
  ASSERT_EQ(m_dev->FindHIDDevice(), 1);
  // Choosing the game-group effect makes the apply write the group colours.
  m_rec->Kb.dwCurEffect = gVar.Kb.nGaoshouIndex;
  m_rec->Kb.GameColors[3][67] = MakeRgb(0xA0, 0xB0, 0xC0);  // group 3, key A
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    m_rec->Kb.wCurGameGroup = c.group;
    ASSERT_TRUE(Apply(c.flags));
    EXPECT_EQ(Kinds(), c.kinds);
  }
  // Pair b0 holds groups 2 and 3; group 3's planes start at 396 and are 132 bytes each, so key A
  // is at 396 + 67, then +132 and +264.
  const Bytes pair = BusBytes(BusState()["ledMatrix"]["b0"]);
  ASSERT_GE(pair.size(), 396u + 264 + 68);
  EXPECT_EQ(pair[396 + 67], 0xC0);        // blue plane of group 3
  EXPECT_EQ(pair[396 + 132 + 67], 0xB0);  // green
  EXPECT_EQ(pair[396 + 264 + 67], 0xA0);  // red
  const Bytes cfg = BusBytes(BusState()["cfg"]);
  EXPECT_EQ(cfg[8 + 4], 1);
}

TEST_F(Kb816Test, AFailedTransferStopsTheApplyUnlessGoWithNoDev) {
  struct Case {
    uint8_t failCode;
    bool goWithNoDev;
    bool result;
    std::vector<std::string> kinds;
    const char* log;
  };
  const Case cases[] = {
      {0x04, false, false, {"cmd 83 00", "write 03 00", "write 08 a8"},
       "SetKeyMatrix error, err=0x1f"},
      {0x04, true, true, {"cmd 83 00", "write 03 00", "write 08 a8", "write 03 00"},
       "SetKeyMatrix error, err=0x1f"},
      {0x83, false, false, {}, "GetProfile error, err=0x1f"},
      {0x08, false, false, {"cmd 83 00", "write 03 00"}, "SetProfile error, err=0x1f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    Plug();
    ASSERT_EQ(m_dev->FindHIDDevice(), 1);
    gVar.nGoWithNoDev = c.goWithNoDev ? 1 : 0;
    // failCode picks the op whose report fails; a failed report is not recorded, so "write 04 c8"
    // never appears in these lists.
    m_failing->failCode = c.failCode;
    // With GoWithNoDev the apply goes on past the failed matrix write to the final block and
    // reports success.
    EXPECT_EQ(Apply(0x8007), c.result);
    EXPECT_EQ(Kinds(), c.kinds);
    EXPECT_TRUE(m_log.Has(c.log));
    // Progress still reaches 100 after a failure.
    EXPECT_EQ(Positions().back(), 100u);
  }
}

TEST_F(Kb816Test, SyncedMatrixKeepsTheKeyboardsEntriesWhereTheProfileHasNone) {
  gVar.Kb.bSyncKB = 1;
  Plug();
  ASSERT_EQ(m_dev->FindHIDDevice(), 1);
  ASSERT_TRUE(Apply(0x01));
  // With bSyncKB set, the matrix is read from the keyboard before it is written back.
  EXPECT_THAT(Kinds(), ElementsAre("cmd 84 c8", "write 04 c8"));
  EXPECT_THAT(m_clock.Sleeps(), ElementsAre(20, 20, 10, 500, 20));
  EXPECT_TRUE(m_log.Has("bSyncKB"));
  const Bytes matrix = BusBytes(BusState()["matrix"]);
  // Position 2 (F2 on the shipped keyboard) is not in this profile: its Fn redirect stays.
  EXPECT_THAT(Bytes(matrix.begin() + 8, matrix.begin() + 12), ElementsAre(2, 0, 0, 1));
  // The same key A as in the full apply, now without left Shift, so its modifier byte is 0.
  EXPECT_THAT(Bytes(matrix.begin() + 4 * 67, matrix.begin() + 4 * 68), ElementsAre(0, 0, 0, 4));
}

TEST_F(Kb816Test, WithoutARecordIdOrAWindow) {
  Plug();
  ASSERT_EQ(m_dev->FindHIDDevice(), 1);
  m_rec->dwID = 0;
  // A record with id 0 is refused before any report is sent.
  EXPECT_FALSE(Apply(0x8007));
  EXPECT_TRUE(Kinds().empty());
  m_rec->dwID = 7;
  // With no live window the apply still succeeds and logs hWnd=0, but posts no progress.
  m_window.alive = false;
  EXPECT_TRUE(Apply(0x02));
  EXPECT_TRUE(m_log.Has("ApplySetting: hWnd=0"));
  EXPECT_TRUE(Positions().empty());
  EXPECT_EQ(m_clock.Sleeps().back(), 20u);
}

TEST_F(Kb816Test, ReadStateAfterAnApply) {
  Plug();
  ASSERT_EQ(m_dev->FindHIDDevice(), 1);
  m_rec->Kb.dwCurEffect = 4;
  ASSERT_TRUE(Apply(0x8007));
  const StateRead read = m_dev->ReadState(std::nullopt);
  ASSERT_TRUE(read.state) << read.error;
  EXPECT_EQ(read.state->profile, 1);
  // Effect 4 reads back as 4, so the one added on the way out is taken off again when the state is
  // read.
  EXPECT_EQ(read.state->detail["cfg"]["effect"], 4);
  EXPECT_EQ(read.state->detail["cfg"]["marker"], true);
  json a;
  for (const json& k : read.state->detail["matrix"]["keys"])
    if (k["position"] == 67) a = k;
  EXPECT_EQ(a["kind"], "key");
  EXPECT_EQ(a["usage"], "0x4");
  // Asking for profile 2 yields no state.
  EXPECT_FALSE(m_dev->ReadState(2).state);
}

}  // namespace
}  // namespace varnel
