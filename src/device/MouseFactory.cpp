/*
 * Builds the device object for a configured mouse family, and through FindMouse asks that new
 * object to locate its mouse.
 */
#include "device/MouseFactory.h"

#include "device/mouse/24g/Dev24G.h"

namespace varnel {

std::unique_ptr<CMouseDevBase> MakeMouseDevice(int32_t msFw, DeviceEventSink* owner,
                                               HidBackend* backend) {
  if (msFw == 0) return nullptr;
  switch (MouseFamilyOf(msFw)) {
    case MouseFamily::k24G: return std::make_unique<CDev24G>(msFw, owner, backend);
    case MouseFamily::k8948:
    case MouseFamily::kFour: return nullptr;
  }
  return nullptr;
}

MouseFindResult FindMouse(int32_t msFw, DeviceEventSink* owner, HidBackend* backend) {
  MouseFindResult result;
  result.device = MakeMouseDevice(msFw, owner, backend);
  // FindHIDDevice runs only when an object was built; otherwise found stays 0 and Connected() is
  // false.
  if (result.device) result.found = result.device->FindHIDDevice();
  return result;
}

}  // namespace varnel
