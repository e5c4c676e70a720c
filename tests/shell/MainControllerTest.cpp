// The main window's decisions on the emulated devices of the shipped default model: navigation,
// a full apply under the progress display, on-device changes, unplugging.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/AppConfig.h"
#include "emulator/EmuBus.h"
#include "hid/HidBackend.h"
#include "platform/Clock.h"
#include "platform/UiPort.h"
#include "shell/AppStartup.h"
#include "shell/MainController.h"
#include "store/ProfileRecord.h"
#include "TestSupport.h"

namespace varnel {
namespace {

using ::testing::ElementsAre;

// Records what the controller shows. Methods whose output no test checks do nothing.
class RecordingView final : public MainView {
 public:
  // Must be set before any apply runs, because RunProgress calls back into the controller.
  MainController* controller = nullptr;
  std::vector<int> navi;
  int pressedPage = 0;
  std::vector<int> selectors;
  std::pair<int, int> page{0, 0};
  std::vector<std::string> profiles;
  std::vector<int> progress;
  int progressRuns = 0;
  bool progressOpen = false;
  std::vector<std::vector<std::string>> notifies;
  int dpiCurrent = -1;
  bool closed = false;
  bool visible = false;
  // Callbacks queued by RunLater run only when a test calls RunLaterNow.
  std::vector<std::pair<int, std::function<void()>>> later;
  std::vector<int> timers;

  void ShowNavigation(const std::vector<int>& pages, int pressed) override {
    navi = pages;
    pressedPage = pressed;
  }
  void ShowDeviceSelectors(const std::vector<int>& kinds, int) override { selectors = kinds; }
  void ShowPage(int kind, int p) override { page = {kind, p}; }
  void ShowModeButtons(int, int) override {}
  void ShowProfileList(bool) override {}
  void SetDeviceStatus(bool) override {}
  void ShowProfiles(const std::vector<std::string>& names, int) override { profiles = names; }
  void RefreshPages() override {}
  void StorePages() override {}
  void SetDpiCurrentLevel(int level) override { dpiCurrent = level; }
  void SetRate(uint32_t) override {}
  void ShowNotify(const std::string& t, const std::string& s, const std::string& m,
                  const std::string& f) override {
    notifies.push_back({t, s, m, f});
  }
  void SetPowerDisconnected() override {}
  void SetPowerStatus(int, int, int) override {}
  // Stands in for the modal progress loop. It drains controller events in at most 200 rounds of
  // WaitAndDrain(50) while ApplyRunning holds, so an apply that never ends stops the loop at the
  // limit instead of hanging the test.
  void RunProgress() override {
    ++progressRuns;
    progressOpen = true;
    // The window's loop keeps running while the progress display is up: events come in.
    for (int i = 0; i < 200 && controller->ApplyRunning(); ++i) controller->WaitAndDrain(50);
  }
  void SetProgress(int position) override { progress.push_back(position); }
  void CloseProgress() override { progressOpen = false; }
  void StartTimer(int id, int) override { timers.push_back(id); }
  void StopTimer(int) override {}
  void RunLater(int ms, std::function<void()> fn) override { later.emplace_back(ms, std::move(fn)); }
  // Gives back the preset answer, which is nullopt until a test sets it.
  std::optional<std::string> AskText(const std::string&) override { return answer; }
  std::optional<std::filesystem::path> ChooseFile(bool, const std::string&, const std::string&,
                                                  const std::string&) override {
    return std::nullopt;
  }
  bool IsWindowVisible() override { return visible; }
  void ShowWindow() override { visible = true; }
  void HideWindow() override { visible = false; }
  void CloseWindow() override { closed = true; }

  // The queue is moved out and cleared first, so callbacks that queue more work wait for the next
  // call instead of extending this loop.
  void RunLaterNow() {
    auto pending = std::move(later);
    later.clear();
    for (auto& [ms, fn] : pending) fn();
  }
  std::optional<std::string> answer;
};

// The fixture builds the whole stack: startup into a temporary data directory, an emulated bus
// from the emulator.json of gVar.appDir, a HID backend over it, the profile list and the
// controller. It then runs CreateDeviceSlots, FindDevices, ChooseInitialDevice and OnConfig in
// that order.
class MainControllerTest : public ::testing::Test {
 protected:
  explicit MainControllerTest(
      const std::filesystem::path& appDir = std::filesystem::path(VARNEL_BUILD_DIR) / "app")
      : m_clockScope(m_clock), m_uiScope(m_ui) {
    StartupOptions o;
    o.appDir = appDir;
    o.dataDir = m_dir.path() / "data";
    o.desktopDir = m_dir.path();
    // Turned off so startup does not take the single-instance path.
    o.singleInstance = false;
    // A constructor cannot use ASSERT, so failures are reported with EXPECT and the later steps
    // still run.
    EXPECT_EQ(RunStartup(o).outcome, StartupResult::Outcome::Ready);
    std::string error;
    // gVar.appDir is set by RunStartup, so this must come after the startup check.
    m_bus = EmuBus::CreateFromFile(gVar.appDir / "emulator.json", &error);
    EXPECT_NE(m_bus, nullptr) << error;
    m_backend.emplace(*m_bus);
    m_list = std::make_unique<CProList>(gVar.dataDir);
    m_c = std::make_unique<MainController>(m_view, *m_list);
    m_view.controller = m_c.get();
    m_c->CreateDeviceSlots();
    m_c->FindDevices();
    m_c->ChooseInitialDevice();
    m_c->OnConfig();
  }
  // The controller goes first, then the backend over the bus, then gVar returns to its defaults.
  ~MainControllerTest() override {
    m_c.reset();
    m_backend.reset();
    gVar = GVar{};
  }
  // Hot-plug of the emulated bus reaches the controller as the window's notifier delivers it.
  void Deliver() {
    // Each hot-plug event of the bus is turned into the slot event the window would deliver;
    // DrainEvents then processes what the controller queued.
    for (const HotplugEvent& e : m_bus->Hotplug().Drain()) m_c->OnDeviceEvent(SlotHotplugEventFor(e));
    m_c->DrainEvents();
  }
  static DeviceEvent SlotHotplugEventFor(const HotplugEvent& e);

  test::TempDir m_dir;
  VirtualClock m_clock;
  ScopedClock m_clockScope;
  RecordingUiPort m_ui{true};
  ScopedUiPort m_uiScope;
  std::unique_ptr<EmuBus> m_bus;
  std::optional<ScopedHidBackend> m_backend;
  std::unique_ptr<CProList> m_list;
  RecordingView m_view;
  std::unique_ptr<MainController> m_c;
};

}  // namespace
}  // namespace varnel

#include "device/HotplugEvents.h"

namespace varnel {
namespace {

// Forwards to SlotHotplugEvent from HotplugEvents.h, which is included after the fixture.
DeviceEvent MainControllerTest::SlotHotplugEventFor(const HotplugEvent& e) { return SlotHotplugEvent(e); }

TEST_F(MainControllerTest, TheConnectedMouseIsShownWithItsNavigationAndProfiles) {
  EXPECT_EQ(m_c->CurDevice(), kDevMouse);
  EXPECT_THAT(m_view.navi, ElementsAre(kPageLight, kPageDpi, kPageSetting, kPageMacro));
  EXPECT_EQ(m_view.pressedPage, kPageLight);
  // Mouse and keyboard are configured; Suwnd shows a selector for each.
  EXPECT_THAT(m_view.selectors, ElementsAre(kDevMouse, kDevKeyboard));
  EXPECT_EQ(m_view.profiles.size(), 3u);
  EXPECT_TRUE(m_view.visible);

  m_c->ShowPage(kPageDpi);
  EXPECT_EQ(m_view.page, (std::pair<int, int>{kDevMouse, kPageDpi}));
  // The keyboard page is not in the mouse's navigation, so CurPage stays on DPI.
  m_c->ShowPage(kPageKbSetting);  // not a mouse page: nothing changes
  EXPECT_EQ(m_c->CurPage(), kPageDpi);
  m_c->SwitchDevice(kDevKeyboard);
  EXPECT_THAT(m_view.navi, ElementsAre(kPageLight, kPageKbSetting, kPageMacro));
  EXPECT_EQ(m_view.page, (std::pair<int, int>{kDevKeyboard, kPageLight}));
}

TEST_F(MainControllerTest, ApplyWritesTheMouseUnderTheProgressDisplayAndSavesTheStore) {
  // Removing the store first means its existence afterwards shows that Apply saved it. The
  // progress display runs once, ends at 100 and is closed.
  std::filesystem::remove(m_list->ProPath());
  m_c->Apply();
  EXPECT_EQ(m_view.progressRuns, 1);
  EXPECT_FALSE(m_view.progressOpen);
  EXPECT_FALSE(m_c->ApplyRunning());
  ASSERT_FALSE(m_view.progress.empty());
  EXPECT_EQ(m_view.progress.back(), 100);
  EXPECT_TRUE(std::filesystem::exists(m_list->ProPath()));
}

TEST_F(MainControllerTest, AnOnDeviceDpiButtonMovesTheCurrentLevelAndShowsThePopup) {
  // Trigger returns an empty string on success. DPI button "3" is the third level, index 2, so the
  // popup reads "DPI-3", its third field is that level's X, and the current level becomes 2.
  ASSERT_EQ(m_bus->Trigger("mouse", "dpi", {"3"}), "");
  // The notification reader posts from its thread.
  for (int i = 0; i < 100 && m_view.notifies.empty(); ++i) m_c->WaitAndDrain(50);
  ASSERT_EQ(m_view.notifies.size(), 1u);
  const ProfileRecord* cur = m_c->CurrentProfile();
  const auto& level = cur->Ms.Pro8948.Mode[cur->Ms.Pro8948.nMode].Dpi[2];
  EXPECT_EQ(m_view.notifies[0][0], "DPI-3");
  EXPECT_EQ(m_view.notifies[0][2], std::to_string(level.dwX));
  EXPECT_EQ(m_view.dpiCurrent, 2);
}

TEST_F(MainControllerTest, ANotificationFromTheReceiverSwitchesTheModeUnlessSingleMode) {
  for (const int single : {0, 1}) {
    gVar.Ms.nSingleMode = single;
    m_c->CurrentProfile()->Ms.Pro8948.nMode = 0;
    m_view.notifies.clear();
    ASSERT_EQ(m_bus->Trigger("mouse", "connection", {"wireless"}), "");
    for (int i = 0; i < 100 && m_view.notifies.empty(); ++i) m_c->WaitAndDrain(50);
    EXPECT_EQ(m_view.notifies.size(), 1u);
    // The mode index goes from 0 to 1 unless single mode keeps it at 0.
    EXPECT_EQ(m_c->CurrentProfile()->Ms.Pro8948.nMode, single == 0 ? 1u : 0u) << single;
  }
}

TEST_F(MainControllerTest, ResetAskedFirstRestoresTheDefaultsAndWritesTheMouse) {
  ProfileRecord* cur = m_c->CurrentProfile();
  const uint32_t factory = cur->Ms.Pro8948.Mode[0].Dpi[0].dwX;
  cur->Ms.Pro8948.Mode[0].Dpi[0].dwX = 4242;
  // The queued "no" makes the first Reset change nothing and start no progress display.
  m_ui.QueueAnswer(false);
  m_c->Reset();
  EXPECT_EQ(cur->Ms.Pro8948.Mode[0].Dpi[0].dwX, 4242u);
  EXPECT_EQ(m_view.progressRuns, 0);

  m_c->Reset();  // answered yes
  EXPECT_EQ(cur->Ms.Pro8948.Mode[0].Dpi[0].dwX, factory);
  EXPECT_EQ(m_view.progressRuns, 1);
  EXPECT_FALSE(m_c->ApplyRunning());
}

TEST_F(MainControllerTest, UnpluggingTheLastDeviceQuitsOnlyWithExitOnPlugOut) {
  for (const int exitOnPlugOut : {0, 1}) {
    // Plugging the mouse first gives each round the same starting state. Closing waits for the
    // RunLater callback, and with exitOnPlugOut 1 the window closes once both devices are gone.
    gVar.nExitOnPlugOut = exitOnPlugOut;
    m_bus->Plug("mouse");
    Deliver();
    m_view.closed = false;
    ASSERT_TRUE(m_bus->Unplug("mouse"));
    ASSERT_TRUE(m_bus->Unplug("receiver"));
    Deliver();
    m_view.RunLaterNow();  // the pause that lets the other connection show up
    EXPECT_FALSE(m_c->Connected(DeviceSlot::Mouse));
    EXPECT_EQ(m_view.closed, exitOnPlugOut == 1) << exitOnPlugOut;
    // Plugged in again: found by the re-detection timer.
    m_bus->Plug("mouse");
    Deliver();
    EXPECT_TRUE(m_c->RedetectRunning());
    m_c->OnTimer(kTimerRedetect);
    EXPECT_TRUE(m_c->Connected(DeviceSlot::Mouse));
    EXPECT_FALSE(m_c->RedetectRunning());
  }
}

// A mouse with on-board modes (the shipped 8948 model): its mode and DPI buttons.
class ModeMouseControllerTest : public MainControllerTest {
 protected:
  // Uses the models/8948 directory instead of the default app directory, so the emulator and
  // settings come from that model.
  ModeMouseControllerTest()
      : MainControllerTest(std::filesystem::path(VARNEL_BUILD_DIR) / "models" / "8948") {}
};

TEST_F(ModeMouseControllerTest, TheMouseButtonsSwitchTheProfilesModeAndLevel) {
  ASSERT_EQ(m_c->CurrentProfile()->Ms.Pro8948.nMode, 0u);
  // Mode button "2" sets nMode to index 1. DPI button "2" then marks the second enabled level of
  // that mode, index 1.
  ASSERT_EQ(m_bus->Trigger("mouse", "mode", {"2"}), "");
  for (int i = 0; i < 100 && m_c->CurrentProfile()->Ms.Pro8948.nMode == 0; ++i)
    m_c->WaitAndDrain(50);
  EXPECT_EQ(m_c->CurrentProfile()->Ms.Pro8948.nMode, 1u);
  m_view.dpiCurrent = -1;
  ASSERT_EQ(m_bus->Trigger("mouse", "dpi", {"2"}), "");
  for (int i = 0; i < 100 && m_view.dpiCurrent < 0; ++i) m_c->WaitAndDrain(50);
  EXPECT_EQ(m_view.dpiCurrent, 1);  // the second of mode 2's enabled levels
  EXPECT_EQ(m_c->CurrentProfile()->Ms.Pro8948.nMode, 1u);
}

}  // namespace
}  // namespace varnel
