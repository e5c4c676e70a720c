// The pad's device object over the emulated pad of data/models/Pad/emulator.json: finding and
// identifying it, the apply's one write, its pauses, progress, refusals and failures, and the
// look-up and an apply meeting on the handle.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "DeviceTestSupport.h"
#include "config/AppConfig.h"
#include "device/pad/DevPad.h"
#include "emulator/EmuBus.h"
#include "hid/HidTrace.h"
#include "platform/Clock.h"
#include "platform/NumberText.h"
#include "platform/UiPort.h"
#include "store/ProfileDefaults.h"
#include "store/ProfileRecord.h"

namespace varnel {
namespace {

using nlohmann::json;
using test::LogCapture;
using test::RecordingSink;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The progress argument passed to every apply here.
constexpr uint32_t kProgress = 1067;
// The pad's only path on the emulated bus, used to aim faults at it.
constexpr const char* kPath = "emu:pad/0";
// The default effect record 0 with all seven colours (mask 0xFFFF): code 1, speed 2, code 4.
constexpr const char* kDefaultColours = "ff00000000ff00ff008000fffac603fa036affffff";

// Parses the shipped pad description afresh on each call, so each test can edit its own copy.
json ShippedDescription() {
  return json::parse(
      test::ReadFile(std::string(VARNEL_SOURCE_DIR) + "/data/models/Pad/emulator.json"));
}

// One feature transfer read back from the trace file; op gets " failed" appended when the transfer
// did not succeed.
struct Transfer {
  std::string op;
  std::string hex;  // without the report id
};

class PadTest : public ::testing::Test {
 protected:
  // Resets the globals to a standard pad whose configured two-byte code is 18 34, and loads the
  // pad defaults into a record with a nonzero ID.
  PadTest() : m_scopedClock(m_clock), m_scopedUi(m_ui) {
    gVar = GVar{};
    gVar.nPadFw = kPadFwStd;
    gVar.Pad.wVid = 0x258a;
    gVar.Pad.wPid = 0x1003;
    gVar.Pad.byPsd = {0x18, 0x34};
    m_rec = MakeZeroProfile();
    m_rec->dwID = 0x123456;
    LoadPadRecordDefault(*m_rec);
  }
  ~PadTest() override {
    m_dev.reset();
    gVar = GVar{};
  }

  // Builds a new bus from the description, with an optional edit of the first device's state. It
  // then starts a trace file in the temporary folder and makes the pad object over that trace. A
  // later call replaces all three, which the case loops rely on.
  void Plug(const std::function<void(json& state)>& edit = {}) {
    json d = ShippedDescription();
    if (edit) edit(d["devices"][0]["state"]);
    EmuDescriptionResult r = LoadEmuDescription(d.dump());
    ASSERT_TRUE(r.description) << r.error;
    std::string error;
    m_bus = EmuBus::Create(std::move(*r.description), &error);
    ASSERT_TRUE(m_bus) << error;
    m_trace.emplace(*m_bus, (m_dir.path() / "trace.jsonl").string());
    m_dev = std::make_unique<CDevPad>(gVar.nPadFw, &m_window, &*m_trace);
  }
  // Moves the mark past the look-up's transfers, so Written shows only what a later apply sends.
  bool Find() {
    const int found = m_dev->FindHIDDevice();
    m_mark = Trace().size();
    return found == 1;
  }
  // Every apply here uses flags 0x8007; when no sink is given, the fixture's window receives the
  // progress.
  bool Apply(DeviceEventSink* window = nullptr) {
    m_clock.ClearSleeps();
    m_mark = Trace().size();
    return m_dev->ApplySetting(*m_rec, window ? window : &m_window, kProgress, 0x8007);
  }
  // Reads the trace back one JSON line at a time and keeps only feature transfers. substr(2) drops
  // the two hex digits of the report id.
  std::vector<Transfer> Trace() const {
    std::vector<Transfer> out;
    const std::string text = test::ReadFile(m_dir.path() / "trace.jsonl");
    size_t pos = 0;
    while (pos < text.size()) {
      const size_t end = text.find('\n', pos);
      const json j = json::parse(text.substr(pos, end - pos));
      if (j["op"] == "set_feature" || j["op"] == "get_feature")
        out.push_back({std::string(j["op"]) + (j["ok"] == true ? "" : " failed"),
                       j["data"].get<std::string>().substr(2)});
      // A last line without a newline makes end npos, so substr takes the rest and pos jumps to
      // the end.
      pos = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
  }
  // What the apply sent: the hex of each written block.
  std::vector<std::string> Written() const {
    std::vector<std::string> out;
    const auto all = Trace();
    for (size_t i = m_mark; i < all.size(); ++i)
      if (all[i].op == "set_feature") out.push_back(all[i].hex);
    return out;
  }
  std::vector<uint32_t> Positions() const {
    std::vector<uint32_t> out;
    for (const auto& e : m_window.Events()) out.push_back(e.wParam);
    return out;
  }
  // Direct access to the scripted backend, for injecting faults per transfer or per path.
  ScriptedHidBackend& Bus() { return m_bus->Scripted(); }

  VirtualClock m_clock;
  ScopedClock m_scopedClock;
  RecordingUiPort m_ui;
  ScopedUiPort m_scopedUi;
  LogCapture m_log{1};
  test::TempDir m_dir;
  RecordingSink m_window;
  std::unique_ptr<EmuBus> m_bus;
  std::optional<HidTrace> m_trace;
  std::unique_ptr<CDevPad> m_dev;
  std::unique_ptr<ProfileRecord> m_rec;
  size_t m_mark = 0;
};

// ---- Finding the pad ------------------------------------------------------------------------------

TEST_F(PadTest, FindsThePadByItsCode) {
  struct Case {
    const char* name;
    const char* padCode;
    std::array<uint8_t, 2> configured;
    bool found;
    const char* message;  // the "Warning" box, empty for none
  };
  // The second case finds a pad with code 0102 because the configured second byte is 0 and is
  // therefore not compared.
  const Case cases[] = {
      {"matching code", "1834", {0x18, 0x34}, true, ""},
      {"configured code with a zero byte is not checked", "0102", {0x18, 0x00}, true, ""},
      {"other code", "0102", {0x18, 0x34}, false, "Pad Pd Error: 0102, 1834"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gVar.Pad.byPsd = c.configured;
    // Each case plugs a fresh bus with the pad's code replaced in its state.
    Plug([&](json& s) { s["code"] = c.padCode; });
    const size_t seen = m_ui.Messages().size();
    EXPECT_EQ(Find(), c.found);
    EXPECT_EQ(m_dev->IsConnected(), c.found);
    EXPECT_EQ(m_dev->GetHandle(), kNullHidHandle);  // the pad's handle is its driver's
    const auto all = m_ui.Messages();
    // Only the messages raised during this case's look-up are compared.
    const std::vector<UiMessage> messages(all.begin() + static_cast<long>(seen), all.end());
    if (c.message[0] == 0) {
      EXPECT_THAT(messages, IsEmpty());
    } else {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0].text, c.message);
      EXPECT_EQ(messages[0].caption, "Warning");
      EXPECT_TRUE(m_log.Has(c.message));
      EXPECT_EQ(m_dev->Info().extra["notFoundBecause"],
                "the pad's identification code 0102 is not the configured one");
    }
  }
  EXPECT_TRUE(m_log.Has("CDrvPad  FindDev: looking for VID_258a&PID_1003"));
}

TEST_F(PadTest, AnUnreadablePadOrNoneIsNotConnected) {
  Plug();
  // Every transfer on the pad's path fails with IoError. The look-up's read is therefore tried
  // with three 200 ms pauses, yet "GetCommand err=31" is logged once; 31 is the 0x1f of the other
  // log line.
  Bus().FailAlways(HidStatus::IoError, kPath);
  EXPECT_FALSE(Find());
  EXPECT_FALSE(m_dev->IsConnected());
  EXPECT_EQ(m_dev->Info().extra["notFoundBecause"], "the pad did not give its general block");
  EXPECT_EQ(m_log.Count("GetCommand err=31"), 1u);
  EXPECT_TRUE(m_log.Has("FindDev: Get general data error, err=0x1f"));
  EXPECT_THAT(m_clock.Sleeps(), ElementsAre(200, 200, 200));

  // With a product ID that no emulated device has, no handle is found and no message box appears.
  gVar.Pad.wPid = 0x1004;  // no such pad
  EXPECT_FALSE(Find());
  EXPECT_TRUE(m_log.Has("m_hGeneral=0x0"));
  EXPECT_THAT(m_ui.Messages(), IsEmpty());
}

// ---- The apply --------------------------------------------------------------------------------------

TEST_F(PadTest, ApplyWritesTheCurrentEffectBehindThePadsOwnCode) {
  Plug();
  ASSERT_TRUE(Find());
  // Effect record 3 is effect code 4.
  m_rec->Pad.dwCurEffect = 3;  // code 4: byte 4 counts the colours
  m_rec->Pad.Eft[3].dwParam = {0x17, 80, 6, 0};
  m_rec->Pad.Eft[3].dwColorMask = 0x7F;
  ASSERT_TRUE(Apply());
  // The block reads 18 34 (the pad's own code), then 04 (the effect code), then 27. That 27 is
  // brightness 80 as 2 in the high nibble and speed 0x17 cut to 7 in the low one. Then comes 07
  // (seven colours from mask 0x7F), followed by the seven default colours.
  EXPECT_THAT(Written(), ElementsAre(std::string("18340427") + "07" + kDefaultColours));
  // Progress runs 20, 80, 100, and a 500 ms pause follows the 20 ms one.
  EXPECT_THAT(Positions(), ElementsAre(20, 80, 100));
  EXPECT_THAT(m_clock.Sleeps(), ElementsAre(20, 500));
  EXPECT_TRUE(m_log.Has("Apply_PAD_STD"));
  EXPECT_TRUE(m_log.Has("General(Save):-------------"));
  // What the pad keeps is what read shows.
  const StateRead st = m_dev->ReadState(std::nullopt);
  ASSERT_TRUE(st.state) << st.error;
  // Reading the state back from the emulated pad shows the effect and option that were written.
  EXPECT_EQ(st.state->detail["general"]["effect"], 4);
  EXPECT_EQ(st.state->detail["general"]["option"], 7);
}

TEST_F(PadTest, ApplyWithoutAWindowPostsNothingAndDoesNotWaitForIt) {
  Plug();
  ASSERT_TRUE(Find());
  RecordingSink gone;
  // A sink marked not alive stands for a closed window. No event reaches it, the log shows hWnd=0
  // and the 500 ms pause is skipped, yet the block is still written once.
  gone.alive = false;
  ASSERT_TRUE(Apply(&gone));
  EXPECT_TRUE(m_log.Has("hWnd=0"));
  EXPECT_THAT(gone.Events(), IsEmpty());
  EXPECT_THAT(m_clock.Sleeps(), ElementsAre(20));
  EXPECT_EQ(Written().size(), 1u);
}

TEST_F(PadTest, ApplyRefusesWithoutWriting) {
  struct Case {
    const char* name;
    std::function<void(ProfileRecord&)> record;
    const char* padCode;
    bool goWithNoDev;
    bool written;
    std::vector<uint32_t> positions;
    const char* message;  // the "Error" box, empty for none
  };
  // A zero ID is refused before any progress, while effect 11 is refused after progress 20. A
  // different pad code raises an error box naming both codes, unless nGoWithNoDev is set; in that
  // case the block is written and progress runs to 100.
  const std::vector<Case> cases = {
      {"record without ID", [](ProfileRecord& r) { r.dwID = 0; }, "1834", false, false, {}, ""},
      {"current effect beyond the records", [](ProfileRecord& r) { r.Pad.dwCurEffect = 11; },
       "1834", false, false, {20}, ""},
      {"other pad", {}, "0102", false, false, {20}, "Pad Psd unmatch: dev=0102, cfg=1834"},
      {"other pad, GoWithNoDev", {}, "0102", true, true, {20, 80, 100}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gVar.nGoWithNoDev = c.goWithNoDev ? 1 : 0;
    // A zero second byte lets the look-up accept any code. The full code is set just after, so it
    // is the apply that checks it.
    gVar.Pad.byPsd = {0x18, 0x00};  // found whatever its code, checked at apply
    Plug([&](json& s) { s["code"] = c.padCode; });
    ASSERT_TRUE(Find());
    gVar.Pad.byPsd = {0x18, 0x34};
    // Each case starts from a fresh default record with ID 1, before its own edit.
    m_rec = MakeZeroProfile();
    m_rec->dwID = 1;
    LoadPadRecordDefault(*m_rec);
    if (c.record) c.record(*m_rec);
    const size_t seen = m_ui.Messages().size();
    RecordingSink window;
    EXPECT_EQ(Apply(&window), c.written);
    EXPECT_EQ(Written().size(), c.written ? 1u : 0u);
    std::vector<uint32_t> positions;
    for (const auto& e : window.Events()) positions.push_back(e.wParam);
    EXPECT_EQ(positions, c.positions);
    const auto all = m_ui.Messages();
    const std::vector<UiMessage> messages(all.begin() + static_cast<long>(seen), all.end());
    if (c.message[0] == 0) {
      EXPECT_THAT(messages, IsEmpty());
    } else {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0].text, c.message);
      EXPECT_EQ(messages[0].caption, "Error");
      EXPECT_EQ(messages[0].icon, UiIcon::Warning);
    }
  }
}

TEST_F(PadTest, FailedTransfersEndTheApplyUnlessGoWithNoDev) {
  struct Case {
    const char* name;
    bool readFails;  // else the write fails
    bool goWithNoDev;
    bool result;
    std::vector<std::string> written;
    std::vector<uint32_t> positions;
    const char* log;
  };
  // The code bytes of a block that could not be read are zero.
  const std::string unread = std::string("00000142") + "00" + kDefaultColours;
  // With nGoWithNoDev a failed read still leads to a write, of the unread block; a failed write
  // gives true but leaves Written empty.
  const std::vector<Case> cases = {
      {"read fails", true, false, false, {}, {20}, "Get general data error, err=0x1f"},
      {"write fails", false, false, false, {}, {20}, "Set general data error, err=0x1f"},
      {"read fails, GoWithNoDev", true, true, true, {unread}, {20, 80, 100}, "GetCommand err=31"},
      {"write fails, GoWithNoDev", false, true, true, {}, {20, 80, 100}, "SendCommand err=31"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gVar.nGoWithNoDev = c.goWithNoDev ? 1 : 0;
    Plug();
    ASSERT_TRUE(Find());  // transfer 1
    // Transfer 2 is the apply's read; its three attempts, or the write's three after it.
    const size_t first = c.readFails ? 2 : 3;
    for (size_t n = first; n < first + 3; ++n) Bus().FailTransfer(n, HidStatus::IoError, kPath);
    RecordingSink window;
    m_clock.ClearSleeps();
    m_mark = Trace().size();
    EXPECT_EQ(m_dev->ApplySetting(*m_rec, &window, kProgress, 0x8007), c.result);
    // Written keeps only ops named exactly set_feature, so failed writes are left out of it.
    EXPECT_EQ(Written(), c.written);
    std::vector<uint32_t> positions;
    for (const auto& e : window.Events()) positions.push_back(e.wParam);
    EXPECT_EQ(positions, c.positions);
    EXPECT_TRUE(m_log.Has(c.log));
    size_t failed = 0;
    const auto trace = Trace();
    for (size_t i = m_mark; i < trace.size(); ++i)
      failed += trace[i].op.find("failed") != std::string::npos;
    // Each case records exactly three failed transfers after the mark, one per attempt.
    EXPECT_EQ(failed, 3u);
  }
}

// ---- The look-up and the apply on one handle -------------------------------------------------------

TEST_F(PadTest, LookUpAndApplyMayMeet) {
  Plug();
  ASSERT_TRUE(Find());
  // The apply thread passes no window and flags 0 while the main thread repeats the look-up on the
  // same object. The checks are that the pad stays connected and that no transfer anywhere in the
  // trace failed.
  std::thread apply([&] {
    for (int i = 0; i < 20; ++i) m_dev->ApplySetting(*m_rec, nullptr, kProgress, 0);
  });
  for (int i = 0; i < 20; ++i) m_dev->FindHIDDevice();
  apply.join();
  EXPECT_TRUE(m_dev->IsConnected());
  for (const Transfer& t : Trace()) EXPECT_EQ(t.op.find("failed"), std::string::npos) << t.op;
}

}  // namespace
}  // namespace varnel
