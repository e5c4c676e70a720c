#pragma once
// The apply worker of one device slot: a thread that writes profiles into the slot's device, one
// request at a time, so that the seconds an apply takes never block the front end.
//
// A request carries its own flags and its own copy of the profile record, taken when it is made:
// two quick partial requests with different flags both reach the device, and an edit after a
// request never changes what that request writes. At most 100 requests wait; a further one is
// dropped. Each request runs as follows: without a connected device (and [OPT] GoWithNoDev 0)
// nothing is sent; a wireless device is asked whether it is switched on at most once in 10
// seconds (a failed question lets the apply go ahead; a device that is off is not written and the
// user is told); then the family's ApplySetting writes what the flags ask for, and a failure is
// told with "   Update settings failed!      ". Progress positions and the result (with the step
// reached and the error of the failed transfer) go to the listener as typed events.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "device/DeviceEvents.h"
#include "device/DeviceSlot.h"
#include "device/SlotEvents.h"
#include "store/ProfileRecord.h"

namespace varnel {

class CHidDev;

// The progress message the device posts during an apply (WM_USER + 43): wParam the position.
inline constexpr uint32_t kApplyProgressMessage = 1067;
// What the user is shown when a write fails.
inline constexpr const char* kApplyFailedText = "   Update settings failed!      ";
// Bit of the flags: a progress display is open for the request.
inline constexpr uint32_t kApplyWithProgress = 0x8000;
inline constexpr size_t kMaxPendingApplies = 100;

// The apply of everything a slot's device holds (Apply, Reset, an imported profile): 0x802F for
// the mouse, 0x8007 for the keyboard and the pad.
constexpr uint32_t FullApplyFlags(DeviceSlot slot) {
  return slot == DeviceSlot::Mouse ? 0x802F : 0x8007;
}
// Every bit an apply of the slot understands: the mouse's groups 0x01 keys, 0x02 DPI, rate and
// lighting, 0x04, 0x08 pointer settings, 0x20 lift-off, 0x40 debounce; the keyboard's and pad's
// groups 0x01 … 0x10; and kApplyWithProgress.
constexpr uint32_t KnownApplyFlags(DeviceSlot slot) {
  return slot == DeviceSlot::Mouse ? 0x806F : 0x801F;
}
inline constexpr uint64_t kOnlineCheckIntervalMs = 10000;

class ApplyWorker {
 public:
  // device: the slot's device object, which must outlive the worker. events: the slot's event
  // sink (the device's owner), through which progress reaches the listener.
  ApplyWorker(CHidDev& device, SlotEvents& events, DeviceEventListener& listener);
  // Stops the worker: the request that runs finishes, waiting ones end as Dropped.
  ~ApplyWorker();
  ApplyWorker(const ApplyWorker&) = delete;
  ApplyWorker& operator=(const ApplyWorker&) = delete;

  // Queues a request; its id (from 1). When 100 are waiting the request is dropped: an
  // ApplyFinished with Dropped is posted and its id returned all the same. awaited: the result
  // is also kept for Wait (each awaited request must be waited for once).
  uint64_t Request(const ProfileRecord& record, uint32_t flags, bool awaited = false);
  // Waits until an awaited request has finished and answers its result (for front ends that
  // wait, such as the command line).
  ApplyFinished Wait(uint64_t request);
  // True while ApplySetting runs.
  bool Busy() const;
  void Stop();

 private:
  struct Pending {
    uint64_t id = 0;
    uint32_t flags = 0;
    bool awaited = false;
    std::unique_ptr<ProfileRecord> record;
  };
  void Loop();
  ApplyFinished Run(Pending& request);
  void Finish(const ApplyFinished& result, bool awaited);

  CHidDev& m_device;
  SlotEvents& m_events;
  DeviceEventListener& m_listener;
  mutable std::mutex m_mutex;
  std::condition_variable m_wake;
  std::condition_variable m_done;
  std::deque<Pending> m_queue;
  std::deque<ApplyFinished> m_finished;  // results of awaited requests not yet waited for
  uint64_t m_nextId = 1;
  bool m_stop = false;
  bool m_busy = false;
  std::optional<uint64_t> m_lastOnline;  // clock tick of the last successful online check
  std::thread m_thread;
};

}  // namespace varnel
