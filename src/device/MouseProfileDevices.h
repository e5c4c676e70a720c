#pragma once
// The profile store's view of the devices when a mouse family provides its own defaults: the
// mouse part of a new or reset profile is filled by the family (the wireless family's defaults
// for MsFw low nibble 5, the neutral ones otherwise), and a connected mouse object tells whether
// it runs wireless. The store itself stays free of device code.
#include "store/ProfileDefaults.h"

namespace varnel {

class CHidDev;

class MouseProfileDevices : public ProfileDevices {
 public:
  // mouse: the connected mouse object, or null (defaults still follow the family).
  explicit MouseProfileDevices(CHidDev* mouse = nullptr) : m_mouse(mouse) {}

  void SetMouse(CHidDev* mouse) { m_mouse = mouse; }

  void LoadMsDefault(ProfileRecord& rec) override;
  std::optional<bool> MouseWireless() const override;

 private:
  CHidDev* m_mouse;
};

}  // namespace varnel
