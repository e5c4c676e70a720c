#pragma once
// The notification reader of the mouse families: a thread that reads the 8-byte notification
// input reports (report id 7) of the mouse and posts bytes 1..4 to the owner window as
// WM_DEVICE_BEHAVIOR. It reads the notify handle through a pointer on every pass, so a handle
// that is not there yet is waited for; it never closes the handle itself.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "device/DeviceEvents.h"
#include "hid/HidBackend.h"

namespace varnel {

// The stop flag and stop event of one reader. Signal wakes a blocked read and an idle pause.
class NotifyStop {
 public:
  void Signal();
  bool IsSet() const { return m_flag.load() != 0; }
  HidStopSignal& Event() { return m_event; }
  // Pauses ms on the program clock, then gives up the processor until the stop is signalled
  // or a millisecond has passed, so that a reader under a clock that does not really sleep
  // cannot spin.
  void IdlePause(uint32_t ms);

 private:
  std::atomic<int> m_flag{0};
  HidStopSignal m_event;
  std::mutex m_mutex;
  std::condition_variable m_cv;
};

// The parameter record of ServiceThread.
struct NotifyParam {
  const std::atomic<HidHandle>* phNotify = nullptr;  // read on every pass
  DeviceEventSink* hOwner = nullptr;
  NotifyStop* pStop = nullptr;
  uint8_t byReportId = 7;  // placed in byte 0 of the read buffer
  uint32_t nReadBytes = 8;
  HidBackend* backend = nullptr;  // null: the process backend
};

inline constexpr uint8_t kNotifyReportId = 7;
inline constexpr uint32_t kNotifyReportLen = 8;

// The reader's thread body; returns 0. Ends when stopped, or when a read fails because the
// device is gone or the handle is invalid.
int ServiceThread(NotifyParam param);

// The thread of one mouse object. Start begins a fresh reader (stopping an earlier one first);
// Stop signals it and waits until it has ended, so the reader never outlives the handle, the
// owner or the backend it uses.
class NotifyReader {
 public:
  NotifyReader() = default;
  ~NotifyReader() { Stop(); }
  NotifyReader(const NotifyReader&) = delete;
  NotifyReader& operator=(const NotifyReader&) = delete;

  void Start(const std::atomic<HidHandle>* phNotify, DeviceEventSink* owner,
             HidBackend* backend = nullptr);
  void Stop();
  bool IsRunning() const { return m_thread.joinable(); }

 private:
  std::unique_ptr<NotifyStop> m_stop;
  std::thread m_thread;
};

}  // namespace varnel
