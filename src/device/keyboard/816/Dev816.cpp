/*
 * The 816 keyboard device object. It hands connection and transfers to an owned CDrv816 and builds
 * defaults, key codes, macro images and read-back state from the shared codec helpers. The
 * constructor ties the driver to the owner sink, and InitialDriver can later point both at
 * another. Info and ReadState first check the driver's handle, so they report device data only
 * after FindHIDDevice has succeeded.
 */
#include "device/keyboard/816/Dev816.h"

#include <algorithm>
#include <array>

#include "config/AppConfig.h"
#include "config/DeviceModel.h"
#include "config/KbKeys.h"
#include "device/keyboard/816/Kb816Codec.h"
#include "device/keyboard/916rgb/Kb916RgbCodec.h"
#include "macro/MacroList.h"
#include "store/ProfileDefaults.h"
#include "store/ProfileRecord.h"

namespace varnel {

CDev816::CDev816(DeviceEventSink* owner, HidBackend* backend)
    : m_hOwner(owner), m_driver(std::make_unique<CDrv816>(backend)) {
  // Plain CHidDrv alias of the owned driver; it stays valid only while m_driver holds that driver.
  m_pDriver = m_driver.get();
  m_driver->SetOwnerWindow(owner);
}

CDev816::~CDev816() = default;

int CDev816::FindHIDDevice() { return m_driver->FindHIDDevice(); }
void CDev816::ClearHandle() { m_driver->ClearHandle(); }
HidHandle CDev816::GetHandle() const { return m_driver->GetDeviceHandle(); }
uint16_t CDev816::GetPid() const { return m_driver->Pid(); }

int CDev816::InitialDriver(DeviceEventSink* window) {
  m_hOwner = window;
  m_driver->SetOwnerWindow(window);
  // Always returns 1; only the event sink changes.
  return 1;
}

// ---- Defaults -----------------------------------------------------------------------------------

void CDev816::LoadDefault(ProfileRecord& record) {
  // The family's defaults (levels + 1, DefLed, colours by matrix index) are the record's own.
  LoadKbRecordDefault(record, CountKbEffectNames());
}

void CDev816::SetLedDefault(ProfileRecord& record, uint32_t modeMask) {
  (void)modeMask;
  // The mode mask is ignored: the whole LED default is loaded every time.
  LoadKbLedDefault(record, CountKbEffectNames());
}

KeyItem* CDev816::GetModeRec(ProfileRecord& record, int mode, int layer) {
  (void)mode, (void)layer;
  // One key table serves every mode and layer: the record's own Keys array is returned whatever is
  // asked.
  return record.Kb.Keys.data();
}

// ---- Codes --------------------------------------------------------------------------------------

uint32_t CDev816::keyinfo_to_hardware_code(const KeyItem& item) {
  // The codec is given the process-wide macro list along with the item.
  return kb816::KeyCode(item, &TheMacroList());
}

int CDev816::StMacro_To_HdMacro(const StMacro* macro, std::span<uint8_t> out) {
  if (macro == nullptr) return 0;
  // Uses the RGB family's image builder. The bytes are cut to out's size, and the count copied is
  // returned.
  const kb916::KbMacroImage image = kb916::MakeMacroImage(*macro, 0, false);
  const size_t n = std::min(out.size(), image.bytes.size());
  std::copy_n(image.bytes.begin(), n, out.begin());
  return static_cast<int>(n);
}

// ---- What front ends show -----------------------------------------------------------------------

DeviceInfo CDev816::Info() const {
  DeviceInfo info;
  // A connected keyboard reports PID and firmware version; the not-found reason is filled only
  // when no handle is open.
  if (m_driver->GetDeviceHandle() != kNullHidHandle) {
    info.pid = m_driver->Pid();
    info.fwVersion = m_driver->Version();
    return info;
  }
  // FindHIDDevice sets RejectedText when the product text did not match, so this explains why a
  // find failed.
  if (!m_driver->RejectedText().empty())
    info.extra["notFoundBecause"] = "the keyboard's product text \"" + m_driver->RejectedText() +
                                    "\" is not the configured USBString";
  return info;
}

StateRead CDev816::ReadState(std::optional<int> profile) {
  if (GetHandle() == kNullHidHandle) return {std::nullopt, "the keyboard is not connected"};
  // Only profile 1 exists; no profile given means that same one.
  if (profile && *profile != 1) return {std::nullopt, "the keyboard has one on-board profile"};
  const KbModel& kb = gVar.Kb;
  kb816::CfgBlock cfg{};
  // Both reads must succeed; if either fails, no state is returned and a reason is given instead.
  if (!m_driver->GetProfile(cfg))
    return {std::nullopt, "the keyboard did not give its configuration block"};
  std::array<uint8_t, kb916::kMatrixLen> matrix{};
  if (!m_driver->GetKeyMatrix(matrix))
    return {std::nullopt, "the keyboard did not give its key matrix"};
  DeviceState st;
  st.info = Info();
  st.profile = 1;
  st.detail["cfg"] = kb816::CfgJson(cfg, kb, CountKbEffectNames());
  // On the wire the entries have their kind in byte 0, as the RGB family's.
  st.detail["matrix"] = kb916::MatrixJson(kb916::MatrixFromBytes(matrix), g_defKEY, kb.nMaxFnNum);
  return {st, {}};
}

DeviceCaps CDev816::Capabilities() const {
  DeviceCaps caps;
  // A negative configured key count becomes 0 buttons.
  caps.buttons = static_cast<size_t>(std::max(gVar.Kb.nUIKeyNum, 0));
  const size_t effects = CountKbEffectNames();
  // Effects are numbered from 1: three effect names give 1, 2 and 3.
  for (size_t i = 0; i < effects; ++i) caps.effects.push_back(static_cast<uint32_t>(i + 1));
  return caps;
}

std::unique_ptr<CHidDev> MakeDev816(int32_t kbFw, DeviceEventSink* owner, HidBackend* backend) {
  (void)kbFw;
  return std::make_unique<CDev816>(owner, backend);
}

}  // namespace varnel
