#pragma once
// The firmware model shared by the mouse families; each family's source file describes its
// reports and factory block and makes the model with MakeMouseEmuModel.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "emulator/EmuModel.h"

namespace varnel {

// The 500 bytes a profile read answers (the block first).
using Answer = std::array<uint8_t, 500>;

struct MouseEmuFamily {
  const char* name = "24G";
  uint16_t cmdLen = 8;                // feature length of the command report
  size_t blockLen = 148;              // bytes of a block write that are stored
  std::vector<uint8_t> blockTypes;    // type bytes (record byte 2) of a block write
  bool marker = true;                 // block byte 144 must be 0xA5
  bool receiver = true;               // the family has a receiver ("link": "receiver")
  Answer (*factoryBlock)() = nullptr; // every profile's block before anything is written
  // The mode families: a mode button switches the current profile, and a notification names the
  // mode and the position of its DPI level instead of the connection and the rate.
  bool modeButton = false;
  // 8948: block byte 4's set bits mark the unused levels; the others count the enabled levels in
  // byte 3's low nibble.
  bool unusedMask = false;
};

std::unique_ptr<EmuModel> MakeMouseEmuModel(const MouseEmuFamily& family);

}  // namespace varnel
