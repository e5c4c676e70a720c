// varnelctl keys: key names, key-name vocabulary, function texts and the button-function menu.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>
#include <ostream>
#include <vector>

#include "Commands.h"
#include "ModelJson.h"
#include "Session.h"
#include "config/AppConfig.h"
#include "config/KeyFuncName.h"
#include "config/KeyMenu.h"
#include "config/KeyNames.h"
#include "config/SensorKeys.h"
#include "config/SensorTable.h"
#include "platform/NumberText.h"

namespace varnel::cli {

using nlohmann::json;

namespace {

// A virtual-key code written in decimal or as 0x-hex, 0 … 255.
std::optional<uint32_t> ParseVk(const std::string& text) {
  // Anything unparsable, or anything above 255, gives nullopt. For example, "0x100" and "256" are
  // refused, while "0xff" yields 255.
  const auto value = ParseUnsigned32(text, NumberStyle::DecimalOrHex);
  if (!value || *value > 255) return std::nullopt;
  return value;
}

// What naming takes from the loaded configuration: the current sensor's DPI steps.
KeyFuncNameSources ConfigSources() {
  KeyFuncNameSources sources = GetKeyFuncNameSources();
  // Maps a 1-based step of the current sensor to its DPI. With nNum 4, step 1 gives wDpi[0] and
  // step 4 gives wDpi[3], while step 0, step 5 or an unknown sensor give nullopt. The lambda
  // captures nothing and reads the sensor each time it is called.
  sources.stepDpi = [](uint32_t step) -> std::optional<int32_t> {
    const SensorSteps* steps = FindSensorSteps(gVar.dwCurSensor);
    if (steps == nullptr || step < 1 || step > static_cast<uint32_t>(steps->nNum)) {
      return std::nullopt;
    }
    return steps->wDpi[step - 1];
  };
  return sources;
}

}  // namespace

int CmdKeysName(const GlobalOptions& g, const std::string& vkText, std::ostream& out,
                std::ostream& err) {
  // The code is checked before the session loads, so a bad argument is exit 2 without reading the
  // configuration.
  const auto vk = ParseVk(vkText);
  if (!vk) {
    err << "varnelctl: not a virtual-key code (0 … 255, decimal or 0x-hex): " << vkText << "\n";
    return 2;
  }
  Session s(g);
  if (!s.Load(err)) return 1;
  out << KeyName(*vk) << "\n";
  return 0;
}

// Loads no session, unlike the other keys commands: only the vocabulary lookup decides the result.
int CmdKeysVk(const std::string& name, std::ostream& out, std::ostream& err) {
  const auto vk = LookupKeyVocabulary(name);
  if (!vk) {
    err << "varnelctl: unknown key name: " << name << "\n";
    return 2;
  }
  out << static_cast<int>(*vk) << "\n";
  return 0;
}

int CmdKeysFunc(const GlobalOptions& g, const std::string& itemJson, std::ostream& out,
                std::ostream& err) {
  KeyItem item;
  try {
    // A JSON syntax error and an item error from KeyItemFromJson are both exit 2. A failed load
    // afterwards is exit 1.
    item = KeyItemFromJson(json::parse(itemJson));
  } catch (const json::parse_error& e) {
    err << "varnelctl: the key item is not valid JSON: " << e.what() << "\n";
    return 2;
  } catch (const KeyItemJsonError& e) {
    err << "varnelctl: bad key item: " << e.what() << "\n";
    return 2;
  }
  Session s(g);
  if (!s.Load(err)) return 1;
  out << KeyFuncName(item, ConfigSources()) << "\n";
  return 0;
}

int CmdKeysMenu(const GlobalOptions& g, const KeyMenuOptions& o, std::ostream& out,
                std::ostream& err) {
  // Only 0, 1 or 2 pass this check, and an absent --mode is not checked at all.
  if (o.mode && (*o.mode < 0 || *o.mode > 2)) {
    err << "varnelctl: --mode must be 0, 1 or 2\n";
    return 2;
  }
  Session s(g);
  if (!s.Load(err)) return 1;

  std::vector<KeyItem> defKeys;
  // The first argument is true when --profile or any --mode is given, and an absent mode is passed
  // as 0.
  const KeyMenuParams p = KeyMenuParamsFromConfig(o.profile || o.mode.has_value(),
                                                  o.mode.value_or(0), defKeys);
  out << JsonText(KeyMenuJson(BuildKeyMenu(p))) << "\n";
  return 0;
}

}  // namespace varnel::cli
