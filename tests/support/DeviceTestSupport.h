#pragma once
// Fixtures of the device tests: captured log lines, a recording event sink, a backend whose
// writes fail on demand, and a bounded wait for something another thread does (never a fixed
// pause).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "device/DeviceEvents.h"
#include "hid/HidBackend.h"
#include "platform/Log.h"

namespace varnel::test {

// Waits until pred holds, looking again whenever the thread is rescheduled; gives up after ten
// seconds of real time (a hung test fails instead of blocking the suite).
inline bool WaitUntil(const std::function<bool()>& pred) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::yield();
  }
  return true;
}

// Log lines of the program while the object lives, at the given level: from the debugger
// output ("QX  " stripped) at level 1, from Log.txt in a temporary desktop folder (time prefix
// stripped) at higher levels.
class LogCapture {
 public:
  explicit LogCapture(int level = 1) : m_level(level) {
    InstallLogBackend(level, m_desk.path());
    SetDebuggerOutput([this](std::string_view text) {
      if (text.substr(0, 4) == "QX  ") text.remove_prefix(4);
      std::lock_guard<std::mutex> lock(m_mutex);
      m_lines.emplace_back(text);
    });
  }
  ~LogCapture() {
    InstallLogBackend(0, {});
    SetDebuggerOutput(nullptr);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> Lines() const {
    if (m_level >= 2) {
      std::vector<std::string> out;
      const std::string text = ReadFile(m_desk.path() / "Log.txt");
      size_t pos = 0;
      while ((pos = text.find('\n', pos)) != std::string::npos) {
        ++pos;
        const size_t end = text.find('\n', pos);
        const std::string entry = text.substr(pos, end == std::string::npos ? end : end - pos);
        out.push_back(entry.size() >= 12 ? entry.substr(12) : entry);  // "mm:ss.mmm   "
      }
      return out;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines;
  }
  bool Has(const std::string& line) const {
    const auto lines = Lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  size_t Count(const std::string& line) const {
    const auto lines = Lines();
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
  }

 private:
  int m_level;
  TempDir m_desk;
  mutable std::mutex m_mutex;
  std::vector<std::string> m_lines;
};

struct PostedEvent {
  uint32_t msg;
  uint32_t wParam;
  int32_t lParam;
  friend bool operator==(const PostedEvent&, const PostedEvent&) = default;
};

class RecordingSink final : public DeviceEventSink {
 public:
  void PostDeviceEvent(uint32_t msg, uint32_t wParam, int32_t lParam) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.push_back({msg, wParam, lParam});
  }
  bool IsAlive() const override { return alive.load(); }
  std::vector<PostedEvent> Events() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
  }
  std::atomic<bool> alive{true};

 private:
  mutable std::mutex m_mutex;
  std::vector<PostedEvent> m_events;
};

// Passes everything to another backend; set-features whose byte 1 (the command or operation after
// the report id) is failCode fail with an I/O error. The set-features that went through are kept
// in order.
class FailingBackend final : public HidBackend {
 public:
  explicit FailingBackend(HidBackend& inner) : m_inner(inner) {}
  std::optional<uint8_t> failCode;      // set-features whose byte 1 is this fail
  std::optional<uint8_t> failReportId;  // transfers of this report id fail
  std::vector<std::vector<uint8_t>> sent;  // the set-features that went through

  std::vector<HidInterfaceInfo> Enumerate() override { return m_inner.Enumerate(); }
  HidResult<HidHandle> Open(const std::string& path, HidOpenAccess access) override {
    return m_inner.Open(path, access);
  }
  HidStatus SetFeature(HidHandle handle, std::span<const uint8_t> report) override {
    if (failCode && report.size() > 1 && report[1] == *failCode) return HidStatus::IoError;
    if (failReportId && !report.empty() && report[0] == *failReportId) return HidStatus::IoError;
    const HidStatus s = m_inner.SetFeature(handle, report);
    if (s == HidStatus::Ok) sent.emplace_back(report.begin(), report.end());
    return s;
  }
  HidResult<size_t> GetFeature(HidHandle handle, std::span<uint8_t> report) override {
    if (failReportId && !report.empty() && report[0] == *failReportId)
      return {HidStatus::IoError, 0};
    return m_inner.GetFeature(handle, report);
  }
  HidResult<size_t> Read(HidHandle handle, std::span<uint8_t> buffer, uint32_t timeoutMs,
                         HidStopSignal* stop) override {
    return m_inner.Read(handle, buffer, timeoutMs, stop);
  }
  HidResult<size_t> Write(HidHandle handle, std::span<const uint8_t> report) override {
    return m_inner.Write(handle, report);
  }
  void Close(HidHandle handle) override { m_inner.Close(handle); }

 private:
  HidBackend& m_inner;
};

}  // namespace varnel::test
