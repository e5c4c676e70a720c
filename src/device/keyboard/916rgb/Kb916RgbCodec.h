#pragma once
// The RGB keyboard family's (KbFw 22, and its variant 23) data images, free of any transport: the
// configuration block "Cfg" and its profile blocks, the colour table, the per-key lighting data,
// the 32-bit key-matrix codes, the key matrix with its Fn tables, the macro images, and the
// decoding of what the keyboard gives back (for `read`).
#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "config/KeyItem.h"

namespace varnel {

struct KbModel;
struct KbPart;
struct StMacro;
class MacroList;

namespace kb916 {

// ---- Report layout ------------------------------------------------------------------------------

inline constexpr size_t kCmdWriteLen = 9;     // command channel (report 5): writes
inline constexpr size_t kCmdRequestLen = 7;   // read requests
inline constexpr size_t kCmdAnswerLen = 8;    // identification answer
inline constexpr size_t kDataReportLen = 1032;  // data channel (report 6)
inline constexpr size_t kDataHeaderLen = 8;     // payload starts at report byte 8
inline constexpr size_t kDataPayloadLen = kDataReportLen - kDataHeaderLen;  // 1024
inline constexpr size_t kMusicReportLen = 382;  // music channel (report 8)
inline constexpr size_t kMusicDataMax = 378;    // caller data of one music frame
inline constexpr uint8_t kCmdReportId = 5;
inline constexpr uint8_t kDataReportId = 6;
inline constexpr uint8_t kMusicReportId = 8;

// Operations (op byte) and their sub bytes.
inline constexpr uint8_t kOpGetPassword = 0x81;
inline constexpr uint8_t kOpSetPassword = 0x01;
inline constexpr uint8_t kOpGetProfile = 0x83;
inline constexpr uint8_t kOpSetProfile = 0x03;
inline constexpr uint8_t kOpGetKeyMatrix = 0x84;
inline constexpr uint8_t kOpSetKeyMatrix = 0x04;
inline constexpr uint8_t kOpSetMacroData = 0x05;
inline constexpr uint8_t kOpGetLedRgbTab = 0x88;
inline constexpr uint8_t kOpSetLedRgbTab = 0x08;
inline constexpr uint8_t kOpSetLedMatrix = 0x09;
inline constexpr uint8_t kSubProfile = 0xB6;         // KbFw 22
inline constexpr uint8_t kSubProfileVariant = 0xBA;  // KbFw 23
inline constexpr uint8_t kSubKeyMatrix = 0xD4;       // OurCfg 0
inline constexpr uint8_t kSubKeyMatrix2 = 0xD8;      // OurCfg 1
inline constexpr uint8_t kSubMacroChunk0 = 0xDC;     // + 4 × chunk (0-3)
inline constexpr uint8_t kSubRgbTab = 0xB8;
inline constexpr uint8_t kSubLedMatrixLow = 0xBC;
inline constexpr uint8_t kSubLedMatrixHigh = 0xC0;
inline constexpr uint8_t kMusicOpSend = 0x0A;
inline constexpr uint8_t kMusicOpRead = 0x15;

inline constexpr int kVariantFw = 23;  // KbFw of the variant ("916SC")

// A data-channel write: 06 op sub 0 byte4 0 0 0, the payload from byte 8 (at most 1024 bytes), the
// rest 0.
std::vector<uint8_t> DataWriteReport(uint8_t op, uint8_t sub, uint8_t byte4,
                                     std::span<const uint8_t> payload);

// ---- Configuration block ------------------------------------------------------------------------

inline constexpr size_t kCfgLen = 254;
inline constexpr size_t kCfgProfileByte = 0;   // on-board profile in use (0 or 1)
inline constexpr size_t kCfgWirelessByte = 16;  // non-zero while the keyboard runs wireless
inline constexpr size_t kProfileBlockLen = 123;
inline constexpr std::array<size_t, 2> kProfileBlockAt{8, 131};
static_assert(kProfileBlockAt[1] + kProfileBlockLen == kCfgLen);
using CfgBlock = std::array<uint8_t, kCfgLen>;

// The settings of one keyboard lighting effect record of a profile (14 words).
inline constexpr size_t kLedSpeed = 0;
inline constexpr size_t kLedBrightness = 1;
inline constexpr size_t kLedDirection = 2;
inline constexpr size_t kLedRandom = 3;
inline constexpr size_t kLedColours = 7;

// What the profile block is made of, beyond the profile record's keyboard part.
struct CfgInput {
  const KbPart* kb = nullptr;    // the profile's keyboard part
  size_t effectCount = 0;        // effects of the lighting page (records 0 … n − 1)
  int32_t kbFw = 22;             // 23: the variant's layout
};

// The model's wheel-mode byte for the profile (block byte 16), and whether the model has one.
std::optional<uint8_t> WheelModeByte(const KbPart& kb, const KbModel& model,
                                     std::span<const KeyItem> defaults);

// Fills profile block `profile` (0 or 1) of cfg from the profile as the family writes it; the
// bytes it does not own keep their values.
void FillProfileBlock(CfgBlock& cfg, size_t profile, const CfgInput& in, const KbModel& model,
                      std::span<const KeyItem> defaults);

// ---- Colour table -------------------------------------------------------------------------------

inline constexpr size_t kRgbTabLen = 1024;
inline constexpr std::array<size_t, 2> kRgbTabAt{21, 525};
inline constexpr size_t kRgbTabEffectLen = 21;  // 7 colours × 3 bytes
using RgbTab = std::array<uint8_t, kRgbTabLen>;

// Places every effect's 7 colours of profile `profile` (0 or 1) at its entry, each colour's R, G
// and B at the model's colour-table positions (RGBIndex); other bytes keep their values. Entries
// that would run past the table are left out.
void PlaceEffectColours(RgbTab& tab, size_t profile, const KbPart& kb, size_t effectCount,
                        const KbModel& model);

// ---- Per-key lighting ---------------------------------------------------------------------------

inline constexpr size_t kLedPlaneLen = 126;
inline constexpr size_t kLedGroupLen = 3 * kLedPlaneLen;  // 378
inline constexpr size_t kLedMatrixLen = 2 * kDataPayloadLen;  // two halves of 1024 bytes
using LedMatrix = std::array<uint8_t, kLedMatrixLen>;

// The per-key lighting data of the model's colour groups: group g at g × 378, three planes of
// 126 bytes (plane of component c at the model's per-key order GameRGBIndex[c]), byte n of a
// plane for the LED with index n. The variant writes one on/off byte per LED instead, group g at
// g × 126. Keys: every entry of defaults with a function, its colour from the profile's group
// colours at the key's position in the table. Groups that do not fit are left out, and so are
// LED indexes past a plane (logged).
LedMatrix BuildLedMatrix(const KbPart& kb, const KbModel& model, std::span<const KeyItem> defaults,
                         int32_t kbFw);
// Colour group g of the profile into group (378 bytes): the plane of component c (0 R, 1 G, 2 B)
// at planeOrder[c] × 126, byte n of a plane for the LED with index n; keys as above.
void PlaceGroupColours(std::span<uint8_t> group, const KbPart& kb,
                       std::span<const KeyItem> defaults, size_t g,
                       const std::array<uint8_t, 3>& planeOrder);
// Colour groups the model configures (GaoshouGroupNum, at most 10).
size_t ColourGroupCount(const KbModel& model);

// ---- Key codes ----------------------------------------------------------------------------------

inline constexpr uint32_t kNoCode = 0xFFFFFFFF;

// Kinds (byte 0 of a key-matrix value).
inline constexpr uint8_t kKindKey = 0x00;
inline constexpr uint8_t kKindFnRedirect = 0x02;
inline constexpr uint8_t kKindConsumer = 0x04;
inline constexpr uint8_t kKindModifier = 0x06;
inline constexpr uint8_t kKindMouse = 0x07;
inline constexpr uint8_t kKindMacro = 0x10;
inline constexpr uint8_t kKindFixed20 = 0x20;

// The 32-bit key-matrix code of a key item (KbKeyCode), or kNoCode. macroLoopMode: the loop mode
// of the item's macro when the macro list holds it (type 5), nullopt when it does not.
uint32_t KbKeyCode(const KeyItem& item, const KbModel& model,
                   std::optional<uint32_t> macroLoopMode);
// The same with the loop mode of a type-5 item's macro looked up in macros (none: not found).
uint32_t KbKeyCode(const KeyItem& item, const KbModel& model, const MacroList* macros);
// The play mode a macro's loop mode is sent as: 1 count, 2 until a key, 4 the third mode; 0 for
// another loop mode.
uint8_t MacroPlayMode(uint32_t loopMode);
// The consumer usage of a function number of types 3 and 4 (33 → 0x183, …), 0 when none.
uint16_t ConsumerUsageOf(uint32_t number);
// The Fn-layer half of a key item as an item of its own (function, modifier, key, extra value;
// matrix and LED index of the key). The Fn layer has no macro id of its own: a macro there has
// none.
KeyItem FnHalf(const KeyItem& item);

// ---- Key matrix ---------------------------------------------------------------------------------

inline constexpr size_t kMatrixKeys = 132;
inline constexpr size_t kMatrixValues = 256;
inline constexpr size_t kMatrixLen = kMatrixValues * 4;  // 1024
using KeyMatrix = std::array<uint32_t, kMatrixValues>;

// Values one after the other as 32-bit little-endian numbers (and back), as far as both sides go.
void PutLe32Values(std::span<const uint32_t> values, std::span<uint8_t> out);
void GetLe32Values(std::span<const uint8_t> bytes, std::span<uint32_t> out);
// Image of a matrix (little-endian values) and back.
std::array<uint8_t, kMatrixLen> MatrixBytes(const KeyMatrix& m);
KeyMatrix MatrixFromBytes(std::span<const uint8_t> bytes);

inline constexpr size_t kMacroImageLen = 128;
inline constexpr size_t kMacroImagesPerChunk = 8;
inline constexpr size_t kMacroChunks = 4;
inline constexpr size_t kMaxMacroBuffers = kMacroImagesPerChunk * kMacroChunks;  // 32

struct KbMacroImage {
  uint8_t bufferId = 0;  // 1-based
  uint32_t macroId = 0;
  std::array<uint8_t, kMacroImageLen> bytes{};
  size_t leftOut = 0;    // actions that did not fit
};

// What FillMatrix needs besides the profile's key table.
struct MatrixInput {
  std::span<const KeyItem> keys;      // the profile's 132 key items
  std::span<const KeyItem> defaults;  // g_defKEY: matrix positions
  size_t fnSlots = 48;                // nMaxFnNum
  // With SyncKB: the keyboard's current matrix (nullopt: build from an empty matrix).
  std::optional<KeyMatrix> current;
  // The code of a key item (the device object's keyinfo_to_hardware_code).
  std::function<uint32_t(const KeyItem&)> code;
  const MacroList* macros = nullptr;
  // false: only the buffer ids are given, the images stay empty (families with images of their
  // own make them from the ids).
  bool images = true;
  // The byte of a macro key's code that takes its buffer id − 1 (families that build their codes
  // with the kind in byte 3 put it in byte 0), and whether its images tell left and right
  // modifiers apart.
  int bufferIdByte = 3;
  bool modifiersBySide = true;
};

struct MatrixBuild {
  KeyMatrix matrix{};
  std::vector<KbMacroImage> macros;  // buffer ids 1 … n in order
  size_t macrosLeftOut = 0;  // distinct macros beyond the 32 buffers (their keys are disabled)
};

// The key matrix: positions 0-131 by the defaults' matrix indexes, Fn single-key slots at 132 …,
// Fn combination slots at 132 + F …, and the macro images the keys need. Problems are logged and
// shown as the family always did ("Get Invaild keycode, …", "Matrix inx warning"). Without
// `current` the first key to claim a position or an Fn slot keeps it; an Fn index of F or more,
// or any Fn index of a model whose tables would pass the 256 values, leaves the key's function at
// its position. Buffer ids are given here (1, 2, … per distinct macro, the list is not changed);
// a key whose macro finds no buffer left gets 0.
MatrixBuild FillMatrix(const MatrixInput& in);

// The image of one macro: loop count (big-endian; 0 is sent as 1), then 2-byte records (bit 7
// release, bits 0-6 delay of at least 3 ms; key as HID usage), a delay above 127 ms split into
// delay mod 100 and a 4-byte pause record of delay / 100 × 100 ms. Actions that do not fit into
// the image, or that the keyboard cannot play, are left out and counted. Without modifiersBySide
// a right modifier plays as the left one.
KbMacroImage MakeMacroImage(const StMacro& macro, uint8_t bufferId, bool modifiersBySide = true);

// ---- Reading back -------------------------------------------------------------------------------

// A key-matrix value by its parts (kind, and what the kind carries).
nlohmann::json KeyCodeJson(uint32_t value);
// The configuration block: profile in use, wireless flag and both profile blocks (effect, game
// group, debounce, sleep, wheel mode, per-effect bytes), and the raw bytes.
nlohmann::json CfgJson(const CfgBlock& cfg, const KbModel& model, int32_t kbFw,
                       size_t effectCount);
// The colour table's entries of both profiles ("RRGGBB" colours per effect).
nlohmann::json RgbTabJson(std::span<const uint8_t> tab, const KbModel& model, size_t effectCount);
// The matrix: keys by position (name from defaults where known), Fn single and combination tables.
nlohmann::json MatrixJson(const KeyMatrix& m, std::span<const KeyItem> defaults, size_t fnSlots);

}  // namespace kb916
}  // namespace varnel
