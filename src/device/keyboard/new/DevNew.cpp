/*
 * Implements one matched "New" keyboard (CDevNew) and the slot object (CDevNewSet) that serves
 * whichever matched keyboard is current. CDevNew wraps its CDrvNew driver: defaults and key codes
 * come from shared tables and the kbnew codec, and live data goes straight to the driver unless an
 * apply has set m_bBusy. ReadState reads the configuration block, key matrix and colour groups
 * back as JSON. CDevNewSet::FindHIDDevice runs the probe, gives each newly filled slot a device
 * object and marks the first filled slot current when none is. Every other call forwards to
 * Served(), which falls back to the handle-less m_none.
 */
#include "device/keyboard/new/DevNew.h"

#include <algorithm>
#include <array>

#include "config/AppConfig.h"
#include "config/DeviceModel.h"
#include "config/KbKeys.h"
#include "config/SensorTable.h"
#include "device/DevMatch.h"
#include "device/keyboard/916rgb/Kb916RgbCodec.h"
#include "device/keyboard/new/KbNewCodec.h"
#include "macro/MacroList.h"
#include "platform/NumberText.h"
#include "store/ProfileDefaults.h"
#include "store/ProfileRecord.h"

namespace varnel {

using nlohmann::json;

// ---- One keyboard -------------------------------------------------------------------------------

CDevNew::CDevNew(std::unique_ptr<CDrvNew> driver, uint16_t pid, std::string psd,
                 DeviceEventSink* owner)
    : m_driver(std::move(driver)), m_wPid(pid), m_psd(std::move(psd)), m_hOwner(owner) {
  // m_pDriver is a raw view of the driver that m_driver owns, so it is valid only as long as this
  // object keeps m_driver.
  m_pDriver = m_driver.get();
  m_driver->SetOwnerWindow(owner);
}

CDevNew::~CDevNew() = default;

// No probe runs here: the answer only reflects whether the driver's command handle, taken from the
// slot by CDevNewSet, is open.
int CDevNew::FindHIDDevice() { return GetHandle() != kNullHidHandle ? 1 : 0; }
void CDevNew::ClearHandle() { m_driver->ClearHandle(); }
HidHandle CDevNew::GetHandle() const { return m_driver->GetDeviceHandle(); }

int CDevNew::InitialDriver(DeviceEventSink* window) {
  m_hOwner = window;
  m_driver->SetOwnerWindow(window);
  return 1;
}

// The default lighting records are sized by the number of effect names configured for the
// keyboard.
void CDevNew::LoadDefault(ProfileRecord& record) {
  LoadKbRecordDefault(record, CountKbEffectNames());
}

// The mode mask is ignored because the keyboard has a single key table, so the defaults are always
// a copy of g_defKEY with layer 0.
void CDevNew::SetKbKeyDefault(ProfileRecord& record, uint32_t modeMask) {
  (void)modeMask;
  record.Kb.Keys = g_defKEY;
  record.Kb.nCurLayer = 0;
}

void CDevNew::SetLedDefault(ProfileRecord& record, uint32_t modeMask) {
  (void)modeMask;
  LoadKbLedDefault(record, CountKbEffectNames());
}

// Mode and layer are ignored for the same reason: the caller always gets the start of the one key
// table.
KeyItem* CDevNew::GetModeRec(ProfileRecord& record, int mode, int layer) {
  (void)mode, (void)layer;
  return record.Kb.Keys.data();
}

uint32_t CDevNew::keyinfo_to_hardware_code(const KeyItem& item) {
  std::optional<StMacro> macro;
  // Only macro items carry their macro into KeyCode; an id the list does not hold gives nullopt,
  // which is passed on as null.
  if (item.Type() == kFuncTypeMacro) macro = TheMacroList().Get(item.dwMacroID);
  // These are the step codes of the current sensor, or an empty span when no sensor table matches
  // it.
  const SensorSteps* steps = FindSensorSteps(gVar.dwCurSensor);
  return kbnew::KeyCode(item, macro ? &*macro : nullptr,
                        steps != nullptr ? steps->Codes() : std::span<const uint16_t>{});
}

// Copies as much of the image as fits and returns that count, so a 300-byte image into a 256-byte
// buffer writes 256 bytes and returns 256; a null macro returns 0.
int CDevNew::StMacro_To_HdMacro(const StMacro* macro, std::span<uint8_t> out) {
  if (macro == nullptr) return 0;
  const std::vector<uint8_t> image = kbnew::MacroImage(*macro);
  const size_t n = std::min(out.size(), image.size());
  std::copy_n(image.begin(), n, out.begin());
  return static_cast<int>(n);
}

int CDevNew::SendMusic(std::span<const uint8_t> data) {
  // While ApplySetting has m_bBusy set, live traffic is refused with 0 so music frames do not mix
  // with the apply's reports.
  if (m_bBusy.load()) return 0;
  return m_driver->SetRealData(data) ? 1 : 0;
}

int CDevNew::ReadEffect(std::span<uint8_t> out) {
  if (m_bBusy.load()) return 0;
  return m_driver->GetRealData(out) ? 1 : 0;
}

DeviceInfo CDevNew::Info() const {
  DeviceInfo info;
  info.pid = m_wPid;
  info.extra["psd"] = m_psd;
  return info;
}

StateRead CDevNew::ReadState(std::optional<int> profile) {
  // The reads run in order: configuration block, then key matrix, then each colour group. The
  // first one that fails ends the read with its message and no state.
  if (GetHandle() == kNullHidHandle) return {std::nullopt, "the keyboard is not connected"};
  if (profile) return {std::nullopt, "the keyboard has no on-board profiles to choose from"};
  const KbModel& kb = gVar.Kb;
  kbnew::CfgBlock cfg{};
  if (!m_driver->GetLED(cfg))
    return {std::nullopt, "the keyboard did not give its configuration block"};
  std::array<uint8_t, kbnew::kMatrixLen> matrix{};
  if (!m_driver->GetMatrix(matrix)) return {std::nullopt, "the keyboard did not give its key matrix"};
  json groups = json::array();
  // ColourGroupCount gives the model's configured groups, at most 10; the message numbers groups
  // from 1.
  for (size_t g = 0; g < kb916::ColourGroupCount(kb); ++g) {
    kbnew::ColourGroup group{};
    if (!m_driver->GetGame(static_cast<uint8_t>(g), group))
      return {std::nullopt, "the keyboard did not give its colour group " + std::to_string(g + 1)};
    groups.push_back(ToHex(group));
  }
  DeviceState st;
  st.info = Info();
  st.detail["cfg"] = kbnew::CfgJson(cfg, kb, CountKbEffectNames());
  st.detail["matrix"] = kbnew::MatrixJson(matrix, g_defKEY);
  st.detail["colourGroups"] = std::move(groups);
  return {st, {}};
}

DeviceCaps CDevNew::Capabilities() const {
  DeviceCaps caps;
  // A negative nUIKeyNum counts as 0 buttons.
  caps.buttons = static_cast<size_t>(std::max(gVar.Kb.nUIKeyNum, 0));
  const size_t effects = CountKbEffectNames();
  // Effects are numbered 1 through the number of effect names.
  for (size_t i = 0; i < effects; ++i) caps.effects.push_back(static_cast<uint32_t>(i + 1));
  return caps;
}

// ---- The keyboard slot --------------------------------------------------------------------------

CDevNewSet::CDevNewSet(DeviceEventSink* owner, HidBackend* backend)
    : m_hOwner(owner),
      m_backend(backend),
      m_none(std::make_unique<CDrvNew>(kNullHidHandle, kNullHidHandle, backend), 0, {}, owner) {}

// Releasing every slot here ensures the pairs' device objects and handles do not outlive the set.
CDevNewSet::~CDevNewSet() { CDevNewSet::ClearHandle(); }

int CDevNewSet::FindHIDDevice() {
  HidBackend& backend = Backend();
  // FindDev fills DevParamSlots with the command and notify handles of each matched keyboard.
  FindDev(gVar.Kb.wVid, gVar.Kb.wPid, backend);
  bool current = false;
  for (DevParamSlot& slot : DevParamSlots()) {
    if (slot.IsFree()) continue;
    // A slot keeps its device object across searches, so only a newly filled slot gets one, with
    // its identification block as hex.
    if (!slot.pDev) {
      auto driver = std::make_unique<CDrvNew>(slot.hCmd, slot.hNotify, m_backend);
      slot.pDev = std::make_unique<CDevNew>(std::move(driver), slot.wPid, ToHex(slot.byPsd),
                                            m_hOwner);
    }
    current = current || slot.bCurrent != 0;
  }
  // If no filled slot is marked current, the first filled one in slot order is marked.
  if (!current) {
    for (DevParamSlot& slot : DevParamSlots()) {
      if (slot.IsFree()) continue;
      slot.bCurrent = 1;
      break;
    }
  }
  return Current() != nullptr ? 1 : 0;
}

void CDevNewSet::ClearHandle() { ReleaseAllDevParams(Backend()); }

std::vector<CDevNew*> CDevNewSet::Pairs() const {
  std::vector<CDevNew*> out;
  for (DevParamSlot& slot : DevParamSlots())
    if (!slot.IsFree() && slot.pDev)
      if (auto* dev = dynamic_cast<CDevNew*>(slot.pDev.get())) out.push_back(dev);
  return out;
}

// The first filled, current slot with a device object in slot order is the one served.
CDevNew* CDevNewSet::Current() const {
  for (DevParamSlot& slot : DevParamSlots())
    if (!slot.IsFree() && slot.bCurrent != 0 && slot.pDev)
      return dynamic_cast<CDevNew*>(slot.pDev.get());
  return nullptr;
}

CDevNew& CDevNewSet::Served() const {
  CDevNew* cur = Current();
  return cur != nullptr ? *cur : m_none;
}

HidHandle CDevNewSet::GetHandle() const { return Served().GetHandle(); }
uint16_t CDevNewSet::GetPid() const { return Served().GetPid(); }

int CDevNewSet::InitialDriver(DeviceEventSink* window) {
  m_hOwner = window;
  for (CDevNew* dev : Pairs()) dev->InitialDriver(window);
  return m_none.InitialDriver(window);
}

void CDevNewSet::LoadDefault(ProfileRecord& record) { Served().LoadDefault(record); }
uint32_t CDevNewSet::keyinfo_to_hardware_code(const KeyItem& item) {
  return Served().keyinfo_to_hardware_code(item);
}
int CDevNewSet::StMacro_To_HdMacro(const StMacro* macro, std::span<uint8_t> out) {
  return Served().StMacro_To_HdMacro(macro, out);
}
bool CDevNewSet::ApplySetting(ProfileRecord& record, DeviceEventSink* window, uint32_t message,
                              uint32_t flags) {
  return Served().ApplySetting(record, window, message, flags);
}
void CDevNewSet::SetLedDefault(ProfileRecord& record, uint32_t modeMask) {
  Served().SetLedDefault(record, modeMask);
}
void CDevNewSet::SetKbKeyDefault(ProfileRecord& record, uint32_t modeMask) {
  Served().SetKbKeyDefault(record, modeMask);
}
KeyItem* CDevNewSet::GetModeRec(ProfileRecord& record, int mode, int layer) {
  return Served().GetModeRec(record, mode, layer);
}
int CDevNewSet::SendMusic(std::span<const uint8_t> data) { return Served().SendMusic(data); }
int CDevNewSet::ReadEffect(std::span<uint8_t> out) { return Served().ReadEffect(out); }
StateRead CDevNewSet::ReadState(std::optional<int> profile) {
  return Served().ReadState(profile);
}
DeviceCaps CDevNewSet::Capabilities() const { return Served().Capabilities(); }
int CDevNewSet::LastTransferError() const { return Served().LastTransferError(); }

DeviceInfo CDevNewSet::Info() const {
  DeviceInfo info;
  const CDevNew* cur = Current();
  if (cur != nullptr) info = cur->Info();
  json devices = json::array();
  const std::vector<CDevNew*> pairs = Pairs();
  for (size_t i = 0; i < pairs.size(); ++i) {
    devices.push_back({{"pid", pairs[i]->GetPid()}, {"psd", pairs[i]->Psd()}});
    // "current" is the index of the served keyboard within Pairs(), and is absent when none is
    // current.
    if (pairs[i] == cur) info.extra["current"] = i;
  }
  info.extra["devices"] = devices;
  return info;
}

std::unique_ptr<CHidDev> MakeDevNew(int32_t kbFw, DeviceEventSink* owner, HidBackend* backend) {
  (void)kbFw;
  return std::make_unique<CDevNewSet>(owner, backend);
}

}  // namespace varnel
