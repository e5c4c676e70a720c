// The "New" keyboards' data images: report framing, key codes, macro images, configuration
// block, colour table, colour groups, and their decoding for `read`.
#include "device/keyboard/new/KbNewCodec.h"

#include <algorithm>
#include <bit>

#include "config/DeviceModel.h"
#include "config/KbKeys.h"
#include "config/KeyFuncName.h"
#include "device/HwCodeTable.h"
#include "device/VkHidUsage.h"
#include "device/keyboard/916rgb/Kb916RgbCodec.h"
#include "macro/StMacro.h"
#include "platform/ByteOrder.h"
#include "platform/Log.h"
#include "platform/NumberText.h"
#include "store/ProfileRecord.h"

namespace varnel::kbnew {

namespace {

using json = nlohmann::json;

using namespace hwcode;
// KeyCode returns hwcode lookup results next to its own kNoCode, so the two "no code" markers must
// be the same value.
static_assert(kNoCode == kNone);

// Type 1: byte 0 kind 1, byte 1 button, byte 2 clicks.
constexpr std::array<NumberCode, 7> kMouseCodes = {{
    {17, 0x10101}, {18, 0x10301}, {19, 0x10201}, {20, 0x10401},
    {21, 0x10501}, {22, 0x20101}, {23, 0x30101},
}};

// Type 8: keyboard functions (162 disables the key).
constexpr std::array<NumberCode, 14> kKeyboardFunctions = {{
    {162, 0},       {167, 0x08},    {176, 0x08},    {168, 0x105},   {169, 0x205},
    {170, 0x405},   {171, 0x06},    {177, 0x208},   {178, 0x10408}, {179, 0x20408},
    {180, 0x408},   {181, 0x10308}, {182, 0x20308}, {183, 0x308},
}};

// These kinds are the first argument KeyCode gives Code4, and the byte-0 values KeyCodeJson
// switches on.
constexpr uint8_t kKindKey = 0x00;
constexpr uint8_t kKindMouse = 0x01;
constexpr uint8_t kKindConsumer = 0x02;
constexpr uint8_t kKindMacro = 0x03;
constexpr uint8_t kKindDpi = 0x0A;
// A whole code value, not a kind: KeyCodeJson recognises it by byte 0 alone.
constexpr uint32_t kFnKeyCode = 0x0D;
constexpr uint32_t kVkFn = 250;
constexpr uint32_t kFuncRepeat = 164;
constexpr uint32_t kFuncDpiStep = 166;

// Loop modes 0, 1 and 2 become play modes 1, 2 and 4, and any other mode gives 0. For example,
// dwLoopMode 1 with wLoopCount 300 gives Code4(3, 2, 255, 0). KeyCodeJson reads the last 0 back as
// bufferId 1.
uint32_t MacroCode(const StMacro& macro) {
  uint32_t mode = 0;
  switch (macro.dwLoopMode) {
    case 0: mode = 1; break;
    case 1: mode = 2; break;
    case 2: mode = 4; break;
    default: break;
  }
  // The count has one byte. Deliberately saturating: wrapped, 256 plays would be none.
  const uint32_t count = std::min<uint32_t>(macro.wLoopCount, 0xFF);
  return Code4(kKindMacro, mode, count, 0);
}

// The button comes from bits 16-23 of extra, and any other button gives kNoCode. The low 16 bits
// of extra are ORed into the upper 16 bits of the code.
uint32_t RepeatCode(uint32_t extra) {
  uint32_t button = 0;
  switch ((extra >> 16) & 0xFF) {
    case kMacroLeftButton: button = 1; break;
    case kMacroRightButton: button = 2; break;
    case kMacroMiddleButton: button = 3; break;
    default: return kNoCode;
  }
  return (Code4(kKindMouse, button, 0, 0)) | (extra & 0xFFFF) << 16;
}

}  // namespace

// ---- Report framing -----------------------------------------------------------------------------

size_t ChunkCount(size_t length) { return length == 0 ? 1 : (length + kChunkMax - 1) / kChunkMax; }

// A chunk past the end gets len 0. Byte 3 stays 0 from value-initialisation. Example: length 600
// with index 1 gives at 512, len 88, count 2, index byte 1.
Report ChunkReport(uint8_t op, uint8_t sub, size_t length, size_t index,
                   std::span<const uint8_t> payload) {
  Report r{};
  const size_t at = index * kChunkMax;
  const size_t len = at < length ? std::min(kChunkMax, length - at) : 0;
  r[0] = kReportId;
  r[1] = op;
  r[2] = sub;
  // The count can be truncated here; Transfer rejects more than 255 chunks before calling this.
  r[4] = static_cast<uint8_t>(ChunkCount(length));
  r[5] = static_cast<uint8_t>(index);
  PutLe16(&r[6], static_cast<uint16_t>(len));
  // Copies only the payload bytes that exist, so a read request, or a payload shorter than length,
  // leaves the rest of the report zero.
  if (at < payload.size())
    std::copy_n(payload.begin() + static_cast<std::ptrdiff_t>(at),
                std::min(len, payload.size() - at), r.begin() + kHeaderLen);
  return r;
}

// ---- Key codes ----------------------------------------------------------------------------------

uint32_t KeyCode(const KeyItem& item, const StMacro* macro, std::span<const uint16_t> dpiCodes) {
  const uint32_t number = item.Data();
  // Each item type has its own encoding, and an unknown type gives kNoCode.
  switch (item.Type()) {
    case kFuncTypeMouse: return Lookup(kMouseCodes, number);
    case kFuncTypeKey:
      // Only an unmodified Fn key gets the fixed code; with modifiers, it is encoded as an
      // ordinary key.
      if (item.byModifier == 0 && item.byKey == kVkFn) return kFnKeyCode;
      // byKey2 and byKey take the places that KeyCodeJson reads back as usage2 and usage.
      return Code4(kKindKey, item.byModifier, VkToHidUsage(item.byKey2), VkToHidUsage(item.byKey));
    case kFuncTypeApp:
    case kFuncTypeMedia: {
      const uint16_t usage = kb916::ConsumerUsageOf(number);
      // The 16-bit consumer usage is split into high and low bytes, and usage 0 means the function
      // has none.
      return usage == 0 ? kNoCode : Code4(kKindConsumer, 0, usage >> 8, usage & 0xFF);
    }
    case kFuncTypeMacro:
      if (macro == nullptr) {
        LogPrint("keyinfo_to_hardware_code can't find macro id 0x%x", item.dwMacroID);
        return kNoCode;
      }
      return MacroCode(*macro);
    case kFuncTypeSpecial:
      if (number == kFuncRepeat) return RepeatCode(item.dwExtra);
      if (number == kFuncDpiStep) {
        const uint32_t k = item.dwExtra;
        // Step k is 1-based, so 0 and anything past the table are rejected; with 4 DPI codes, k =
        // 4 uses dpiCodes[3].
        if (k < 1 || k > dpiCodes.size()) {
          LogPrint("keyinfo_to_hardware_code: no DPI step %u", k);
          return kNoCode;
        }
        return Code4(kKindDpi, dpiCodes[k - 1], 0, 0);
      }
      // Every other special function number is looked up in the keyboard-function table.
      return Lookup(kKeyboardFunctions, number);
    default: return kNoCode;
  }
}

// ---- Macro images -------------------------------------------------------------------------------

namespace {

constexpr uint8_t kMacroKindKey = 0;
constexpr uint8_t kMacroKindModifier = 1;
constexpr uint8_t kMacroKindButton = 2;
constexpr uint8_t kRecordRelease = 0x80;

struct MacroValue {
  uint8_t kind;
  uint8_t value;
};

// The three mouse buttons become button bits 1, 2 and 4. Other codes are tried first as HID
// usages, and usages 0xE0-0xE7 (the HID modifier range) count as modifiers. Sided-less modifiers
// fall back to 0xE0 plus the index of their lowest bit: bit 0x02 gives 0xE1.
std::optional<MacroValue> MacroValueOf(uint8_t code) {
  switch (code) {
    case kMacroLeftButton: return MacroValue{kMacroKindButton, 1};
    case kMacroRightButton: return MacroValue{kMacroKindButton, 2};
    case kMacroMiddleButton: return MacroValue{kMacroKindButton, 4};
    default: break;
  }
  if (code > kMacroMiddleButton) return std::nullopt;  // other buttons, wheel, movement
  if (const uint8_t usage = VkToHidUsage(code); usage != 0)
    return MacroValue{usage >= 0xE0 && usage <= 0xE7 ? kMacroKindModifier : kMacroKindKey, usage};
  // Shift, Ctrl and Alt without a side play as the left key.
  if (const uint8_t bit = ModifierBitOfVk(code); bit != 0)
    return MacroValue{kMacroKindModifier, static_cast<uint8_t>(0xE0 + std::countr_zero(bit))};
  return std::nullopt;
}

}  // namespace

std::vector<uint8_t> MacroImage(const StMacro& macro, size_t* leftOut) {
  // The name field is 30 zero-filled bytes holding at most 15 UTF-16 units, little-endian.
  std::vector<uint8_t> img(kMacroNameLen, 0);
  for (size_t u = 0; u < kMacroNameLen / 2 && u < kMacroNameUnits; ++u)
    PutLe16(&img[2 * u], static_cast<uint16_t>(macro.szName[u]));
  size_t unplayable = 0;
  for (size_t i = 0; i < std::size(macro.actions); ++i) {
    const MacroAction a = macro.actions[i];  // packed record: copy
    // The action list ends at the first zero code, and a skipped action does not end it.
    if (a.Code() == 0) break;
    const std::optional<MacroValue> v = MacroValueOf(a.Code());
    if (!v) {
      ++unplayable;
      continue;
    }
    // Each record is three bytes. Byte 0 holds bit 7 for a release (wState 0), the kind in bits 4
    // and up, and the delay's top 4 bits; byte 1 holds the delay's low byte; byte 2 holds the
    // usage or button bit. Example: a 5000 ms modifier press clamps to 0xFFF and gives 0x1F, 0xFF.
    const uint32_t delay = std::min<uint32_t>(a.dwDelay, kMacroMaxDelay);
    img.push_back(static_cast<uint8_t>((a.wState == 0 ? kRecordRelease : 0) | v->kind << 4 |
                                       (delay >> 8 & 0x0F)));
    img.push_back(static_cast<uint8_t>(delay & 0xFF));
    img.push_back(v->value);
  }
  if (unplayable != 0)
    LogPrint("Macro %s: %d actions left out", MacroName(macro).c_str(),
             static_cast<int>(unplayable));
  // leftOut is written even when nothing was left out, so a caller's counter is reset to 0.
  if (leftOut != nullptr) *leftOut = unplayable;
  return img;
}

// ---- Configuration block, colour table, colour groups -------------------------------------------

CfgBlock MakeCfg(const KbPart& kb, size_t effectCount, const KbModel& model,
                 std::span<const KeyItem> defaults) {
  // The RGB family's block without the bytes these keyboards do not have.
  KbModel plain = model;
  // Zeroing these fields in a copy makes FillProfileBlock write zeros where these keyboards have
  // no such settings, and the caller's model is untouched.
  plain.ptDebounce = Point{};
  plain.nWheelMode = 0;
  plain.bySleepTime[0] = 0;
  kb916::CfgBlock full{};
  // The block is built as profile 0 of a full RGB-family block, and only that profile's slice is
  // kept.
  kb916::FillProfileBlock(full, 0, kb916::CfgInput{&kb, effectCount, 22}, plain, defaults);
  CfgBlock cfg{};
  const auto block = full.begin() + static_cast<std::ptrdiff_t>(kb916::kProfileBlockAt[0]);
  // Copies 120 bytes (128 - 8) from profile 0's offset into bytes 8-127, so header bytes 0-7 stay
  // zero.
  std::copy_n(block, kCfgLen - kCfgBlockAt, cfg.begin() + kCfgBlockAt);
  return cfg;
}

std::vector<uint8_t> MakeRgbTab(const KbPart& kb, size_t effectCount, const KbModel& model) {
  // Effects past kKbLedRecords are dropped, so the returned size is at most kKbLedRecords times
  // kRgbTabEffectLen.
  const size_t effects = std::min(effectCount, kKbLedRecords);
  kb916::RgbTab tab{};
  kb916::PlaceEffectColours(tab, 0, kb, effects, model);
  const auto first = tab.begin() + static_cast<std::ptrdiff_t>(kb916::kRgbTabAt[0]);
  return {first, first + static_cast<std::ptrdiff_t>(effects * kb916::kRgbTabEffectLen)};
}

ColourGroup MakeColourGroup(const KbPart& kb, const KbModel& model,
                            std::span<const KeyItem> defaults, size_t g) {
  ColourGroup group{};
  // Placement is delegated to the RGB family's codec using the model's colour-table order.
  kb916::PlaceGroupColours(group, kb, defaults, g, model.byRGBIndex);
  return group;
}

// ---- Reading back -------------------------------------------------------------------------------

json KeyCodeJson(uint32_t value) {
  // The raw value is always included in hex, so even an "unknown" kind can be inspected.
  json j = {{"value", NumberHex(value)}};
  const uint8_t b1 = Byte(value, 1), b2 = Byte(value, 2), b3 = Byte(value, 3);
  switch (Byte(value, 0)) {
    case kKindKey:
      // Only the all-zero value is "none"; other kind-0 values are keys, even with usage 0.
      if (value == 0) {
        j["kind"] = "none";
        break;
      }
      j["kind"] = "key";
      j["modifiers"] = NumberHex(b1);
      j["usage"] = NumberHex(b3);
      if (b2 != 0) j["usage2"] = NumberHex(b2);
      break;
    case kKindMouse:
      j["kind"] = "mouse";
      j["button"] = b1;
      j["clicks"] = b2;
      break;
    case kKindConsumer:
      j["kind"] = "consumer";
      // This is the reverse of KeyCode's split: bytes 2 and 3 rebuild the 16-bit consumer usage.
      j["usage"] = NumberHex(static_cast<uint32_t>(b2 << 8 | b3));
      break;
    case kKindMacro:
      j["kind"] = "macro";
      j["playMode"] = b1;
      j["loopCount"] = b2;
      // Byte 3 is shown one-based.
      j["bufferId"] = b3 + 1;
      break;
    case kKindDpi:
      j["kind"] = "dpi";
      j["code"] = NumberHex(b1);
      break;
    // These three kinds are shown as keyboard functions with their step and direction bytes.
    case 0x05:
    case 0x06:
    case 0x08:
      j["kind"] = "function";
      j["function"] = NumberHex(Byte(value, 0));
      j["step"] = b1;
      j["direction"] = b2;
      break;
    case kFnKeyCode:
      j["kind"] = "fnKey";
      break;
    default:
      j["kind"] = "unknown";
      break;
  }
  return j;
}

json MatrixJson(std::span<const uint8_t> matrix, std::span<const KeyItem> defaults) {
  json keys = json::array();
  // Stops at 126 values, or sooner when the buffer is short, so a truncated read never goes past
  // its end; 504 bytes cover every position.
  for (size_t pos = 0; pos < kMatrixValues && 4 * pos + 4 <= matrix.size(); ++pos) {
    const uint32_t value = GetLe32(&matrix[4 * pos]);
    // Only defaults with a function are used to name a position.
    const auto def = std::find_if(defaults.begin(), defaults.end(), [&](const KeyItem& d) {
      return d.dwFunc != 0 && d.dwMatrixInx == pos;
    });
    // An empty position is listed only when a default key sits there, showing as kind "none" with
    // its name.
    if (value == 0 && def == defaults.end()) continue;
    json e = KeyCodeJson(value);
    e["position"] = pos;
    if (def != defaults.end()) e["name"] = KeyFuncName(*def);
    keys.push_back(std::move(e));
  }
  return {{"keys", std::move(keys)}};
}

json CfgJson(const CfgBlock& cfg, const KbModel& model, size_t effectCount) {
  const uint8_t* b = cfg.data() + kCfgBlockAt;
  const size_t blockLen = kCfgLen - kCfgBlockAt;
  json j = json::object();
  // The effect-selection offset comes from the model, and all three bytes must lie inside the
  // 120-byte block.
  const size_t k = model.nLedModeSelectOffset;
  if (k + 2 < blockLen) {
    j["gameGroupEffect"] = b[k] != 0;
    j["effect"] = b[k + 1];
    // The group is shown relative to the model's start group, so it can be negative.
    j["gameGroup"] = static_cast<int>(b[k + 2]) - static_cast<int>(model.nStartGp);
  }
  json list = json::array();
  // Effect records are two bytes from block byte 22: effect 0 uses block bytes 22 and 23, which
  // are cfg bytes 30 and 31.
  for (size_t i = 0; i < std::min(effectCount, kKbLedRecords) && 23 + 2 * i < blockLen; ++i) {
    const uint8_t look = b[22 + 2 * i];
    const uint8_t pace = b[23 + 2 * i];
    // Colour and direction share the first byte (low and high nibble), and brightness and speed
    // share the second.
    list.push_back({{"colour", look & 0x0F},
                    {"direction", look >> 4},
                    {"speed", pace >> 4},
                    {"brightness", pace & 0x0F}});
  }
  j["effects"] = std::move(list);
  // The raw dump covers all 128 bytes, header included.
  j["raw"] = ToHex(cfg);
  return j;
}

}  // namespace varnel::kbnew
