#pragma once
// Events that device threads hand to the owner window. The reader threads never touch window
// state: they post a numbered event and the owner handles it on its own thread.
#include <cstdint>

namespace varnel {

// Posted by a mouse's notification reader: wParam = bytes 1..4 of the notification report
// (byte 1 in the low byte), lParam 0.
inline constexpr uint32_t WM_DEVICE_BEHAVIOR = 2027;  // WM_USER + 1003

// Stands in for the owner window of a device object: the target of device events.
class DeviceEventSink {
 public:
  virtual ~DeviceEventSink() = default;
  // Queues the event for the owner's thread; may be called from any thread.
  virtual void PostDeviceEvent(uint32_t msg, uint32_t wParam, int32_t lParam) = 0;
  // False once the owner is being destroyed: nothing more is posted to it.
  virtual bool IsAlive() const { return true; }
};

}  // namespace varnel
