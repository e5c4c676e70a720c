#pragma once
// Windows virtual-key codes (as stored in key items and macros) as USB HID keyboard/keypad usages:
// the one table the hardware codes of every device family use.
#include <cstddef>
#include <cstdint>
#include <span>

namespace varnel {

// The usage of a virtual key, 0 when the key is not in the table.
uint8_t VkToHidUsage(uint32_t vk);

// The pairs behind VkToHidUsage, in table order.
struct VkHidPair {
  uint8_t vk;
  uint8_t usage;
};
inline constexpr size_t kVkHidPairCount = 113;
std::span<const VkHidPair> VkHidPairs();

}  // namespace varnel
