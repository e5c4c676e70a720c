// Reading the music effects' key files.
#include "music/EtFiles.h"

#include <string>

#include "config/KeyNames.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "platform/TextTrim.h"

namespace varnel {

namespace {

// Calls f(line) for every line that carries keys (not empty, not a ';' comment).
template <typename F>
void ForEachKeyLine(std::string_view text, F&& f) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    // A trailing '\r' is dropped so CRLF files parse like LF files.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string_view trimmed = TrimBlanks(line);
    // Blank and ';' lines never reach f. The callback's false return is how callers stop at their
    // maximum count.
    if (trimmed.empty() || trimmed.front() == ';') continue;
    // The untrimmed line is passed on; the key-name splitting trims each name itself.
    if (!f(line)) return;
  }
}

// The known keys of a comma-separated list, at most maxKeys.
EtKeys ParseKeyList(std::string_view list, std::string_view wholeLine, std::string_view fileName,
                    size_t maxKeys) {
  EtKeys keys;
  size_t pos = 0;
  // `pos <= list.size()` lets the name after the last comma be read. A trailing comma yields an
  // empty name that is skipped. Names past maxKeys are ignored.
  while (pos <= list.size() && keys.size() < maxKeys) {
    size_t comma = list.find(',', pos);
    if (comma == std::string_view::npos) comma = list.size();
    const std::string_view name = TrimBlanks(list.substr(pos, comma - pos));
    pos = comma + 1;
    if (name.empty()) continue;
    // text_to_vk gives 0 for a name it does not know, and such names are left out.
    const uint8_t vk = text_to_vk(fileName, wholeLine, name);
    if (vk != 0) keys.push_back(vk);
  }
  return keys;
}

std::optional<std::string> ReadEtText(const std::filesystem::path& appDir, std::string_view name) {
  const std::filesystem::path file = ResolvePath(appDir, "ET\\" + std::string(name));
  const std::optional<std::string> bytes = ReadFileBytes(file.string());
  if (!bytes) return std::nullopt;
  // The raw bytes go through DecodeText so both parsers always work on UTF-8.
  return DecodeText(*bytes).utf8;
}

}  // namespace

EtLines ParseEtLines(std::string_view text, std::string_view fileName) {
  EtLines lines;
  ForEachKeyLine(text, [&](std::string_view line) {
    lines.push_back(ParseKeyList(line, line, fileName, kEtMaxKeysPerLine));
    // Every key line becomes a row, even one with no known keys, so row positions follow the file.
    // Reading stops after the 30th row.
    return lines.size() < kEtMaxLines;
  });
  return lines;
}

EtBars ParseEtBars(std::string_view text, std::string_view fileName) {
  EtBars bars;
  ForEachKeyLine(text, [&](std::string_view line) {
    EtBar bar;
    size_t pos = 0;
    // At most 8 colon-separated segments are read; text after the eighth colon is ignored.
    for (size_t segment = 0; segment < kEtMaxCells && pos <= line.size(); ++segment) {
      size_t colon = line.find(':', pos);
      if (colon == std::string_view::npos) colon = line.size();
      EtKeys cell = ParseKeyList(line.substr(pos, colon - pos), line, fileName, kEtMaxKeysPerCell);
      pos = colon + 1;
      // Empty cells are dropped, so the following cells move up one place in the bar.
      if (!cell.empty()) bar.push_back(std::move(cell));
    }
    if (!bar.empty()) bars.push_back(std::move(bar));
    return bars.size() < kEtMaxBars;
  });
  return bars;
}

std::optional<EtLines> LoadEtLines(const std::filesystem::path& appDir, std::string_view name) {
  const std::optional<std::string> text = ReadEtText(appDir, name);
  if (!text) return std::nullopt;
  return ParseEtLines(*text, name);
}

std::optional<EtBars> LoadEtBars(const std::filesystem::path& appDir, std::string_view name) {
  const std::optional<std::string> text = ReadEtText(appDir, name);
  if (!text) return std::nullopt;
  return ParseEtBars(*text, name);
}

}  // namespace varnel
