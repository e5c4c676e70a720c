#pragma once
// The three device slots of the program (mouse, keyboard, pad): their names, the configuration key
// that chooses each slot's family ([OPT] MsFw, KbFw, PadFw) and the ids the slot is configured with.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace varnel {

enum class DeviceSlot { Mouse, Keyboard, Pad };

inline constexpr std::array<DeviceSlot, 3> kDeviceSlots{DeviceSlot::Mouse, DeviceSlot::Keyboard,
                                                        DeviceSlot::Pad};

// "mouse", "keyboard", "pad".
std::string_view SlotName(DeviceSlot slot);
std::optional<DeviceSlot> SlotFromName(std::string_view name);
// "MsFw", "KbFw", "PadFw".
std::string_view SelectorKey(DeviceSlot slot);
// The configured value of the slot's selector (0: the slot is not configured).
int32_t SlotSelector(DeviceSlot slot);

// The vendor id and the non-zero product ids the slot is configured with.
struct SlotIds {
  uint16_t vid = 0;
  std::vector<uint16_t> pids;
};
SlotIds ConfiguredIds(DeviceSlot slot);
// Whether any HID interface with the slot's ids is on the bus of the process backend.
bool SlotPresent(DeviceSlot slot);
// The configured slot of a device's ids: the mouse for [MS] VID with a PID or PID2 of its lists,
// the keyboard for [KB] VID/PID, the pad for [PAD] VID/PID; nullopt for any other device.
std::optional<DeviceSlot> SlotOfIds(uint16_t vid, uint16_t pid);

}  // namespace varnel
