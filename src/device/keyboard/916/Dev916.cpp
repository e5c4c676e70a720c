/*
 * Wraps the KbFw 21 keyboard's driver as a CHidDev. Handle, PID and find calls are forwarded to
 * the CDrv916 it owns. Default methods rebuild the profile's keyboard part from
 * LoadKbRecordDefault and g_defKEY. Key codes and macro images come from the family codec, using
 * the process macro list. Music, effect reads, device info and state reads all query the driver,
 * and music and effect calls return 0 while an apply holds m_bBusy.
 */
#include "device/keyboard/916/Dev916.h"

#include <algorithm>
#include <array>

#include "config/AppConfig.h"
#include "config/DeviceModel.h"
#include "config/KbKeys.h"
#include "device/keyboard/KbNotFound.h"
#include "macro/MacroList.h"
#include "store/ProfileDefaults.h"
#include "store/ProfileRecord.h"

namespace varnel {

using namespace k916;

CDev916::CDev916(DeviceEventSink* owner, HidBackend* backend)
    : m_hOwner(owner), m_driver(std::make_unique<CDrv916>(backend)) {
  // m_pDriver only views the driver m_driver owns; both point at one object for the device's
  // lifetime.
  m_pDriver = m_driver.get();
  m_driver->SetOwnerWindow(owner);
}

CDev916::~CDev916() = default;

int CDev916::FindHIDDevice() { return m_driver->FindHIDDevice(); }
void CDev916::ClearHandle() { m_driver->ClearHandle(); }
HidHandle CDev916::GetHandle() const { return m_driver->GetDeviceHandle(); }
uint16_t CDev916::GetPid() const { return m_driver->Pid(); }

// Rebinds both the device and its driver to the new window; always reports success.
int CDev916::InitialDriver(DeviceEventSink* window) {
  m_hOwner = window;
  m_driver->SetOwnerWindow(window);
  return 1;
}

// ---- Defaults -----------------------------------------------------------------------------------

void CDev916::LoadDefault(ProfileRecord& record) {
  LoadKbRecordDefault(record, CountKbEffectNames());
}

void CDev916::SetKbKeyDefault(ProfileRecord& record, uint32_t modeMask) {
  (void)modeMask;
  // Both the key table and the current layer are reset; modeMask has no effect.
  record.Kb.Keys = g_defKEY;
  record.Kb.nCurLayer = 0;
}

void CDev916::SetLedDefault(ProfileRecord& record, uint32_t modeMask) {
  (void)modeMask;
  // The lighting defaults are those of a new profile; the key table stays as it is.
  const auto keys = record.Kb.Keys;
  LoadKbRecordDefault(record, CountKbEffectNames());
  record.Kb.Keys = keys;
}

KeyItem* CDev916::GetModeRec(ProfileRecord& record, int mode, int layer) {
  (void)mode, (void)layer;
  // Every mode and layer share the one key table.
  return record.Kb.Keys.data();
}

// ---- Codes --------------------------------------------------------------------------------------

uint32_t CDev916::keyinfo_to_hardware_code(const KeyItem& item) {
  return KeyCode(item, &TheMacroList());
}

int CDev916::StMacro_To_HdMacro(const StMacro* macro, std::span<uint8_t> out) {
  if (macro == nullptr) return 0;
  // A negative configured buffer size counts as 0. The image is copied only as far as out holds,
  // and the byte count is returned: 0 for a null macro.
  const size_t len = static_cast<size_t>(std::max(hwParam.nMacroBufferSize, 0));
  const MacroImage image = MakeMacroImage(*macro, 0, len);
  const size_t n = std::min(out.size(), image.bytes.size());
  std::copy_n(image.bytes.begin(), n, out.begin());
  return static_cast<int>(n);
}

// ---- Music --------------------------------------------------------------------------------------

int CDev916::SendMusic(std::span<const uint8_t> data) {
  // While an apply is running, returns 0 without touching the driver.
  if (m_bBusy.load()) return 0;
  return m_driver->SendMusicData(data) ? 1 : 0;
}

int CDev916::ReadEffect(std::span<uint8_t> out) {
  if (m_bBusy.load()) return 0;
  return m_driver->ReadEffectData(out) ? 1 : 0;
}

// ---- What front ends show -----------------------------------------------------------------------

DeviceInfo CDev916::Info() const {
  DeviceInfo info;
  // Connected: PID and firmware version only; otherwise the three driver flags choose a reason,
  // and it is added only when non-empty.
  if (m_driver->GetDeviceHandle() != kNullHidHandle) {
    info.pid = m_driver->Pid();
    info.fwVersion = m_driver->Version();
    return info;
  }
  const std::string_view why = KbNotFoundText(
      {m_driver->MediaOnly(), m_driver->CodeReadFailed(), m_driver->CodeMismatch()});
  if (!why.empty()) info.extra["notFoundBecause"] = std::string(why);
  return info;
}

StateRead CDev916::ReadState(std::optional<int> profile) {
  if (GetHandle() == kNullHidHandle) return {std::nullopt, "the keyboard is not connected"};
  // Only no profile or profile 1 is accepted.
  if (profile && *profile != 1) return {std::nullopt, "the keyboard has one on-board profile"};
  LedReport led{};
  // The three reads are made in order, and the first failure returns its reason without making the
  // later reads.
  if (!m_driver->GetLed(led)) return {std::nullopt, "the keyboard did not give its LED report"};
  ColourReport colours{};
  if (!m_driver->GetColourGroup(colours))
    return {std::nullopt, "the keyboard did not give its colour group"};
  std::array<uint8_t, kMatrixLen> matrix{};
  if (!m_driver->GetMatrix(matrix))
    return {std::nullopt, "the keyboard did not give its key matrix"};
  DeviceState st;
  st.info = Info();
  st.profile = 1;
  st.detail["led"] = LedJson(led);
  st.detail["colourGroup"] = ColourJson(colours);
  // The raw matrix bytes are decoded and shown against the default key table.
  st.detail["matrix"] = MatrixJson(MatrixFromBytes(matrix), g_defKEY);
  return {st, {}};
}

DeviceCaps CDev916::Capabilities() const {
  DeviceCaps caps;
  // A negative UI key count is treated as 0; effect numbers start at 1.
  caps.buttons = static_cast<size_t>(std::max(gVar.Kb.nUIKeyNum, 0));
  const size_t effects = CountKbEffectNames();
  for (size_t i = 0; i < effects; ++i) caps.effects.push_back(static_cast<uint32_t>(i + 1));
  return caps;
}

std::unique_ptr<CHidDev> MakeDev916(int32_t kbFw, DeviceEventSink* owner, HidBackend* backend) {
  (void)kbFw;
  return std::make_unique<CDev916>(owner, backend);
}

}  // namespace varnel
