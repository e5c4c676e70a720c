#pragma once
// The data images of the 816 keyboards (KbFw 20), free of any transport: the 136-byte
// configuration block "Cfg" with its profile block, the colour table, the per-key lighting of the
// game groups (two groups per report), the 32-bit key codes as this family builds them (kind in
// byte 3; every matrix entry goes out byte-reversed) and the matrix as it is sent. The key matrix
// with its Fn tables and the macro images are the RGB family's (Kb916RgbCodec.h).
#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "config/KeyItem.h"
#include "device/keyboard/916rgb/Kb916RgbCodec.h"

namespace varnel {

struct KbModel;
struct KbPart;
class MacroList;

namespace kb816 {

// ---- Operations (same framing as the RGB family: request on the command channel, answer and
// writes on the data channel) ---------------------------------------------------------------------

inline constexpr uint8_t kOpGetProfile = 0x83;
inline constexpr uint8_t kOpSetProfile = 0x03;
inline constexpr uint8_t kOpGetKeyMatrix = 0x84;
inline constexpr uint8_t kOpSetKeyMatrix = 0x04;
inline constexpr uint8_t kOpSetMacroData = 0x05;
inline constexpr uint8_t kOpSetLedRgbTab = 0x08;
inline constexpr uint8_t kOpSetLedMatrix = 0x09;
inline constexpr uint8_t kSubProfile = 0x00;
inline constexpr uint8_t kSubKeyMatrix = 0xC8;
inline constexpr uint8_t kSubMacroChunk0 = 0xCC;  // + 4 × chunk
inline constexpr uint8_t kSubRgbTab = 0xA8;

// ---- Configuration block ------------------------------------------------------------------------

inline constexpr size_t kCfgLen = 136;
inline constexpr size_t kCfgProfileByte = 0;
inline constexpr size_t kBlockAt = 8;  // the profile block: Cfg bytes 8 … 135
inline constexpr size_t kBlockLen = kCfgLen - kBlockAt;
inline constexpr size_t kMarkerAt = 62;  // block bytes 62, 63: 0x5A, 0xA5
inline constexpr std::array<uint8_t, 2> kMarker{0x5A, 0xA5};
// Cfg bytes cleared in the block as read before it is first written back.
inline constexpr std::array<size_t, 2> kClearedBeforeWrite{13, 14};
using CfgBlock = std::array<uint8_t, kCfgLen>;

// Fills the profile block from the profile's keyboard part: effect selection (LedModeSelectOffset
// k: the game-group flag, current effect + EffectBase, current game group + StartGp), from
// EffectOffset two bytes per effect (colour and direction; speed − 1 and brightness − 1, the record
// keeping both + 1) and the marker. Effect bytes past the block are left out; the marker is
// written last.
void FillProfileBlock(CfgBlock& cfg, const KbPart& kb, size_t effectCount, const KbModel& model);

// ---- Colour table -------------------------------------------------------------------------------

inline constexpr size_t kRgbTabLead = 21;  // zero bytes before the table
// The payload of SetLedRgbTab: 21 zero bytes, then effect i's 7 colours at 21i + 3j, each colour's
// R, G and B at the model's colour-table positions (RGBIndex).
std::vector<uint8_t> RgbTabPayload(const KbPart& kb, size_t effectCount, const KbModel& model);

// ---- Per-key lighting of the game groups --------------------------------------------------------

inline constexpr size_t kLedPlaneLen = 132;                  // by matrix position
inline constexpr size_t kLedGroupLen = 3 * kLedPlaneLen;     // planes blue, green, red
inline constexpr size_t kLedPairLen = 2 * kLedGroupLen;      // 792
// Positions lit together: a non-zero colour at one of them goes to all three.
inline constexpr std::array<size_t, 3> kLinkedPositions{35, 57, 100};
using LedPair = std::array<uint8_t, kLedPairLen>;

// Pairs of the model's game groups (⌈GaoshouGroupNum / 2⌉, at most 5) and the sub of pair p.
size_t LedPairCount(const KbModel& model);
uint8_t LedPairSub(const KbModel& model, size_t pair);
// Groups 2p and 2p + 1 (a group the model does not have stays dark). Keys: every entry of defaults
// with a function, its colour in the group kept at its matrix index, placed at the matrix position
// of the profile's key item; positions past the plane are logged and left out.
LedPair BuildLedPair(const KbPart& kb, const KbModel& model, std::span<const KeyItem> defaults,
                     size_t pair);

// ---- Key codes ----------------------------------------------------------------------------------

// The code of a key item as this family builds it (kind in byte 3), or kb916::kNoCode.
// macroLoopMode: the loop mode of the item's macro when the macro list holds it (type 5).
uint32_t KeyCode(const KeyItem& item, std::optional<uint32_t> macroLoopMode);
uint32_t KeyCode(const KeyItem& item, const MacroList* macros);
// A 32-bit value with its bytes in reverse order.
constexpr uint32_t Reversed(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// ---- Key matrix ---------------------------------------------------------------------------------

// What FillMatrix needs of this family: codes built here, buffer ids in byte 0 (byte 3 once
// reversed), images without left and right modifiers told apart.
kb916::MatrixInput MatrixInput(std::span<const KeyItem> keys, std::span<const KeyItem> defaults,
                               size_t fnSlots, const MacroList* macros);
// The matrix as sent: every built value byte-reversed; with the keyboard's own matrix, only the
// entries whose new value is non-zero replace the keyboard's.
kb916::KeyMatrix WireMatrix(const kb916::KeyMatrix& built,
                            const std::optional<kb916::KeyMatrix>& keyboard);

// ---- Reading back -------------------------------------------------------------------------------

// The configuration block: profile byte, effect selection, per-effect settings (speed and
// brightness on the record's scale), whether the marker is in place, and the raw bytes.
nlohmann::json CfgJson(const CfgBlock& cfg, const KbModel& model, size_t effectCount);

}  // namespace kb816
}  // namespace varnel
