/*
 * Coordinates the three device slots (mouse, keyboard, pad), the profile list and the main view.
 * Start-up runs CreateDeviceSlots, then FindDevices, then StartupDevicesOk and ChooseInitialDevice
 * or ShowConfiguredDevice. Device events may arrive on other threads: OnDeviceEvent queues them
 * under a mutex, and DrainEvents or WaitAndDrain handle them on the caller's thread through
 * HandleEvent. Full applies go through each slot's ApplyWorker, and m_progressRequest lets only
 * one progress-tracked apply run at a time. Teardown stops the workers before the devices are
 * released, and m_tornDown makes later events and delayed callbacks do nothing.
 */
#include "shell/MainController.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "config/AppConfig.h"
#include "config/LangText.h"
#include "config/SensorTable.h"
#include "device/HidDev.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/UiPort.h"
#include "store/ProfileFiles.h"
#include "store/ProfileRecord.h"

namespace varnel {

namespace {

// Indexed by slot number. It is the log line for a configured slot whose family has no device
// object.
constexpr std::array<const char*, 3> kNoDeviceAssigned{"No Mouse Assigned", "No Keyboard Assigned",
                                                       "No Mouse Pad Assigned"};

// A device kind is its slot index plus one. SlotOfKind clamps first, so kind 0 maps to the first
// slot and kind 5 maps to the last.
int KindOf(DeviceSlot slot) { return static_cast<int>(slot) + 1; }
DeviceSlot SlotOfKind(int kind) { return static_cast<DeviceSlot>(std::clamp(kind, 1, 3) - 1); }

std::string Format(const char* format, int value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, value);
  return buf;
}

bool MouseHasLighting() { return gVar.Ms.dwShowLED != 0; }

}  // namespace

MainController::MainController(MainView& view, CProList& profiles, HidBackend* backend)
    : m_view(view), m_profiles(profiles), m_backend(backend) {
  for (size_t i = 0; i < m_slots.size(); ++i) m_slots[i].slot = kDeviceSlots[i];
  // The window counts as shown unless the tray icon mode is 1.
  m_shown = gVar.nTrayIcon != 1;
}

MainController::~MainController() { Teardown(); }

MainController::Slot* MainController::SlotOf(DeviceSlot slot) {
  return &m_slots[static_cast<size_t>(slot)];
}
const MainController::Slot* MainController::SlotOf(DeviceSlot slot) const {
  return &m_slots[static_cast<size_t>(slot)];
}

CHidDev* MainController::Device(DeviceSlot slot) const { return SlotOf(slot)->device.get(); }

bool MainController::Connected(DeviceSlot slot) const {
  const CHidDev* d = Device(slot);
  return d != nullptr && d->IsConnected();
}

// The low nibble of the mouse firmware number picks the family: 0x25 & 0x0F is 5.
bool MainController::IsWirelessFamily() const { return (gVar.nMsFw & 0x0F) == 5; }

int MainController::MouseMode(CHidDev& mouse) const {
  // The wireless family: its connection; a mouse with a mode button: the mode its look-up asked
  // it for (0 when it named none).
  if (IsWirelessFamily()) return mouse.IsWireless() ? 2 : 1;
  return mouse.Info().mode.value_or(0);
}

int MainController::ConfiguredKinds() const {
  // Each configured firmware adds one, so the result is 0 … 3.
  return (gVar.nMsFw != 0) + (gVar.nKbFw != 0) + (gVar.nPadFw != 0);
}

uint32_t MainController::SensorId() const {
  // A sensor reported by the connected mouse wins over the configured dwCurSensor.
  if (const CHidDev* mouse = Device(DeviceSlot::Mouse)) {
    if (const auto sensor = mouse->Info().sensor) return *sensor;
  }
  return gVar.dwCurSensor;
}

int MainController::ModeCount() const {
  // Gives 0 for the wireless family, for a sensor with one mode and for an unknown sensor, which
  // counts as one mode. Otherwise it is capped at 3, so nModeNum 5 gives 3.
  if (IsWirelessFamily()) return 0;
  const SensorCfg* cfg = FindSensorCfg(SensorId());
  const int modes = cfg != nullptr ? cfg->nModeNum : 1;
  return modes <= 1 ? 0 : std::min(modes, 3);
}

// ---- Start-up ------------------------------------------------------------------------------------

bool MainController::CreateDeviceSlots() {
  for (Slot& s : m_slots) {
    const int32_t selector = SlotSelector(s.slot);
    // A slot with selector 0 gets no event sink, device or worker at all.
    if (selector == 0) continue;
    s.family = ConfiguredFamily(s.slot);
    // The event sink is made before the family check, so an unsupported family still has one.
    s.events = std::make_unique<SlotEvents>(s.slot, *this);
    if (s.family == nullptr || s.family->make == nullptr) {
      // A family this build has no device object for: the slot stays empty, its page says so.
      LogPrint("%s", kNoDeviceAssigned[static_cast<size_t>(s.slot)]);
      continue;
    }
    // The sink is pointed at the device only after the device is made. The profile list is given
    // m_parts once every slot is done.
    s.device = s.family->make(selector, s.events.get(), m_backend);
    s.events->SetDevice(s.device.get());
    m_parts.Set(s.slot, s.device.get());
  }
  m_profiles.SetDevices(&m_parts);
  return true;
}

void MainController::FindDevices() {
  unsigned exist = 0;
  for (Slot& s : m_slots) {
    if (!s.device) continue;
    // One bit per slot index that was found: a mouse and a pad give 0b101.
    if (s.device->FindHIDDevice() == 1) exist |= 1u << static_cast<unsigned>(s.slot);
  }
  LogPrint("bDevExist = %x", exist);
  if (CHidDev* mouse = Device(DeviceSlot::Mouse); mouse != nullptr && mouse->IsConnected()) {
    if (IsWirelessFamily()) LogPrint("OnInitDialog bWireless=%x", mouse->IsWireless());
    m_curMode = MouseMode(*mouse);
  }
  // Only slots with a device object get a worker. RunFullApply and RequestPartialApply do nothing
  // without one.
  for (Slot& s : m_slots)
    if (s.device) s.worker = std::make_unique<ApplyWorker>(*s.device, *s.events, *this);
}

bool MainController::StartupDevicesOk() {
  CHidDev* mouse = Device(DeviceSlot::Mouse);
  // Only a wireless-family mouse on its wireless link is asked whether it is on. A failed query
  // does not stop the start.
  if (mouse != nullptr && mouse->IsConnected() && IsWirelessFamily() && mouse->IsWireless() != 0) {
    int online = 0;
    if (mouse->GetOnline(online)) {
      LogPrint("OnInitDialog bOnline=%x", online);
      if (online == 0) {
        Ui().ShowMessage(LookupTextOr("tc_power5", "The mouse is switched off"), "");
        return false;
      }
    }
  }
  const bool any = Connected(DeviceSlot::Mouse) || Connected(DeviceSlot::Keyboard) ||
                   Connected(DeviceSlot::Pad);
  // A nonzero nSuwnd lets the window open with no device connected.
  if (!any && gVar.nSuwnd == 0) {
    Ui().ShowMessage(LookupTextOr("tc_msg13", "The device is not connected"), "");
    return false;
  }
  return true;
}

void MainController::ShowConfiguredDevice() {
  SwitchDevice(gVar.nMsFw != 0 ? kDevMouse : gVar.nKbFw != 0 ? kDevKeyboard : kDevPad);
  m_view.SetDeviceStatus(false);
  ArrangeDeviceButtons();
}

void MainController::ChooseInitialDevice() {
  if (Connected(DeviceSlot::Mouse))
    SwitchDevice(kDevMouse);
  else if (Connected(DeviceSlot::Keyboard))
    SwitchDevice(kDevKeyboard);
  else if (Connected(DeviceSlot::Pad))
    SwitchDevice(kDevPad);
  else {
    // When nothing is connected, both of these calls can run. With a mouse and a keyboard
    // configured, the keyboard is switched to last and stays shown. The pad is chosen only if
    // neither was.
    if (gVar.nMsFw != 0) SwitchDevice(kDevMouse);
    if (gVar.nKbFw != 0) SwitchDevice(kDevKeyboard);
    if (m_nCurDev == kDevNone && gVar.nPadFw != 0) SwitchDevice(kDevPad);
  }
  m_view.SetDeviceStatus(Connected(DeviceSlot::Mouse));
  ArrangeDeviceButtons();
}

void MainController::TakeCurrentDpiLevel() {
  const CHidDev* mouse = Device(DeviceSlot::Mouse);
  const ProfileRecord* cur = m_profiles.Current();
  if (mouse == nullptr || cur == nullptr || !mouse->IsConnected()) return;
  const auto level = mouse->Info().curDpiLevel;
  if (!level) return;
  // The mouse's reported level is stored under the profile's mode clamped to 2. In single mode it
  // is copied to modes 0 and 1 only.
  const size_t mode = std::min<size_t>(cur->Ms.Pro8948.nMode, 2);
  m_curDpiLevel[mode] = *level;
  if (gVar.Ms.nSingleMode != 0) m_curDpiLevel[0] = m_curDpiLevel[1] = *level;
}

void MainController::OnConfig() {
  LogPrint("OnConfig hWnd=%x", 1);
  // A visible window with profiles loaded is just brought up. Otherwise the profiles are loaded
  // once and the current profile is re-selected so the DPI level and the pages are refreshed.
  if (m_view.IsWindowVisible() && m_profilesLoaded) {
    m_view.ShowWindow();
    return;
  }
  if (!m_profilesLoaded) {
    m_profiles.InitProfiles();
    m_profilesLoaded = true;
  }
  if (const ProfileRecord* cur = m_profiles.Current()) SetAsCurProfile(cur->dwID);
  m_shown = true;
  m_view.ShowWindow();
  if (IsWirelessFamily()) {
    if (Connected(DeviceSlot::Mouse))
      ReadPower();
    else
      m_view.SetPowerDisconnected();
  }
}

// ---- Events --------------------------------------------------------------------------------------

void MainController::OnDeviceEvent(const DeviceEvent& event) {
  {
    std::lock_guard lock(m_queueMutex);
    // The lock covers only the push. The waiter is notified and the optional m_wake callback runs
    // after the lock is released.
    m_queue.push_back(event);
  }
  m_queued.notify_all();
  if (m_wake) m_wake();
}

size_t MainController::DrainEvents() {
  size_t n = 0;
  while (true) {
    DeviceEvent event;
    {
      // Each event is popped under the lock and handled outside it. Events posted while a handler
      // runs are picked up in the same drain.
      std::lock_guard lock(m_queueMutex);
      if (m_queue.empty()) break;
      event = std::move(m_queue.front());
      m_queue.pop_front();
    }
    HandleEvent(event);
    ++n;
  }
  return n;
}

size_t MainController::WaitAndDrain(int timeoutMs) {
  {
    std::unique_lock lock(m_queueMutex);
    // Returns once the queue has an event or the timeout passes. In the second case the drain
    // finds nothing and 0 is returned.
    m_queued.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !m_queue.empty(); });
  }
  return DrainEvents();
}

void MainController::HandleEvent(const DeviceEvent& event) {
  // After Teardown, every event is dropped.
  if (m_tornDown) return;
  if (const auto* p = std::get_if<ApplyProgress>(&event)) {
    // Progress for any other request, such as a partial apply, is ignored.
    if (p->request == m_progressRequest) m_view.SetProgress(p->position);
  } else if (const auto* f = std::get_if<ApplyFinished>(&event)) {
    if (f->request == m_progressRequest) {
      // Clearing the id lets RunFullApply start the next full apply.
      m_progressRequest = 0;
      m_lastApply = f->status;
      m_view.CloseProgress();
    }
  } else if (const auto* a = std::get_if<DeviceArrived>(&event)) {
    OnDeviceArrived(*a);
  } else if (const auto* r = std::get_if<DeviceRemoved>(&event)) {
    OnDeviceRemoved(*r);
  } else if (const auto* c = std::get_if<DeviceChanged>(&event)) {
    OnDeviceChanged(*c);
  }
}

// ---- Devices and pages ---------------------------------------------------------------------------

bool MainController::NaviExists(int page) const {
  switch (page) {
    case kPageLight:
    case kPageMacro:
      return true;
    case kPageDpi:
      return gVar.nMsFw != 0;
    case kPageSetting:
      return gVar.nMsFw != 0 && gVar.Ms.nShowSys != 0;
    case kPageLod:
      return gVar.nMsFw != 0 && gVar.Ms.nShowLOD == 2;
    case kPageTrajectory:
      // The trajectory page needs mouse firmware above 15.
      return gVar.nMsFw > 15;
    case kPageKbSetting:
      return gVar.nKbFw != 0;
    case kPageSupport:
      return gVar.bShowSupport != 0;
    case kPageMusic:
      return gVar.nShowMusic != 0;
    default:
      return false;
  }
}

void MainController::SwitchDevice(int kind) {
  LogPrint("CVarnelDlg::SwitchDevice nDev=%d, m_nCurDev=%d", kind, m_nCurDev);
  // Switching to the current kind, or to a kind outside mouse … pad, changes nothing.
  if (kind == m_nCurDev || kind < kDevMouse || kind > kDevPad) return;
  m_nCurDev = kind;
  std::vector<int> order;
  // A page is listed only if both its own condition and NaviExists allow it, in the order the add
  // calls are made.
  auto add = [&](int page, bool shown) {
    if (shown && NaviExists(page)) order.push_back(page);
  };
  int first = kPageLight;
  if (kind == kDevMouse) {
    const bool lit = MouseHasLighting();
    add(kPageLight, lit);
    add(kPageDpi, true);
    add(kPageSetting, true);
    add(kPageMacro, true);
    add(kPageTrajectory, true);
    add(kPageLod, true);
    add(kPageSupport, true);
    // A mouse without lighting opens on the DPI page, not the lighting page.
    if (!lit) first = kPageDpi;
    m_view.ShowModeButtons(ModeCount(), CurrentProfile() ? int(CurrentProfile()->Ms.Pro8948.nMode) : 0);
  } else {
    m_view.ShowModeButtons(0, 0);
    add(kPageLight, true);
    if (kind == kDevKeyboard) {
      add(kPageKbSetting, true);
      add(kPageMacro, true);
      add(kPageSupport, true);
      // The music page is listed only for keyboard firmware 22.
      add(kPageMusic, gVar.nKbFw == 22);
    }
  }
  m_naviOrder = order;
  // If ShowPage refuses the first page, m_curPage stays 0.
  m_curPage = 0;
  ShowPage(first);
  ArrangeDeviceButtons();
}

void MainController::ShowPage(int page) {
  const int kind = m_nCurDev;
  if (kind == kDevMouse) {
    // For the mouse, the page's numeric range is tested rather than a list of pages.
    if (page < kPageLight || page > kPageTrajectory) return;
    m_view.ShowProfileList(true);
  } else if (kind == kDevKeyboard) {
    if (page != kPageLight && page != kPageMacro && page != kPageKbSetting &&
        page != kPageSupport && page != kPageMusic)
      return;
    m_view.ShowProfileList(page != kPageSupport && page != kPageMusic);
  } else if (kind != kDevPad) {
    return;
  }
  // The pad accepts any page but never calls the view's ShowPage, so only its navigation is
  // updated.
  if (kind != kDevPad) m_view.ShowPage(kind, page);
  m_curPage = page;
  m_view.ShowNavigation(m_naviOrder, page);
}

std::pair<CHidDev*, int> MainController::GetCurDevice() {
  // With fewer than two kinds configured, the one configured kind is used whatever m_nCurDev is.
  if (ConfiguredKinds() < 2) {
    if (gVar.nMsFw != 0) return {Device(DeviceSlot::Mouse), kDevMouse};
    if (gVar.nKbFw != 0) return {Device(DeviceSlot::Keyboard), kDevKeyboard};
    if (gVar.nPadFw != 0) return {Device(DeviceSlot::Pad), kDevPad};
    return {nullptr, kDevNone};
  }
  if (m_nCurDev == kDevNone) return {nullptr, kDevNone};
  return {Device(SlotOfKind(m_nCurDev)), m_nCurDev};
}

void MainController::ArrangeDeviceButtons() {
  std::vector<int> kinds;
  if (ConfiguredKinds() > 1) {
    for (const Slot& s : m_slots) {
      if (SlotSelector(s.slot) == 0) continue;
      // Selectors are shown only with more than one kind configured. A nonzero nSuwnd also shows
      // disconnected slots.
      if (gVar.nSuwnd != 0 || (s.device && s.device->IsConnected())) kinds.push_back(KindOf(s.slot));
    }
  }
  m_view.ShowDeviceSelectors(kinds, m_nCurDev);
}

// ---- Profiles ------------------------------------------------------------------------------------

void MainController::RefreshProfileList() {
  std::vector<std::string> names;
  // Stays -1 when the current profile is not in the list.
  int selected = -1;
  for (size_t i = 0; i < m_profiles.Count(); ++i) {
    const ProfileRecord* rec = m_profiles.At(i);
    names.push_back(ProfileName(*rec));
    if (rec == m_profiles.Current()) selected = static_cast<int>(i);
  }
  m_view.ShowProfiles(names, selected);
}

void MainController::RefreshAll() {
  const ProfileRecord* cur = m_profiles.Current();
  if (cur != nullptr) LogPrint("Init UI Layout for 0x%x", SensorId());
  m_view.ShowModeButtons(m_nCurDev == kDevMouse ? ModeCount() : 0,
                         cur != nullptr ? static_cast<int>(cur->Ms.Pro8948.nMode) : 0);
  m_view.RefreshPages();
}

void MainController::SetAsCurProfile(uint32_t id) {
  if (!m_profiles.SetAsCurProfile(id)) return;
  TakeCurrentDpiLevel();
  RefreshProfileList();
  RefreshAll();
}

void MainController::OnListItemClick(int index) {
  // An out-of-range index is only logged.
  if (index < 0 || static_cast<size_t>(index) >= m_profiles.Count()) {
    LogPrint("OnListItemClick: pItem=0");
    return;
  }
  const uint32_t id = m_profiles.At(static_cast<size_t>(index))->dwID;
  if (m_profiles.MakeCurrent(id)) {
    RefreshProfileList();
    RefreshAll();
  } else {
    // The list is refreshed even when MakeCurrent refuses, so the view's selection goes back to
    // the current profile.
    RefreshProfileList();
  }
}

void MainController::AddProfile() {
  if (m_profiles.Count() >= kMaxProfiles) {
    Ui().ShowMessage(LookupTextOr("tc_tips3", "At most 12 profiles"), "");
    return;
  }
  const auto name = m_view.AskText(LookupTextOr("tc_msg3", "Name"));
  // A cancelled prompt returns nullopt and leaves the profiles as they were.
  if (!name) return;
  if (m_profiles.CreateProfile(*name) == nullptr) return;
  RefreshProfileList();
  RefreshAll();
}

void MainController::DeleteProfile() {
  const ProfileRecord* cur = m_profiles.Current();
  if (cur == nullptr) return;
  if (!m_profiles.DeleteProfile(cur->dwID)) return;
  RefreshProfileList();
  RefreshAll();
}

void MainController::RenameProfile() {
  const ProfileRecord* cur = m_profiles.Current();
  if (cur == nullptr) return;
  const auto name = m_view.AskText(LookupTextOr("tc_msg3", "Name"));
  if (!name) return;
  if (m_profiles.RenameProfile(cur->dwID, *name)) RefreshProfileList();
}

void MainController::ExportProfile() {
  const ProfileRecord* cur = m_profiles.Current();
  if (cur == nullptr) return;
  const auto file = m_view.ChooseFile(true, LookupTextOr("tc_msg4", "Export profile"),
                                      DefaultProfileFileName(*cur), "*.bkm");
  if (file) varnel::ExportProfile(*cur, *file);
}

void MainController::ImportProfile() {
  const auto file =
      m_view.ChooseFile(false, LookupTextOr("tc_msg5", "Import profile"), "", "*.bkm");
  if (!file) return;
  const ProfileImportResult result = varnel::ImportProfile(m_profiles, *file);
  if (result.profile == nullptr) return;
  RefreshProfileList();
  RefreshAll();
  // The imported profile is sent to the device after the view has been refreshed.
  ImportApply();
}

void MainController::ExportKeyCfg() {
  const ProfileRecord* cur = m_profiles.Current();
  if (cur == nullptr) return;
  const auto file = m_view.ChooseFile(true, "Export key configuration", "keycfg.kyg", "*.kyg");
  if (file) varnel::ExportKeyCfg(*cur, *file);
}

void MainController::ImportKeyCfg() {
  const auto file = m_view.ChooseFile(false, "Import key configuration", "", "*.kyg");
  if (!file) return;
  if (varnel::ImportKeyCfg(m_profiles, *file).ok) RefreshAll();
}

void MainController::OnMenuCommand(int command) {
  switch (command) {
    case kCmdExportProfile: ExportProfile(); break;
    case kCmdImportProfile: ImportProfile(); break;
    case kCmdExportKeyCfg: ExportKeyCfg(); break;
    case kCmdImportKeyCfg: ImportKeyCfg(); break;
    case kCmdRenameProfile: RenameProfile(); break;
    case kCmdConfig: OnConfig(); break;
    case kCmdExit: Quit(); break;
    default: break;
  }
}

// ---- Modes ---------------------------------------------------------------------------------------

void MainController::OnModeButton(int mode) {
  // Mode buttons act only on the mouse page and only when nShowOnlyModeString is zero.
  if (m_nCurDev != kDevMouse || gVar.Ms.nShowOnlyModeString != 0) return;
  SwitchMode(mode, true);
}

void MainController::SwitchMode(int mode, bool sendToDevice) {
  LogPrint("SwitchMode to %d", mode);
  ProfileRecord* cur = m_profiles.Current();
  // Modes are 0 … 2. Asking for the mode already set does nothing, so nothing is resent.
  if (cur == nullptr || mode < 0 || mode > 2 || static_cast<int>(cur->Ms.Pro8948.nMode) == mode)
    return;
  cur->Ms.Pro8948.nMode = static_cast<uint32_t>(mode);
  RefreshAll();
  if (sendToDevice) {
    CHidDev* mouse = Device(DeviceSlot::Mouse);
    // The profile keeps the new mode even if the device refuses it. The failure is only logged.
    if (mouse != nullptr && !mouse->SetCurProfile(mode))
      LogPrint("SetMode err=0x%x", mouse->LastTransferError());
  }
}

void MainController::SyncMode() {
  LogPrint("SyncMode: g_nCurMode=0x%x", m_curMode);
  ProfileRecord* cur = m_profiles.Current();
  if (m_curMode < 1 || m_curMode > 3 || cur == nullptr) return;
  LogPrint("SyncMode: Ms.nMode=%x", cur->Ms.Pro8948.nMode);
  // m_curMode is the device's mode plus one. m_curMode 2 with profile mode 0 sets the profile's
  // mode to 1.
  if (static_cast<uint32_t>(m_curMode) != cur->Ms.Pro8948.nMode + 1) {
    cur->Ms.Pro8948.nMode = static_cast<uint32_t>(m_curMode - 1);
    RefreshAll();
  }
}

// ---- Apply and Reset -----------------------------------------------------------------------------

void MainController::RunFullApply(DeviceSlot slot) {
  Slot* s = SlotOf(slot);
  ProfileRecord* cur = m_profiles.Current();
  // A nonzero m_progressRequest means a full apply is still running, so a second one is not
  // started.
  if (!s->worker || cur == nullptr || m_progressRequest != 0) return;
  m_view.SetProgress(0);
  m_progressRequest = s->worker->Request(*cur, FullApplyFlags(slot));
  m_view.RunProgress();
}

void MainController::Apply() {
  // Cleared first; it is set to NotConnected here or later by the matching ApplyFinished.
  m_lastApply.reset();
  auto [device, kind] = GetCurDevice();
  if (kind == kDevNone || device == nullptr) {
    m_lastApply = ApplyStatus::NotConnected;
    Ui().ShowMessage(LookupTextOr("tc_msg13", "The device is not connected"), "");
    return;
  }
  // A nonzero nGoWithNoDev lets the apply go to a disconnected device.
  if (!device->IsConnected() && gVar.nGoWithNoDev == 0) {
    m_lastApply = ApplyStatus::NotConnected;
    Ui().ShowMessage(LookupTextOr("tc_msg13", "The device is not connected"), "");
    return;
  }
  if (m_profiles.Current() == nullptr) return;
  // The page values go into the profile before the request copies it. The profile is saved once
  // the request is queued, not when the apply finishes.
  m_view.StorePages();
  LogPrint("User click apply");
  RunFullApply(SlotOfKind(kind));
  m_profiles.Save();
}

void MainController::ImportApply() {
  LogPrint("Import apply");
  // The mouse slot if a mouse is configured, else the keyboard slot.
  const DeviceSlot slot = gVar.nMsFw != 0 ? DeviceSlot::Mouse : DeviceSlot::Keyboard;
  if (Connected(slot) || gVar.nGoWithNoDev != 0) RunFullApply(slot);
}

void MainController::Reset() {
  if (!Ui().AskYesNo(LookupTextOr("tc_msg7", "Reset the settings to their defaults?"), "")) return;
  auto [device, kind] = GetCurDevice();
  ProfileRecord* cur = m_profiles.Current();
  if (device == nullptr || cur == nullptr) return;
  const std::filesystem::path sound = gVar.appDir / "DrvSound.wav";
  const std::u16string sound16 = sound.u16string();
  cur->szSound.fill(0);
  // The array is zeroed and at most size - 1 characters are copied, so the last element stays
  // zero. A 260-element array takes at most 259 characters.
  std::copy_n(sound16.begin(), std::min(sound16.size(), cur->szSound.size() - 1), cur->szSound.begin());
  device->LoadDefault(*cur);
  RefreshAll();
  LogPrint("User click reset");
  const DeviceSlot slot = SlotOfKind(kind);
  if (kind == kDevMouse) {
    const SensorCfg* cfg = FindSensorCfg(SensorId());
    // The sensor's default level is used only if it is below DM. Otherwise, or with no sensor
    // entry, level 0 is used. All three modes get that level.
    const int level = cfg != nullptr && cfg->DEFLEVEL < static_cast<uint32_t>(cfg->DM)
                          ? static_cast<int>(cfg->DEFLEVEL)
                          : 0;
    m_curDpiLevel.fill(level);
    device->SetCurrentDpiLevel(level);
    m_view.SetDpiCurrentLevel(level);
  }
  // The defaults are applied and saved only if the device is connected or nApplyNow is set.
  if (device->IsConnected() || gVar.nApplyNow != 0) {
    RunFullApply(slot);
    m_profiles.Save();
  }
}

void MainController::RequestPartialApply(DeviceSlot slot, uint32_t flags) {
  Slot* s = SlotOf(slot);
  const ProfileRecord* cur = m_profiles.Current();
  if (!s->worker || cur == nullptr) return;
  // The progress flag is stripped and the request id is not kept, so the progress view is not
  // touched.
  s->worker->Request(*cur, flags & ~kApplyWithProgress);
}

// ---- Hot-plug ------------------------------------------------------------------------------------

void MainController::OnDeviceArrived(const DeviceArrived& e) {
  const int kind = e.slot ? KindOf(*e.slot) : 0;
  LogPrint("nDevTy=%d, nNewVID=%04X, nNewPID=%04X", kind, e.vendorId, e.productId);
  LogPrint("arrive device:  %s", e.path.c_str());
  if (kind == kDevMouse) {
    LogPrint("Device MS IN");
    // A running re-detect timer is not restarted by another mouse arrival.
    if (!m_redetectTimer && Device(DeviceSlot::Mouse) != nullptr) {
      m_redetectLeft = kRedetectAttempts;
      m_redetectTimer = true;
      m_view.StartTimer(kTimerRedetect, kRedetectMs);
    }
  } else if (kind == kDevKeyboard) {
    LogPrint("Device KB IN");
    // A keyboard that is already connected is not looked for again.
    if (Device(DeviceSlot::Keyboard) != nullptr && !Connected(DeviceSlot::Keyboard))
      KeyboardArrivalTry(5);
  }
}

void MainController::KeyboardArrivalTry(int left) {
  // Up to five looks, 800 ms apart, without holding up the window in between.
  m_view.RunLater(800, [this, left] {
    CHidDev* kb = Device(DeviceSlot::Keyboard);
    // The delayed call can run after Teardown, so it checks m_tornDown before using the keyboard.
    if (kb == nullptr || m_tornDown) return;
    if (kb->FindHIDDevice() != 0) {
      ArrangeDeviceButtons();
      return;
    }
    if (left > 1) KeyboardArrivalTry(left - 1);
  });
}

void MainController::OnDeviceRemoved(const DeviceRemoved& e) {
  const int kind = e.slot ? KindOf(*e.slot) : 0;
  LogPrint("nDevTy=%d, nNewVID=%04X, nNewPID=%04X", kind, e.vendorId, e.productId);
  if (kind == kDevMouse) {
    CHidDev* mouse = Device(DeviceSlot::Mouse);
    if (mouse == nullptr) return AfterRemoval();
    // The wireless mouse's other connection went away: not the mouse's removal.
    if (IsWirelessFamily() && e.productId != mouse->GetPid()) return AfterRemoval();
    // The first mouse removal schedules one check 800 ms later. Removals that arrive while that
    // check is pending are ignored.
    if (m_removalPending[0]) return;  // the other interfaces of the same device
    LogPrint("Device MS OUT");
    m_removalPending[0] = true;
    m_view.RunLater(800, [this] { MouseRemovalSettled(); });
    return;
  }
  if (kind == kDevKeyboard || kind == kDevPad) {
    const DeviceSlot slot = SlotOfKind(kind);
    const size_t i = static_cast<size_t>(slot);
    if (m_removalPending[i]) return;
    LogPrint(kind == kDevKeyboard ? "Device KB OUT" : "Device PAD OUT");
    // A keyboard or pad loses its handle at once, without the mouse's delay.
    if (CHidDev* d = Device(slot)) d->ClearHandle();
    ArrangeDeviceButtons();
  }
  AfterRemoval();
}

void MainController::MouseRemovalSettled() {
  m_removalPending[0] = false;
  CHidDev* mouse = Device(DeviceSlot::Mouse);
  if (mouse == nullptr || m_tornDown) return;
  bool gone = true;
  if (IsWirelessFamily() && mouse->FindHIDDevice() == 1) {
    // The other connection (cable or receiver) is still there.
    m_curMode = mouse->IsWireless() ? 2 : 1;
    SyncOnDevChanged();
    LogPrint("Find another device, bWireless=%d", mouse->IsWireless());
    // On cable the mouse stays connected, so the settle step ends here.
    if (!mouse->IsWireless()) return;
    m_view.SetPowerDisconnected();
    int online = 0;
    const bool asked = mouse->GetOnline(online);
    if (asked) LogPrint("bOnline=%x", online);
    GetClock().SleepMs(20);
    ReadPower();
    // Only a wireless mouse that answered and reported itself off goes on to be treated as gone.
    if (!asked || online != 0) return;
    gone = true;
  }
  if (gone) {
    if (IsWirelessFamily()) m_view.SetPowerDisconnected();
    mouse->ClearHandle();
    m_view.SetDeviceStatus(false);
  }
  ArrangeDeviceButtons();
  AfterRemoval();
}

void MainController::AfterRemoval() {
  // Each later check overrides an earlier one. A mouse and a keyboard give 2, so the keyboard is
  // shown. A mouse and a pad give 3, but because the mouse is connected it is the mouse that is
  // shown.
  int connect = 0;
  if (Connected(DeviceSlot::Mouse)) connect = 1;
  if (Connected(DeviceSlot::Keyboard)) connect = 2;
  if (Connected(DeviceSlot::Pad)) connect = 3;
  LogPrint("nConnect= %d, nExitOnPlugOut=%d", connect, gVar.nExitOnPlugOut);
  if (connect == 0) {
    // With nothing left, the program quits only if nExitOnPlugOut is set.
    if (gVar.nExitOnPlugOut != 0) Quit();
    return;
  }
  // A pad that is the only device left is shown as the pad, not as a mouse.
  SwitchDevice(connect == 2 ? kDevKeyboard : connect == 3 && !Connected(DeviceSlot::Mouse) ? kDevPad
                                                                                            : kDevMouse);
}

void MainController::OnTimer(int id) {
  if (id == kTimerRedetect) {
    CHidDev* mouse = Device(DeviceSlot::Mouse);
    // Each tick looks for the mouse once.
    const int found = mouse != nullptr ? mouse->FindHIDDevice() : 0;
    LogPrint("OnTimer: pDevMs->FindHIDDevice = %d", found);
    if (found == 1) {
      m_curMode = MouseMode(*mouse);
      SyncOnDevChanged();
      ReadPower();
    }
    // The timer stops when the mouse is found or when kRedetectAttempts ticks have been used.
    if (--m_redetectLeft <= 0 || found == 1) {
      m_view.StopTimer(kTimerRedetect);
      m_redetectTimer = false;
    }
  } else if (id == kTimerBattery) {
    // Battery ticks read the power only while the window is visible.
    if (m_view.IsWindowVisible()) ReadPower();
  }
}

void MainController::SyncOnDevChanged() {
  ProfileRecord* cur = m_profiles.Current();
  CHidDev* mouse = Device(DeviceSlot::Mouse);
  // With nAutoSw set, a sensor that differs from the profile's loads that sensor's defaults into
  // the profile before the pages are redrawn.
  if (gVar.Ms.nAutoSw != 0 && cur != nullptr && mouse != nullptr) {
    const uint32_t sensor = SensorId();
    if (sensor != cur->Ms.Pro8948.dwSensor) {
      LogPrint("SyncOnDevChanged: Init ui for new sensor 0x%x, old senosr in profile is 0x%x", sensor,
               cur->Ms.Pro8948.dwSensor);
      mouse->SetSensorDefault(*cur, sensor, 7);
      m_view.RefreshPages();
    }
  }
  // In single mode the profile's mode is not synced to the device's.
  if (gVar.Ms.nSingleMode == 0) SyncMode();
  TakeCurrentDpiLevel();
  // -1 is passed when there is no current profile.
  m_view.SetDpiCurrentLevel(cur != nullptr ? m_curDpiLevel[std::min<size_t>(cur->Ms.Pro8948.nMode, 2)] : -1);
  m_view.SetDeviceStatus(true);
  ArrangeDeviceButtons();
  // The view moves to the mouse only when the mouse is connected and the keyboard is not.
  if (m_nCurDev != kDevMouse && Connected(DeviceSlot::Mouse) && !Connected(DeviceSlot::Keyboard))
    SwitchDevice(kDevMouse);
}

void MainController::ReadPower() {
  CHidDev* mouse = Device(DeviceSlot::Mouse);
  if (!IsWirelessFamily() || mouse == nullptr || !mouse->IsConnected()) return;
  int level = 0, cable = 0, raw = 0;
  // A failed read is logged only at debug levels 1 and 4, and it leaves the shown status
  // unchanged.
  if (!mouse->GetPower(level, cable, raw)) {
    if (gVar.nDebug == 1 || gVar.nDebug == 4) LogPrint("ReadPower failed.");
    return;
  }
  if (gVar.Ms.nShowPower == 0) return;
  if (gVar.nDebug == 1 || gVar.nDebug == 4)
    LogPrint("ReadPower: nPower=%d, bUsbCennected=%d", level, cable);
  // On battery, level and raw are shown as read. On cable with nPowerFw 0, the level is reduced to
  // 1 or 0: level 3 gives 1, level 1 gives 0.
  if (cable == 0)
    m_view.SetPowerStatus(0, level, raw);
  else if (gVar.Ms.nPowerFw == 0)
    m_view.SetPowerStatus(1, level != 1 ? 1 : 0, 0);
  else
    m_view.SetPowerStatus(1, level, raw);
}

void MainController::OnDeviceChanged(const DeviceChanged& e) {
  ProfileRecord* cur = m_profiles.Current();
  CHidDev* mouse = Device(DeviceSlot::Mouse);
  const SensorCfg* sensor = FindSensorCfg(SensorId());
  // Only mouse events are handled. A missing profile, sensor entry or device is logged as three
  // flags.
  if (e.slot != DeviceSlot::Mouse) return;
  if (cur == nullptr || sensor == nullptr || mouse == nullptr) {
    LogPrint("pFile=0x%x, pSensorCfg=0x%x, pDevMs=0x%x", cur != nullptr, sensor != nullptr,
             mouse != nullptr);
    return;
  }
  const MsModel& ms = gVar.Ms;
  // The X/Y display is used only when nShowXY is set and the sensor is one of these two values.
  const bool xy = ms.nShowXY != 0 && (sensor->Sensor == 0x9800 || sensor->Sensor == 0x3360);
  auto values = [&](int mode, int level, std::string& main, std::string& second) {
    const MsDpiLevel& d = cur->Ms.Pro8948.Mode[static_cast<size_t>(mode)].Dpi[static_cast<size_t>(level)];
    if (xy) {
      main = Format("X %d", static_cast<int>(d.dwX));
      second = Format("Y %d", static_cast<int>(d.dwY));
    } else {
      main = Format("%d", static_cast<int>(d.dwX));
    }
  };
  if (IsWirelessFamily()) {
    // A receiver flag sets the mode: 2 on the receiver, 1 otherwise.
    if (e.receiver) m_curMode = *e.receiver ? 2 : 1;
    if (e.mode && static_cast<uint32_t>(*e.mode) != cur->Ms.Pro8948.nMode) {
      LogPrint("SwitchMode to %d", *e.mode);
      cur->Ms.Pro8948.nMode = static_cast<uint32_t>(*e.mode);
      RefreshAll();
    }
    if (!e.dpiLevel) return;
    // An event without a mode counts as mode 0.
    const int mode = e.mode.value_or(0);
    const int level = *e.dpiLevel;
    std::string main, second, footer;
    values(mode, level, main, second);
    m_curDpiLevel[static_cast<size_t>(mode)] = level;
    if (ms.nSingleMode != 0) m_curDpiLevel[0] = m_curDpiLevel[1] = level;
    if (ms.nShowUsbRate != 0) {
      // With the rate display on, an event without a rate code shows nothing and stores no level.
      if (!e.rateCode) return;  // the device logged "Wrong rate value"
      footer = Format("%x Hz", static_cast<int>(*e.rateCode));
    }
    m_view.ShowNotify(Format("DPI-%d", level + 1), second, main, footer);
    m_view.SetDpiCurrentLevel(level);
    if (ms.nShowUsbRate != 0) m_view.SetRate(*e.rateCode);
    return;
  }
  // The other mouse families name the mode and the position among the enabled levels.
  if (!e.mode || !e.dpiPosition) return;
  const int mode = *e.mode;
  // Only modes 0 … 2 update m_curMode, while the record and level index use the clamped mode.
  if (mode >= 0 && mode <= 2) m_curMode = mode + 1;  // the mode the mouse reported
  const ModeRec& rec = cur->Ms.Pro8948.Mode[static_cast<size_t>(std::clamp(mode, 0, 2))];
  int level = -1;
  // dpiPosition counts enabled levels from 1. If levels 0, 1 and 2 have dwOff 1, 0 and 0, position
  // 2 gives level 2.
  for (int i = 0, pos = 0; i < static_cast<int>(kMsDpiLevels); ++i) {
    if (rec.Dpi[static_cast<size_t>(i)].dwOff != 0) continue;
    if (++pos == *e.dpiPosition) {
      level = i;
      break;
    }
  }
  // A position beyond the enabled levels shows nothing.
  if (level < 0) return;
  std::string main, second, footer;
  values(std::clamp(mode, 0, 2), level, main, second);
  // With nPopByte1 set, firmware up to 15 shows "Mode N". Newer firmware shows a text only for
  // modes 0 and 1.
  if (ms.nPopByte1 == 1 && gVar.nMsFw <= 15)
    footer = LookupTextOr("tc_ms7", "Mode").append(Format(" %d", mode + 1));
  else if (ms.nPopByte1 == 1 && (mode == 0 || mode == 1))
    footer = LookupTextOr(mode == 0 ? "tc_chiji17" : "tc_chiji19", "");
  m_curDpiLevel[static_cast<size_t>(std::clamp(mode, 0, 2))] = level;
  // The pop-up needs nPop, but the current level is updated either way.
  if (ms.nPop != 0) m_view.ShowNotify(Format("DPI-%d", level + 1), second, main, footer);
  m_view.SetDpiCurrentLevel(level);
  if (mode >= 0 && mode <= 2 && static_cast<uint32_t>(mode) != cur->Ms.Pro8948.nMode) {
    LogPrint("SwitchMode to %d", mode);
    cur->Ms.Pro8948.nMode = static_cast<uint32_t>(mode);
    RefreshAll();
  }
}

// ---- Exit ----------------------------------------------------------------------------------------

void MainController::OnExitButton() {
  LogPrint("m_btnExit bShowSupport=%d, nTrayIcon=%d", gVar.bShowSupport, gVar.nTrayIcon);
  // Tray modes 1 and 3 hide the window instead of quitting.
  if (gVar.nTrayIcon == 1 || gVar.nTrayIcon == 3)
    m_view.HideWindow();
  else
    Quit();
}

void MainController::Quit() {
  // Quit runs once. Profiles are saved only if they were loaded. Teardown is left to the
  // destructor.
  if (m_quitting) return;
  m_quitting = true;
  if (m_profilesLoaded) m_profiles.Save();
  m_view.CloseWindow();
}

void MainController::Teardown() {
  if (m_tornDown) return;
  m_tornDown = true;
  LogPrint("DestroyWindow START");
  // Every worker is stopped before any device stops its notifications or any sink is detached.
  for (Slot& s : m_slots)
    if (s.worker) s.worker->Stop();
  for (Slot& s : m_slots) {
    if (s.device) s.device->StopNotify();
    if (s.events) s.events->SetDevice(nullptr);
    s.worker.reset();
  }
  // The profile list is unlinked from m_parts before the devices that m_parts points to are
  // destroyed.
  m_profiles.SetDevices(nullptr);
  for (Slot& s : m_slots) s.device.reset();
  LogPrint("DestroyWindow END");
}

}  // namespace varnel
