#pragma once
// Emulated buses with a mouse of the 8948 family: the shipped model's description, its state
// changed by the test.
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "EmuBusSupport.h"
#include "TestSupport.h"

namespace varnel::test {

inline constexpr uint16_t k8948Pid = 0x0048;

// A 140-byte block: sensor code 11 (0x3325), rate code 4, `levels` (count | position << 4),
// `unused` (bit j: level j + 1 not used), the enabled levels' 8-bit codes from byte 5.
inline std::vector<uint8_t> Block8948(uint8_t levels = 0x16, uint8_t unused = 0xC0,
                                      std::vector<uint8_t> codes = {3, 7, 15, 31, 47, 51}) {
  std::vector<uint8_t> b(140, 0);
  b[0] = 0x64;
  b[1] = 11;
  b[2] = 4;
  b[3] = levels;
  b[4] = unused;
  for (size_t i = 0; i < codes.size() && i < 16; ++i) b[5 + i] = codes[i];
  return b;
}

// The shipped description with the mouse's state replaced by `state` (merged over it).
inline nlohmann::json Description8948(const nlohmann::json& state = nlohmann::json::object()) {
  nlohmann::json d = nlohmann::json::parse(
      ReadFile(std::string(VARNEL_SOURCE_DIR) + "/data/models/8948/emulator.json"));
  d["devices"][0]["state"].update(state);
  return d;
}

}  // namespace varnel::test
