#pragma once
// Emulated buses with a keyboard of the RGB family (916RGB), with the interfaces of the shipped
// description data/models/916RGB/emulator.json: boot keyboard (interface 0), consumer control and
// command channel (interface 1), data and music channels (interface 2).
#include <nlohmann/json.hpp>

#include <string>

#include "EmuBusSupport.h"

namespace varnel::test {

inline constexpr uint16_t k916RgbVid = 0x258a;
inline constexpr uint16_t k916RgbPid = 0x0186;
inline constexpr const char* k916RgbPsd = "3a915c07";  // [KB] PSD of the shipped cfg.ini
// Interface paths of the keyboard named "keyboard".
inline constexpr const char* k916RgbCmdPath = "emu:keyboard/1#2";
inline constexpr const char* k916RgbDataPath = "emu:keyboard/2#1";
inline constexpr const char* k916RgbMusicPath = "emu:keyboard/2#2";

// Which interfaces the keyboard shows.
enum class Kb916RgbPath {
  Cable,     // all of them
  NoMusic,   // without the music channel
  NoData,    // without the data channel (a broken description)
  MediaOnly  // boot keyboard and consumer control: the wireless path alone
};

inline nlohmann::json Emu916RgbDevice(nlohmann::json state, Kb916RgbPath path = Kb916RgbPath::Cable,
                                      const std::string& name = "keyboard") {
  using nlohmann::json;
  const auto collection = [](const char* page, int usage, int id, const char* kind, int len) {
    json c = {{"usagePage", page}, {"usage", usage}, {kind, len}};
    if (id != 0) c["reportId"] = id;
    return c;
  };
  json one = json::array({collection("0x000c", 1, 3, "inputLen", 3)});
  json two = json::array();
  if (path != Kb916RgbPath::MediaOnly) {
    one.push_back(collection("0xff00", 1, 5, "featureLen", 6));
    if (path != Kb916RgbPath::NoData) two.push_back(collection("0xff00", 1, 6, "featureLen", 1032));
    if (path != Kb916RgbPath::NoMusic) two.push_back(collection("0xff00", 1, 8, "featureLen", 382));
  }
  json boot = collection("0x0001", 6, 0, "inputLen", 8);
  boot["outputLen"] = 1;
  json ifaces = json::array({{{"interface", 0}, {"collections", json::array({boot})}},
                             {{"interface", 1}, {"collections", one}}});
  if (!two.empty()) ifaces.push_back({{"interface", 2}, {"collections", two}});
  return {{"name", name},         {"family", "916RGB"},  {"vid", k916RgbVid},
          {"pid", k916RgbPid},    {"version", "0x0110"}, {"interfaces", ifaces},
          {"state", std::move(state)}};
}

}  // namespace varnel::test
