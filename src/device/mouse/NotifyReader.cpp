/*
 * Runs the notification reader thread. Start makes a fresh NotifyStop and launches ServiceThread
 * with a copied parameter record. ServiceThread reloads the shared atomic notify handle on every
 * pass and blocks in a backend read that the stop event can cut short. It posts the read bytes to
 * the owner. Stop signals the record and then joins the thread, or detaches it when called from
 * the reader thread itself.
 */
#include "device/mouse/NotifyReader.h"

#include <array>
#include <chrono>

#include "device/HidDev.h"
#include "platform/ByteOrder.h"
#include "platform/Clock.h"
#include "platform/Log.h"

namespace varnel {

// The flag is set before the event fires, so a read woken by the event already sees IsSet.
void NotifyStop::Signal() {
  m_flag.store(1);
  m_event.Trigger();
  {
    // Taking and releasing the mutex between setting the flag and notifying means a waiter in
    // IdlePause has either not yet tested the predicate, and will see the flag, or is already
    // waiting and gets the notification.
    std::lock_guard<std::mutex> lock(m_mutex);
  }
  m_cv.notify_all();
}

void NotifyStop::IdlePause(uint32_t ms) {
  GetClock().SleepMs(ms);
  std::unique_lock<std::mutex> lock(m_mutex);
  // The predicate makes the wait return at once when the stop came during the sleep.
  m_cv.wait_for(lock, std::chrono::milliseconds(1), [this] { return IsSet(); });
}

int ServiceThread(NotifyParam param) {
  HidBackend& backend = param.backend ? *param.backend : GetHidBackend();
  NotifyStop& stop = *param.pStop;
  LogPrint("ServiceThread start");
  while (!stop.IsSet()) {
    stop.IdlePause(20);
    const HidHandle h = param.phNotify ? param.phNotify->load() : kNullHidHandle;
    if (h == kNullHidHandle) {
      // With no handle yet, each pass waits about 120 ms in all before looking again.
      stop.IdlePause(100);
      continue;
    }
    // Checked again after the pause, so a stop signalled during it does not start a blocking read.
    if (stop.IsSet()) break;
    std::array<uint8_t, 10> buf{};
    buf[0] = param.byReportId;
    // The length is clamped to the 10-byte buffer; with the default 8, eight bytes are read.
    const size_t want = param.nReadBytes < buf.size() ? param.nReadBytes : buf.size();
    const HidResult<size_t> r =
        backend.Read(h, std::span<uint8_t>(buf.data(), want), kHidWaitForever, &stop.Event());
    if (r.ok()) {
      LogPrint("Buffer= %x %x %x %x, NumberOfBytesRead=%d", buf[1], buf[2], buf[3], buf[4],
               static_cast<int>(r.value));
      if (param.hOwner && param.hOwner->IsAlive()) {
        // The four bytes after the report id form the posted value; the message is dropped when
        // the owner is not alive.
        const uint32_t wParam = GetLe32(&buf[1]);
        param.hOwner->PostDeviceEvent(WM_DEVICE_BEHAVIOR, wParam, 0);
      }
      continue;
    }
    if (r.status == HidStatus::Stopped) {
      LogPrint("ServiceThread: hObject[1] is signal");
      break;
    }
    if (r.status == HidStatus::Timeout) {
      LogPrint("ServiceThread: GetLastError=%d", HidErrorCode(r.status));
      continue;
    }
    const int err = HidErrorCode(h, r.status);
    LogPrint("ServiceThread: ReadFile Err=%d", err);
    // Only a gone device or an invalid handle ends the loop; other errors retry on the next pass.
    if (err == kErrDeviceNotConnected || err == kErrInvalidHandle) break;
  }
  LogPrint("ServiceThread exit");
  return 0;
}

void NotifyReader::Start(const std::atomic<HidHandle>* phNotify, DeviceEventSink* owner,
                         HidBackend* backend) {
  // A running reader is stopped first, so an object never has two readers.
  Stop();
  m_stop = std::make_unique<NotifyStop>();
  NotifyParam param;
  param.phNotify = phNotify;
  param.hOwner = owner;
  param.pStop = m_stop.get();
  param.byReportId = kNotifyReportId;
  param.nReadBytes = kNotifyReportLen;
  param.backend = backend;
  m_thread = std::thread([param] { ServiceThread(param); });
}

void NotifyReader::Stop() {
  if (m_stop) m_stop->Signal();
  if (m_thread.joinable()) {
    if (m_thread.get_id() == std::this_thread::get_id()) {
      // Asked from the reader itself (through the owner): it ends on the signal; its stop
      // record must outlive it, so it is left to it.
      m_thread.detach();
      (void)m_stop.release();
      return;
    }
    m_thread.join();
  }
  m_stop.reset();
}

}  // namespace varnel
