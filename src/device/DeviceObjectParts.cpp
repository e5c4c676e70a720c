/*
 * Answers the profile store's per-slot questions from the device objects it was handed, falling
 * back to the configured family and then to the ProfileDevices base. Each HasX is true when an
 * object is set or the base reports the slot. Each LoadXDefault tries three sources in order: the
 * object's own LoadDefault, then the family row's defaults, then the base.
 */
#include "device/DeviceObjectParts.h"

#include "device/FamilyTable.h"
#include "device/HidDev.h"

namespace varnel {

namespace {

// The configured family's defaults of its part; false when it has none of its own.
bool LoadFamilyDefault(DeviceSlot slot, ProfileRecord& rec) {
  const FamilyRow* family = ConfiguredFamily(slot);
  // False both when the slot's selector names no family and when the row has null loadDefaults, as
  // every keyboard row does; either way the caller uses the base's defaults.
  if (family == nullptr || family->loadDefaults == nullptr) return false;
  family->loadDefaults(rec);
  return true;
}

}  // namespace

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
  } else if (!LoadFamilyDefault(DeviceSlot::Mouse, rec)) {
    ProfileDevices::LoadMsDefault(rec);
  }
}

void DeviceObjectParts::LoadKbDefault(ProfileRecord& rec) {
  if (m_keyboard != nullptr) {
    m_keyboard->LoadDefault(rec);
  } else if (!LoadFamilyDefault(DeviceSlot::Keyboard, rec)) {
    ProfileDevices::LoadKbDefault(rec);
  }
}

void DeviceObjectParts::LoadPadDefault(ProfileRecord& rec) {
  if (m_pad != nullptr) {
    m_pad->LoadDefault(rec);
  } else if (!LoadFamilyDefault(DeviceSlot::Pad, rec)) {
    ProfileDevices::LoadPadDefault(rec);
  }
}

std::optional<bool> DeviceObjectParts::MouseWireless() const {
  // No mouse object, or one without an open command handle, gives nullopt rather than false.
  // IsWireless's int is then read as a flag, so any nonzero value means wireless.
  if (m_mouse == nullptr || m_mouse->GetHandle() == kNullHidHandle) return std::nullopt;
  return m_mouse->IsWireless() != 0;
}

}  // namespace varnel
