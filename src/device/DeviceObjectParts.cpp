#include "device/DeviceObjectParts.h"

#include "config/AppConfig.h"
#include "device/mouse/24g/Dev24GDefaults.h"
#include "device/HidDev.h"
#include "device/mouse/MouseTransport.h"

namespace varnel {

bool DeviceObjectParts::HasMouse() const {
  return m_mouse != nullptr || ProfileDevices::HasMouse();
}
bool DeviceObjectParts::HasKeyboard() const {
  return m_keyboard != nullptr || ProfileDevices::HasKeyboard();
}
bool DeviceObjectParts::HasPad() const { return m_pad != nullptr || ProfileDevices::HasPad(); }

void DeviceObjectParts::LoadMsDefault(ProfileRecord& rec) {
  if (m_mouse != nullptr) {
    m_mouse->LoadDefault(rec);
  } else if (MouseFamilyOf(gVar.nMsFw) == MouseFamily::k24G) {
    LoadDefault24G(rec);
  } else {
    ProfileDevices::LoadMsDefault(rec);
  }
}

void DeviceObjectParts::LoadKbDefault(ProfileRecord& rec) {
  if (m_keyboard != nullptr) {
    m_keyboard->LoadDefault(rec);
  } else {
    ProfileDevices::LoadKbDefault(rec);
  }
}

void DeviceObjectParts::LoadPadDefault(ProfileRecord& rec) {
  if (m_pad != nullptr) {
    m_pad->LoadDefault(rec);
  } else {
    ProfileDevices::LoadPadDefault(rec);
  }
}

std::optional<bool> DeviceObjectParts::MouseWireless() const {
  if (m_mouse == nullptr || m_mouse->GetHandle() == kNullHidHandle) return std::nullopt;
  return m_mouse->IsWireless() != 0;
}

}  // namespace varnel
