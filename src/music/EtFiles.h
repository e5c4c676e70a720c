#pragma once
// The music effects' key files in the application folder's ET folder: lines of key names, and the
// bar files whose lines are split into cells. Keys are kept as virtual-key codes.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace varnel {

using EtKeys = std::vector<uint8_t>;   // virtual-key codes of one line or cell
using EtLines = std::vector<EtKeys>;   // rows of keys, or rings of keys innermost first
using EtBar = std::vector<EtKeys>;     // the cells of one bar, from the first to the last
using EtBars = std::vector<EtBar>;

constexpr size_t kEtMaxLines = 30;
constexpr size_t kEtMaxKeysPerLine = 30;
constexpr size_t kEtMaxBars = 30;
constexpr size_t kEtMaxCells = 8;
constexpr size_t kEtMaxKeysPerCell = 8;

constexpr const char* kEtStreamFile = "stream_h.txt";
constexpr const char* kEtFlowerFile = "flower.txt";
constexpr const char* kEtAudioBarFile = "audiobar.txt";
constexpr const char* kEtHappyFile = "happy.txt";

// Text of a key file: empty lines and lines starting with ';' are skipped; names separated by ','
// (blanks around them ignored) go through the key-name parser, names it does not know are dropped.
// fileName only goes into the parser's warning.
EtLines ParseEtLines(std::string_view text, std::string_view fileName);
// Bar files: each line split at ':' into cells. Cells left without keys are dropped, and so are
// bars left without cells.
EtBars ParseEtBars(std::string_view text, std::string_view fileName);

// The file "ET\<name>" of the application folder (found without regard to case); nullopt when it
// cannot be read.
std::optional<EtLines> LoadEtLines(const std::filesystem::path& appDir, std::string_view name);
std::optional<EtBars> LoadEtBars(const std::filesystem::path& appDir, std::string_view name);

}  // namespace varnel
