#pragma once
// The Linux backend: HID interfaces of the kernel's hidraw driver, enumerated through libudev.
#include <memory>

#include "device/HidBackend.h"

namespace varnel {

// A new hidraw backend; nullptr when this build has none (the caller then keeps the empty bus).
std::unique_ptr<HidBackend> CreateHidrawBackend();

}  // namespace varnel
