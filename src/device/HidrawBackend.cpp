/*
 * Returns nullptr on every call, leaving callers on the empty bus.
 */
#include "device/HidrawBackend.h"

namespace varnel {

std::unique_ptr<HidBackend> CreateHidrawBackend() { return nullptr; }

}  // namespace varnel
