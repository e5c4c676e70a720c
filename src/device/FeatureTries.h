#pragma once
// A feature report sent or read with a number of attempts, the way the keyboard and pad drivers
// move every report: on the backend itself, or through a driver's HidAccess table.
#include <cstdint>
#include <span>

#include "hid/HidAccess.h"
#include "hid/HidBackend.h"

namespace varnel {

// Up to `tries` attempts with a pause of pauseMs after each failed one; a read starts every
// attempt from the request as given. On failure err holds the error number of the last attempt.
bool SetFeatureWithTries(HidBackend& backend, HidHandle handle, std::span<const uint8_t> report,
                         int tries, uint32_t pauseMs, int& err);
bool GetFeatureWithTries(HidBackend& backend, HidHandle handle, std::span<uint8_t> report,
                         int tries, uint32_t pauseMs, int& err);
bool SetFeatureWithTries(HidAccess& access, HidHandle handle, std::span<const uint8_t> report,
                         int tries, uint32_t pauseMs, int& err);
bool GetFeatureWithTries(HidAccess& access, HidHandle handle, std::span<uint8_t> report,
                         int tries, uint32_t pauseMs, int& err);

}  // namespace varnel
