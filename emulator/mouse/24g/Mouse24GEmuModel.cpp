// The wireless mouse family ("24G"): command report 8 bytes, 148-byte blocks of type 0x92 (0x9F
// for MsFw low nibble 4) with the 0xA5 marker at byte 144, cable and receiver.
#include <algorithm>

#include "emulator/mouse/MouseEmuModel.h"
#include "platform/ByteOrder.h"

namespace varnel {

namespace {

// Sensor 0x3335 (code 17), 1000 Hz, six levels with level 1 current, 400/800/1600/3200/6400/12800
// DPI, the usual level colours, no effect.
Answer FactoryBlock() {
  Answer a{};
  a[0] = 0x64;
  a[1] = 17;
  a[2] = 4;
  a[3] = 0x16;
  const uint16_t codes[] = {3, 7, 15, 31, 63, 127};
  for (size_t i = 0; i < 6; ++i) PutLe16(&a[5 + 2 * i], codes[i]);
  const uint8_t colours[6][3] = {{255, 0, 0}, {0, 0, 255},   {0, 255, 0},
                                 {0, 255, 255}, {255, 0, 255}, {255, 255, 255}};
  for (size_t i = 0; i < 6; ++i) std::copy_n(colours[i], 3, a.begin() + 37 + 3 * i);
  a[144] = 0xA5;
  return a;
}

}  // namespace

std::unique_ptr<EmuModel> MakeMouse24GEmuModel() {
  return MakeMouseEmuModel({"24G", 8, 148, {0x92, 0x9F}, true, true, FactoryBlock});
}

}  // namespace varnel
