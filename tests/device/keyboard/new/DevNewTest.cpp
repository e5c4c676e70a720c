// The "New" keyboards' device objects over the emulated keyboards: pairing and keeping the
// pairs, the apply's reports, their order and pauses, failures with and without GoWithNoDev,
// chunked transfers, live data and the state `read` shows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "DeviceTestSupport.h"
#include "EmuBusSupport.h"
#include "MacroTestSupport.h"
#include "config/AppConfig.h"
#include "config/DeviceModel.h"
#include "config/KbKeys.h"
#include "config/LangText.h"
#include "device/DevMatch.h"
#include "device/keyboard/new/DevNew.h"
#include "device/keyboard/new/KbNewCodec.h"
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
using test::LogCapture;
using test::RecordingSink;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Passed as the progress message number to every ApplySetting call in this file; the tests only
// pass it through and read back the positions.
constexpr uint32_t kProgress = 1067;
// Effect count given to LoadKbRecordDefault, MakeCfg and MakeRgbTab, and the number of names put
// into tc_kb_led. The expected images are built with the same count the apply uses, so they match
// byte for byte.
constexpr size_t kEffects = 14;

// Passes everything to the emulated bus and keeps the feature reports. After a probe it waits
// until a notify interface has answered (the probe window passes in no time on the virtual
// clock); set-features whose op is failOp fail.
class Recorder final : public HidBackend {
 public:
  // Holds the inner backend by reference, so the bus must outlive the recorder. The fixture
  // declares m_bus before m_rec_backend, so the recorder is destroyed first.
  explicit Recorder(HidBackend& inner) : m_inner(inner) {}
  // Matched against byte 1, the op, of each set-feature. A match returns IoError without reaching
  // the bus, but the attempt has already been recorded.
  std::optional<uint8_t> failOp;

  // One recorded report: set is true for a set-feature as sent, and false for the buffer a
  // get-feature filled.
  struct Sent {
    bool set;
    std::vector<uint8_t> data;
  };
  // Returns a copy taken under the mutex, so callers can iterate without holding the lock.
  std::vector<Sent> Reports() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sent;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sent.clear();
  }

  std::vector<HidInterfaceInfo> Enumerate() override { return m_inner.Enumerate(); }
  HidResult<HidHandle> Open(const std::string& path, HidOpenAccess access) override {
    return m_inner.Open(path, access);
  }
  // Recording comes before the failOp check. That is why each retry of a failing write shows up as
  // its own entry in Kinds.
  HidStatus SetFeature(HidHandle handle, std::span<const uint8_t> report) override {
    Keep(true, report);
    if (failOp && report.size() > 1 && report[1] == *failOp) return HidStatus::IoError;
    const HidStatus s = m_inner.SetFeature(handle, report);
    // Only a probe (op 0xAA) that the bus accepted waits for the answering handle; a rejected
    // probe returns at once.
    if (s == HidStatus::Ok && report.size() > 1 && report[1] == 0xAA) {
      EXPECT_TRUE(test::WaitUntil([] { return AnsweringHandle() != kNullHidHandle; }));
    }
    return s;
  }
  // Only successful reads are kept, with the buffer as the bus filled it. Kinds and Written skip
  // these entries because set is false.
  HidResult<size_t> GetFeature(HidHandle handle, std::span<uint8_t> report) override {
    const HidResult<size_t> r = m_inner.GetFeature(handle, report);
    if (r.ok()) Keep(false, report);
    return r;
  }
  HidResult<size_t> Read(HidHandle handle, std::span<uint8_t> buffer, uint32_t timeoutMs,
                         HidStopSignal* stop) override {
    return m_inner.Read(handle, buffer, timeoutMs, stop);
  }
  HidResult<size_t> Write(HidHandle handle, std::span<const uint8_t> report) override {
    return m_inner.Write(handle, report);
  }
  void Close(HidHandle handle) override { m_inner.Close(handle); }

 private:
  // Copies the span, so the record stays valid after the caller reuses its buffer.
  void Keep(bool set, std::span<const uint8_t> report) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sent.push_back({set, std::vector<uint8_t>(report.begin(), report.end())});
  }
  HidBackend& m_inner;
  mutable std::mutex m_mutex;
  std::vector<Sent> m_sent;
};

// The path is relative to VARNEL_SOURCE_DIR. json::parse throws on malformed text, which fails the
// test.
json Description(const char* file) {
  return json::parse(test::ReadFile(std::string(VARNEL_SOURCE_DIR) + "/" + file));
}

// A plain layout key at the given matrix and LED positions, with nFnInx set to -1.
KeyItem Key(uint8_t vk, uint32_t matrix, uint32_t led) {
  KeyItem k;
  k.dwFunc = kFuncLayoutKey;
  k.byKey = vk;
  k.dwMatrixInx = matrix;
  k.dwLedInx = led;
  k.nFnInx = -1;
  return k;
}

class KbNewTest : public ::testing::Test {
 protected:
  // Each test starts from a fresh GVar with one keyboard model. The scoped members install the
  // virtual clock and the recording UI port for the fixture's lifetime. Each is declared right
  // after the object it installs, so that object already exists when it is built.
  KbNewTest() : m_scopedClock(m_clock), m_scopedUi(m_ui) {
    gVar = GVar{};
    gVar.nKbFw = 24;
    KbModel& kb = gVar.Kb;
    kb.wVid = 0x258a;
    kb.wPid = 0x0120;
    kb.LedEft = DefaultKbLedEffects();
    // Effect 13 is the one whose apply adds colour-group writes, and groups 0 and 1 are written
    // for it, as the per-key test's "w 06 00" and "w 06 01" show.
    kb.nGaoshouIndex = 13;
    kb.nGaoshouGroupNum = 2;
    // Identity plane order: a colour's red goes to plane 0, green to plane 1 and blue to plane 2,
    // each plane being 126 bytes in the per-key test.
    kb.byRGBIndex = {0, 1, 2};
    // With zero the apply writes the matrix without first reading the keyboard's own; the sync
    // test sets it to 1.
    kb.bSyncKB = 0;
    for (size_t i = 0; i < kEffects; ++i) tc_kb_led[i] = "effect";
    g_defKEY = {};
    // Matrix positions 0, 10 and 20 put these keys' entries at bytes 0, 40 and 80 of the matrix
    // image, because each entry takes 4 bytes.
    g_defKEY[0] = Key(0x1B, 0, 0);    // Esc
    g_defKEY[1] = Key(0x41, 10, 10);  // A
    g_defKEY[2] = Key(0x42, 20, 20);  // B
    kb.nUIKeyNum = 3;
    TheMacroList().Clear();
    // The id must be nonzero; with id 0 the apply refuses and writes nothing.
    m_rec = MakeZeroProfile();
    m_rec->dwID = 0x123456;
    LoadKbRecordDefault(*m_rec, kEffects);
  }
  // The device is released first, so it no longer uses the backend or the parameter slots when
  // they are freed. The globals are then reset for the next test.
  ~KbNewTest() override {
    m_dev.reset();
    ReleaseAllDevParams();
    TheMacroList().Clear();
    ResetLangText();
    g_defKEY = {};
    gVar = GVar{};
  }

  // If the bus cannot be built, ASSERT_TRUE returns from Plug and leaves m_dev unset; the caller's
  // next use of it stops the test.
  void Plug(const char* file = "data/models/New/emulator.json",
            const std::function<void(json&)>& edit = {}) {
    json d = Description(file);
    if (edit) edit(d);
    std::string error;
    m_bus = test::MakeEmuBus(d, &error);
    ASSERT_TRUE(m_bus) << error;
    m_rec_backend = std::make_unique<Recorder>(*m_bus);
    // The device talks only to the recorder, so every report it exchanges with the bus is visible
    // to Kinds and Written.
    m_dev = std::make_unique<CDevNewSet>(&m_owner, m_rec_backend.get());
  }
  // The state of the bus device at this index in its dump; the pair tests use 0 and 1 for the two
  // keyboards.
  json BusState(size_t device = 0) const {
    return m_bus->DumpState()["devices"][device]["state"];
  }
  // Sleeps and recorded reports are cleared first, so the checks after a call see that apply
  // alone.
  bool Apply(uint32_t flags, DeviceEventSink* window = nullptr) {
    m_clock.ClearSleeps();
    m_rec_backend->Clear();
    return m_dev->ApplySetting(*m_rec, window, kProgress, flags);
  }
  // "w 03 00" for each chunk written, "r 84 00" for each read request.
  std::vector<std::string> Kinds() const {
    // Bit 7 of the op marks a read request: 0x84 prints as "r 84 00" and 0x03 as "w 03 00". The
    // third field is byte 2, for example the colour group number in "w 06 01".
    std::vector<std::string> out;
    for (const auto& s : m_rec_backend->Reports()) {
      if (!s.set) continue;
      char buf[24];
      std::snprintf(buf, sizeof buf, "%s %02x %02x", (s.data[1] & 0x80) ? "r" : "w", s.data[1],
                    s.data[2]);
      out.push_back(buf);
    }
    return out;
  }
  // The payloads written with op, chunks joined.
  std::vector<uint8_t> Written(uint8_t op) const {
    // Read requests use their own op (0x84 for 0x04), so they are never joined in with the writes.
    std::vector<uint8_t> out;
    for (const auto& s : m_rec_backend->Reports()) {
      if (!s.set || s.data[1] != op) continue;
      // The length is little-endian in bytes 6 and 7, and the payload starts at byte 8. A header
      // ending 0xE8 0x01 adds 488 bytes.
      const size_t len = s.data[6] | s.data[7] << 8;
      out.insert(out.end(), s.data.begin() + 8, s.data.begin() + 8 + static_cast<long>(len));
    }
    return out;
  }

  VirtualClock m_clock;
  ScopedClock m_scopedClock;
  RecordingUiPort m_ui;
  ScopedUiPort m_scopedUi;
  LogCapture m_log{1};
  RecordingSink m_owner;
  RecordingSink m_window;
  // The declaration order fixes destruction: m_dev goes before the recorder, and the recorder
  // before the bus.
  std::unique_ptr<EmuBus> m_bus;
  std::unique_ptr<Recorder> m_rec_backend;
  std::unique_ptr<CDevNewSet> m_dev;
  std::unique_ptr<ProfileRecord> m_rec;
};

// ---- Pairs --------------------------------------------------------------------------------------

TEST_F(KbNewTest, KeepsOnePairPerMatchedKeyboardUntilClearHandle) {
  // This description yields two pairs. FindHIDDevice still returns 1, and the first pair becomes
  // current.
  Plug("data/emulator/newkb.json");
  ASSERT_EQ(m_dev->FindHIDDevice(), 1);
  const std::vector<CDevNew*> pairs = m_dev->Pairs();
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(m_dev->Current(), pairs[0]);
  EXPECT_NE(pairs[0]->GetHandle(), pairs[1]->GetHandle());
  EXPECT_EQ(m_dev->GetHandle(), pairs[0]->GetHandle());
  EXPECT_EQ(m_dev->GetPid(), 0x0120);
  // Info's extra JSON lists every pair and gives the index of the current one.
  const json info = m_dev->Info().extra;
  EXPECT_EQ(info["current"], 0);
  EXPECT_EQ(info["devices"].size(), 2u);
  EXPECT_EQ(info["devices"][1]["psd"], "4e4b310000000002");

  // Finding again keeps the current keyboard's pair as it is.
  CDevNew* current = m_dev->Current();
  // A second find must not rebuild the current pair: the same CDevNew pointer stays current.
  ASSERT_EQ(m_dev->FindHIDDevice(), 1);
  EXPECT_EQ(m_dev->Current(), current);
  EXPECT_EQ(m_dev->Pairs().size(), 2u);

  // ClearHandle drops every pair and frees all parameter slots; with no current keyboard, the
  // apply below fails.
  m_dev->ClearHandle();
  EXPECT_TRUE(m_dev->Pairs().empty());
  EXPECT_EQ(m_dev->GetHandle(), kNullHidHandle);
  for (const DevParamSlot& slot : DevParamSlots()) EXPECT_TRUE(slot.IsFree());
  EXPECT_FALSE(m_dev->ApplySetting(*m_rec, nullptr, kProgress, 0x8007));
}

TEST_F(KbNewTest, ApplyWritesTheCurrentKeyboardOnly) {
  Plug("data/emulator/newkb.json");
  ASSERT_EQ(m_dev->FindHIDDevice(), 1);
  // Flags 0x02 change the first keyboard's cfg state, while the second keeps its initial "00".
  ASSERT_TRUE(Apply(0x02));
  EXPECT_NE(BusState(0)["cfg"], "00");
  EXPECT_EQ(BusState(1)["cfg"], "00");
}

// ---- Apply --------------------------------------------------------------------------------------

TEST_F(KbNewTest, FullApplyInItsOrderWithItsPauses) {
  // A macro that presses and then releases A, 10 ms each. It is bound below to key 2, which is B
  // at matrix position 20.
  StMacro m = test::MacroOf({test::Act(0x41, 1, 10), test::Act(0x41, 0, 10)}, 0x77);
  ASSERT_TRUE(TheMacroList().Add(m));
  m_rec->Kb.Keys[2].dwFunc = kFuncMacro;
  m_rec->Kb.Keys[2].dwMacroID = 0x77;
  Plug();
  ASSERT_EQ(m_dev->FindHIDDevice(), 1);
  // Flags 0x8007 send every part: matrix, macro data, configuration with its read-back, and the
  // colour table.
  ASSERT_TRUE(Apply(0x8007, &m_window));

  EXPECT_THAT(Kinds(), ElementsAre("w 03 00", "w 05 00", "w 04 00", "r 84 00", "w 0a 00"));
  EXPECT_THAT(m_clock.Sleeps(), ElementsAre(20,          // start
                                            30, 20,      // after FillMatrix; matrix chunk
                                            30, 20,      // macro data; its chunk
                                            30, 20,      // configuration; its chunk
                                            30, 20, 20,  // read-back: request, answer
                                            20,          // colour table
                                            500));       // with a window
  std::vector<uint32_t> positions;
  // wParam carries the progress position: 20, 40 and 100 in this apply.
  for (const auto& e : m_window.Events()) positions.push_back(e.wParam);
  EXPECT_THAT(positions, ElementsAre(20, 40, 100));

  const json st = BusState();
  // Matrix: Esc at 0, A at 10, the macro at 20 in buffer 1.
  std::vector<uint8_t> matrix(kbnew::kMatrixLen, 0);
  matrix[3] = 0x29;
  matrix[43] = 0x04;
  matrix[80] = 0x03;
  matrix[81] = 0x01;  // loop mode 0
  matrix[82] = 0x01;  // loop count 1
  EXPECT_EQ(Written(0x03), matrix);
  EXPECT_EQ(ParseHexBytes(st["macros"].get<std::string>()), kbnew::MacroImage(m));
  // The expected bytes come from the codec functions with the same inputs. This test checks what
  // is sent and where; the codec tests check the encoding.
  const kbnew::CfgBlock cfg = kbnew::MakeCfg(m_rec->Kb, kEffects, gVar.Kb, g_defKEY);
  EXPECT_EQ(Written(0x04), std::vector<uint8_t>(cfg.begin(), cfg.end()));
  EXPECT_EQ(Written(0x0A), kbnew::MakeRgbTab(m_rec->Kb, kEffects, gVar.Kb));
  EXPECT_EQ(st["rgbTab"], ToHex(kbnew::MakeRgbTab(m_rec->Kb, kEffects, gVar.Kb)));
}

TEST_F(KbNewTest, PerKeyEffectWritesEveryColourGroupAndReadsItBack) {
  m_rec->Kb.dwCurEffect = 13;
  // The group 1 colour of key 1, whose LED index is 10.
  m_rec->Kb.GameColors[1][1] = MakeRgb(0x11, 0x22, 0x33);
  Plug();
  ASSERT_EQ(m_dev->FindHIDDevice(), 1);
  ASSERT_TRUE(Apply(0x06));
  // Each group is written and then read back; this effect sends no colour table.
  EXPECT_THAT(Kinds(), ElementsAre("w 04 00", "r 84 00",  // no colour table
                                   "w 06 00", "r 86 00", "w 06 01", "r 86 01"));
  const json groups = BusState()["groups"];
  EXPECT_EQ(groups["0"], "00");
  // With byRGBIndex {0, 1, 2} and 126-byte planes, LED 10's red lands at 10, its green at 136 and
  // its blue at 262.
  std::vector<uint8_t> g1(kbnew::kGroupLen, 0);
  g1[10] = 0x11;
  g1[126 + 10] = 0x22;
  g1[252 + 10] = 0x33;
  std::vector<uint8_t> stored = ParseHexBytes(groups["1"].get<std::string>()).value();
  stored.resize(kbnew::kGroupLen);  // the state leaves out trailing zeros
  EXPECT_EQ(stored, g1);

  // Another effect: no colour groups, whatever the flags.
  m_rec->Kb.dwCurEffect = 1;
  // With another effect and flags 0x14, nothing at all is sent, configuration included.
  ASSERT_TRUE(Apply(0x14));
  EXPECT_TRUE(Kinds().empty());
}

TEST_F(KbNewTest, ARecordWithoutIdWritesNothing) {
  Plug();
  ASSERT_EQ(m_dev->FindHIDDevice(), 1);
  // The id is cleared after the keyboard was found, so the refusal comes from the record and not
  // from a missing keyboard.
  m_rec->dwID = 0;
  EXPECT_FALSE(Apply(0x8007));
  EXPECT_TRUE(Kinds().empty());
}

TEST_F(KbNewTest, AFailedWriteEndsTheApplyUnlessGoWithNoDev) {
  struct Case {
    uint8_t op;
    const char* log;
    std::vector<std::string> sent;  // up to and including the failed write
  };
  // Each case fails one op; in the later cases the earlier parts have already gone through.
  const Case cases[] = {
      {0x03, "SetMatrix failed", {"w 03 00"}},
      {0x04, "SetLED failed", {"w 03 00", "w 04 00"}},
      {0x84, "GetLED failed", {"w 03 00", "w 04 00", "r 84 00"}},
      {0x0A, "SetLedRgbTab error", {"w 03 00", "w 04 00", "r 84 00", "w 0a 00"}},
  };
  Plug();
  ASSERT_EQ(m_dev->FindHIDDevice(), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    m_rec_backend->failOp = c.op;
    gVar.nGoWithNoDev = 0;
    EXPECT_FALSE(Apply(0x8007));
    std::vector<std::string> expected;
    for (const std::string& k : c.sent) {
      expected.push_back(k);
      // This compares addresses, so only the last element is tripled, even if an earlier entry
      // holds the same text. For op 0x04 the expectation is "w 03 00" once, then "w 04 00" three
      // times.
      if (&k == &c.sent.back()) expected.insert(expected.end(), 2, k);  // tried 3 times
    }
    EXPECT_EQ(Kinds(), expected);
    EXPECT_TRUE(m_log.Has(c.log));
    // A failed apply leaves the keyboard not busy, so the next apply in the loop can run.
    EXPECT_FALSE(m_dev->Current()->Busy());

    gVar.nGoWithNoDev = 1;
    // With GoWithNoDev the apply passes over the failed write, goes on to the colour table and
    // returns true. failOp stays set, so in the 0x0A case the last entry is the failing table
    // write itself.
    EXPECT_TRUE(Apply(0x8007));
    EXPECT_EQ(Kinds().back(), "w 0a 00");
  }
  // The set-feature is tried 3 times, 100 ms apart.
  m_rec_backend->failOp = 0x03;
  gVar.nGoWithNoDev = 0;
  // Flags 0x01 with the matrix write failing: the three 100 ms entries follow the start,
  // FillMatrix and chunk pauses.
  Apply(0x01);
  EXPECT_THAT(m_clock.Sleeps(), ElementsAre(20, 30, 20, 100, 100, 100, 30));
  // The IoError returned by the recorder is kept as kErrGenFailure.
  EXPECT_EQ(m_dev->LastTransferError(), kErrGenFailure);
}

TEST_F(KbNewTest, ALongMacroBlockGoesInChunks) {
  std::vector<MacroAction> actions;
  // 170 actions that alternately press and release A, 10 ms each.
  for (int i = 0; i < 170; ++i) actions.push_back(test::Act(0x41, i % 2 == 0 ? 1 : 0, 10));
  const StMacro m = test::MacroOf(actions, 0x55);
  ASSERT_TRUE(TheMacroList().Add(m));
  m_rec->Kb.Keys[1].dwFunc = kFuncMacro;
  m_rec->Kb.Keys[1].dwMacroID = 0x55;
  Plug();
  ASSERT_EQ(m_dev->FindHIDDevice(), 1);
  ASSERT_TRUE(Apply(0x01));
  const std::vector<uint8_t> image = kbnew::MacroImage(m);
  // 540 = 30 name bytes + 170 records of 3 bytes. That needs two chunks: 512 bytes, then 28
  // (0x1C).
  ASSERT_EQ(image.size(), 540u);
  std::vector<std::vector<uint8_t>> headers;
  // Only the 8-byte headers of the macro-data writes (op 0x05) are collected.
  for (const auto& s : m_rec_backend->Reports())
    if (s.set && s.data[1] == 0x05) headers.emplace_back(s.data.begin(), s.data.begin() + 8);
  EXPECT_THAT(headers, ElementsAre(ElementsAre(6, 5, 0, 0, 2, 0, 0x00, 0x02),
                                   ElementsAre(6, 5, 0, 0, 2, 1, 0x1C, 0x00)));
  EXPECT_EQ(ParseHexBytes(BusState()["macros"].get<std::string>()), image);
}

TEST_F(KbNewTest, AThousandBytesGoInTwoChunksEachAfterItsPause) {
  Plug();
  ASSERT_EQ(m_dev->FindHIDDevice(), 1);
  m_clock.ClearSleeps();
  m_rec_backend->Clear();
  std::vector<uint8_t> data(1000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
  // Writes op 0x05 through the driver directly. The last argument appears below as one 20 ms pause
  // per chunk.
  ASSERT_TRUE(m_dev->Current()->Driver().AccessData(0x05, 0, data, 20));
  std::vector<std::vector<uint8_t>> headers;
  for (const auto& s : m_rec_backend->Reports()) {
    // Every report is 520 bytes: an 8-byte header plus a 512-byte payload area.
    ASSERT_EQ(s.data.size(), 520u);
    headers.emplace_back(s.data.begin(), s.data.begin() + 8);
  }
  EXPECT_THAT(headers, ElementsAre(ElementsAre(6, 5, 0, 0, 2, 0, 0x00, 0x02),
                                   ElementsAre(6, 5, 0, 0, 2, 1, 0xE8, 0x01)));
  EXPECT_THAT(m_clock.Sleeps(), ElementsAre(20, 20));
  // The bus joins both chunks back into the original 1000 bytes.
  EXPECT_EQ(ParseHexBytes(BusState()["macros"].get<std::string>()), data);
}

TEST_F(KbNewTest, WithSyncKbTheKeyboardsMatrixIsReadFirst) {
  gVar.Kb.bSyncKB = 1;
  Plug();
  ASSERT_EQ(m_dev->FindHIDDevice(), 1);
  ASSERT_TRUE(Apply(0x01));
  // With bSyncKB set, the matrix is read first (0x83) and only then written.
  EXPECT_THAT(Kinds(), ElementsAre("r 83 00", "w 03 00"));

  // A keyboard that gives garbage: the apply stops with its message.
  ASSERT_EQ(m_bus->RestoreState({{"keyboard", {{"present", true}, {"state", {{"garbage", true}}}}}}),
            "");
  EXPECT_FALSE(Apply(0x01));
  EXPECT_TRUE(m_log.Has("AccessData read err=31"));
  EXPECT_TRUE(m_log.Has("FillMatrix Err"));
}

// ---- Live data and reading ----------------------------------------------------------------------

TEST_F(KbNewTest, LiveDataGoesWithItsShortPause) {
  Plug();
  ASSERT_EQ(m_dev->FindHIDDevice(), 1);
  m_clock.ClearSleeps();
  // 378 bytes, the same length the codec test's colour-group read request asks for.
  const std::vector<uint8_t> frame(378, 0x5A);
  // SendMusic returns 1 after a single write with one 7 ms pause.
  EXPECT_EQ(m_dev->SendMusic(frame), 1);
  EXPECT_THAT(m_clock.Sleeps(), ElementsAre(7));
  EXPECT_EQ(BusState()["liveWrites"], 1);
  std::vector<uint8_t> back(378, 0);
  m_clock.ClearSleeps();
  // ReadEffect pauses 7 ms twice and returns the frame that was just sent.
  EXPECT_EQ(m_dev->ReadEffect(back), 1);
  EXPECT_THAT(m_clock.Sleeps(), ElementsAre(7, 7));
  EXPECT_EQ(back, frame);
}

TEST_F(KbNewTest, ReadShowsWhatTheApplyWrote) {
  m_rec->Kb.dwCurEffect = 2;
  Plug();
  // Before FindHIDDevice there is no keyboard, so ReadState returns an error text instead of a
  // state.
  EXPECT_EQ(m_dev->ReadState(std::nullopt).error, "the keyboard is not connected");
  ASSERT_EQ(m_dev->FindHIDDevice(), 1);
  ASSERT_TRUE(Apply(0x8007));
  const StateRead r = m_dev->ReadState(std::nullopt);
  ASSERT_TRUE(r.state) << r.error;
  const json& d = r.state->detail;
  // The cfg's effect field holds the number from the model's LedEft entry, not the record's effect
  // index 2.
  EXPECT_EQ(d["cfg"]["effect"], gVar.Kb.LedEft[2].nIndex);
  EXPECT_EQ(d["matrix"]["keys"][1]["usage"], "0x4");
  EXPECT_EQ(d["colourGroups"].size(), 2u);
  // Index 1 names no keyboard after this find, so no state comes back.
  EXPECT_FALSE(m_dev->ReadState(1).state);
}

}  // namespace
}  // namespace varnel
