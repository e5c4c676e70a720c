#include "device/FeatureTries.h"

#include <algorithm>
#include <vector>

#include "device/HidDev.h"
#include "platform/Clock.h"

namespace varnel {

bool SetFeatureWithTries(HidBackend& backend, HidHandle handle, std::span<const uint8_t> report,
                         int tries, uint32_t pauseMs, int& err) {
  err = kErrInvalidHandle;
  for (int attempt = 0; attempt < tries; ++attempt) {
    const HidStatus s = backend.SetFeature(handle, report);
    if (s == HidStatus::Ok) return true;
    err = HidErrorCode(handle, s);
    GetClock().SleepMs(pauseMs);
  }
  return false;
}

bool GetFeatureWithTries(HidBackend& backend, HidHandle handle, std::span<uint8_t> report,
                         int tries, uint32_t pauseMs, int& err) {
  const std::vector<uint8_t> request(report.begin(), report.end());
  err = kErrInvalidHandle;
  for (int attempt = 0; attempt < tries; ++attempt) {
    std::copy(request.begin(), request.end(), report.begin());
    const HidResult<size_t> r = backend.GetFeature(handle, report);
    if (r.ok()) return true;
    err = HidErrorCode(handle, r.status);
    GetClock().SleepMs(pauseMs);
  }
  return false;
}

}  // namespace varnel
