#pragma once
// The Linux backend: HID interfaces of the kernel's hidraw driver, enumerated through libudev.
//
// Enumeration reads sysfs only (no udev database, so it works without udevd and lists nodes the
// process may not open): one interface per top-level collection of each node's report
// descriptor, with the paths of HidPath.h. Ids and texts:
//   vendor/product   HID_ID of the hid parent
//   productString    the USB device's "product" attribute, else HID_NAME
//   versionNumber    the USB device's bcdDevice, else id/version of the hid device's input
//                    device, else that of another interface of the same device (a vendor-only
//                    interface has no input device), else 0
//   interfaceNumber  bInterfaceNumber of the USB interface, else the "/inputN" of HID_PHYS
// USB attributes are taken only for devices on the USB bus (a Bluetooth device behind a USB
// adapter would otherwise report the adapter's).
//
// Reports keep the backend contract: report id first, and a 0 byte first when the node uses no
// report ids (hidraw itself delivers such input reports without it; Read puts it in front).
// A read returns only input reports of its handle's collection. Access asked at Open is
// enforced like the other backends: Read needs Read, Write needs Write, feature requests need
// none.
#include <memory>

#include "hid/HidBackend.h"

namespace varnel {

// A new hidraw backend; nullptr when this build has none (the caller then keeps the empty bus).
std::unique_ptr<HidBackend> CreateHidrawBackend();

}  // namespace varnel
