/*
 * Implements the in-memory HID bus, with all state behind one mutex: the list of present
 * interfaces, a per-path script of handlers and queued input, the open handles, the fault list,
 * the transfer counters and the transfer log. Every transfer runs the same path: StartTransfer
 * counts it and applies faults through BeginTransfer, then CheckReport validates the buffer, then
 * the path's handler runs with the lock released, and Record logs the outcome. Handles hold a
 * shared pointer to their interface, so unplugging or replacing a path clears its present flag and
 * leaves those handles answering Gone. The condition variable m_changed wakes blocked reads
 * whenever input is queued, a handle closes, an interface is unplugged or the stop signal fires.
 */
#include "hid/ScriptedHidBackend.h"

#include <algorithm>
#include <chrono>
#include <random>

#include "platform/Clock.h"

namespace varnel {

void ScriptedHidBackend::AddInterface(HidInterfaceInfo info) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // A path that is already plugged in is unplugged first, so handles to the old interface see
  // present == false and answer Gone while new opens reach the new object. An empty path skips
  // this, because UnplugLocked would take an empty path to mean every interface.
  if (!info.path.empty()) UnplugLocked(info.path);
  m_scripts[info.path];  // a script exists for every path that was ever plugged in
  auto iface = std::make_shared<Iface>();
  iface->info = std::move(info);
  m_ifaces.push_back(std::move(iface));
}

void ScriptedHidBackend::UnplugLocked(const std::string& path) {
  for (auto& iface : m_ifaces)
    if (path.empty() || iface->info.path == path) iface->present = false;
  // Removes every interface whose flag is cleared, including ones cleared earlier, while open
  // handles keep their interface alive through their own shared pointer.
  std::erase_if(m_ifaces, [](const std::shared_ptr<Iface>& i) { return !i->present; });
  // Wakes blocked reads so they recheck present and end with Gone instead of waiting for input or
  // a time-out.
  m_changed.notify_all();
}

void ScriptedHidBackend::Unplug(const std::string& path) {
  std::lock_guard<std::mutex> lock(m_mutex);
  UnplugLocked(path);
}

void ScriptedHidBackend::DenyAccess(const std::string& path, bool deny) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_scripts[path].denied = deny;
}

void ScriptedHidBackend::OnGetFeature(const std::string& path, uint8_t reportId, GetFeatureFn fn) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_scripts[path].getFeature[reportId] = std::move(fn);
}

void ScriptedHidBackend::OnSetFeature(const std::string& path, uint8_t reportId, ReceiveFn fn) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_scripts[path].setFeature[reportId] = std::move(fn);
}

void ScriptedHidBackend::OnWrite(const std::string& path, ReceiveFn fn) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_scripts[path].write = std::move(fn);
}

void ScriptedHidBackend::QueueInput(const std::string& path, std::vector<uint8_t> report) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_scripts[path].input.push_back(std::move(report));
  }
  // Notifies after the lock is released, so a woken read can take the mutex at once and pop the
  // report.
  m_changed.notify_all();
}

void ScriptedHidBackend::ClearInput(const std::string& path) {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (auto& [p, script] : m_scripts)
    if (path.empty() || p == path) script.input.clear();
}

void ScriptedHidBackend::FailTransfer(size_t n, HidStatus status, const std::string& path) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Faults are kept in insertion order and BeginTransfer stops at the first one that fails a
  // transfer, so an earlier fault hides a later one on the same count.
  m_faults.push_back({Fault::Nth, n, status, path, {}});
}

void ScriptedHidBackend::FailAlways(HidStatus status, const std::string& path) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_faults.push_back({Fault::Always, 0, status, path, {}});
}

void ScriptedHidBackend::UnplugAtTransfer(size_t k, const std::string& path,
                                          std::vector<std::string> alsoUnplug) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_faults.push_back({Fault::UnplugAt, k, HidStatus::Gone, path, std::move(alsoUnplug)});
}

void ScriptedHidBackend::StallTransfer(size_t n, uint32_t ms, const std::string& path) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_faults.push_back({Fault::Stall, n, HidStatus::Timeout, path, {}, ms});
}

void ScriptedHidBackend::SpoilTransfer(size_t n, std::optional<std::vector<uint8_t>> bytes,
                                       uint32_t seed, const std::string& path) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Fault f{Fault::Spoil, n, HidStatus::Ok, path, {}};
  f.spoil = {std::move(bytes), seed};
  m_faults.push_back(std::move(f));
}

void ScriptedHidBackend::DeclareReports(const std::string& path, DeclaredReports reports) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_scripts[path].declared = std::move(reports);
}

void ScriptedHidBackend::ClearFaults() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_faults.clear();
}

size_t ScriptedHidBackend::TransferCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_transfers;
}

std::vector<ScriptedTransfer> ScriptedHidBackend::Transfers() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_log;
}

size_t ScriptedHidBackend::OpenHandleCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_handles.size();
}

std::vector<HidInterfaceInfo> ScriptedHidBackend::Enumerate() {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<HidInterfaceInfo> out;
  out.reserve(m_ifaces.size());
  for (const auto& iface : m_ifaces) out.push_back(iface->info);
  return out;
}

HidResult<HidHandle> ScriptedHidBackend::Open(const std::string& path, HidOpenAccess access) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = std::find_if(m_ifaces.begin(), m_ifaces.end(),
                               [&](const auto& i) { return i->info.path == path; });
  if (it == m_ifaces.end()) return {HidStatus::Gone, kNullHidHandle};
  if (m_scripts[path].denied) return {HidStatus::AccessDenied, kNullHidHandle};
  // Handle numbers only grow within one backend, so a closed handle's number is never handed out
  // again and a stale handle always misses in m_handles.
  const HidHandle h = m_nextHandle++;
  // The handle shares the interface object, not the path, so it stays tied to this plug-in and is
  // not carried over to a later replug.
  m_handles[h] = Handle{*it, access};
  return {HidStatus::Ok, h};
}

void ScriptedHidBackend::Close(HidHandle handle) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_handles.erase(handle);
  }
  m_changed.notify_all();
}

HidStatus ScriptedHidBackend::BeginTransfer(HidHandle handle, HidOpenAccess needed,
                                            std::shared_ptr<Iface>* iface, uint32_t* stallMs,
                                            std::optional<SpoiledAnswer>* spoil) {
  // An unknown or closed handle returns before any counter moves, so it is never counted as a
  // transfer.
  const auto it = m_handles.find(handle);
  if (it == m_handles.end()) return HidStatus::Gone;
  *iface = it->second.iface;
  const std::string& path = (*iface)->info.path;
  if (!(*iface)->present) return HidStatus::Gone;
  // Both counters are bumped before faults and access are checked, so failed and refused transfers
  // still count. For example, with FailTransfer(2, IoError, "a") and transfers on a, b, a, the
  // third transfer overall is the second on "a" and fails.
  const size_t all = ++m_transfers;
  const size_t own = ++m_pathTransfers[path];
  for (const Fault& f : m_faults) {
    const bool forPath = f.path.empty() || f.path == path;
    // A fault with an empty path matches against the count over all paths, and a fault with a path
    // matches against that path's own count.
    const size_t count = f.path.empty() ? all : own;
    if (!forPath) continue;
    if (f.kind == Fault::UnplugAt && count == f.n) {
      // With an empty fault path this unplugs every interface. Either way the transfer's own
      // interface loses its present flag.
      UnplugLocked(f.path);
      for (const std::string& other : f.alsoUnplug)
        if (!other.empty()) UnplugLocked(other);
      return HidStatus::Gone;
    }
    if (f.kind == Fault::Nth && count == f.n) return f.status;
    if (f.kind == Fault::Always) return f.status;
    if (f.kind == Fault::Stall && (f.n == 0 || count == f.n)) {
      *stallMs = f.stallMs;
      return f.status;
    }
    // Spoil does not end the loop, so a later fault in the list can still fail this transfer. The
    // spoil is only remembered for a caller that passed a slot.
    if (f.kind == Fault::Spoil && count == f.n && spoil) *spoil = f.spoil;
  }
  // Access is checked after faults, so an injected failure is reported instead of AccessDenied.
  if (!HasAccess(it->second.access, needed)) return HidStatus::AccessDenied;
  return HidStatus::Ok;
}

HidStatus ScriptedHidBackend::StartTransfer(std::unique_lock<std::mutex>& lock, HidHandle handle,
                                            HidOpenAccess needed, std::shared_ptr<Iface>* iface,
                                            std::optional<SpoiledAnswer>* spoil) {
  uint32_t stallMs = 0;
  const HidStatus s = BeginTransfer(handle, needed, iface, &stallMs, spoil);
  // The sleep runs without the lock so other threads' transfers and reads go on. The status is the
  // stall fault's, so the transfer then fails.
  if (stallMs != 0) {
    lock.unlock();
    GetClock().SleepMs(stallMs);
    lock.lock();
  }
  return s;
}

HidResult<size_t> ScriptedHidBackend::CheckReport(const std::string& path, const Iface& iface,
                                                  HidReportKind kind,
                                                  std::span<const uint8_t> report, bool exact) {
  const Script& script = m_scripts[path];
  const bool output = kind == HidReportKind::Output;
  // Without declared reports, any report id passes and the buffer size is not compared with the
  // length. Only an empty buffer, or a zero length for the kind, is refused.
  if (!script.declared) {
    const size_t len = output ? iface.info.outputLen : iface.info.featureLen;
    if (report.empty() || len == 0) return {HidStatus::IoError, 0};
    return {HidStatus::Ok, len};
  }
  if (report.size() < 2) return {HidStatus::IoError, 0};
  const std::map<uint8_t, size_t>& reports =
      output ? script.declared->output : script.declared->feature;
  const auto it = reports.find(report[0]);
  // With exact false, as in get-feature, any buffer of at least 2 bytes with a declared id passes,
  // and the caller trims the answer to the returned length.
  if (it == reports.end() || (exact && report.size() != it->second)) return {HidStatus::IoError, 0};
  return {HidStatus::Ok, it->second};
}

void ScriptedHidBackend::Record(const char* op, const std::string& path,
                                std::span<const uint8_t> data, HidStatus status) {
  m_log.push_back({op, path, std::vector<uint8_t>(data.begin(), data.end()), status});
}

HidStatus ScriptedHidBackend::SetFeature(HidHandle handle, std::span<const uint8_t> report) {
  std::unique_lock<std::mutex> lock(m_mutex);
  std::shared_ptr<Iface> iface;
  HidStatus s = StartTransfer(lock, handle, HidOpenAccess::None, &iface);
  // The pointer is null only when the handle was unknown. The log entry then carries an empty
  // path.
  const std::string path = iface ? iface->info.path : std::string();
  if (s == HidStatus::Ok) s = CheckReport(path, *iface, HidReportKind::Feature, report, true).status;
  if (s == HidStatus::Ok) {
    ReceiveFn fn;
    const Script& script = m_scripts[path];
    // The handler is chosen by the first byte of the report, its id, and copied out so it stays
    // valid while the lock is released.
    if (const auto f = script.setFeature.find(report[0]); f != script.setFeature.end()) fn = f->second;
    if (fn) {
      lock.unlock();
      // The handler runs unlocked so it may call back into the backend. Its status becomes the
      // transfer's status.
      s = fn(report);
      lock.lock();
    }
  }
  // Sent bytes are logged whatever the outcome, including injected failures.
  Record("set_feature", path, report, s);
  return s;
}

HidResult<size_t> ScriptedHidBackend::GetFeature(HidHandle handle, std::span<uint8_t> report) {
  std::unique_lock<std::mutex> lock(m_mutex);
  std::shared_ptr<Iface> iface;
  std::optional<SpoiledAnswer> spoil;
  HidStatus s = StartTransfer(lock, handle, HidOpenAccess::None, &iface, &spoil);
  const std::string path = iface ? iface->info.path : std::string();
  // Like a device behind hidraw: the answer is the report as long as the interface declares
  // it; a longer buffer keeps its bytes after it and the count says how many came.
  size_t got = 0;
  if (s == HidStatus::Ok) {
    const HidResult<size_t> len = CheckReport(path, *iface, HidReportKind::Feature, report, false);
    s = len.status;
    // Example: with feature report 5 declared as 9 bytes, a 64-byte buffer gives got = 9 and bytes
    // 9 to 63 stay untouched, while a 4-byte buffer gives got = 4.
    got = std::min(report.size(), len.value);
  }
  if (s == HidStatus::Ok) {
    report = report.first(got);
    GetFeatureFn fn;
    const Script& script = m_scripts[path];
    if (const auto f = script.getFeature.find(report[0]); f != script.getFeature.end()) fn = f->second;
    if (fn) {
      // Only the bytes after the id are cleared, so the handler sees the requested id and zeros,
      // as GetFeatureFn promises.
      std::fill(report.begin() + 1, report.end(), uint8_t{0});
      lock.unlock();
      s = fn(report);
      lock.lock();
    } else {
      // With no handler for the id, the get-feature fails.
      s = HidStatus::IoError;
    }
  }
  if (s == HidStatus::Ok && spoil) {
    if (spoil->bytes) {
      // Given bytes overwrite the id byte too. A shorter list is padded with zeros, and a longer
      // one is cut to the answer's length.
      for (size_t i = 0; i < report.size(); ++i)
        report[i] = i < spoil->bytes->size() ? (*spoil->bytes)[i] : uint8_t{0};
    } else {
      std::mt19937 noise(spoil->seed);  // its sequence is fixed by the standard
      // Byte 0 keeps the report id, and only the bytes after it get noise.
      for (size_t i = 1; i < report.size(); ++i) report[i] = static_cast<uint8_t>(noise());
    }
  }
  // Received bytes are logged only on success. A failed get-feature logs no data.
  Record("get_feature", path, s == HidStatus::Ok ? std::span<const uint8_t>(report)
                                                 : std::span<const uint8_t>(), s);
  return {s, s == HidStatus::Ok ? got : 0};
}

HidResult<size_t> ScriptedHidBackend::Read(HidHandle handle, std::span<uint8_t> buffer,
                                           uint32_t timeoutMs, HidStopSignal* stop) {
  bool stopped = false;  // set by the waker under m_mutex
  // Declared before the lock, so the subscription ends after the lock is released.
  HidStopSignal::Subscription subscription(stop, [this, &stopped] {
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      stopped = true;
    }
    m_changed.notify_all();
  });
  // The lock is taken after the subscription, so the waker's own locking of m_mutex cannot
  // deadlock with this thread when the subscription ends.
  std::unique_lock<std::mutex> lock(m_mutex);
  std::shared_ptr<Iface> iface;
  HidStatus s = StartTransfer(lock, handle, HidOpenAccess::Read, &iface);
  const std::string path = iface ? iface->info.path : std::string();
  // An empty buffer is refused after the transfer has already been counted.
  if (s == HidStatus::Ok && buffer.empty()) s = HidStatus::IoError;
  // The time-out runs on the program's clock: under a virtual clock it ends when virtual time
  // has moved past it (another thread sleeps or advances), so nothing waits in real time.
  const uint64_t deadline =
      timeoutMs == kHidWaitForever ? 0 : GetClock().TickMs() + static_cast<uint64_t>(timeoutMs);
  size_t got = 0;
  while (s == HidStatus::Ok) {
    const auto h = m_handles.find(handle);
    // Gone is checked before the stop flag, so an unplug or close that races a stop reports Gone.
    if (!iface->present || h == m_handles.end() || h->second.iface != iface) {
      s = HidStatus::Gone;
      break;
    }
    if (stopped) {
      s = HidStatus::Stopped;
      break;
    }
    auto& queue = m_scripts[path].input;
    if (!queue.empty()) {
      // Reports are taken first in, first out. Each read consumes exactly one queued report.
      const std::vector<uint8_t> report = std::move(queue.front());
      queue.pop_front();
      // A report longer than the buffer is cut and its remaining bytes are lost. For example, a
      // 64-byte report read into 32 bytes returns 32.
      got = std::min(report.size(), buffer.size());
      std::copy_n(report.begin(), got, buffer.begin());
      break;
    }
    if (timeoutMs == kHidWaitForever) {
      // Only a notification, or a spurious wake-up, ends this wait. Each pass rechecks every
      // condition.
      m_changed.wait(lock);
      continue;
    }
    if (GetClock().TickMs() >= deadline) {
      s = HidStatus::Timeout;
      break;
    }
    // Clock changes are not signalled: look again every millisecond.
    m_changed.wait_for(lock, std::chrono::milliseconds(1));
  }
  // Only the bytes actually copied are logged. A time-out or stop logs none.
  Record("read", path, buffer.first(got), s);
  return {s, got};
}

HidResult<size_t> ScriptedHidBackend::Write(HidHandle handle, std::span<const uint8_t> report) {
  std::unique_lock<std::mutex> lock(m_mutex);
  std::shared_ptr<Iface> iface;
  HidStatus s = StartTransfer(lock, handle, HidOpenAccess::Write, &iface);
  const std::string path = iface ? iface->info.path : std::string();
  // With declared reports, an output report must have exactly the declared length for its id.
  if (s == HidStatus::Ok) s = CheckReport(path, *iface, HidReportKind::Output, report, true).status;
  if (s == HidStatus::Ok) {
    ReceiveFn fn = m_scripts[path].write;
    if (fn) {
      lock.unlock();
      s = fn(report);
      lock.lock();
    }
  }
  Record("write", path, report, s);
  // On success the count is the whole report length, since the handler receives the report
  // unchanged.
  return {s, s == HidStatus::Ok ? report.size() : 0};
}

}  // namespace varnel
