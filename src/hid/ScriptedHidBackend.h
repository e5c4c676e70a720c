#pragma once
// An in-memory HID bus driven by code: interfaces are added and removed by the caller, feature
// reports are answered by callbacks per report id, input reports come from a queue, and faults
// can be injected. A read waits until a report is queued, the stop signal is triggered, the
// handle is closed or unplugged, or its time-out has passed on the program's clock (so under a
// virtual clock a time-out ends only when virtual time moves; a time-out of 0 answers at once). Thread-safe; callbacks run
// without the backend's lock, so they may call back into it.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "hid/HidBackend.h"

namespace varnel {

struct ScriptedTransfer {
  std::string op;  // "set_feature", "get_feature", "read", "write" (as in the trace)
  std::string path;
  std::vector<uint8_t> data;  // sent bytes, or received bytes on success
  HidStatus status = HidStatus::Ok;
};

class ScriptedHidBackend final : public HidBackend {
 public:
  // Fills report (report[0] holds the id asked for, the rest is zero).
  using GetFeatureFn = std::function<HidStatus(std::span<uint8_t> report)>;
  // Receives a sent feature or output report (report id first).
  using ReceiveFn = std::function<HidStatus(std::span<const uint8_t> report)>;

  ScriptedHidBackend() = default;
  ScriptedHidBackend(const ScriptedHidBackend&) = delete;
  ScriptedHidBackend& operator=(const ScriptedHidBackend&) = delete;

  // Plugs an interface in (at the end of the enumeration order). Adding a path that is present
  // replaces it: handles to the old one answer Gone.
  void AddInterface(HidInterfaceInfo info);
  // Removes an interface (all when path is empty): gone from enumeration, its open handles and
  // blocked reads answer Gone. Handlers and queued input of the path are kept for a replug.
  void Unplug(const std::string& path = {});
  // Open of the path answers AccessDenied while set.
  void DenyAccess(const std::string& path, bool deny = true);

  // A get-feature of reportId on path is answered by fn; without a handler it fails (IoError).
  void OnGetFeature(const std::string& path, uint8_t reportId, GetFeatureFn fn);
  // A set-feature of reportId on path goes to fn; without a handler it is accepted.
  void OnSetFeature(const std::string& path, uint8_t reportId, ReceiveFn fn);
  // Output reports written to path go to fn; without a handler they are accepted.
  void OnWrite(const std::string& path, ReceiveFn fn);
  // Queues an input report (report id first) for path and wakes a blocked read.
  void QueueInput(const std::string& path, std::vector<uint8_t> report);
  // Drops the queued input of path (of every path when empty), e.g. when a device is replugged.
  void ClearInput(const std::string& path = {});

  // The reports of the node behind path, as its report descriptor declares them: report id (0
  // when the descriptor uses none) → length in bytes with the id byte, as enumeration counts it.
  // From then on the path is as strict as a hidraw node in front of a device that keeps to its
  // descriptor, and these reports (not the collection's lengths) decide:
  // - hidraw itself refuses only a buffer of fewer than 2 bytes (EINVAL) and passes any other to
  //   the device whatever the descriptor says; the device refuses a report id it does not
  //   declare for the kind and a set-feature or output write whose length is not the report's
  //   (it stalls the request: EPIPE). All of these fail with IoError, as HidrawBackend reports
  //   those errors, and count as transfers.
  // - A get-feature answers the declared report: a longer buffer receives the report's own
  //   length (and says so in the count), a shorter one the first bytes of it.
  struct DeclaredReports {
    std::map<uint8_t, size_t> output;
    std::map<uint8_t, size_t> feature;
  };
  void DeclareReports(const std::string& path, DeclaredReports reports);

  // Faults. Transfers (set/get feature, read, write) are counted from 1, per path and over all
  // paths; path empty means the count over all paths. An injected failure does not reach the
  // handlers.
  void FailTransfer(size_t n, HidStatus status = HidStatus::IoError, const std::string& path = {});
  void FailAlways(HidStatus status = HidStatus::IoError, const std::string& path = {});
  // The k-th transfer unplugs the interface it is made on (every interface when path is
  // empty) and the interfaces named in alsoUnplug (the other interfaces of the same device), and
  // fails with Gone, as does everything later on the unplugged interfaces.
  void UnplugAtTransfer(size_t k, const std::string& path = {},
                        std::vector<std::string> alsoUnplug = {});
  // The n-th transfer (every transfer when n is 0) stalls: the device does not answer for ms
  // milliseconds on the program's clock, then the transfer fails with Timeout, as a hidraw
  // control transfer gives up after its 5 s time-out. Other transfers go on meanwhile.
  void StallTransfer(size_t n, uint32_t ms = kStallMs, const std::string& path = {});
  // The n-th transfer, when it is a get-feature that the device answers, succeeds with a spoiled
  // answer, as over a noisy link: with bytes, the answer is those bytes from the report id on
  // (cut to the answer's length, zeros after them); without, the bytes after the report id are
  // pseudo-random from seed (the same bytes for the same seed on every run). A transfer of
  // another kind, or one that fails, uses the fault up unspoiled.
  void SpoilTransfer(size_t n, std::optional<std::vector<uint8_t>> bytes, uint32_t seed = 1,
                     const std::string& path = {});
  void ClearFaults();

  static constexpr uint32_t kStallMs = 5000;

  size_t TransferCount() const;  // over all paths
  std::vector<ScriptedTransfer> Transfers() const;
  size_t OpenHandleCount() const;

  std::vector<HidInterfaceInfo> Enumerate() override;
  HidResult<HidHandle> Open(const std::string& path, HidOpenAccess access) override;
  HidStatus SetFeature(HidHandle handle, std::span<const uint8_t> report) override;
  HidResult<size_t> GetFeature(HidHandle handle, std::span<uint8_t> report) override;
  HidResult<size_t> Read(HidHandle handle, std::span<uint8_t> buffer, uint32_t timeoutMs,
                         HidStopSignal* stop) override;
  HidResult<size_t> Write(HidHandle handle, std::span<const uint8_t> report) override;
  void Close(HidHandle handle) override;

 private:
  struct Iface {
    HidInterfaceInfo info;
    bool present = true;
  };
  struct Handle {
    std::shared_ptr<Iface> iface;
    HidOpenAccess access = HidOpenAccess::None;
  };
  struct SpoiledAnswer {
    std::optional<std::vector<uint8_t>> bytes;  // given bytes, else random ones
    uint32_t seed = 0;                          // of the random bytes
  };
  struct Fault {
    enum Kind { Nth, Always, UnplugAt, Stall, Spoil } kind;
    size_t n;
    HidStatus status;
    std::string path;
    std::vector<std::string> alsoUnplug;
    uint32_t stallMs = 0;
    SpoiledAnswer spoil{};
  };
  // Per-path script, kept across unplug and replug.
  struct Script {
    std::map<uint8_t, GetFeatureFn> getFeature;
    std::map<uint8_t, ReceiveFn> setFeature;
    ReceiveFn write;
    std::deque<std::vector<uint8_t>> input;
    bool denied = false;
    std::optional<DeclaredReports> declared;
  };

  // Counts a transfer on handle and applies faults; Ok when it may proceed. Lock held. A stalled
  // transfer sets *stallMs; a transfer to be spoiled sets *spoil (when spoil is not null).
  HidStatus BeginTransfer(HidHandle handle, HidOpenAccess needed, std::shared_ptr<Iface>* iface,
                          uint32_t* stallMs, std::optional<SpoiledAnswer>* spoil);
  // BeginTransfer, then the pause of a stalled transfer, taken without the lock.
  HidStatus StartTransfer(std::unique_lock<std::mutex>& lock, HidHandle handle,
                          HidOpenAccess needed, std::shared_ptr<Iface>* iface,
                          std::optional<SpoiledAnswer>* spoil = nullptr);
  // What the node of path declares and lets through: the length of the report with report[0]
  // as id, checked against the buffer (exact: sets and writes); IoError when refused. Without
  // declared reports the interface's own length of the kind (0: refused). Lock held.
  HidResult<size_t> CheckReport(const std::string& path, const Iface& iface, HidReportKind kind,
                                std::span<const uint8_t> report, bool exact);
  void UnplugLocked(const std::string& path);
  void Record(const char* op, const std::string& path, std::span<const uint8_t> data,
              HidStatus status);

  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<std::shared_ptr<Iface>> m_ifaces;  // present interfaces, enumeration order
  std::map<std::string, Script> m_scripts;
  std::map<HidHandle, Handle> m_handles;
  HidHandle m_nextHandle = 0x100;
  std::vector<Fault> m_faults;
  size_t m_transfers = 0;
  std::map<std::string, size_t> m_pathTransfers;
  std::vector<ScriptedTransfer> m_log;
};

}  // namespace varnel
