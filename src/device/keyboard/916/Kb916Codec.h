#pragma once
// The data images of the keyboard family with KbFw 21 ("916"), free of any transport: the LED
// report (effect, group, speed, brightness, colour, identification code), the colour-group report
// (three planes of per-key colours), the 126-value key matrix with this family's key codes and
// the macro images of 3-byte records, and their decoding for `read`.
//
// Every report travels on an interface of its own, each with one report id; the lengths below
// are the reports' own bytes after the id.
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

namespace k916 {

// ---- Reports ------------------------------------------------------------------------------------

inline constexpr uint8_t kMatrixReportId = 9;
inline constexpr uint8_t kLedReportId = 10;
inline constexpr uint8_t kColourReportId = 11;
inline constexpr uint8_t kMacroReportId = 12;
inline constexpr uint8_t kMusicReportId = 14;

// Feature report lengths of the interfaces, report id included: the keys the driver finds the
// interfaces by.
inline constexpr int32_t kMatrixFeatureLen = 505;
inline constexpr int32_t kLedFeatureLen = 42;
inline constexpr int32_t kColourFeatureLen = 379;
inline constexpr int32_t kMacroFeatureLen = 1921;
inline constexpr int32_t kMusicFeatureLen = 379;

// The reports' bytes after the id.
inline constexpr size_t kLedLen = kLedFeatureLen - 1;        // 41
inline constexpr size_t kColourLen = kColourFeatureLen - 1;  // 378
inline constexpr size_t kMatrixLen = kMatrixFeatureLen - 1;  // 504
inline constexpr size_t kMacroLen = kMacroFeatureLen - 1;    // 1920
inline constexpr size_t kMusicLen = kMusicFeatureLen - 1;    // 378

// ---- LED report ---------------------------------------------------------------------------------

using LedReport = std::array<uint8_t, kLedLen>;
inline constexpr size_t kLedEffect = 0;
inline constexpr size_t kLedGroup = 1;       // colour group + 1
inline constexpr size_t kLedSpeed = 2;
inline constexpr size_t kLedBrightness = 3;
inline constexpr size_t kLedColourNumber = 4;  // 1-7 on seven-colour models, 8: random
inline constexpr size_t kLedRgb = 5;           // R, G, B
inline constexpr size_t kLedPsd = 8;           // the keyboard's identification code, 6 bytes
inline constexpr size_t kPsdLen = 6;
inline constexpr uint8_t kRandomColour = 8;
inline constexpr uint8_t kPerKeyBrightness = 5;

// The number 1-7 of red, green, blue, yellow, magenta, cyan or white; nullopt for other colours.
std::optional<uint8_t> SevenColourNumber(COLORREF clr);
// Whether the model lets the user pick any colour ([KB] K916RGB non-zero); otherwise only the
// seven colours above are shown by the keyboard.
bool FreeColourChoice(const KbModel& model);

// Bytes 0-7 of led from the profile's current effect (code, group + 1, speed, brightness, colour
// number, R, G, B); the other bytes keep the keyboard's values. False when the model has the
// seven-colour restriction and the effect's colour is none of them (logged "Wrong 7-color value:
// …"); the colour number is then 0 and the rest is filled all the same.
bool FillLedReport(LedReport& led, const KbPart& kb, const KbModel& model);
// What a reset apply writes first: the per-key effect number + 1 and group + 1 in bytes 0 and 1.
void FillResetLedReport(LedReport& led, const KbPart& kb, const KbModel& model);

// ---- Colour-group report ------------------------------------------------------------------------

using ColourReport = std::array<uint8_t, kColourLen>;
inline constexpr size_t kPlaneLen = 126;
inline constexpr size_t kPlanesAt = 1;  // R plane from byte 1, then G, then B
// The blue plane of a report of the interface's length ends one LED short of 126.
inline constexpr size_t kLedsWithBlue = kColourLen - kPlanesAt - 2 * kPlaneLen;  // 125

// The profile's current colour group (0-based, within the profile's group table).
size_t CurrentGroup(const KbPart& kb);
// Byte 0 of the colour-group report: the model's number for the group ([KB] GameGroupIndex),
// else group + 1; models without groups: 9 while the per-key effect is on, else 0.
uint8_t ColourGroupNumber(const KbPart& kb, const KbModel& model);
// The report of the current group: byte 0 as above, then the R, G and B planes, byte n of a
// plane for the LED with index n, every key of defaults with a function coloured by the profile's
// colour of that key in the group (logged "Key[%03d]= Color(%06x)").
ColourReport BuildColourReport(const KbPart& kb, const KbModel& model,
                               std::span<const KeyItem> defaults);

// ---- Key codes ----------------------------------------------------------------------------------

inline constexpr uint32_t kNoCode = 0xFFFFFFFF;
inline constexpr uint8_t kKindKey = 0x00;
inline constexpr uint8_t kKindConsumer = 0x01;
inline constexpr uint8_t kKindMacro = 0x02;

// The 32-bit key-matrix value of a key item (byte 0 = kind), or kNoCode. macroLoopMode: the loop
// mode of the item's macro when the macro list holds it (type 5), nullopt when it does not.
uint32_t KeyCode(const KeyItem& item, std::optional<uint32_t> macroLoopMode);
// The same with the macro looked up in macros (none: not found).
uint32_t KeyCode(const KeyItem& item, const MacroList* macros);

// ---- Key matrix and macros ----------------------------------------------------------------------

inline constexpr size_t kMatrixValues = kMatrixLen / 4;  // 126
using KeyMatrix = std::array<uint32_t, kMatrixValues>;

std::array<uint8_t, kMatrixLen> MatrixBytes(const KeyMatrix& m);
KeyMatrix MatrixFromBytes(std::span<const uint8_t> bytes);
// With SyncKB: the keyboard's value wherever the new matrix has 0.
KeyMatrix KeepKeyboardValues(const KeyMatrix& fresh, const KeyMatrix& keyboard);

struct MacroImage {
  uint8_t bufferId = 0;  // 1-based
  uint32_t macroId = 0;
  std::vector<uint8_t> bytes;  // imageLen bytes
  size_t leftOut = 0;          // actions that did not fit or cannot be played
};

// The image of a macro in imageLen bytes: 3-byte records, byte 0 = bit 7 release and the low 7
// bits of delay / 10, byte 1 = kind << 4 | bits 7-10 of delay / 10 (kind 0xF modifier, 2 mouse
// button, 0 key), byte 2 = modifier bit, button code 0xF0-0xF2 or HID usage. Delays beyond the
// 11 bits (20470 ms) are held at the longest; the rest of the image is 0.
MacroImage MakeMacroImage(const StMacro& macro, uint8_t bufferId, size_t imageLen);

struct MatrixInput {
  std::span<const KeyItem> keys;      // the profile's key items
  std::span<const KeyItem> defaults;  // g_defKEY: matrix positions
  std::function<uint32_t(const KeyItem&)> code;  // keyinfo_to_hardware_code
  const MacroList* macros = nullptr;
  size_t bufferNum = 10;   // macro buffers of the keyboard (buffer ids 1 … bufferNum)
  size_t imageLen = 192;   // nMacroBufferSize
};

struct MatrixBuild {
  KeyMatrix matrix{};
  std::vector<MacroImage> macros;  // buffer ids 1 … n in order
  size_t macrosLeftOut = 0;        // distinct macros beyond the buffers (their keys disabled)
};

// The matrix by the defaults' matrix indexes (keys without a code: "Invaild key code, Key[%d]";
// positions past the matrix: "Wrong MatrixInx=%d, Key[%d]"), and the macros the keys need: one
// buffer per distinct macro, its id − 1 in byte 1 of the key's value and, for loop mode 0, the
// loop count (1-255) in byte 3.
MatrixBuild BuildMatrix(const MatrixInput& in);
// All images back to back in the macro report (buffer b at (b − 1) × image length); images that
// would pass the report are left out.
std::array<uint8_t, kMacroLen> MacroReport(std::span<const MacroImage> images, size_t imageLen);

// ---- Reading back -------------------------------------------------------------------------------

nlohmann::json KeyCodeJson(uint32_t value);
nlohmann::json LedJson(const LedReport& led);
nlohmann::json ColourJson(std::span<const uint8_t> report);
nlohmann::json MatrixJson(const KeyMatrix& m, std::span<const KeyItem> defaults);

}  // namespace k916
}  // namespace varnel
