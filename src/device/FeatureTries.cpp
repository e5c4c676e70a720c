/*
 * Retries one feature-report transfer up to a given count, pausing after each failure. A single
 * template loop is shared by four overloads that go either straight to a HidBackend or through a
 * driver's HidAccess. Reads snapshot the caller's buffer first and copy it back before every
 * attempt, because the get writes its answer into that same buffer.
 */
#include "device/FeatureTries.h"

#include <algorithm>
#include <vector>

#include "device/HidDev.h"
#include "platform/Clock.h"

namespace varnel {

namespace {

// transfer(): one attempt's status. err: the error number of the last failed attempt.
template <typename Transfer>
bool WithTries(HidHandle handle, int tries, uint32_t pauseMs, int& err, Transfer transfer) {
  // With tries of 0 or less, no transfer happens and the call fails with this number.
  err = kErrInvalidHandle;
  for (int attempt = 0; attempt < tries; ++attempt) {
    const HidStatus s = transfer();
    if (s == HidStatus::Ok) return true;
    // Through HidErrorCode, a failure on the null handle is reported as kErrInvalidHandle whatever
    // its status.
    err = HidErrorCode(handle, s);
    // The pause also follows the last failed attempt: 3 failures with pauseMs 10 sleep 30 ms
    // before returning false.
    GetClock().SleepMs(pauseMs);
  }
  return false;
}

// A read whose every attempt starts from the request as given.
template <typename Get>
bool GetWithTries(HidHandle handle, std::span<uint8_t> report, int tries, uint32_t pauseMs,
                  int& err, Get get) {
  // The snapshot is taken once, before the first attempt, so every retry resends the original
  // request bytes.
  const std::vector<uint8_t> request(report.begin(), report.end());
  return WithTries(handle, tries, pauseMs, err, [&] {
    std::copy(request.begin(), request.end(), report.begin());
    return get();
  });
}

}  // namespace

bool SetFeatureWithTries(HidBackend& backend, HidHandle handle, std::span<const uint8_t> report,
                         int tries, uint32_t pauseMs, int& err) {
  return WithTries(handle, tries, pauseMs, err,
                   [&] { return backend.SetFeature(handle, report); });
}

bool GetFeatureWithTries(HidBackend& backend, HidHandle handle, std::span<uint8_t> report,
                         int tries, uint32_t pauseMs, int& err) {
  // Only the status of the result is used; the answer itself arrives in report.
  return GetWithTries(handle, report, tries, pauseMs, err,
                      [&] { return backend.GetFeature(handle, report).status; });
}

bool SetFeatureWithTries(HidAccess& access, HidHandle handle, std::span<const uint8_t> report,
                         int tries, uint32_t pauseMs, int& err) {
  return WithTries(handle, tries, pauseMs, err,
                   [&] { return access.SetFeatureStatus(handle, report); });
}

bool GetFeatureWithTries(HidAccess& access, HidHandle handle, std::span<uint8_t> report,
                         int tries, uint32_t pauseMs, int& err) {
  return GetWithTries(handle, report, tries, pauseMs, err,
                      [&] { return access.GetFeatureStatus(handle, report); });
}

}  // namespace varnel
