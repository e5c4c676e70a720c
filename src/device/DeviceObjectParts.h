#pragma once
// The profile store's view of the devices, slot by slot. A slot with a device object is present
// and the object fills its part with its own LoadDefault; a slot without one follows the
// configuration (MsFw, KbFw, PadFw) and takes its family's defaults from the family table (the
// neutral ones for a family without defaults of its own). The main window passes its objects per slot;
// varnelctl passes none, or only the mouse it found. The mouse counts as connected while its
// object has a command handle, and as wireless when the object says so. The store itself stays
// free of device code.
#include "device/DeviceSlot.h"
#include "store/ProfileDefaults.h"

namespace varnel {

class CHidDev;

class DeviceObjectParts final : public ProfileDevices {
 public:
  explicit DeviceObjectParts(CHidDev* mouse = nullptr, CHidDev* keyboard = nullptr,
                             CHidDev* pad = nullptr)
      : m_mouse(mouse), m_keyboard(keyboard), m_pad(pad) {}

  void SetMouse(CHidDev* mouse) { m_mouse = mouse; }
  void Set(DeviceSlot slot, CHidDev* device) {
    (slot == DeviceSlot::Mouse ? m_mouse : slot == DeviceSlot::Keyboard ? m_keyboard : m_pad) =
        device;
  }

  bool HasMouse() const override;
  bool HasKeyboard() const override;
  bool HasPad() const override;
  void LoadMsDefault(ProfileRecord& rec) override;
  void LoadKbDefault(ProfileRecord& rec) override;
  void LoadPadDefault(ProfileRecord& rec) override;
  std::optional<bool> MouseWireless() const override;

 private:
  CHidDev* m_mouse;
  CHidDev* m_keyboard;
  CHidDev* m_pad;
};

}  // namespace varnel
