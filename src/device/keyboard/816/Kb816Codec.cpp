// The 816 keyboards' data images: configuration block, colour table, game-group lighting, key
// codes and the matrix as sent.
#include "device/keyboard/816/Kb816Codec.h"

#include <algorithm>
#include <bit>

#include "config/DeviceModel.h"
#include "config/KeyFuncName.h"
#include "device/VkHidUsage.h"
#include "macro/MacroList.h"
#include "platform/Log.h"
#include "platform/NumberText.h"
#include "store/ProfileRecord.h"

namespace varnel::kb816 {

namespace {

using json = nlohmann::json;
using kb916::kNoCode;

// Caps the effect count at kKbLedRecords, so the effect loops below use at most that many records
// of kb.Led; an effectCount of 0 writes no effect bytes.
size_t EffectsOf(size_t effectCount) { return std::min(effectCount, kKbLedRecords); }

// A level the record keeps + 1 as the keyboard's nibble (a record without a level gives 0).
uint8_t LevelNibble(uint32_t stored) { return static_cast<uint8_t>((stored == 0 ? 0 : stored - 1) & 0x0F); }

}  // namespace

// ---- Configuration block ------------------------------------------------------------------------

void FillProfileBlock(CfgBlock& cfg, const KbPart& kb, size_t effectCount, const KbModel& model) {
  // block points at Cfg byte 8, and every offset below (the selection offset k, EffectOffset,
  // kMarkerAt) counts from there rather than from the start of Cfg.
  uint8_t* block = cfg.data() + kBlockAt;
  const uint32_t cur = kb.dwCurEffect;
  // Example: with EffectBase 1 and dwCurEffect 3 the keyboard gets 4, and CfgJson subtracts the
  // same base to show 3 again.
  const uint32_t number = cur + model.nEffectBase;  // the current effect as the keyboard counts

  const size_t k = model.nLedModeSelectOffset;
  // All three selection bytes k … k + 2 must lie inside the 128-byte block; with k = 126, k + 2 =
  // 128 fails the test, so the selection is only logged while the effects and the marker are still
  // written.
  if (k + 2 < kBlockLen) {
    block[k] = cur == model.nGaoshouIndex ? 1 : 0;
    block[k + 1] = static_cast<uint8_t>(number);
    block[k + 2] = static_cast<uint8_t>(kb.wCurGameGroup + model.nStartGp);
  } else {
    LogPrint("LedModeSelectOffset=%d does not fit the profile block", static_cast<int>(k));
  }

  // The direction values of the current effect: an [OPT] Direct entry names the effect number it
  // is for; an entry of three zeros is not configured.
  const std::array<uint8_t, 3>* direct = nullptr;
  // The first configured entry whose byte 0 equals the keyboard's effect number is used; an
  // all-zero entry is skipped even when the number is 0.
  for (const auto& d : model.byDirect) {
    if (d != std::array<uint8_t, 3>{} && d[0] == number) {
      direct = &d;
      break;
    }
  }
  const size_t effects = EffectsOf(effectCount);
  for (size_t i = 0; i < effects; ++i) {
    // Effect i takes the two bytes at EffectOffset + 2i, e.g. offset 10 puts effect 3 at block
    // bytes 16 and 17.
    const size_t at = model.nEffectOffset + 2 * i;
    // The first pair that would cross the block end stops the loop, so every later effect is
    // dropped as well.
    if (at + 2 > kBlockLen) {
      LogPrint("Effect %d does not fit the profile block (EffectOffset=%d)", static_cast<int>(i),
               model.nEffectOffset);
      break;
    }
    const KbLedRec& e = kb.Led[i];
    // Direction value 2 picks byte 2 of the Direct entry instead of byte 1; without an entry the
    // high nibble is 8 for reverse and 0 otherwise.
    const bool reverse = e.dwParam[kb916::kLedDirection] == 2;
    const uint32_t high = direct != nullptr ? (reverse ? (*direct)[2] : (*direct)[1])
                                            : (reverse ? 8 : 0);
    const uint32_t colour = e.dwParam[kb916::kLedRandom] != 0 ? 7 : e.dwExtra[0];
    // Both nibbles are masked to 4 bits: direction value 8 with colour 7 (random) gives 0x87.
    block[at] = static_cast<uint8_t>((high & 0x0F) << 4 | (colour & 0x0F));
    // Speed 5 and brightness 3 as stored give 0x42; a stored 0 stays 0.
    block[at + 1] = static_cast<uint8_t>(LevelNibble(e.dwParam[kb916::kLedSpeed]) << 4 |
                                         LevelNibble(e.dwParam[kb916::kLedBrightness]));
  }
  // Written after the loop, so an effect pair that lands on block bytes 62 and 63 is overwritten
  // by the marker.
  block[kMarkerAt] = kMarker[0];
  block[kMarkerAt + 1] = kMarker[1];
}

// ---- Colour table -------------------------------------------------------------------------------

std::vector<uint8_t> RgbTabPayload(const KbPart& kb, size_t effectCount, const KbModel& model) {
  // The RGB family's first table has the same place (21 bytes in) and the same entries.
  static_assert(kb916::kRgbTabAt[0] == kRgbTabLead);
  // The table starts zeroed, so the 21 lead bytes and any colour PlaceEffectColours does not set
  // go out as 0.
  kb916::RgbTab tab{};
  const size_t effects = EffectsOf(effectCount);
  // Start 0 selects the first table, whose position the static_assert ties to kRgbTabLead.
  kb916::PlaceEffectColours(tab, 0, kb, effects, model);
  // The payload is the lead plus one kRgbTabEffectLen slice per effect, clipped to the table; 4
  // effects give 21 + 4 × kRgbTabEffectLen bytes.
  const size_t len = std::min(kRgbTabLead + kb916::kRgbTabEffectLen * effects, tab.size());
  return {tab.begin(), tab.begin() + static_cast<std::ptrdiff_t>(len)};
}

// ---- Per-key lighting ---------------------------------------------------------------------------

size_t LedPairCount(const KbModel& model) { return (kb916::ColourGroupCount(model) + 1) / 2; }

// Pair p's sub is GaoshouAddr + 4p, truncated to a byte; with an address of 0x10, pair 2 gets
// 0x18.
uint8_t LedPairSub(const KbModel& model, size_t pair) {
  return static_cast<uint8_t>(model.nGaoshouAddr + 4 * pair);
}

LedPair BuildLedPair(const KbPart& kb, const KbModel& model, std::span<const KeyItem> defaults,
                     size_t pair) {
  // Zero-initialised, so groups the model lacks and keys that are skipped stay dark.
  LedPair out{};
  const size_t groups = kb916::ColourGroupCount(model);
  // Only as many keys as both tables hold are visited; extra defaults or extra profile keys are
  // ignored.
  const size_t keys = std::min({defaults.size(), kb.Keys.size()});
  for (size_t half = 0; half < 2; ++half) {
    // Pair 1 holds groups 2 and 3; with three groups the second half of pair 1 breaks out and
    // stays zero.
    const size_t g = 2 * pair + half;
    if (g >= groups) break;
    // Each group is three 132-byte planes, blue, green, red, so the second group of a pair starts
    // at byte 396.
    uint8_t* group = out.data() + half * kLedGroupLen;
    const auto put = [&](size_t pos, COLORREF clr) {
      group[0 * kLedPlaneLen + pos] = BlueOf(clr);
      group[1 * kLedPlaneLen + pos] = GreenOf(clr);
      group[2 * kLedPlaneLen + pos] = RedOf(clr);
    };
    for (size_t i = 0; i < keys; ++i) {
      const KeyItem& def = defaults[i];
      if (def.dwFunc == 0) continue;
      const uint32_t pos = kb.Keys[i].dwMatrixInx;
      // The colour is read at the default's matrix index and written at the profile key's
      // position, so both must be below 132.
      if (pos >= kLedPlaneLen || def.dwMatrixInx >= kLedPlaneLen) {
        LogPrint("ERROR: GET Key(Func=%s, MatrixInx=%d)", KeyFuncName(def).c_str(),
                 static_cast<int>(std::max(pos, def.dwMatrixInx)));
        continue;
      }
      const COLORREF clr = kb.GameColors[g][def.dwMatrixInx];
      // A zero colour is still written at pos, but it never spreads to the linked positions.
      put(pos, clr);
      if (clr == 0) continue;
      // A colour at 35, 57 or 100 is written to all three, so the last key with a non-zero colour
      // on any of them sets all three.
      if (std::find(kLinkedPositions.begin(), kLinkedPositions.end(), pos) != kLinkedPositions.end())
        for (const size_t linked : kLinkedPositions) put(linked, clr);
      // Logged only for the first group of each pair; the index shown is the key's index in the
      // tables, not its matrix position.
      if (half == 0 && LogLevel() != 0)
        LogPrint("Led[%d][0~2][%03d] = RGB(%d, %d, %d), dwMatrixInx=%d", static_cast<int>(g),
                 static_cast<int>(i), RedOf(clr), GreenOf(clr), BlueOf(clr),
                 static_cast<int>(pos));
    }
  }
  return out;
}

// ---- Key codes ----------------------------------------------------------------------------------

namespace {

struct NumberCode {
  uint32_t number;
  uint32_t code;
};

// Linear search returning the first match, or kNoCode when the number is absent.
uint32_t Lookup(std::span<const NumberCode> table, uint32_t number) {
  for (const NumberCode& e : table)
    if (e.number == number) return e.code;
  return kNoCode;
}

// Type 1: mouse buttons and the Fn-like function 23.
constexpr std::array<NumberCode, 6> kMouseCodes = {{
    {17, 0x070000F0}, {18, 0x070000F2}, {19, 0x070000F1}, {20, 0x070000F3}, {21, 0x070000F4},
    {23, 0x130},
}};

// Type 8: keyboard functions (164, the repeated key, is made from the item).
constexpr std::array<NumberCode, 16> kKeyboardFunctions = {{
    {23, 0x130},       {162, 0},          {166, 0x8140},     {167, 0x250},
    {168, 0x2040},     {169, 0x4040},     {170, 0x40},       {171, 0x650},
    {176, 0x0B000300}, {177, 0x12000300}, {178, 0x0D000100}, {179, 0x0D000200},
    {180, 0x0D000300}, {181, 0x0C000100}, {182, 0x0C000200}, {183, 0x0C000300},
}};

constexpr uint32_t kKindConsumer = 0x04000000;
// Modifier kind base: adding the bit index of a single modifier gives usages E0 … E7 in the low
// byte.
constexpr uint32_t kKindModifier = 0x060000E0;
constexpr uint32_t kVkFn = 250;
constexpr uint32_t kVkEnter = 0x0D;
// Enter at this matrix position is sent as the keypad Enter usage instead of VkToHidUsage's value.
constexpr uint32_t kKeypadEnterPosition = 130;
constexpr uint8_t kUsageKeypadEnter = 0x58;
constexpr uint32_t kRepeatedKey = 164;

// The consumer functions of this family: numbers 33-40 and 48-57.
uint32_t ConsumerCode(uint32_t number) {
  // Numbers outside the two ranges, and listed ones for which ConsumerUsageOf gives 0, yield
  // kNoCode; usage u becomes 0x04000000 | u.
  const bool listed = (number >= 33 && number <= 40) || (number >= 48 && number <= 57);
  const uint16_t usage = listed ? kb916::ConsumerUsageOf(number) : 0;
  return usage == 0 ? kNoCode : kKindConsumer | usage;
}

uint32_t KeyboardKeyCode(const KeyItem& item) {
  const uint32_t v = item.byKey;
  const uint8_t m = item.byModifier;
  // Fn with any modifier falls through to the usage path below.
  if (v == kVkFn && m == 0) return 0x20000000;
  if (v == 0) {
    // A modifier alone, left and right told apart except the Windows keys.
    if (!std::has_single_bit(m)) return 0;
    // Right Windows is mapped to the left Windows bit, so both give one code; a mask with zero or
    // several bits returns 0.
    const uint8_t bit = m == kModRWin ? kModLWin : m;
    return kKindModifier + static_cast<uint32_t>(std::countr_zero(bit));
  }
  uint8_t usage = VkToHidUsage(v);
  if (v == kVkEnter && item.dwMatrixInx == kKeypadEnterPosition) usage = kUsageKeypadEnter;
  // Modifiers go to byte 1 and the usage to byte 0: modifier 0x02 with usage 0x04 gives 0x0204.
  return static_cast<uint32_t>(m) << 8 | usage;
}

// The key a repeated-key function repeats (virtual key at byte 34 of the item).
uint8_t RepeatedUsage(uint8_t vk) {
  switch (vk) {
    case 162: return 0xE0;
    case 160: return 0xE1;
    case 164: return 0xE2;
    case 91: return 0xE3;
    case 163: return 0xE4;
    case 161: return 0xE5;
    case 165: return 0xE6;
    case 92: return 0xE7;
    default: break;
  }
  // VKs 240 … 246 pass through unchanged; any other VK goes through VkToHidUsage.
  if (vk >= 240 && vk <= 246) return vk;
  return VkToHidUsage(vk);
}

uint32_t SpecialCode(const KeyItem& item) {
  const uint32_t number = item.Data();
  if (number == kRepeatedKey) {
    // dwExtra holds a in byte 0, b in byte 1 and the VK in byte 2; the code puts them in bytes 3,
    // 2 and 1 behind 0x20. Example: 0x00A10302 gives a = 2, b = 3, VK 161 → 0xE5, so 0x0203E520.
    const uint32_t a = item.dwExtra & 0xFF;
    const uint32_t b = (item.dwExtra >> 8) & 0xFF;
    const uint8_t vk = static_cast<uint8_t>(item.dwExtra >> 16);
    return 0x20u | static_cast<uint32_t>(RepeatedUsage(vk)) << 8 | b << 16 | a << 24;
  }
  // Every other special number uses the table; 162 maps to 0 and unlisted numbers to kNoCode.
  return Lookup(kKeyboardFunctions, number);
}

}  // namespace

uint32_t KeyCode(const KeyItem& item, std::optional<uint32_t> macroLoopMode) {
  switch (item.Type()) {
    case kFuncTypeMouse: return Lookup(kMouseCodes, item.Data());
    case kFuncTypeKey: return KeyboardKeyCode(item);
    case kFuncTypeApp:
    case kFuncTypeMedia: return ConsumerCode(item.Data());
    case kFuncTypeMacro:
      // No loop mode means the macro list was null or did not hold the id, so the item gets no
      // code.
      if (!macroLoopMode) {
        LogPrint("keyinfo_to_hardware_code can't find macro id 0x%x", item.dwMacroID);
        return kNoCode;
      }
      // Loop modes 0, 1 and 2 have their own codes; any other value gives 0x10000000.
      switch (*macroLoopMode) {
        case 0: return 0x10000100;
        case 1: return 0x10000500;
        case 2: return 0x10000400;
        default: return 0x10000000;
      }
    case kFuncTypeSpecial: return SpecialCode(item);
    // Hardware items carry their finished code in dwExtra.
    case kFuncTypeHw: return item.dwExtra;
    default: return kNoCode;
  }
}

uint32_t KeyCode(const KeyItem& item, const MacroList* macros) {
  std::optional<uint32_t> loopMode;
  // Only macro items look up a loop mode; a null list leaves it empty, which KeyCode reports as a
  // missing macro.
  if (item.Type() == kFuncTypeMacro && macros != nullptr) {
    if (const auto m = macros->Get(item.dwMacroID)) loopMode = m->dwLoopMode;
  }
  return KeyCode(item, loopMode);
}

// ---- Key matrix ---------------------------------------------------------------------------------

kb916::MatrixInput MatrixInput(std::span<const KeyItem> keys, std::span<const KeyItem> defaults,
                               size_t fnSlots, const MacroList* macros) {
  kb916::MatrixInput in;
  in.keys = keys;
  in.defaults = defaults;
  in.fnSlots = fnSlots;
  in.macros = macros;
  // The lambda keeps the list pointer, so the list has to outlive every use of this MatrixInput.
  in.code = [macros](const KeyItem& item) { return KeyCode(item, macros); };
  // Byte 0 is where the buffer id goes; Reversed later moves it to byte 3 of the wire value.
  in.bufferIdByte = 0;
  in.modifiersBySide = false;
  return in;
}

kb916::KeyMatrix WireMatrix(const kb916::KeyMatrix& built,
                            const std::optional<kb916::KeyMatrix>& keyboard) {
  // Without the keyboard's matrix the result starts at zeros and every entry is written; with it,
  // entries whose built value is 0 keep the keyboard's value untouched.
  kb916::KeyMatrix out = keyboard ? *keyboard : kb916::KeyMatrix{};
  for (size_t i = 0; i < built.size(); ++i)
    if (!keyboard || built[i] != 0) out[i] = Reversed(built[i]);
  return out;
}

// ---- Reading back -------------------------------------------------------------------------------

json CfgJson(const CfgBlock& cfg, const KbModel& model, size_t effectCount) {
  const uint8_t* b = cfg.data() + kBlockAt;
  // The profile number comes from Cfg byte 0, outside the profile block.
  json j = {{"profile", cfg[kCfgProfileByte]}};
  const size_t k = model.nLedModeSelectOffset;
  if (k + 2 < kBlockLen) {
    j["gameGroupEffect"] = b[k] != 0;
    // Signed subtraction undoes FillProfileBlock's base; a byte below the base shows as negative
    // instead of wrapping.
    j["effect"] = static_cast<int>(b[k + 1]) - static_cast<int>(model.nEffectBase);
    j["gameGroup"] = static_cast<int>(b[k + 2]) - static_cast<int>(model.nStartGp);
  }
  json list = json::array();
  const size_t effects = EffectsOf(effectCount);
  for (size_t i = 0; i < effects; ++i) {
    const size_t at = model.nEffectOffset + 2 * i;
    if (at + 2 > kBlockLen) break;
    list.push_back({{"colour", b[at] & 0x0F},
                    {"direction", b[at] >> 4},
                    {"speed", (b[at + 1] >> 4) + 1},
                    {"brightness", (b[at + 1] & 0x0F) + 1}});
  }
  j["effects"] = std::move(list);
  // True only when both marker bytes match.
  j["marker"] = b[kMarkerAt] == kMarker[0] && b[kMarkerAt + 1] == kMarker[1];
  // Hex of the whole 136-byte Cfg, bytes before the block included.
  j["raw"] = ToHex(cfg);
  return j;
}

}  // namespace varnel::kb816
