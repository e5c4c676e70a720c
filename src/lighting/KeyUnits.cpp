/*
 * Reads key-unit files in which each line names keys and may give a colour for them. ParseKeyUnits
 * splits the text into lines, resolves the key names through text_to_vk, and parses the optional
 * colour with UnitColour. init_key_color_unit_by_txt loads and decodes a file before parsing it,
 * and UnitFilePath resolves a unit file's name against the application folder.
 */
#include "lighting/KeyUnits.h"

#include <string>

#include "config/KeyNames.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"

namespace varnel {

namespace {

std::string_view TrimSpaces(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Up to three decimal numbers "r, g, b", each taken modulo 256; a missing number counts as 0.
COLORREF UnitColour(std::string_view field) {
  uint32_t rgb[3] = {0, 0, 0};
  size_t pos = 0;
  for (uint32_t& channel : rgb) {
    const size_t comma = field.find(',', pos);
    const std::string token(TrimSpaces(field.substr(pos, comma == field.npos ? field.npos
                                                                              : comma - pos)));
    // atoi-like: leading digits count, anything else reads as 0.
    long long value = 0;
    for (char c : token) {
      if (c < '0' || c > '9') break;
      // The running value is reduced at each digit, so long inputs cannot overflow. For example,
      // "300" gives 3, then 30, then 300 % 256 = 44. A fourth comma-separated number is ignored.
      value = (value * 10 + (c - '0')) % 256;
    }
    channel = static_cast<uint32_t>(value);
    if (comma == field.npos) break;
    pos = comma + 1;
  }
  return MakeRgb(rgb[0], rgb[1], rgb[2]);
}

}  // namespace

std::vector<KeyUnit> ParseKeyUnits(std::string_view text, std::string_view file,
                                   bool withColours) {
  std::vector<KeyUnit> units;
  size_t start = 0;
  // The limit counts units kept, so blank, comment and keyless lines do not use it up.
  while (start < text.size() && units.size() < kMaxUnits) {
    const size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == text.npos ? text.npos : end - start);
    start = end == text.npos ? text.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Lines starting with ';' are comments. CR is stripped first so CRLF files parse the same way.
    if (line.empty() || line.front() == ';') continue;

    // Only the first two ':'-separated fields count.
    const size_t colon = line.find(':');
    const std::string_view keysField = line.substr(0, colon);
    std::string_view colourField;
    if (colon != line.npos) {
      colourField = line.substr(colon + 1);
      colourField = colourField.substr(0, colourField.find(':'));
    }

    KeyUnit unit;
    size_t pos = 0;
    // The key limit counts only resolved keys, since unknown names return 0 and are skipped.
    while (unit.keys.size() < kMaxUnitKeys) {
      const size_t comma = keysField.find(',', pos);
      const std::string_view name = TrimSpaces(
          keysField.substr(pos, comma == keysField.npos ? keysField.npos : comma - pos));
      if (!name.empty()) {
        if (const uint8_t vk = text_to_vk(file, line, name); vk != 0) unit.keys.push_back(vk);
      }
      if (comma == keysField.npos) break;
      pos = comma + 1;
    }
    if (unit.keys.empty()) continue;
    // Example: "A, B : 255,0,0 : x" gives keys A and B with colour 255,0,0. Without a colour
    // field, or with withColours false, the unit keeps KeyUnit's default colour.
    if (withColours && !TrimSpaces(colourField).empty()) unit.colour = UnitColour(colourField);
    units.push_back(std::move(unit));
  }
  return units;
}

std::vector<KeyUnit> init_key_color_unit_by_txt(const std::filesystem::path& file,
                                                bool withColours) {
  const auto bytes = ReadFileBytes(file.string());
  // An unreadable file yields no units. Only the file name, not its folder, is passed on for
  // text_to_vk.
  if (!bytes) return {};
  return ParseKeyUnits(DecodeText(*bytes).utf8, file.filename().string(), withColours);
}

std::filesystem::path UnitFilePath(const std::filesystem::path& appDir, std::string_view name) {
  return ResolvePath(appDir, "Cartoon\\" + std::string(name));
}

}  // namespace varnel
