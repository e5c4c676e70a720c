// The data images of the keyboard family with KbFw 21: LED report, colour-group report, key codes,
// key matrix, macro images and their decoding for `read`.
#include "device/keyboard/916/Kb916Codec.h"

#include <algorithm>
#include <string>

#include "config/DeviceModel.h"
#include "config/KbKeys.h"
#include "config/KeyFuncName.h"
#include "device/VkHidUsage.h"
#include "device/keyboard/916rgb/Kb916RgbCodec.h"
#include "macro/MacroList.h"
#include "macro/StMacro.h"
#include "platform/ByteOrder.h"
#include "platform/Log.h"
#include "platform/NumberText.h"
#include "store/ProfileRecord.h"

namespace varnel::k916 {

namespace {

using json = nlohmann::json;

// Packs four bytes, b0 lowest: Code4(1,2,3,4) = 0x04030201.
constexpr uint32_t Code4(uint32_t b0, uint32_t b1, uint32_t b2, uint32_t b3) {
  return (b0 & 0xFF) | (b1 & 0xFF) << 8 | (b2 & 0xFF) << 16 | (b3 & 0xFF) << 24;
}
// The inverse of Code4: Byte(0x04030201, 2) = 3.
constexpr uint8_t Byte(uint32_t v, int n) { return static_cast<uint8_t>(v >> (8 * n)); }

// Words of a keyboard effect record.
constexpr size_t kRecSpeed = 0;
constexpr size_t kRecBrightness = 1;
constexpr size_t kRecRandom = 3;
constexpr size_t kRecColourIndex = 0;  // dwExtra[0]

// The seven colours a seven-colour keyboard shows, by number.
constexpr std::array<COLORREF, 7> kSevenColours = {
    0x0000FF,  // red
    0x00FF00,  // green
    0xFF0000,  // blue
    0x00FFFF,  // yellow
    0xFF00FF,  // magenta
    0xFFFF00,  // cyan
    0xFFFFFF,  // white
};

// The per-key effect is the one whose number equals the model's nGaoshouIndex.
bool PerKeyEffect(const KbPart& kb, const KbModel& model) {
  return kb.dwCurEffect == model.nGaoshouIndex;
}

}  // namespace

// ---- LED report ---------------------------------------------------------------------------------

std::optional<uint8_t> SevenColourNumber(COLORREF clr) {
  // The top byte is masked off before comparing. The result is the 1-based position, so green
  // 0x00FF00 gives 2.
  const auto it = std::find(kSevenColours.begin(), kSevenColours.end(), clr & 0xFFFFFF);
  if (it == kSevenColours.end()) return std::nullopt;
  return static_cast<uint8_t>(it - kSevenColours.begin() + 1);
}

bool FreeColourChoice(const KbModel& model) { return model.nK916RGB != 0; }

// An out-of-range wCurGameGroup reads as the last group rather than running past the table.
size_t CurrentGroup(const KbPart& kb) {
  return std::min<size_t>(kb.wCurGameGroup, kKbGameGroups - 1);
}

bool FillLedReport(LedReport& led, const KbPart& kb, const KbModel& model) {
  const uint32_t cur = kb.dwCurEffect;
  const bool perKey = PerKeyEffect(kb, model);
  // An effect number past the records: its settings read as zero.
  const KbLedRec rec = cur < kb.Led.size() ? kb.Led[cur] : KbLedRec{};
  // The effect code is also 0 when the number is past the model's effect list.
  led[kLedEffect] = cur < model.LedEft.size() ? static_cast<uint8_t>(model.LedEft[cur].nCode) : 0;
  led[kLedGroup] = static_cast<uint8_t>(CurrentGroup(kb) + 1);
  led[kLedSpeed] = static_cast<uint8_t>(rec.dwParam[kRecSpeed]);
  // The per-key effect always sends brightness 5, whatever the record holds.
  led[kLedBrightness] =
      perKey ? kPerKeyBrightness : static_cast<uint8_t>(rec.dwParam[kRecBrightness]);
  const COLORREF clr =
      rec.clr[std::min<size_t>(rec.dwExtra[kRecColourIndex], rec.clr.size() - 1)] & 0xFFFFFF;
  led[kLedRgb] = RedOf(clr);
  led[kLedRgb + 1] = GreenOf(clr);
  led[kLedRgb + 2] = BlueOf(clr);
  bool ok = true;
  // Random comes first, then free-colour models (0, the RGB bytes carry the colour), then the
  // seven-colour lookup. With random set, any colour gives 8 with no log; false only comes from
  // the last branch.
  if (rec.dwParam[kRecRandom] != 0) {
    led[kLedColourNumber] = kRandomColour;
  } else if (FreeColourChoice(model)) {
    led[kLedColourNumber] = 0;
  } else if (const auto n = SevenColourNumber(clr)) {
    led[kLedColourNumber] = *n;
  } else {
    LogPrint("Wrong 7-color value: 0x%06x !!!!", clr);
    led[kLedColourNumber] = 0;
    ok = false;
  }
  return ok;
}

void FillResetLedReport(LedReport& led, const KbPart& kb, const KbModel& model) {
  // Only bytes 0 and 1 are written; the rest keep what led held.
  led[kLedEffect] = static_cast<uint8_t>(model.nGaoshouIndex + 1);
  led[kLedGroup] = static_cast<uint8_t>(CurrentGroup(kb) + 1);
  LogPrint("Reset: Led[0]=%d, Led[1]=%d", led[kLedEffect], led[kLedGroup]);
}

// ---- Colour-group report ------------------------------------------------------------------------

uint8_t ColourGroupNumber(const KbPart& kb, const KbModel& model) {
  // Models without shown groups: 9 while the per-key effect is on, 0 otherwise.
  if (model.nShowGaoshouGroup == 0 || model.nGaoshouGroupNum == 0)
    return PerKeyEffect(kb, model) ? 9 : 0;
  const size_t g = CurrentGroup(kb);
  // A model entry of 0 means none and falls back to g + 1: group index 2 with no entry gives 3.
  if (g < model.byGameGroupIndex.size() && model.byGameGroupIndex[g] != 0)
    return model.byGameGroupIndex[g];
  return static_cast<uint8_t>(g + 1);
}

ColourReport BuildColourReport(const KbPart& kb, const KbModel& model,
                               std::span<const KeyItem> defaults) {
  // Zeroed, so keys that are skipped leave their three bytes at 0.
  ColourReport out{};
  out[0] = ColourGroupNumber(kb, model);
  const auto& colours = kb.GameColors[CurrentGroup(kb)];
  // defaults[i] is paired with colours[i] by index, and the shorter list bounds the loop.
  const size_t keys = std::min(defaults.size(), colours.size());
  for (size_t i = 0; i < keys; ++i) {
    const KeyItem& key = defaults[i];
    if (key.dwFunc == 0) continue;
    const COLORREF clr = colours[i] & 0xFFFFFF;
    if (clr == 0) continue;
    LogPrint("Key[%03d]= Color(%06x)", static_cast<int>(i), clr);
    // LED n sits at byte 1 + n in the R plane, 127 + n in G and 253 + n in B. LED 125 would need
    // byte 378, one past the report, so it gets no blue.
    const size_t n = key.dwLedInx;
    if (n >= kPlaneLen) {
      LogPrint("Key[%03d]: LED index %d is past the colour planes", static_cast<int>(i),
               static_cast<int>(n));
      continue;
    }
    out[kPlanesAt + n] = RedOf(clr);
    out[kPlanesAt + kPlaneLen + n] = GreenOf(clr);
    if (n < kLedsWithBlue)
      out[kPlanesAt + 2 * kPlaneLen + n] = BlueOf(clr);
    else
      LogPrint("Key[%03d]: LED index %d has no blue byte in the colour report",
               static_cast<int>(i), static_cast<int>(n));
  }
  return out;
}

// ---- Key codes ----------------------------------------------------------------------------------

namespace {

// Type 1: mouse buttons and the function of number 23.
struct NumberCode {
  uint32_t number;
  uint32_t code;
};
// Matched by the item's number; any other number gives kNoCode.
constexpr std::array<NumberCode, 6> kMouseCodes = {{
    {17, 0xF010}, {18, 0xF210}, {19, 0xF110}, {20, 0xF410}, {21, 0xF310}, {23, 0x130},
}};

// Virtual keys 136 to 143 map to numbers 33 to 40: 136 gives 33.
constexpr uint32_t kVkMediaFirst = 136;  // … 143: the media keys of numbers 33 … 40
constexpr uint32_t kVkMediaLast = 143;
constexpr uint32_t kVkCalculator = 153;
constexpr uint32_t kVkMyComputer = 154;
constexpr uint32_t kVkFn = 250;
constexpr uint32_t kFnKeyCode = 0x00B00000;

uint32_t ConsumerCode(uint32_t number) {
  const uint16_t usage = kb916::ConsumerUsageOf(number);
  // The usage is split high byte then low byte into bytes 2 and 3: usage 0x0123 gives 0x23010001.
  return usage == 0 ? kNoCode : Code4(kKindConsumer, 0, usage >> 8, usage & 0xFF);
}

uint32_t KeyItemCode(const KeyItem& item) {
  const uint32_t v = item.byKey;
  const uint8_t m = item.byModifier;
  // Fn only when there is no modifier; with one it takes the general path below.
  if (m == 0 && v == kVkFn) return kFnKeyCode;
  if (v >= kVkMediaFirst && v <= kVkMediaLast) return ConsumerCode(v - kVkMediaFirst + 33);
  if (v == kVkCalculator) return ConsumerCode(49);
  if (v == kVkMyComputer) return ConsumerCode(50);
  // Kind 0, modifiers in byte 1, then the HID usages of the key and of the second key.
  return Code4(kKindKey, m, VkToHidUsage(v), VkToHidUsage(item.byKey2));
}

}  // namespace

// Unknown types and numbers give kNoCode. The special type gives 0, and the hardware type passes
// dwExtra through unchanged.
uint32_t KeyCode(const KeyItem& item, std::optional<uint32_t> macroLoopMode) {
  const uint32_t number = item.Data();
  switch (item.Type()) {
    case kFuncTypeMouse:
      for (const NumberCode& e : kMouseCodes)
        if (e.number == number) return e.code;
      return kNoCode;
    case kFuncTypeKey: return KeyItemCode(item);
    case kFuncTypeApp:
    case kFuncTypeMedia: return ConsumerCode(number);
    case kFuncTypeMacro: {
      // kNoCode here makes BuildMatrix skip the key entirely.
      if (!macroLoopMode) {
        LogPrint("keyinfo_to_hardware_code can't find macro id 0x%x", item.dwMacroID);
        return kNoCode;
      }
      // Byte 1 is left 0; BuildMatrix writes the buffer id − 1 there later.
      return Code4(kKindMacro, 0, kb916::MacroPlayMode(*macroLoopMode), 0);
    }
    case kFuncTypeSpecial: return 0;
    case kFuncTypeHw: return item.dwExtra;
    default: return kNoCode;
  }
}

uint32_t KeyCode(const KeyItem& item, const MacroList* macros) {
  std::optional<uint32_t> loopMode;
  if (item.Type() == kFuncTypeMacro && macros != nullptr) {
    // A null list or a missing id leaves loopMode empty, so the key gets kNoCode.
    if (const auto m = macros->Get(item.dwMacroID)) loopMode = m->dwLoopMode;
  }
  return KeyCode(item, loopMode);
}

// ---- Key matrix ---------------------------------------------------------------------------------

std::array<uint8_t, kMatrixLen> MatrixBytes(const KeyMatrix& m) {
  std::array<uint8_t, kMatrixLen> out{};
  // 126 values of 4 bytes fill the 504 bytes exactly.
  kb916::PutLe32Values(m, out);
  return out;
}

KeyMatrix MatrixFromBytes(std::span<const uint8_t> bytes) {
  KeyMatrix m{};
  kb916::GetLe32Values(bytes, m);
  return m;
}

// A 0 in fresh counts as unassigned, so the keyboard's value survives there.
KeyMatrix KeepKeyboardValues(const KeyMatrix& fresh, const KeyMatrix& keyboard) {
  KeyMatrix out = fresh;
  for (size_t i = 0; i < out.size(); ++i)
    if (out[i] == 0) out[i] = keyboard[i];
  return out;
}

namespace {

constexpr size_t kRecordLen = 3;
constexpr uint8_t kRelease = 0x80;
constexpr uint8_t kKindModifierAction = 0xF;
constexpr uint8_t kKindButtonAction = 0x2;
constexpr uint8_t kKindKeyAction = 0x0;
constexpr uint32_t kDelayUnit = 10;     // ms of one delay step
// 0x7FF steps of 10 ms cap the delay at 20470 ms.
constexpr uint32_t kMaxDelaySteps = 0x7FF;  // 11 bits

struct ActionKey {
  uint8_t kind;
  uint8_t value;
};

// What a macro action plays on this keyboard; nullopt for what it cannot play.
std::optional<ActionKey> MacroActionKey(uint8_t code) {
  switch (code) {
    case kMacroLeftButton: return ActionKey{kKindButtonAction, 0xF0};
    case kMacroRightButton: return ActionKey{kKindButtonAction, 0xF1};
    case kMacroMiddleButton: return ActionKey{kKindButtonAction, 0xF2};
    default: break;
  }
  // The order matters: the three buttons are matched first, then every higher code is refused,
  // then modifiers, then HID usages.
  if (code > kMacroMiddleButton) return std::nullopt;  // other buttons, wheel, movement
  if (const uint8_t bit = ModifierBitOfVk(code); bit != 0) return ActionKey{kKindModifierAction, bit};
  if (const uint8_t usage = VkToHidUsage(code); usage != 0) return ActionKey{kKindKeyAction, usage};
  return std::nullopt;
}

}  // namespace

MacroImage MakeMacroImage(const StMacro& macro, uint8_t bufferId, size_t imageLen) {
  MacroImage img;
  img.bufferId = bufferId;
  img.macroId = macro.dwID;
  img.bytes.assign(imageLen, 0);
  size_t pos = 0;
  for (size_t i = 0; i < std::size(macro.actions); ++i) {
    const MacroAction a = macro.actions[i];  // packed record: copy
    if (a.IsEnd()) break;
    const std::optional<ActionKey> key = MacroActionKey(a.Code());
    // An action that is unplayable or has no room is counted and skipped, and later actions are
    // still tried. A 192-byte image holds 64 records.
    if (!key || pos + kRecordLen > imageLen) {
      ++img.leftOut;
      continue;
    }
    // For example, 5000 ms gives 500 steps = 3·128 + 116. Byte 0 holds 0x74 (plus 0x80 on release)
    // and byte 1 holds 3 in its low nibble.
    const uint32_t steps = std::min(a.dwDelay / kDelayUnit, kMaxDelaySteps);
    img.bytes[pos++] = static_cast<uint8_t>((a.wState == 0 ? kRelease : 0) | (steps & 0x7F));
    img.bytes[pos++] = static_cast<uint8_t>(key->kind << 4 | ((steps >> 7) & 0x0F));
    img.bytes[pos++] = key->value;
  }
  if (img.leftOut != 0)
    LogPrint("Macro %s: %d actions left out", MacroName(macro).c_str(),
             static_cast<int>(img.leftOut));
  return img;
}

MatrixBuild BuildMatrix(const MatrixInput& in) {
  MatrixBuild out;
  KeyMatrix& m = out.matrix;
  // Keys beyond the shorter of the two lists are ignored.
  const size_t keys = std::min(in.keys.size(), in.defaults.size());
  // With no code function every key is kNoCode, so the matrix stays all zero.
  const auto code = [&](const KeyItem& item) { return in.code ? in.code(item) : kNoCode; };
  // The macro pass only touches keys that wrote their own position here.
  std::vector<bool> placed(keys, false);
  for (size_t i = 0; i < keys; ++i) {
    const KeyItem& item = in.keys[i];
    if (item.dwFunc == 0) continue;
    const uint32_t pos = in.defaults[i].dwMatrixInx;
    const uint32_t c = code(item);
    if (c == kNoCode) {
      LogPrint("Invaild key code, Key[%d]", static_cast<int>(i));
      continue;
    }
    // The code is checked first, so a key with neither a code nor a valid position logs only the
    // code message.
    if (pos >= kMatrixValues) {
      LogPrint("Wrong MatrixInx=%d, Key[%d]", static_cast<int>(pos), static_cast<int>(i));
      continue;
    }
    m[pos] = c;
    placed[i] = true;
  }

  // Macros: one buffer per distinct macro, numbered in the order the keys meet them.
  for (size_t i = 0; i < keys; ++i) {
    const KeyItem& item = in.keys[i];
    if (item.Type() != kFuncTypeMacro || !placed[i]) continue;
    const std::optional<StMacro> macro =
        in.macros != nullptr ? in.macros->Get(item.dwMacroID) : std::nullopt;
    if (!macro) continue;  // no code was given to it
    const size_t pos = in.defaults[i].dwMatrixInx;
    const auto known =
        std::find_if(out.macros.begin(), out.macros.end(),
                     [&](const MacroImage& img) { return img.macroId == macro->dwID; });
    // Ids are 1-based, so 0 means no buffer has been given yet.
    uint8_t bufferId = known != out.macros.end() ? known->bufferId : 0;
    if (bufferId == 0) {
      if (out.macros.size() >= in.bufferNum) {
        // The keyboard has no buffer left: the key stays silent rather than playing buffer 1.
        LogPrint("No macro buffer left for macro 0x%08x", macro->dwID);
        ++out.macrosLeftOut;
        m[pos] = 0;
        continue;
      }
      // Buffers are numbered in first-meeting order: the third distinct macro gets id 3.
      bufferId = static_cast<uint8_t>(out.macros.size() + 1);
      LogPrint("New Assign Buffer_ID= %d", bufferId);
      out.macros.push_back(MakeMacroImage(*macro, bufferId, in.imageLen));
    }
    // Only byte 1 is replaced, so buffer 3 puts 0x02 in bits 8 to 15 and the kind and play-mode
    // bytes stay.
    uint32_t value = (m[pos] & 0xFFFF00FFu) | static_cast<uint32_t>(bufferId - 1) << 8;
    if (macro->dwLoopMode == 0) {
      // Only for loop mode 0 the count goes into byte 3, clamped: 0 becomes 1 and 300 becomes 255.
      const uint32_t loops = std::clamp<uint32_t>(macro->wLoopCount, 1, 0xFF);
      value = (value & 0x00FFFFFFu) | loops << 24;
    }
    m[pos] = value;
    LogPrint("Key[%d] Set To Macro %s(0x%08x), Macro_Buffer_ID=%d", static_cast<int>(i),
             MacroName(*macro).c_str(), macro->dwID, bufferId);
  }
  return out;
}

std::array<uint8_t, kMacroLen> MacroReport(std::span<const MacroImage> images, size_t imageLen) {
  std::array<uint8_t, kMacroLen> out{};
  for (const MacroImage& img : images) {
    if (img.bufferId == 0) continue;
    // Buffer b starts at (b − 1) × imageLen. With 192 bytes, buffer 10 starts at 1728 and ends at
    // 1920, the report's length.
    const size_t at = (img.bufferId - 1u) * imageLen;
    if (at + imageLen > out.size()) {
      LogPrint("Macro buffer %d does not fit the macro report", img.bufferId);
      continue;
    }
    // A shorter image copies only its bytes, and the rest of the slot stays 0.
    std::copy_n(img.bytes.begin(), std::min(imageLen, img.bytes.size()),
                out.begin() + static_cast<std::ptrdiff_t>(at));
  }
  return out;
}

// ---- Reading back -------------------------------------------------------------------------------

json KeyCodeJson(uint32_t value) {
  json j = {{"value", NumberHex(value)}};
  const uint8_t b1 = Byte(value, 1);
  const uint8_t b2 = Byte(value, 2);
  const uint8_t b3 = Byte(value, 3);
  // 0 and the Fn code are tested before the kind byte. A mouse code has byte 0 equal to 0x10,
  // bytes 2 and 3 zero and an F high nibble in byte 1: 0xF010 gives button 0xF0.
  if (value == 0) {
    j["kind"] = "none";
  } else if (value == kFnKeyCode) {
    j["kind"] = "fnKey";
  } else if ((value & 0xFFFF00FFu) == 0x10 && (b1 & 0xF0) == 0xF0) {
    j["kind"] = "mouse";
    j["button"] = NumberHex(b1);
  } else {
    switch (Byte(value, 0)) {
      case kKindKey:
        j["kind"] = "key";
        j["modifiers"] = NumberHex(b1);
        j["usage"] = NumberHex(b2);
        if (b3 != 0) j["usage2"] = NumberHex(b3);
        break;
      case kKindConsumer:
        j["kind"] = "consumer";
        // Rebuilds the usage from byte 2 (high) and byte 3 (low), the reverse of ConsumerCode.
        j["usage"] = NumberHex(static_cast<uint32_t>(b2 << 8 | b3));
        break;
      case kKindMacro:
        j["kind"] = "macro";
        // Shown 1-based, undoing the id − 1 that BuildMatrix stored.
        j["bufferId"] = b1 + 1;
        j["playMode"] = b2;
        j["loops"] = b3;
        break;
      default:
        j["kind"] = "function";
        break;
    }
  }
  return j;
}

json LedJson(const LedReport& led) {
  return {{"effect", led[kLedEffect]},
          {"group", led[kLedGroup]},
          {"speed", led[kLedSpeed]},
          {"brightness", led[kLedBrightness]},
          {"colourNumber", led[kLedColourNumber]},
          {"colour", ToHex(std::span<const uint8_t>(&led[kLedRgb], 3))},
          {"psd", ToHex(std::span<const uint8_t>(&led[kLedPsd], kPsdLen))},
          {"raw", ToHex(led)}};
}

json ColourJson(std::span<const uint8_t> report) {
  // An empty report shows group 0.
  json j = {{"group", report.empty() ? 0 : report[0]}};
  json leds = json::array();
  for (size_t n = 0; n < kPlaneLen; ++n) {
    const auto at = [&](size_t plane) {
      const size_t i = kPlanesAt + plane * kPlaneLen + n;
      // Bytes past a short report read as 0.
      return i < report.size() ? report[i] : uint8_t{0};
    };
    const std::array<uint8_t, 3> rgb{at(0), at(1), at(2)};
    // LEDs whose three bytes are all zero are left out.
    if (rgb == std::array<uint8_t, 3>{}) continue;
    leds.push_back({{"led", n}, {"colour", ToHex(rgb)}});
  }
  j["leds"] = std::move(leds);
  return j;
}

json MatrixJson(const KeyMatrix& m, std::span<const KeyItem> defaults) {
  json keys = json::array();
  for (size_t pos = 0; pos < m.size(); ++pos) {
    // Each position is named by the first default key that has a function there.
    const auto def = std::find_if(defaults.begin(), defaults.end(), [&](const KeyItem& d) {
      return d.dwFunc != 0 && d.dwMatrixInx == pos;
    });
    // A position is listed if it holds a value or has a default key, so an unassigned default key
    // shows kind "none".
    if (m[pos] == 0 && def == defaults.end()) continue;
    json e = KeyCodeJson(m[pos]);
    e["position"] = pos;
    if (def != defaults.end()) e["name"] = KeyFuncName(*def);
    keys.push_back(std::move(e));
  }
  return {{"keys", std::move(keys)}};
}

}  // namespace varnel::k916
