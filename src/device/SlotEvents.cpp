/*
 * Routes what a device posts to the listener. Behavior notifications are decoded by the current
 * device and stamped with this slot. Progress positions are clamped, remembered and sent with the
 * current request.
 */
#include "device/SlotEvents.h"

#include "device/ApplyWorker.h"
#include "device/HidDev.h"

namespace varnel {

void SlotEvents::PostDeviceEvent(uint32_t msg, uint32_t wParam, int32_t lParam) {
  (void)lParam;
  if (msg == WM_DEVICE_BEHAVIOR) {
    CHidDev* device = m_device.load();
    // A notification that arrives before SetDevice is dropped.
    if (device == nullptr) return;
    if (std::optional<DeviceChanged> change = device->OnNotification(wParam)) {
      change->slot = m_slot;
      m_listener.OnDeviceEvent(*change);
    }
    return;
  }
  if (msg == kApplyProgressMessage) {
    // A position outside 0..100 shows as 0.
    const int position = wParam <= 100 ? static_cast<int>(wParam) : 0;
    m_lastPosition.store(position);
    m_listener.OnDeviceEvent(ApplyProgress{m_slot, m_request.load(), position});
  }
}

}  // namespace varnel
