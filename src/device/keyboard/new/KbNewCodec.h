#pragma once
// The "New" keyboards' (KbFw 24) data images, free of any transport: the chunked report framing
// of AccessData, the 32-bit key codes, the macro images, the 128-byte configuration block, the
// colour table and the per-key colour groups. What the images share with the RGB keyboard family
// (profile block, colour placement, per-key planes, key matrix and macro buffers) is built by its
// codec.
#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "config/KeyItem.h"

namespace varnel {

struct KbModel;
struct KbPart;
struct StMacro;

namespace kbnew {

// ---- Report framing -----------------------------------------------------------------------------

inline constexpr size_t kReportLen = 520;  // feature report 6, report id included
inline constexpr size_t kHeaderLen = 8;    // payload from report byte 8
inline constexpr size_t kChunkMax = 512;   // payload of one report
inline constexpr uint8_t kReportId = 6;
using Report = std::array<uint8_t, kReportLen>;

// Operations (op byte). Reads are the write op | 0x80.
inline constexpr uint8_t kOpSetMatrix = 0x03;
inline constexpr uint8_t kOpSetCfg = 0x04;
inline constexpr uint8_t kOpSetMacro = 0x05;
inline constexpr uint8_t kOpSetGroup = 0x06;
inline constexpr uint8_t kOpSetLive = 0x08;
inline constexpr uint8_t kOpSetRgbTab = 0x0A;
inline constexpr uint8_t kOpGetMatrix = 0x83;
inline constexpr uint8_t kOpGetCfg = 0x84;
inline constexpr uint8_t kOpGetGroup = 0x86;
inline constexpr uint8_t kOpGetLive = 0x88;

// Pause before each chunk (and before the answer of a read).
inline constexpr uint32_t kChunkPauseMs = 20;
inline constexpr uint32_t kLivePauseMs = 7;

// Chunks a transfer of `length` bytes goes in: ⌈length / 512⌉, and one for an empty transfer.
size_t ChunkCount(size_t length);
// Report `index` of a transfer: 06 op sub 0 count index len(LE16), then that chunk of payload
// (a read request carries no payload: pass an empty span, the length still counts).
Report ChunkReport(uint8_t op, uint8_t sub, size_t length, size_t index,
                   std::span<const uint8_t> payload);

// ---- Key codes ----------------------------------------------------------------------------------

inline constexpr uint32_t kNoCode = 0xFFFFFFFF;

// The key-matrix value of a key item, or kNoCode. macro: the item's macro when the macro list
// holds it (type 5); dpiCode: the hardware DPI codes of the current sensor's steps (type 8 /
// 166, step k = the item's extra value, 1-based).
uint32_t KeyCode(const KeyItem& item, const StMacro* macro, std::span<const uint16_t> dpiCodes);

// ---- Key matrix ---------------------------------------------------------------------------------

inline constexpr size_t kMatrixValues = 126;
inline constexpr size_t kMatrixLen = kMatrixValues * 4;  // 504

// ---- Macro images -------------------------------------------------------------------------------

inline constexpr size_t kMacroNameLen = 30;  // UTF-16 name, 15 units
inline constexpr size_t kMacroRecordLen = 3;
inline constexpr uint32_t kMacroMaxDelay = 0xFFF;  // 12 bits of ms

// The image of a macro: its name, then one 3-byte record per action up to the first action with
// code 0. Actions a keyboard cannot play (other mouse buttons, wheel, movement) are left out and
// counted in leftOut (when given); a delay above 4095 ms is sent as 4095 ms.
std::vector<uint8_t> MacroImage(const StMacro& macro, size_t* leftOut = nullptr);

// ---- Configuration block, colour table, colour groups -------------------------------------------

inline constexpr size_t kCfgLen = 128;
inline constexpr size_t kCfgBlockAt = 8;  // the profile block: bytes 8-127
using CfgBlock = std::array<uint8_t, kCfgLen>;

// The block with bytes 8-127 filled like the RGB family's profile block (effect selection, game
// group, bytes 20 and 21, two bytes per effect), without debounce, wheel-mode and sleep bytes;
// the 8 header bytes stay 0.
CfgBlock MakeCfg(const KbPart& kb, size_t effectCount, const KbModel& model,
                 std::span<const KeyItem> defaults);

// effectCount × 21 bytes: effect i's 7 colours at 21i + 3j, by the model's colour-table order.
std::vector<uint8_t> MakeRgbTab(const KbPart& kb, size_t effectCount, const KbModel& model);

inline constexpr size_t kGroupLen = 378;  // three planes of 126 bytes
using ColourGroup = std::array<uint8_t, kGroupLen>;

// Colour group g: the planes placed by the model's colour-table order (RGBIndex), byte n of a
// plane for the LED with index n, every key of defaults with a function coloured from the
// profile's colours of group g.
ColourGroup MakeColourGroup(const KbPart& kb, const KbModel& model,
                            std::span<const KeyItem> defaults, size_t g);

// ---- Reading back -------------------------------------------------------------------------------

// A key-matrix value by its parts.
nlohmann::json KeyCodeJson(uint32_t value);
// The matrix: keys by position (name from defaults where known).
nlohmann::json MatrixJson(std::span<const uint8_t> matrix, std::span<const KeyItem> defaults);
// The configuration block: effect selection, game group, per-effect bytes, raw bytes.
nlohmann::json CfgJson(const CfgBlock& cfg, const KbModel& model, size_t effectCount);

}  // namespace kbnew
}  // namespace varnel
