#pragma once
// Emulated buses with mice of the wireless family (24G): the mouse on its cable and its
// receiver, with the interfaces of the shipped default description.
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

#include "EmuBusSupport.h"
#include "platform/NumberText.h"

namespace varnel::test {

inline constexpr uint16_t k24GVid = 0x258a;
inline constexpr uint16_t k24GCablePid = 0x0036;
inline constexpr uint16_t k24GReceiverPid = 0x0037;

// The factory block of the emulator: sensor code 17 (0x3335), 1000 Hz, 6 levels, level 1 current.
inline std::vector<uint8_t> Default24GBlock() {
  std::vector<uint8_t> b(148, 0);
  b[0] = 0x64;
  b[1] = 17;
  b[2] = 4;
  b[3] = 0x16;
  const uint16_t codes[] = {3, 7, 15, 31, 63, 127};
  for (size_t i = 0; i < 6; ++i) b[5 + 2 * i] = static_cast<uint8_t>(codes[i]);
  b[144] = 0xA5;
  return b;
}

inline std::string Hex(const std::vector<uint8_t>& bytes) { return ToHex(bytes); }

// One 24G device: "mouse" (cable) or "receiver"; state as the model takes it. withNotify false
// leaves the notification interface out.
inline nlohmann::json Emu24GDevice(const std::string& name, uint16_t pid, nlohmann::json state,
                                   bool present = true, bool withNotify = true) {
  using nlohmann::json;
  json vendor = json::array({{{"usagePage", "0xff00"}, {"usage", 1}, {"reportId", 5}, {"featureLen", 8}},
                             {{"usagePage", "0xff00"}, {"usage", 1}, {"reportId", 8}, {"featureLen", 520}}});
  json ifaces = json::array(
      {{{"interface", 0},
        {"collections", json::array({{{"usagePage", 1}, {"usage", 2}, {"reportId", 1}, {"inputLen", 8}}})}},
       {{"interface", 2}, {"collections", vendor}}});
  if (withNotify)
    ifaces.push_back({{"interface", 1},
                      {"collections", json::array({{{"usagePage", "0xff00"}, {"usage", 1},
                                                    {"reportId", 7}, {"inputLen", 8}}})}});
  return {{"name", name}, {"family", "24G"}, {"vid", k24GVid}, {"pid", pid}, {"version", "0x0103"},
          {"present", present}, {"interfaces", ifaces}, {"state", std::move(state)}};
}

}  // namespace varnel::test
