#pragma once
// The device families, one row each: which values of its slot's selector ([OPT] MsFw, KbFw,
// PadFw) it serves, its name, how its device object is made, the defaults it gives its part of a
// profile record and the emulator's firmware model of it. Adding a family is a row here plus its
// folder; nothing else in the program tells families apart.
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "device/DeviceSlot.h"
#include "device/HidDev.h"

namespace varnel {

struct ProfileRecord;

struct FamilyRow {
  DeviceSlot slot;
  std::string_view name;
  bool (*serves)(int32_t selector);
  // The device object; null: this build has no device object of the family ("unsupported").
  std::unique_ptr<CHidDev> (*make)(int32_t selector, DeviceEventSink* owner, HidBackend* backend);
  // The family's part of a profile record without a device; null: the neutral defaults.
  void (*loadDefaults)(ProfileRecord& record);
  // The registered name of its firmware model in the emulator; empty: none yet.
  std::string_view emulatorModel;
};

std::span<const FamilyRow> FamilyTable();
// The row serving selector in slot; nullptr for selector 0 or when no row serves it.
const FamilyRow* FindFamily(DeviceSlot slot, int32_t selector);
// The row of the configured selector of slot.
const FamilyRow* ConfiguredFamily(DeviceSlot slot);

struct DeviceFind {
  const FamilyRow* family = nullptr;  // null: the slot's selector names no family
  std::unique_ptr<CHidDev> device;    // null: the family has no device object in this build
  int found = 0;                      // FindHIDDevice: 1 found, 0 not found, -1 rejected
  bool Connected() const { return device && found == 1; }
};

// The configured family's device object, asked to find its device.
DeviceFind FindDevice(DeviceSlot slot, DeviceEventSink* owner = nullptr,
                      HidBackend* backend = nullptr);

}  // namespace varnel
