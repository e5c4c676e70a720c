/*
 * Wraps another HidBackend and appends each feature, read and write transfer to a file as one JSON
 * line. Open records the path of each handle in m_paths so that Append can name the node, and
 * Close drops it. Each transfer calls the inner backend first, then traces the data and outcome,
 * then returns the inner result unchanged. m_mutex guards both the path map and the file writes.
 * PathOf and Append take it one after the other, never nested.
 */
#include "hid/HidTrace.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/Log.h"
#include "platform/NumberText.h"
#include "platform/TextCodec.h"

namespace varnel {
namespace {

// A JSON string literal. Bytes that are not valid UTF-8 (a Linux path may hold any bytes)
// become U+FFFD, so that every line stays valid JSON.
void AppendJsonString(std::string& out, std::string_view s) {
  static const char kDigits[] = "0123456789abcdef";
  out += '"';
  // Bytes of 0x80 and above fall to the default branch and are copied as they are, so multi-byte
  // UTF-8 sequences stay intact.
  for (const char ch : DecodeWith(s, TextEncoding::Utf8)) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\u00";
          out += kDigits[c >> 4];
          out += kDigits[c & 0x0F];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

}  // namespace

std::string FormatHidTraceLine(std::string_view op, std::string_view path,
                               std::span<const uint8_t> data, bool ok) {
  std::string line;
  // The hex text takes two characters per data byte; 64 covers the fixed keys and the other
  // values.
  line.reserve(64 + path.size() + 2 * data.size());
  line += "{\"op\":";
  AppendJsonString(line, op);
  line += ",\"path\":";
  AppendJsonString(line, path);
  line += ",\"len\":";
  line += std::to_string(data.size());
  line += ",\"data\":\"";
  line += ToHex(data);
  line += "\",\"ok\":";
  line += ok ? "true" : "false";
  line += '}';
  return line;
}

std::string HidTraceFileFromEnv() {
  const char* v = std::getenv("VARNEL_TRACE");
  return v ? std::string(v) : std::string();
}

std::unique_ptr<HidTrace> MakeHidTraceFromEnv(HidBackend& inner) {
  const std::string file = HidTraceFileFromEnv();
  // An empty VARNEL_TRACE value counts as unset.
  if (file.empty()) return nullptr;
  return std::make_unique<HidTrace>(inner, file);
}

HidTrace::HidTrace(HidBackend& inner, const std::string& file) : m_inner(inner), m_file(file) {
  // O_APPEND puts every write at the end of the file even when other processes append too. A
  // failed open is logged, and the object still works, passing calls through untraced.
  m_fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (m_fd < 0) LogPrint("HID trace: cannot open %s (errno %d)", file.c_str(), errno);
}

HidTrace::~HidTrace() {
  if (m_fd >= 0) ::close(m_fd);
}

std::vector<HidInterfaceInfo> HidTrace::Enumerate() { return m_inner.Enumerate(); }

HidResult<HidHandle> HidTrace::Open(const std::string& path, HidOpenAccess access) {
  HidResult<HidHandle> r = m_inner.Open(path, access);
  // Only successful opens with a real handle enter the map, so failed opens leave nothing behind.
  if (r.ok() && r.value != kNullHidHandle) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_paths[r.value] = path;
  }
  return r;
}

void HidTrace::Close(HidHandle handle) {
  // A transfer traced after Close finds no path and writes an empty one.
  m_inner.Close(handle);
  std::lock_guard<std::mutex> lock(m_mutex);
  m_paths.erase(handle);
}

std::string HidTrace::PathOf(HidHandle handle) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_paths.find(handle);
  return it == m_paths.end() ? std::string() : it->second;
}

void HidTrace::Append(std::string_view op, HidHandle handle, std::span<const uint8_t> data,
                      bool ok) {
  if (m_fd < 0) return;
  // PathOf takes and releases m_mutex before the lock below. Taking it while holding it would
  // deadlock, since std::mutex is not recursive.
  std::string line = FormatHidTraceLine(op, PathOf(handle), data, ok);
  line += '\n';
  std::lock_guard<std::mutex> lock(m_mutex);
  // O_APPEND makes each write land at the end as one piece; loop only on a short write.
  size_t done = 0;
  while (done < line.size()) {
    // Other write errors drop the rest of the line silently; tracing never fails the transfer.
    const ssize_t n = ::write(m_fd, line.data() + done, line.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    done += static_cast<size_t>(n);
  }
}

HidStatus HidTrace::SetFeature(HidHandle handle, std::span<const uint8_t> report) {
  const HidStatus s = m_inner.SetFeature(handle, report);
  Append("set_feature", handle, report, s == HidStatus::Ok);
  return s;
}

HidResult<size_t> HidTrace::GetFeature(HidHandle handle, std::span<uint8_t> report) {
  // On failure the buffer as handed over is traced, not what a failing backend left in it.
  const std::vector<uint8_t> asked(report.begin(), report.end());
  const HidResult<size_t> r = m_inner.GetFeature(handle, report);
  if (r.ok())
    Append("get_feature", handle, report.first(std::min(r.value, report.size())), true);
  else
    Append("get_feature", handle, asked, false);
  return r;
}

HidResult<size_t> HidTrace::Read(HidHandle handle, std::span<uint8_t> buffer, uint32_t timeoutMs,
                                 HidStopSignal* stop) {
  const std::vector<uint8_t> asked(buffer.begin(), buffer.end());
  const HidResult<size_t> r = m_inner.Read(handle, buffer, timeoutMs, stop);
  if (r.ok())
    Append("read", handle, buffer.first(std::min(r.value, buffer.size())), true);
  else
    Append("read", handle, asked, false);
  return r;
}

HidResult<size_t> HidTrace::Write(HidHandle handle, std::span<const uint8_t> report) {
  const HidResult<size_t> r = m_inner.Write(handle, report);
  // The whole report is traced even when the inner backend wrote fewer bytes; len then differs
  // from the returned count.
  Append("write", handle, report, r.ok());
  return r;
}

}  // namespace varnel
