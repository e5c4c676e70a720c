// Hardware key codes and macro images of the mouse families (to be completed).
#include "device/MouseHwCodes.h"

namespace varnel {

uint8_t VkToHidUsage(uint32_t vk) {
  (void)vk;
  return 0;
}

uint32_t keyinfo_to_hardware_code(const KeyItem& item) {
  (void)item;
  return kHwCodeNone;
}

int StMacro_To_HdMacro(const StMacro* macro, std::span<uint8_t> out, HdMacroVariant variant) {
  (void)macro, (void)out, (void)variant;
  return 0;
}

int StMacro_To_HdBullet(const StMacro* macro, std::span<uint8_t> out) {
  (void)macro, (void)out;
  return 0;
}

}  // namespace varnel
