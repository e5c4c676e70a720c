#pragma once
// Every decision of the main window, without a widget: the device slots and their apply workers,
// which device and page are shown, the profile list commands, Apply and Reset, hot-plug, what the
// devices change by themselves, the battery poll, the mode, and the order of Exit, Quit and
// teardown. The window (or a test) implements MainView and forwards the user's input; device
// threads post their events here, and the window's thread handles them in DrainEvents.
#include <array>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "device/ApplyWorker.h"
#include "device/DeviceEvents.h"
#include "device/DeviceObjectParts.h"
#include "device/DeviceSlot.h"
#include "device/FamilyTable.h"
#include "device/SlotEvents.h"
#include "shell/MainLayout.h"
#include "store/ProList.h"

namespace varnel {

// Timers of the main window.
inline constexpr int kTimerBattery = 578;    // 15 s battery poll of the wireless mouse
inline constexpr int kTimerRedetect = 579;   // 1 s re-detection after a mouse arrived
inline constexpr int kTimerIgnored = 576;
inline constexpr int kBatteryPollMs = 15000;
inline constexpr int kRedetectMs = 1000;
inline constexpr int kRedetectAttempts = 5;

// Commands of the profile edit menu and the tray menu.
inline constexpr int kCmdExportProfile = 3, kCmdImportProfile = 4, kCmdExportKeyCfg = 5,
                     kCmdImportKeyCfg = 6, kCmdRenameProfile = 7;
inline constexpr int kCmdConfig = 0x6000, kCmdExit = 0x6001;

// What the controller asks of the window.
class MainView {
 public:
  virtual ~MainView() = default;
  // Navigation buttons in slot order (their page numbers) and the pressed one (0: none).
  virtual void ShowNavigation(const std::vector<int>& pages, int pressed) = 0;
  // Device selector buttons shown (kinds, packed from the first rectangle) and the pressed kind.
  virtual void ShowDeviceSelectors(const std::vector<int>& kinds, int pressed) = 0;
  // The page of the kind that is visible (kind 0 or page 0: none).
  virtual void ShowPage(int kind, int page) = 0;
  // The first `shown` mode buttons, `pressed` (0-based) pressed; ShowProfileList: the list and its
  // three buttons.
  virtual void ShowModeButtons(int shown, int pressed) = 0;
  virtual void ShowProfileList(bool shown) = 0;
  virtual void SetDeviceStatus(bool found) = 0;
  virtual void ShowProfiles(const std::vector<std::string>& names, int selected) = 0;
  // Every page from the current profile; the sensor of the DPI page may have changed.
  virtual void RefreshPages() = 0;
  // The pages write their pending edits into the current profile (before an apply).
  virtual void StorePages() = 0;
  virtual void SetDpiCurrentLevel(int level) = 0;
  virtual void SetRate(uint32_t rateCode) = 0;
  virtual void ShowNotify(const std::string& title, const std::string& second,
                          const std::string& main, const std::string& footer) = 0;
  // Power page: disconnected, or status (0 on battery, 1 charging), level and extra value.
  virtual void SetPowerDisconnected() = 0;
  virtual void SetPowerStatus(int status, int level, int extra) = 0;
  // The progress window: runs until CloseProgress (the window's own loop keeps running).
  virtual void RunProgress() = 0;
  virtual void SetProgress(int position) = 0;
  virtual void CloseProgress() = 0;
  virtual void StartTimer(int id, int ms) = 0;
  virtual void StopTimer(int id) = 0;
  // Runs fn on the window's thread after ms milliseconds (the waits of hot-plug handling, so the
  // window never freezes while a device settles).
  virtual void RunLater(int ms, std::function<void()> fn) = 0;
  // A name from the user (skinned text box), nullopt on Cancel.
  virtual std::optional<std::string> AskText(const std::string& prompt) = 0;
  // A file from the desktop's file dialog; nullopt when cancelled.
  virtual std::optional<std::filesystem::path> ChooseFile(bool save, const std::string& title,
                                                          const std::string& suggestedName,
                                                          const std::string& filter) = 0;
  virtual bool IsWindowVisible() = 0;
  virtual void ShowWindow() = 0;   // show normally, raise and activate
  virtual void HideWindow() = 0;
  virtual void CloseWindow() = 0;  // ends the program after teardown
};

class MainController final : public DeviceEventListener {
 public:
  // backend: the HID backend of the device objects (null: the process backend).
  MainController(MainView& view, CProList& profiles, HidBackend* backend = nullptr);
  ~MainController() override;
  MainController(const MainController&) = delete;
  MainController& operator=(const MainController&) = delete;

  // Start-up of the window: device slots, looking for the devices, apply workers, initial device.
  // False when a configured family has no device object: the message was shown ("No Mouse
  // Assigned", …) and the window must close.
  bool CreateDeviceSlots();
  void FindDevices();
  // Whether the window may open after FindDevices: a wireless mouse that is switched off
  // (tc_power5), or no device at all without [OPT] Suwnd (tc_msg13), ends the program after the
  // message.
  bool StartupDevicesOk();
  // The first showing (or a tray click, a second start): loads the store on the first run.
  void OnConfig();
  // Before the devices are looked for: the first configured kind.
  void ShowConfiguredDevice();
  // Initial device: the connected one, else the configured ones (the keyboard wins).
  void ChooseInitialDevice();

  // Device events from any thread: queued; wake (set by the window) is called so that the window's
  // thread runs DrainEvents soon.
  void OnDeviceEvent(const DeviceEvent& event) override;
  void SetWake(std::function<void()> wake) { m_wake = std::move(wake); }
  // Handles the queued events on the window's thread; how many.
  size_t DrainEvents();
  // Waits up to timeoutMs for an event, then drains (for views without an event loop: tests).
  size_t WaitAndDrain(int timeoutMs);

  // Navigation and devices.
  void SwitchDevice(int kind);
  void ShowPage(int page);
  std::pair<CHidDev*, int> GetCurDevice();
  int CurDevice() const { return m_nCurDev; }
  int CurPage() const { return m_curPage; }
  const std::vector<int>& NaviOrder() const { return m_naviOrder; }
  // Which kinds the selector buttons show (ArrangeDeviceButtons).
  void ArrangeDeviceButtons();
  bool NaviExists(int page) const;
  int ConfiguredKinds() const;

  // Profiles.
  void SetAsCurProfile(uint32_t id);
  void OnListItemClick(int index);
  void AddProfile();
  void DeleteProfile();
  void OnMenuCommand(int command);
  void SwitchMode(int mode, bool sendToDevice);
  void SyncMode();
  void OnModeButton(int mode);

  // Apply, Reset, import apply, partial applies of the pages.
  void Apply();
  void Reset();
  void ImportApply();
  void RequestPartialApply(DeviceSlot slot, uint32_t flags);
  bool ApplyRunning() const { return m_progressRequest != 0; }
  // How the last Apply, Reset or import apply ended (nullopt: none was requested, e.g. refused
  // before anything was sent for lack of a profile).
  std::optional<ApplyStatus> LastApplyStatus() const { return m_lastApply; }

  // Timers and device events.
  void OnTimer(int id);
  void OnDeviceArrived(const DeviceArrived& e);
  void OnDeviceRemoved(const DeviceRemoved& e);
  void OnDeviceChanged(const DeviceChanged& e);
  void ReadPower();
  void SyncOnDevChanged();

  // Exit button, Quit, teardown.
  void OnExitButton();
  void Quit();
  void Teardown();
  bool Quitting() const { return m_quitting; }

  // State the pages read.
  ProfileRecord* CurrentProfile() const { return m_profiles.Current(); }
  CProList& Profiles() { return m_profiles; }
  CHidDev* Device(DeviceSlot slot) const;
  bool Connected(DeviceSlot slot) const;
  std::array<int, 3>& CurDpiLevels() { return m_curDpiLevel; }
  uint32_t SensorId() const;
  int ModeCount() const;   // mode buttons the sensor offers (0 for one mode or the wireless family)
  bool Shown() const { return m_shown; }
  bool ProfilesLoaded() const { return m_profilesLoaded; }
  bool RedetectRunning() const { return m_redetectTimer; }

 private:
  struct Slot {
    DeviceSlot slot = DeviceSlot::Mouse;
    const FamilyRow* family = nullptr;
    std::unique_ptr<SlotEvents> events;
    std::unique_ptr<CHidDev> device;
    std::unique_ptr<ApplyWorker> worker;
  };
  Slot* SlotOf(DeviceSlot slot);
  const Slot* SlotOf(DeviceSlot slot) const;
  bool IsWirelessFamily() const;
  // What a connected mouse says of its mode, as g_nCurMode keeps it.
  int MouseMode(CHidDev& mouse) const;
  void RefreshProfileList();
  void RefreshAll();
  // Runs one full apply of slot under the progress window; saves the store afterwards.
  void RunFullApply(DeviceSlot slot);
  void HandleEvent(const DeviceEvent& event);
  // The mouse's current DPI level, as it said when it was found, for the profile's mode.
  void TakeCurrentDpiLevel();
  void ExportProfile();
  void ImportProfile();
  void RenameProfile();
  void ExportKeyCfg();
  void ImportKeyCfg();
  void MouseRemovalSettled();
  void SlotRemovalSettled(DeviceSlot slot);
  void KeyboardArrivalTry(int left);
  void AfterRemoval();

  MainView& m_view;
  CProList& m_profiles;
  HidBackend* m_backend;
  DeviceObjectParts m_parts;
  std::array<Slot, 3> m_slots;
  std::function<void()> m_wake;
  std::mutex m_queueMutex;
  std::deque<DeviceEvent> m_queue;
  std::condition_variable m_queued;
  std::array<bool, 3> m_removalPending{};

  int m_nCurDev = kDevNone;
  int m_curPage = 1;
  std::vector<int> m_naviOrder;
  std::array<int, 3> m_curDpiLevel{-1, -1, -1};
  int m_curMode = 0;  // g_nCurMode: the device's mode (1-based), 0 before it said
  bool m_shown = false;
  bool m_profilesLoaded = false;
  bool m_redetectTimer = false;
  int m_redetectLeft = 0;
  uint64_t m_progressRequest = 0;
  std::optional<ApplyStatus> m_lastApply;
  bool m_quitting = false;
  bool m_tornDown = false;
};

}  // namespace varnel
