// The music effect thread on the virtual clock: idling while music lighting is off or the keyboard
// is away, sending frames from the levels, switching off; and end to end with the emulated RGB
// keyboard of the shipped model folder, its key table and its ET files.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "DeviceTestSupport.h"
#include "EmuBusSupport.h"
#include "TestSupport.h"
#include "config/AppConfig.h"
#include "config/KbKeys.h"
#include "device/HidDev.h"
#include "device/keyboard/916rgb/Dev916Rgb.h"
#include "music/EtFiles.h"
#include "music/MusicThread.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "platform/NumberText.h"
#include "platform/UiPort.h"

namespace varnel {
namespace {

using test::WaitUntil;

// Stands in for the keyboard. SendMusic stores a copy of each frame under m_mutex, because the
// music thread sends while the test thread polls Frames and Frame. The connection flag and the
// send result are atomics, so a test can change them while the thread reads them.
class FakeKeyboard final : public CHidDev {
 public:
  int SendMusic(std::span<const uint8_t> data) override {
    std::lock_guard lock(m_mutex);
    m_frames.emplace_back(data.begin(), data.end());
    // Returns whatever the test set. With 0 the thread sees a failed send, and the switch-off test
    // expects that failure in the log.
    return m_sendResult;
  }
  int SetKbEffect(int effect) override {
    m_effects.push_back(effect);
    return 1;
  }
  bool IsConnected() const override { return m_connected; }
  size_t Frames() const {
    std::lock_guard lock(m_mutex);
    return m_frames.size();
  }
  // Uses at(), so asking for a frame not yet sent throws; tests first wait until Frames passes the
  // index they read.
  std::vector<uint8_t> Frame(size_t i) const {
    std::lock_guard lock(m_mutex);
    return m_frames.at(i);
  }

  std::atomic<bool> m_connected{true};
  std::atomic<int> m_sendResult{1};
  // Filled by SetKbEffect; the switch-off tests read it after SwitchMusicOff passes its effect
  // number here.
  std::vector<int> m_effects;

 private:
  mutable std::mutex m_mutex;
  std::vector<std::vector<uint8_t>> m_frames;
};

// Gives the same level in every band on each call and counts the calls in an atomic. A test can
// then tell how many turns the thread has taken without looking at the keyboard.
class FixedLevels final : public LevelSource {
 public:
  explicit FixedLevels(int level) { m_levels.fill(level); }
  BandLevels Levels() override {
    ++m_calls;
    return m_levels;
  }
  std::atomic<int> m_calls{0};

 private:
  BandLevels m_levels{};
};

// Sleeps after the start wait (50 pauses of 30 ms).
std::vector<uint32_t> TurnSleeps(const VirtualClock& clock) {
  const std::vector<uint32_t> all = clock.Sleeps();
  // With the start wait of 50 pauses of 30 ms, start is 50. Those first sleeps are dropped, so
  // only the per-turn sleeps remain.
  const size_t start = kMusicStartWaitMs / kMusicTurnMs;
  // Until the start wait is over there is nothing to return, so a WaitUntil on the size keeps
  // waiting.
  if (all.size() <= start) return {};
  return {all.begin() + static_cast<std::ptrdiff_t>(start), all.end()};
}

// gVar and g_defKEY are globals shared with other tests, so they are reset on both construction
// and destruction. The only key is F1 (virtual key 0x70) on LED 4, and the stream ET file names
// just that key, so every lit LED in a frame comes from F1.
class MusicThreadTest : public ::testing::Test {
 protected:
  MusicThreadTest() {
    gVar = GVar{};
    g_defKEY = {};
    KeyItem& f1 = g_defKEY[0];
    f1.dwFunc = kFuncLayoutKey;
    f1.byKey = 0x70;
    f1.dwLedInx = 4;
    f1.rc = Rect{10, 10, 50, 50};
    m_app.Write("ET/stream_h.txt", "F1\n");
  }
  ~MusicThreadTest() override {
    g_defKEY = {};
    gVar = GVar{};
  }

  VirtualClock m_clock;
  RecordingUiPort m_ui;
  // Declared after m_ui, which it refers to, so the UI port is built before it and destroyed after
  // it.
  ScopedUiPort m_scoped{m_ui};
  test::LogCapture m_log{1};
  test::TempDir m_app;
  FakeKeyboard m_kb;
  FixedLevels m_levels{80};
  MusicControls m_controls;
};

TEST_F(MusicThreadTest, IdlesAbout330MsPerTurnWhileOffOrWithoutKeyboard) {
  struct Case {
    const char* name;
    bool off;
    bool connected;
    int goWithNoDev;
    bool sends;
  };
  const Case cases[] = {
      {"music off", true, true, 0, false},
      {"keyboard away", false, false, 0, false},
      {"keyboard away, GoWithNoDev", false, false, 1, true},
      {"on", false, true, 0, true},
  };
  // Each case gets its own clock and keyboard, so sleeps and frames from one case cannot count in
  // the next; m_levels and m_controls are shared and overwritten by each case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualClock clock;
    FakeKeyboard kb;
    kb.m_connected = c.connected;
    gVar.nGoWithNoDev = c.goWithNoDev;
    m_controls.bMusicOff = c.off ? 1 : 0;
    m_controls.nMusicMode = 2;
    MusicThread thread(kb, m_levels, m_controls, m_app.path(), clock, 1);
    thread.Start();
    // When the thread idles, 40 turn sleeps are 20 turns of two sleeps each.
    ASSERT_TRUE(WaitUntil([&] { return TurnSleeps(clock).size() >= 40; }));
    thread.Stop();
    const std::vector<uint32_t> sleeps = TurnSleeps(clock);
    if (c.sends) {
      EXPECT_GE(kb.Frames(), 30u);
      // A thread that sends never takes the idle sleep.
      EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), kMusicIdleMs), 0);
    } else {
      EXPECT_EQ(kb.Frames(), 0u);
      // Turns of 30 + 300 ms.
      for (size_t i = 0; i + 1 < sleeps.size(); i += 2) {
        EXPECT_EQ(sleeps[i], kMusicTurnMs) << i;
        EXPECT_EQ(sleeps[i + 1], kMusicIdleMs) << i;
      }
    }
  }
}

TEST_F(MusicThreadTest, WaitsBeforeTheFirstTurnAndStopsPromptly) {
  m_controls.bMusicOff = 0;
  {
    MusicThread thread(m_kb, m_levels, m_controls, m_app.path(), m_clock, 1);
    thread.Start();
    ASSERT_TRUE(WaitUntil([&] { return m_kb.Frames() >= 1; }));
  }  // the destructor stops and joins
  const std::vector<uint32_t> sleeps = m_clock.Sleeps();
  // More than the 50 start-wait sleeps plus one, so the first frame came only after the whole
  // start wait.
  ASSERT_GT(sleeps.size(), 51u);
  EXPECT_TRUE(std::all_of(sleeps.begin(), sleeps.begin() + 50, [](uint32_t s) { return s == 30; }));

  // A thread stopped during its start wait never turns.
  VirtualClock clock;
  FakeKeyboard kb;
  // A second thread on a fresh clock and keyboard, stopped at once; calling Stop twice checks that
  // a repeated stop is allowed.
  MusicThread idle(kb, m_levels, m_controls, m_app.path(), clock, 1);
  idle.Start();
  idle.Stop();
  idle.Stop();
  EXPECT_EQ(kb.Frames(), 0u);
}

TEST_F(MusicThreadTest, FailedSendIsLoggedAndSwitchingOffRestoresTheEffect) {
  m_controls.bMusicOff = 0;
  m_controls.nMusicMode = 2;
  m_controls.bEffectColor = 0;
  m_controls.clrMusic = 0x00FF00;
  // Every send now reports failure, but the thread keeps turning, so frames still pile up.
  m_kb.m_sendResult = 0;
  MusicThread thread(m_kb, m_levels, m_controls, m_app.path(), m_clock, 1);
  thread.Start();
  ASSERT_TRUE(WaitUntil([&] { return m_kb.Frames() >= 3; }));
  // F1's LED 4 in green: the row of F1 (F1 alone) lit by band 1 at 80, 0.8 of one step.
  const std::vector<uint8_t> frame = m_kb.Frame(0);
  EXPECT_EQ(frame[12], 0);
  EXPECT_EQ(frame[13], 204);
  EXPECT_EQ(frame[14], 0);

  // Cleared so that the sleeps counted below come only from after the switch-off.
  m_clock.ClearSleeps();
  // The switch returns 1 and hands effect 7 to SetKbEffect exactly once.
  EXPECT_EQ(SwitchMusicOff(m_controls, m_kb, 7, m_clock), 1);
  EXPECT_EQ(m_kb.m_effects, std::vector<int>{7});
  const size_t frames = m_kb.Frames();
  // Three idle sleeps show that the thread has seen music switched off and is idling.
  ASSERT_TRUE(WaitUntil([&] {
    const auto s = m_clock.Sleeps();
    return std::count(s.begin(), s.end(), kMusicIdleMs) >= 3;
  }));
  thread.Stop();
  EXPECT_LE(m_kb.Frames(), frames + 1);  // at most the turn that was under way
  const auto sleeps = m_clock.Sleeps();
  // The switch-off wait is recorded on the same virtual clock that the thread uses.
  EXPECT_NE(std::find(sleeps.begin(), sleeps.end(), kMusicOffWaitMs), sleeps.end());
  const auto lines = m_log.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Set music real data failed"), lines.end());
}

// ---- End to end -----------------------------------------------------------------------------

TEST(MusicEndToEnd, EmulatedKeyboardReceivesFramesOfTheShippedModel) {
  VirtualClock clock;
  ScopedClock scopedClock(clock);
  RecordingUiPort ui;
  ScopedUiPort scopedUi(ui);
  test::TempDir desk;
  // Runs on the model folder in the build tree, so it checks the files that ship rather than test
  // copies.
  const std::filesystem::path app = std::filesystem::path(VARNEL_BUILD_DIR) / "models" / "916RGB";
  const IniFile cfg = IniFile::Load(app / "cfg.ini");
  // LoadCfg returns 1 on success; the default key table is then built from the same cfg.
  ASSERT_EQ(LoadCfg(cfg, app, desk.path()), 1);
  InitDefaultKeys(cfg);

  // The shipped ET files name keys of the shipped key table only, each with its LED.
  const MusicKeyboard kb = MusicKeyboard::FromConfig();
  EXPECT_EQ(kb.Width(), 1000);
  // Line files hold one key list per line and bar files hold bars of cells; in both, every virtual
  // key must map to an LED.
  for (const char* file : {kEtStreamFile, kEtFlowerFile}) {
    const auto lines = LoadEtLines(app, file);
    ASSERT_TRUE(lines) << file;
    for (const EtKeys& line : *lines)
      for (uint8_t vk : line) EXPECT_NE(kb.LedOfVk(vk), kNoLed) << file << " " << int(vk);
  }
  for (const char* file : {kEtAudioBarFile, kEtHappyFile}) {
    const auto bars = LoadEtBars(app, file);
    ASSERT_TRUE(bars) << file;
    for (const EtBar& bar : *bars)
      for (const EtKeys& cell : bar)
        for (uint8_t vk : cell) EXPECT_NE(kb.LedOfVk(vk), kNoLed) << file << " " << int(vk);
  }
  for (const auto& row : kb.Rows()) EXPECT_GE(row.size(), 10u);

  const nlohmann::json description = nlohmann::json::parse(
      test::ReadFile(std::string(VARNEL_SOURCE_DIR) + "/data/models/916RGB/emulator.json"));
  std::string error;
  auto bus = test::MakeEmuBus(description, &error);
  ASSERT_TRUE(bus) << error;
  // The keyboard class talks to the emulated bus built from the model's emulator description, and
  // it must find the device there.
  CDev916RGB keyboard(gVar.nKbFw, nullptr, bus.get());
  ASSERT_EQ(keyboard.FindHIDDevice(), 1);

  // Every effect on the shipped files: no warning about a key name or a missing file.
  FixedLevels levels(60);
  MusicControls controls;
  controls.bMusicOff = 0;
  for (int mode = 0; mode < kMusicEffects; ++mode) {
    controls.nMusicMode = mode;
    MusicThread thread(keyboard, levels, controls, app, clock, 5);
    // m_calls keeps counting across modes, so before is read first and each mode must add six
    // level reads of its own.
    const int before = levels.m_calls;
    thread.Start();
    ASSERT_TRUE(WaitUntil([&] { return levels.m_calls >= before + 6; })) << mode;
    thread.Stop();
  }
  // Any message shown through the UI port, such as a warning about a key name or a missing file,
  // fails the test.
  for (const UiMessage& m : ui.Messages()) ADD_FAILURE() << m.caption << ": " << m.text;

  // The frame count over all modes and the last frame as hex are read from the emulator's dumped
  // state.
  const nlohmann::json state = bus->DumpState()["devices"][0]["state"];
  EXPECT_GE(state["musicFrames"].get<int>(), 30);
  const auto last = ParseHexBytes(state["lastMusicFrame"].get<std::string>());
  ASSERT_TRUE(last);
  // Shown without its trailing zero bytes: something lit.
  EXPECT_LE(last->size(), kMusicFrameBytes);
  EXPECT_TRUE(std::any_of(last->begin(), last->end(), [](uint8_t b) { return b != 0; }));

  // Switching off gives the keyboard its lighting effect back.
  EXPECT_EQ(SwitchMusicOff(controls, keyboard, 4, clock), 1);
  EXPECT_EQ(controls.bMusicOff.load(), 1);
  // This is not a fixture test, so the globals filled by LoadCfg and InitDefaultKeys are reset
  // here by hand.
  g_defKEY = {};
  gVar = GVar{};
}

}  // namespace
}  // namespace varnel
