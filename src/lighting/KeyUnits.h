#pragma once
// Unit files of the LED effects ("Cartoon\\*_unit.txt" in the application folder): groups of keys
// (units), one per line, optionally with a colour per unit.
//   ; comment
//   esc, f1, f2 : 255, 0, 0
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "config/ValueFormats.h"

namespace varnel {

constexpr size_t kMaxUnitKeys = 30;  // keys of one unit (one line)
constexpr size_t kMaxUnits = 30;     // units of one file

struct KeyUnit {
  std::vector<uint8_t> keys;        // virtual-key codes, in the order of the line
  std::optional<COLORREF> colour;   // only when colours were asked for and the line gives one
};

// Reads a unit file; a file that cannot be opened yields no units. Names that are not key names
// are dropped (with the key-name parser's warning); a line without any key is no unit.
std::vector<KeyUnit> init_key_color_unit_by_txt(const std::filesystem::path& file,
                                                bool withColours);
// The same from the file's text; file only names it in warnings.
std::vector<KeyUnit> ParseKeyUnits(std::string_view text, std::string_view file, bool withColours);

// The application folder's unit file of that name ("fixon_unit.txt" → <appDir>/Cartoon/…).
std::filesystem::path UnitFilePath(const std::filesystem::path& appDir, std::string_view name);

}  // namespace varnel
