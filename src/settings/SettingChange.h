#pragma once
// What a settings rule answers: a checked change with the apply mask of its page and the values it
// sets, or the reason (a sentence for the user) it cannot be made. Nothing changes until the
// caller commits the change, so a refused value leaves the profile as it was.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace varnel {

struct ProfileRecord;

// A checked change.
struct SettingChange {
  uint32_t flags = 0;                                  // the apply mask of its page
  nlohmann::json value = nlohmann::json::object();     // what it changes, by field
  std::function<void(ProfileRecord&)> commit;          // changes the profile (null: none)
  std::optional<int> deviceDpiLevel;                   // a level (0-based) the mouse makes current
  std::optional<int> deviceMode;                       // a mode (0-based) the mouse makes current
};
// The change, or the reason (a sentence for the user) it cannot be made.
using SettingResult = std::variant<SettingChange, std::string>;

}  // namespace varnel
