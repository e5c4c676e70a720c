/*
 * Runs the applies of one slot on its own thread. Request copies the record into m_queue under
 * m_mutex and wakes Loop, which takes one request at a time and hands it to Run. Finish sends
 * every result to the listener and, for awaited requests, stores it in m_finished. Wait blocks on
 * m_done until a result with its id appears there. Stop sets m_stop, wakes the thread and joins
 * it; Loop then reports every request still queued as Dropped.
 */
#include "device/ApplyWorker.h"

#include <algorithm>
#include <optional>
#include <string>

#include "config/AppConfig.h"
#include "config/LangText.h"
#include "device/HidDev.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/UiPort.h"

namespace varnel {

ApplyWorker::ApplyWorker(CHidDev& device, SlotEvents& events, DeviceEventListener& listener)
    : m_device(device), m_events(events), m_listener(listener) {
  m_thread = std::thread([this] { Loop(); });
}

ApplyWorker::~ApplyWorker() { Stop(); }

void ApplyWorker::Stop() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
  }
  m_wake.notify_all();
  // The joinable check makes a second Stop, such as the destructor's after an explicit Stop, skip
  // the join.
  if (m_thread.joinable()) m_thread.join();
}

uint64_t ApplyWorker::Request(const ProfileRecord& record, uint32_t flags, bool awaited) {
  Pending p;
  p.flags = flags;
  p.awaited = awaited;
  p.record = std::make_unique<ProfileRecord>(record);
  std::unique_lock<std::mutex> lock(m_mutex);
  // An id is taken even for a dropped request, so ids stay unique and increasing.
  p.id = m_nextId++;
  if (m_stop || m_queue.size() >= kMaxPendingApplies) {
    const ApplyFinished dropped{m_events.Slot(), p.id, flags, ApplyStatus::Dropped, 0, 0};
    // The lock is released first because Finish locks m_mutex again for awaited results and calls
    // the listener; std::mutex is not recursive.
    lock.unlock();
    LogPrint("Apply request 0x%x dropped", flags);
    Finish(dropped, awaited);
    return dropped.request;
  }
  const uint64_t id = p.id;
  m_queue.push_back(std::move(p));
  lock.unlock();
  m_wake.notify_all();
  return id;
}

ApplyFinished ApplyWorker::Wait(uint64_t request) {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    const auto it = std::find_if(m_finished.begin(), m_finished.end(),
                                 [request](const ApplyFinished& f) { return f.request == request; });
    if (it != m_finished.end()) {
      ApplyFinished result = *it;
      m_finished.erase(it);
      return result;
    }
    // m_done is notified on every Finish, so a wake-up for another id just scans again.
    m_done.wait(lock);
  }
}

bool ApplyWorker::Busy() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_busy;
}

void ApplyWorker::Finish(const ApplyFinished& result, bool awaited) {
  if (awaited) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_finished.push_back(result);
  }
  m_done.notify_all();
  m_listener.OnDeviceEvent(result);
}

void ApplyWorker::Loop() {
  LogPrint("ApplyThread Start");
  for (;;) {
    Pending request;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
      // Stop is checked before the queue, so queued requests are never run after Stop; they fall
      // through to the Dropped reports below.
      if (m_stop) break;
      request = std::move(m_queue.front());
      m_queue.pop_front();
    }
    // Finish runs outside the lock, so the listener may call Request.
    Finish(Run(request), request.awaited);
  }
  // Requests that never ran.
  std::deque<Pending> left;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    left.swap(m_queue);
  }
  for (const Pending& p : left)
    Finish(ApplyFinished{m_events.Slot(), p.id, p.flags, ApplyStatus::Dropped, 0, 0}, p.awaited);
  LogPrint("ApplyThread exit");
}

ApplyFinished ApplyWorker::Run(Pending& request) {
  ApplyFinished result{m_events.Slot(), request.id, request.flags, ApplyStatus::Applied, 0, 0};
  Clock& clock = GetClock();
  // A partial request has no progress display to wait for; the pause stays as the requesters
  // have always seen it.
  if ((request.flags & kApplyWithProgress) == 0) clock.SleepMs(50);
  const bool connected = m_device.IsConnected();
  LogPrint("Start Apply: hDevice=0x%x, nFlag=0x%x, hWnd=0x%x, bGoNoDev=%x",
           static_cast<unsigned>(connected ? 1 : 0), request.flags,
           static_cast<unsigned>((request.flags & kApplyWithProgress) != 0 ? 1 : 0),
           static_cast<unsigned>(gVar.nGoWithNoDev));
  if (!connected && gVar.nGoWithNoDev == 0) {
    result.status = ApplyStatus::NotConnected;
    return result;
  }
  // A switched-off wireless device is not written; it is asked at most once in ten seconds.
  if (connected && m_device.IsWireless() != 0) {
    const uint64_t now = clock.TickMs();
    // Unsigned tick arithmetic. For example, a successful check at tick 5000 means a request at
    // 12000 is not asked (7000 < 10000), while one at 15000 is asked again.
    if (!m_lastOnline || now - *m_lastOnline >= kOnlineCheckIntervalMs) {
      int online = 1;
      if (m_device.GetOnline(online)) {
        if (online == 0) {
          const UiOwner owner = (request.flags & kApplyWithProgress) != 0 ? UiOwner::Progress
                                                                          : UiOwner::MainWindow;
          Ui().ShowMessage(LookupTextOr("tc_power5", "The mouse is switched off"), " ",
                           UiIcon::Warning, owner);
          result.status = ApplyStatus::Offline;
          return result;
        }
        // Only an answer of "on" records the time. An "off" answer or a failed question is not
        // recorded, so the next request asks again.
        m_lastOnline = now;
      }
    }
  }
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_busy = true;
  }
  // The id is set before the reset and the apply, so every progress event of this write carries
  // it.
  m_events.SetRequest(request.id);
  m_events.ResetPosition();
  const bool applied =
      m_device.ApplySetting(*request.record, &m_events, kApplyProgressMessage, request.flags);
  result.lastPosition = m_events.LastPosition();
  if (!applied) {
    result.status = ApplyStatus::Failed;
    // Read right after the failing apply, before anything else talks to the device.
    result.transferError = m_device.LastTransferError();
    Ui().ShowMessage(kApplyFailedText, "Error", UiIcon::Warning, UiOwner::MainWindow);
  }
  LogPrint("Apply Over");
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_busy = false;
  }
  return result;
}

}  // namespace varnel
