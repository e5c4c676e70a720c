#pragma once
// Emulated buses with a keyboard of the 916 family (KbFw 21), with the interfaces of the shipped
// description data/models/916/emulator.json: boot keyboard (interface 0), consumer control,
// matrix and LED (interface 1), colour, macro and music (interface 2).
#include <nlohmann/json.hpp>

#include <string>

namespace varnel::test {

inline constexpr uint16_t k916Vid = 0x258a;
inline constexpr uint16_t k916Pid = 0x0191;
inline constexpr const char* k916Psd = "3a915c072116";  // [KB] PSD of the shipped cfg.ini
// Interface paths of the keyboard named "keyboard".
inline constexpr const char* k916MatrixPath = "emu:keyboard/1#2";
inline constexpr const char* k916LedPath = "emu:keyboard/1#3";
inline constexpr const char* k916ColourPath = "emu:keyboard/2#1";
inline constexpr const char* k916MacroPath = "emu:keyboard/2#2";
inline constexpr const char* k916MusicPath = "emu:keyboard/2#3";

// Which interfaces the keyboard shows.
enum class Kb916Path {
  Cable,     // all of them
  NoMusic,   // without the music channel
  MediaOnly  // boot keyboard and consumer control: the wireless path alone
};

inline nlohmann::json Emu916Device(nlohmann::json state, Kb916Path path = Kb916Path::Cable) {
  using nlohmann::json;
  const auto vendor = [](int id, int len) {
    return json{{"usagePage", "0xff00"}, {"usage", 1}, {"reportId", id}, {"featureLen", len}};
  };
  json one = json::array(
      {{{"usagePage", "0x000c"}, {"usage", 1}, {"reportId", 3}, {"inputLen", 3}}});
  json two = json::array();
  if (path != Kb916Path::MediaOnly) {
    one.push_back(vendor(9, 505));
    one.push_back(vendor(10, 42));
    two.push_back(vendor(11, 379));
    two.push_back(vendor(12, 1921));
    if (path != Kb916Path::NoMusic) two.push_back(vendor(14, 379));
  }
  const json boot = {{"usagePage", "0x0001"}, {"usage", 6}, {"inputLen", 8}, {"outputLen", 1}};
  json ifaces = json::array({{{"interface", 0}, {"collections", json::array({boot})}},
                             {{"interface", 1}, {"collections", one}}});
  if (!two.empty()) ifaces.push_back({{"interface", 2}, {"collections", two}});
  return {{"name", "keyboard"}, {"family", "916"},      {"vid", k916Vid},
          {"pid", k916Pid},     {"version", "0x0105"}, {"interfaces", ifaces},
          {"state", std::move(state)}};
}

}  // namespace varnel::test
