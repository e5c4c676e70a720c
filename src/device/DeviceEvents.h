#pragma once
// What front ends learn from the devices: a closed set of typed events (arrival and removal of a
// device, a change the device made itself, apply progress and result), and the low-level sink the
// device objects post to. Device threads never touch front-end state: they post, and the front end
// handles the event on its own thread.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "device/DeviceSlot.h"

namespace varnel {

// ---- The low-level sink of the device objects ---------------------------------------------------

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

// The progress positions of one apply (message: the caller's, 1067 from the apply thread): a
// window that is already gone counts as none, and nothing is posted to one that goes meanwhile.
class ProgressPoster {
 public:
  ProgressPoster(DeviceEventSink* window, uint32_t message)
      : m_target(window != nullptr && window->IsAlive() ? window : nullptr), m_message(message) {}
  // The window posted to; null: none.
  DeviceEventSink* Target() const { return m_target; }
  void operator()(int position) const {
    if (m_target != nullptr && m_target->IsAlive())
      m_target->PostDeviceEvent(m_message, static_cast<uint32_t>(position), 0);
  }

 private:
  DeviceEventSink* m_target;
  uint32_t m_message;
};

// ---- Typed events ---------------------------------------------------------------------------------

// A device was plugged in, or taken away; slot: the configured slot it belongs to (nullopt: some
// other device, whose removal still counts when the program decides whether any device is left).
struct DeviceArrived {
  std::optional<DeviceSlot> slot;
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  std::string path;
  bool operator==(const DeviceArrived&) const = default;
};
struct DeviceRemoved {
  std::optional<DeviceSlot> slot;
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  std::string path;
  bool operator==(const DeviceRemoved&) const = default;
};

// What the device says it changed by itself (an on-device button, a change of connection),
// decoded from its notification. Fields the notification does not speak of stay empty.
struct DeviceChanged {
  DeviceSlot slot = DeviceSlot::Mouse;
  uint32_t raw = 0;                  // the notification's bytes 1..4, byte 1 lowest
  std::optional<int> mode;           // 0-based mode of the profile the device now runs
  std::optional<bool> receiver;      // wireless mice: true on the receiver, false on the cable
  std::optional<int> dpiLevel;       // 0-based DPI level of that mode
  std::optional<int> dpiPosition;    // 1-based position among the mode's enabled levels
  std::optional<uint32_t> rateCode;  // report rate as kept in records (0x1000 = 1000 Hz)
  std::optional<uint8_t> systemByte; // a value for the system page
  bool operator==(const DeviceChanged&) const = default;
};

// Progress of an apply request (0-100).
struct ApplyProgress {
  DeviceSlot slot = DeviceSlot::Mouse;
  uint64_t request = 0;
  int position = 0;
  bool operator==(const ApplyProgress&) const = default;
};

enum class ApplyStatus {
  Applied,       // written
  Failed,        // the family's apply failed ("   Update settings failed!      ")
  NotConnected,  // no device and [OPT] GoWithNoDev 0: nothing sent
  Offline,       // a wireless device that is switched off: nothing sent
  Dropped,       // the queue was full or the worker stopped before the request ran
};

// The end of an apply request; a failure names the last progress position reached (the step)
// and the error number of the transfer that failed (0 when none is known).
struct ApplyFinished {
  DeviceSlot slot = DeviceSlot::Mouse;
  uint64_t request = 0;
  uint32_t flags = 0;
  ApplyStatus status = ApplyStatus::Applied;
  int lastPosition = 0;
  int transferError = 0;
  bool operator==(const ApplyFinished&) const = default;
};

using DeviceEvent =
    std::variant<DeviceArrived, DeviceRemoved, DeviceChanged, ApplyProgress, ApplyFinished>;

// Where typed events go. Called from the thread that raised the event (a worker, a reader, the
// hot-plug watcher): an implementation queues the event for its own thread.
class DeviceEventListener {
 public:
  virtual ~DeviceEventListener() = default;
  virtual void OnDeviceEvent(const DeviceEvent& event) = 0;
};

}  // namespace varnel
