#pragma once
// The desktop's pointer and wheel settings that a mouse profile carries (wheel scroll lines,
// double-click time, pointer speed, enhanced precision, trails). The mouse apply hands them to
// the process backend; the default backend does nothing, a desktop-specific backend (GNOME
// gsettings) can be installed in its place.
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace varnel {

struct PointerValues {
  uint32_t wheelLines = 3;          // 0xFFFFFFFF: one screen per notch
  uint32_t doubleClickMs = 550;
  uint32_t speed = 10;              // 1 … 20
  uint32_t enhancePrecision = 1;    // 0 or 1
  uint32_t trails = 0;
  friend bool operator==(const PointerValues&, const PointerValues&) = default;
};

// Which groups of values a model lets the user set ([MS] ShowSys bits 0-2).
enum PointerGroup : uint32_t {
  kPointerSpeed = 0x01,        // speed, enhanced precision, trails
  kPointerWheel = 0x02,        // wheel lines
  kPointerDoubleClick = 0x04,  // double-click time
  kPointerAll = 0x07,
};

class PointerSettings {
 public:
  virtual ~PointerSettings() = default;
  // Sets the values of the groups in mask; false when the desktop refused.
  virtual bool Apply(const PointerValues& values, uint32_t mask) = 0;
};

// Accepts everything and changes nothing (desktops without a backend).
class NullPointerSettings final : public PointerSettings {
 public:
  bool Apply(const PointerValues& values, uint32_t mask) override;
};

// Keeps every call (tests, the CLI's report).
class RecordingPointerSettings final : public PointerSettings {
 public:
  struct Call {
    PointerValues values;
    uint32_t mask = 0;
  };
  bool Apply(const PointerValues& values, uint32_t mask) override;
  std::vector<Call> Calls() const;

 private:
  mutable std::mutex m_mutex;
  std::vector<Call> m_calls;
};

// The process backend (a NullPointerSettings unless replaced).
PointerSettings& GetPointerSettings();
void SetPointerSettings(PointerSettings* settings);  // nullptr restores the default

class ScopedPointerSettings {
 public:
  explicit ScopedPointerSettings(PointerSettings& s) : m_prev(&GetPointerSettings()) {
    SetPointerSettings(&s);
  }
  ~ScopedPointerSettings() { SetPointerSettings(m_prev); }
  ScopedPointerSettings(const ScopedPointerSettings&) = delete;
  ScopedPointerSettings& operator=(const ScopedPointerSettings&) = delete;

 private:
  PointerSettings* m_prev;
};

}  // namespace varnel
