/*
 * Holds the process-wide pointer backend behind an atomic pointer, with a function-local
 * NullPointerSettings standing in while none is set. Also implements the two in-process backends.
 */
#include "platform/PointerSettings.h"

#include <atomic>

namespace varnel {

bool NullPointerSettings::Apply(const PointerValues& values, uint32_t mask) {
  (void)values, (void)mask;
  return true;
}

bool RecordingPointerSettings::Apply(const PointerValues& values, uint32_t mask) {
  std::lock_guard lock(m_mutex);
  m_calls.push_back({values, mask});
  return true;
}

// Returns a copy taken under the same mutex as Apply, so callers get a snapshot while other
// threads keep recording.
std::vector<RecordingPointerSettings::Call> RecordingPointerSettings::Calls() const {
  std::lock_guard lock(m_mutex);
  return m_calls;
}

namespace {

NullPointerSettings& DefaultPointerSettings() {
  static NullPointerSettings settings;
  return settings;
}

std::atomic<PointerSettings*>& Current() {
  static std::atomic<PointerSettings*> current{nullptr};
  return current;
}

}  // namespace

PointerSettings& GetPointerSettings() {
  // The pointer is not owned: a backend passed to SetPointerSettings must outlive every use of the
  // reference returned here.
  PointerSettings* s = Current().load();
  return s != nullptr ? *s : DefaultPointerSettings();
}

void SetPointerSettings(PointerSettings* settings) { Current().store(settings); }

}  // namespace varnel
