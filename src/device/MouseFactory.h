#pragma once
// The one place that turns the configured mouse family (MsFw) into a device object and asks it
// to find its mouse; used by the main window, the apply and varnelctl.
#include <cstdint>
#include <memory>

#include "device/mouse/MouseTransport.h"

namespace varnel {

// A device object for the family of msFw; nullptr when msFw is 0 or the family has no device
// object in this build (only the wireless family, MsFw low nibble 5, has one so far).
std::unique_ptr<CMouseDevBase> MakeMouseDevice(int32_t msFw, DeviceEventSink* owner = nullptr,
                                               HidBackend* backend = nullptr);

struct MouseFindResult {
  std::unique_ptr<CMouseDevBase> device;  // null when the family is not supported
  int found = 0;                          // FindHIDDevice: 1 found, 0 not found, -1 rejected
  bool Connected() const { return device && found == 1; }
};

// MakeMouseDevice, then FindHIDDevice on the new object.
MouseFindResult FindMouse(int32_t msFw, DeviceEventSink* owner = nullptr,
                          HidBackend* backend = nullptr);

}  // namespace varnel
