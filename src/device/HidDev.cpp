/*
 * Turns transfer statuses into the error numbers written to logs and resolves GetModeRec's mode
 * and layer arguments, where -1 means the record's current value.
 */
#include "device/HidDev.h"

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
  // Reached only for a status outside the enumerators.
  return kErrGenFailure;
}

int HidErrorCode(HidHandle handle, HidStatus status) {
  // Ok stays 0 even on the null handle.
  if (status != HidStatus::Ok && handle == kNullHidHandle) return kErrInvalidHandle;
  return HidErrorCode(status);
}

std::optional<ModeLayer> ResolveModeLayer(int mode, int layer, int curMode,
                                          std::span<const int, kModeCount> curLayers) {
  // For example, mode -1 with curMode 1 and layer -1 with curLayers {0,3,2} gives {1,3}. The
  // substituted values are range-checked too, so curMode 4 gives nullopt.
  if (mode == -1) mode = curMode;
  if (mode < 0 || mode >= kModeCount) return std::nullopt;
  if (layer == -1) layer = curLayers[static_cast<size_t>(mode)];
  if (layer < 0 || layer >= kLayerCount) return std::nullopt;
  return ModeLayer{mode, layer};
}

}  // namespace varnel
