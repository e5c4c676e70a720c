#pragma once
// The stored macro record: 1,480 bytes, little-endian, the same in memory, in .mcf / .mcb files
// (after decoding) and inside profile exports. Also its file encoding (TEA on 8-byte blocks) and
// the keyboard-layout normalisation of recorded key codes.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/KeyboardLayout.h"

namespace varnel {

static_assert(std::endian::native == std::endian::little,
              "macro records are stored in host order and must be little-endian");

constexpr uint32_t kMacroMagic = 0xFAFB88A0;
constexpr uint32_t kMacroLegacyMagic = 0xBEFE2228;  // first word of the old byte-rotated form
constexpr size_t kMacroRecordSize = 1480;
constexpr size_t kMacroActionNum = 171;
constexpr size_t kMacroNameUnits = 40;  // UTF-16 units of szName, terminator included
constexpr size_t kMacroNameMaxChars = kMacroNameUnits - 1;

// dwFlags
constexpr uint32_t kMacroActionsChanged = 0x80000000u;
constexpr uint32_t kMacroSettingsChanged = 0x40000000u;
constexpr uint32_t kMacroDirtyBits = kMacroActionsChanged | kMacroSettingsChanged;

// Special codes in the low byte of MacroAction::wCode.
enum MacroSpecialCode : uint8_t {
  kMacroLeftButton = 240,
  kMacroRightButton = 241,
  kMacroMiddleButton = 242,
  kMacroForwardButton = 243,
  kMacroBackButton = 244,
  kMacroWheelUp = 245,
  kMacroWheelDown = 246,
  kMacroMoveUp = 247,     // vertical axis, negative
  kMacroMoveDown = 248,   // vertical axis, positive
  kMacroMoveLeft = 249,   // horizontal axis, negative
  kMacroMoveRight = 250,  // horizontal axis, positive
  kMacroRecoilMove = 252,
};

#pragma pack(push, 1)

struct MacroAction {
  uint16_t wCode = 0;   // low byte: virtual key (US layout) or special code; high byte: amount
  uint16_t wState = 0;  // 1 press, 0 release
  uint32_t dwDelay = 0;  // pause after the action, ms; not 4-byte aligned inside StMacro: copy it
                         // rather than binding a reference to it

  bool IsEnd() const { return wCode == 0 && dwDelay == 0; }
  uint8_t Code() const { return static_cast<uint8_t>(wCode & 0xFF); }
  uint8_t Amount() const { return static_cast<uint8_t>(wCode >> 8); }
};

struct alignas(4) StMacro {
  uint32_t dwMagic = 0;
  uint32_t dwID = 0;
  uint32_t dwFlags = 0;
  uint32_t dwRecDelay = 0;
  uint32_t dwLoopMode = 0;
  char16_t szName[kMacroNameUnits] = {};
  uint8_t Macro_Buffer_ID = 0;
  uint8_t byMid = 0;
  uint16_t wReserved = 0;
  uint16_t wLoopCount = 0;
  MacroAction actions[kMacroActionNum] = {};
  uint8_t byZero[6] = {};
};

#pragma pack(pop)

static_assert(sizeof(MacroAction) == 8);
static_assert(sizeof(StMacro) == kMacroRecordSize);
static_assert(offsetof(StMacro, dwMagic) == 0);
static_assert(offsetof(StMacro, dwID) == 4);
static_assert(offsetof(StMacro, dwFlags) == 8);
static_assert(offsetof(StMacro, dwRecDelay) == 12);
static_assert(offsetof(StMacro, dwLoopMode) == 16);
static_assert(offsetof(StMacro, szName) == 20);
static_assert(offsetof(StMacro, Macro_Buffer_ID) == 100);
static_assert(offsetof(StMacro, byMid) == 101);
static_assert(offsetof(StMacro, wReserved) == 102);
static_assert(offsetof(StMacro, wLoopCount) == 104);
static_assert(offsetof(StMacro, actions) == 106);
static_assert(offsetof(StMacro, byZero) == 1474);
static_assert(offsetof(MacroAction, wState) == 2);
static_assert(offsetof(MacroAction, dwDelay) == 4);

using MacroBytes = std::array<uint8_t, kMacroRecordSize>;

bool operator==(const StMacro& a, const StMacro& b);

// ---- Record ----------------------------------------------------------------------------------

// The name as UTF-8 (up to the first zero unit).
std::string MacroName(const StMacro& m);
// Stores the name cut to 39 UTF-16 units (never splitting a surrogate pair), zero-terminated.
void SetMacroName(StMacro& m, std::string_view utf8);

// Number of actions before the end marker (an entry with code 0 and delay 0).
size_t MacroActionCount(const StMacro& m);

// An empty macro: magic, the given ID, dwRecDelay 1, loop mode 0, loop count 1, the name.
StMacro MakeEmptyMacro(std::string_view name, uint32_t id);

// True when an action uses a mouse-button code 240..246 whose bit (code - 240) is clear in the
// configuration's MacroHasMsKey mask.
bool MacroHasUnsupportedKey(const StMacro& m, uint32_t msKeyMask);

// Says (log and UI port) that a macro did not fit into the image of a device: which macro and how
// many of its last actions (left, when not 0) were left out. device: "mouse", "keyboard". Returns
// left.
size_t ReportMacroCut(const StMacro& m, bool recoil, size_t left, std::string_view device);

// ---- File encoding ---------------------------------------------------------------------------

// TEA (32 cycles, delta 0x9E3779B9) on one block of two words, with a 128-bit key.
using TeaKey = std::array<uint32_t, 4>;
void TeaEncipher(uint32_t v[2], const TeaKey& key);
void TeaDecipher(uint32_t v[2], const TeaKey& key);
extern const TeaKey kMacroKey;

MacroBytes RecordBytes(const StMacro& m);  // the record as it is in memory
StMacro RecordFromBytes(std::span<const uint8_t, kMacroRecordSize> bytes);

// Each of the 185 blocks enciphered on its own (no chaining).
MacroBytes encode_stmacro(const StMacro& m);
// The old rotated form (first word 0xBEFE2228) when it gives the magic and a nonzero ID, else
// TEA. The caller checks dwMagic.
StMacro decode_stmacro(std::span<const uint8_t, kMacroRecordSize> bytes);

// Bytes of a file as the folder scan takes them: at most 1,480 (a shorter file is padded with
// zeros); plain when they begin with the magic, else decoded.
StMacro MacroFromFileBytes(std::span<const uint8_t> bytes);
// The same without the plain-form shortcut (editor import of .mcf files, the start-up scan of the
// preset folder).
StMacro DecodeFileBytes(std::span<const uint8_t> bytes);

// ---- Layout normalisation --------------------------------------------------------------------

// Key codes are stored as the key at the same position of a US keyboard. Only the low byte
// changes; the tables are those of LayoutKeyFix.
uint16_t MacroCodeToStored(uint16_t recorded, LayoutLanguage language);
uint16_t MacroCodeToShown(uint16_t stored, LayoutLanguage language);

}  // namespace varnel
