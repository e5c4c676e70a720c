// The Four mouse family: command report 6 bytes, data report 6, 158-byte mode blocks of type
// 0x9F with ten DPI levels, three modes, cable only.
#include <algorithm>

#include "emulator/mouse/MouseEmuModel.h"

namespace varnel {

namespace {

// Sensor 0x3395 (code 23), 1000 Hz, six levels with level 1 current, the X codes of
// 400/800/1600/3200/6400/12800 DPI split into low and high bytes, the usual level colours.
Answer FactoryBlock() {
  Answer a{};
  a[0] = 0x64;
  a[1] = 23;
  a[2] = 4;
  a[3] = 0x16;
  const uint16_t codes[] = {3, 7, 15, 31, 63, 127};
  for (size_t i = 0; i < 6; ++i) {
    a[5 + i] = static_cast<uint8_t>(codes[i] & 0xFF);
    a[15 + i] = static_cast<uint8_t>(codes[i] >> 8);
  }
  const uint8_t colours[6][3] = {{255, 0, 0}, {0, 0, 255},   {0, 255, 0},
                                 {0, 255, 255}, {255, 0, 255}, {255, 255, 255}};
  for (size_t i = 0; i < 6; ++i) std::copy_n(colours[i], 3, a.begin() + 45 + 3 * i);
  return a;
}

}  // namespace

std::unique_ptr<EmuModel> MakeMouseFourEmuModel() {
  return MakeMouseEmuModel({"Four", 6, 158, {0x9F}, false, false, FactoryBlock, true, false});
}

}  // namespace varnel
