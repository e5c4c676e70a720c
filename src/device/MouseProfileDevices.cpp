/*
 * Decides where a profile's mouse defaults come from, with a connected object ahead of the
 * configured family, and reports whether that mouse runs wireless.
 */
#include "device/MouseProfileDevices.h"

#include "config/AppConfig.h"
#include "device/Dev24GDefaults.h"
#include "device/HidDev.h"
#include "device/MouseTransport.h"

namespace varnel {

void MouseProfileDevices::LoadMsDefault(ProfileRecord& rec) {
  if (m_mouse != nullptr) {
    m_mouse->LoadDefault(rec);
  } else if (MouseFamilyOf(gVar.nMsFw) == MouseFamily::k24G) {
    LoadDefault24G(rec);
  } else {
    ProfileDevices::LoadMsDefault(rec);
  }
}

std::optional<bool> MouseProfileDevices::MouseWireless() const {
  // With no object or no open handle the answer is nullopt, not "wired".
  if (m_mouse == nullptr || m_mouse->GetHandle() == kNullHidHandle) return std::nullopt;
  return m_mouse->IsWireless() != 0;
}

}  // namespace varnel
