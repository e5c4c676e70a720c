#pragma once
// The owner a device object of one slot posts to: turns what it posts (notification bytes, apply
// progress positions) into typed events for a listener. A notification is decoded by the slot's
// device object (OnNotification), which also keeps the change in its own state.
#include <atomic>
#include <cstdint>

#include "device/DeviceEvents.h"

namespace varnel {

class CHidDev;

class SlotEvents final : public DeviceEventSink {
 public:
  SlotEvents(DeviceSlot slot, DeviceEventListener& listener) : m_slot(slot), m_listener(listener) {}

  DeviceSlot Slot() const { return m_slot; }
  // The device whose notifications are decoded (set before its reader starts).
  void SetDevice(CHidDev* device) { m_device.store(device); }
  // The apply request that progress positions belong to.
  void SetRequest(uint64_t request) { m_request.store(request); }
  // The last progress position posted (0 before any).
  int LastPosition() const { return m_lastPosition.load(); }
  void ResetPosition() { m_lastPosition.store(0); }

  void PostDeviceEvent(uint32_t msg, uint32_t wParam, int32_t lParam) override;

 private:
  DeviceSlot m_slot;
  DeviceEventListener& m_listener;
  std::atomic<CHidDev*> m_device{nullptr};
  std::atomic<uint64_t> m_request{0};
  std::atomic<int> m_lastPosition{0};
};

}  // namespace varnel
