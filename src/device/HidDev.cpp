#include "device/HidDev.h"

#include <algorithm>
#include <vector>

#include "platform/Clock.h"

namespace varnel {

int HidErrorCode(HidStatus status) {
  switch (status) {
    case HidStatus::Ok: return 0;
    case HidStatus::Gone: return kErrDeviceNotConnected;
    case HidStatus::AccessDenied: return kErrAccessDenied;
    case HidStatus::IoError: return kErrGenFailure;
    case HidStatus::Timeout: return kErrTimeout;
    case HidStatus::Stopped: return kErrOperationAborted;
  }
  return kErrGenFailure;
}

int HidErrorCode(HidHandle handle, HidStatus status) {
  if (status != HidStatus::Ok && handle == kNullHidHandle) return kErrInvalidHandle;
  return HidErrorCode(status);
}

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

std::optional<ModeLayer> ResolveModeLayer(int mode, int layer, int curMode,
                                          std::span<const int, kModeCount> curLayers) {
  if (mode == -1) mode = curMode;
  if (mode < 0 || mode >= kModeCount) return std::nullopt;
  if (layer == -1) layer = curLayers[static_cast<size_t>(mode)];
  if (layer < 0 || layer >= kLayerCount) return std::nullopt;
  return ModeLayer{mode, layer};
}

}  // namespace varnel
