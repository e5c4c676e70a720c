// The 8948 mouse family: command report 6 bytes, data report 4, 140-byte mode blocks of type
// 0x7B, three modes, cable only.
#include <algorithm>

#include "emulator/mouse/MouseEmuModel.h"

namespace varnel {

namespace {

// Sensor 0x3325 (code 11), 1000 Hz, six levels with level 1 current (levels 7 and 8 unused),
// 8-bit codes of 400/800/1600/3200/4800/6000 DPI, the usual level colours, effect 0.
Answer FactoryBlock() {
  Answer a{};
  a[0] = 0x64;
  a[1] = 11;
  a[2] = 4;
  a[3] = 0x16;
  a[4] = 0xC0;
  const uint8_t codes[] = {3, 7, 15, 31, 47, 51};
  std::copy_n(codes, 6, a.begin() + 5);
  const uint8_t colours[6][3] = {{255, 0, 0}, {0, 0, 255},   {0, 255, 0},
                                 {0, 255, 255}, {255, 0, 255}, {255, 255, 255}};
  for (size_t i = 0; i < 6; ++i) std::copy_n(colours[i], 3, a.begin() + 21 + 3 * i);
  return a;
}

}  // namespace

std::unique_ptr<EmuModel> MakeMouse8948EmuModel() {
  return MakeMouseEmuModel({"8948", 6, 140, {0x7B}, false, false, FactoryBlock, true, true});
}

}  // namespace varnel
