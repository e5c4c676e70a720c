// The RGB keyboard family's data images: configuration block, colour table, per-key lighting, key
// codes, key matrix with its Fn tables, macro images, and their decoding for `read`.
#include "device/keyboard/916rgb/Kb916RgbCodec.h"

#include <algorithm>
#include <bit>
#include <string>

#include "config/DeviceModel.h"
#include "config/KbKeys.h"
#include "config/KeyFuncName.h"
#include "device/HwCodeTable.h"
#include "device/VkHidUsage.h"
#include "macro/MacroList.h"
#include "macro/StMacro.h"
#include "platform/ByteOrder.h"
#include "platform/Log.h"
#include "platform/NumberText.h"
#include "platform/UiPort.h"
#include "store/ProfileRecord.h"

namespace varnel::kb916 {

namespace {

using json = nlohmann::json;

using namespace hwcode;
// kNoCode and kNone serve as the same "no code" marker in the lookups below; the build stops if
// the two ever differ.
static_assert(kNoCode == kNone);

// Effect records of a profile that the images use (the lighting page lists at most 24).
size_t EffectsOf(size_t effectCount) { return std::min(effectCount, kKbLedRecords); }

// The colour of component c (0 R, 1 G, 2 B).
uint8_t Component(COLORREF clr, size_t c) {
  // Any c other than 0 or 1 yields blue; the callers only pass 0, 1 and 2.
  return c == 0 ? RedOf(clr) : c == 1 ? GreenOf(clr) : BlueOf(clr);
}

}  // namespace

// The report always has kDataReportLen bytes and starts zeroed. Byte 3 and the header bytes after
// byte 4 stay zero, a payload longer than kDataPayloadLen is cut to that length, and a shorter one
// leaves the tail zero.
std::vector<uint8_t> DataWriteReport(uint8_t op, uint8_t sub, uint8_t byte4,
                                     std::span<const uint8_t> payload) {
  std::vector<uint8_t> report(kDataReportLen, 0);
  report[0] = kDataReportId;
  report[1] = op;
  report[2] = sub;
  report[4] = byte4;
  std::copy_n(payload.begin(), std::min(payload.size(), kDataPayloadLen),
              report.begin() + kDataHeaderLen);
  return report;
}

// ---- Configuration block ------------------------------------------------------------------------

std::optional<uint8_t> WheelModeByte(const KbPart& kb, const KbModel& model,
                                     std::span<const KeyItem> defaults) {
  // No configured wheel mode gives nullopt, and the caller then leaves the wheel byte of the block
  // as it was.
  if (model.nWheelMode == 0) return std::nullopt;
  bool changed = false;
  // byKnobIndex holds 1-based key numbers, where 0 marks an empty entry. Numbers past the key list
  // or the default list are skipped.
  for (const uint8_t number : model.byKnobIndex) {
    if (number == 0) continue;
    const size_t i = number - 1u;
    if (i >= kb.Keys.size() || i >= defaults.size()) continue;
    const KeyItem& now = kb.Keys[i];
    const KeyItem& def = defaults[i];
    // A knob key counts as changed when its function differs from the default or, for a plain key,
    // its key code differs. A changed modifier alone does not count.
    if (now.dwFunc != def.dwFunc) {
      changed = true;
    } else if (now.Type() == kFuncTypeKey && now.byKey != def.byKey) {
      changed = true;
    }
  }
  const auto mode = static_cast<uint32_t>(model.nWheelMode);
  // Picks byte 0 of nWheelMode when any knob key was remapped and byte 1 when all knob keys keep
  // their defaults.
  const uint8_t value = changed ? Byte(mode, 0) : Byte(mode, 1);
  LogPrint("nWheelMode=%d", value);
  return value;
}

void FillProfileBlock(CfgBlock& cfg, size_t profile, const CfgInput& in, const KbModel& model,
                      std::span<const KeyItem> defaults) {
  // A missing keyboard part or a profile past the offset table leaves the block untouched.
  if (in.kb == nullptr || profile >= kProfileBlockAt.size()) return;
  const KbPart& kb = *in.kb;
  uint8_t* block = cfg.data() + kProfileBlockAt[profile];
  const size_t effects = EffectsOf(in.effectCount);
  const uint32_t cur = kb.dwCurEffect;

  // Effect selection: the offset comes from the configuration, so it is checked against the block.
  const size_t k = model.nLedModeSelectOffset;
  // Three bytes go at k, k + 1 and k + 2, so the last one must lie inside the block. For example,
  // with a 64-byte block, k may be at most 61.
  if (k + 2 < kProfileBlockLen) {
    // Flag 1 marks that the current effect is the model's game-group (nGaoshouIndex) effect.
    block[k] = cur == model.nGaoshouIndex ? 1 : 0;
    // The effect's hardware index from the model. A current effect past LedEft writes 0.
    block[k + 1] = cur < model.LedEft.size() ? static_cast<uint8_t>(model.LedEft[cur].nIndex) : 0;
    // The group number is shifted by the model's nStartGp and truncated to one byte. CfgJson
    // subtracts nStartGp again.
    block[k + 2] = static_cast<uint8_t>(kb.wCurGameGroup + model.nStartGp);
  } else {
    LogPrint("LedModeSelectOffset=%d does not fit the profile block", static_cast<int>(k));
  }

  // Speed goes in the high nibble and brightness in the low one; speed 3 and brightness 10 give
  // 0x3A. Speed is not masked, so any of its bits past the byte are lost in the cast.
  const auto speedBrightness = [&](size_t i) {
    const KbLedRec& e = kb.Led[i];
    return static_cast<uint8_t>(e.dwParam[kLedSpeed] << 4 | (e.dwParam[kLedBrightness] & 0x0F));
  };

  // The variant firmware keeps one speed/brightness byte per effect from byte 19. With two or more
  // effects, the loop's bytes 20 and 21 replace the 0xFF markers just written.
  if (in.kbFw == kVariantFw) {
    block[20] = 0xFF;
    block[21] = 0xFF;
    for (size_t i = 0; i < effects; ++i) block[19 + i] = speedBrightness(i);
    return;
  }

  // Debounce is written only for models that place a debounce control (ptDebounce not at the
  // origin). The sleep time below follows the same rule with bySleepTime.
  if (model.ptDebounce != Point{}) block[2] = static_cast<uint8_t>(kb.wDebounce);
  if (const auto wheel = WheelModeByte(kb, model, defaults)) block[16] = *wheel;
  if (model.bySleepTime[0] != 0) block[17] = static_cast<uint8_t>(kb.wSleepTime);
  block[20] = 0xFF;
  block[21] = 0xFF;

  // The direction values of the current effect: an [OPT] Direct entry names the effect it is for;
  // an entry of three zeros is not configured.
  const std::array<uint8_t, 3>* direct = nullptr;
  // The first non-zero Direct entry whose first byte equals the current effect number wins. Its
  // two values then serve every effect that has a direction.
  for (const auto& d : model.byDirect) {
    if (d == std::array<uint8_t, 3>{}) continue;
    if (d[0] == cur) {
      direct = &d;
      break;
    }
  }
  for (size_t i = 0; i < effects; ++i) {
    const KbLedRec& e = kb.Led[i];
    // A random-colour effect takes the model's nRandomVal in place of its own colour choice in
    // dwExtra[0].
    const uint32_t colour = e.dwParam[kLedRandom] != 0 ? static_cast<uint32_t>(model.nRandomVal)
                                                       : e.dwExtra[0];
    uint32_t high = 0;
    // Only effects whose model entry sets nParam[2] get a direction nibble. Direction 2 counts as
    // reverse. Without a Direct entry, reverse is 8 and forward is 0.
    if (model.LedEft[i].nParam[2] != 0) {
      const bool reverse = e.dwParam[kLedDirection] == 2;
      if (direct != nullptr)
        high = reverse ? (*direct)[2] : (*direct)[1];
      else
        high = reverse ? 8 : 0;
    }
    // Byte 22 + 2i holds direction in the high nibble and colour in the low one; direction 8 and
    // colour 5 give 0x85.
    block[22 + 2 * i] = static_cast<uint8_t>((high & 0x0F) << 4 | (colour & 0x0F));
    block[23 + 2 * i] = speedBrightness(i);
  }
}

// ---- Colour table -------------------------------------------------------------------------------

void PlaceEffectColours(RgbTab& tab, size_t profile, const KbPart& kb, size_t effectCount,
                        const KbModel& model) {
  // Each effect owns kRgbTabEffectLen bytes from the profile's base: kLedColours triples, one per
  // colour. byRGBIndex gives the place of component c in each triple; with {1, 0, 2}, green is
  // stored first. A place of 3 or more drops that component.
  if (profile >= kRgbTabAt.size()) return;
  const size_t effects = EffectsOf(effectCount);
  for (size_t i = 0; i < effects; ++i) {
    const size_t at = kRgbTabAt[profile] + kRgbTabEffectLen * i;
    // Later entries would lie further out, so stopping here skips all of them.
    if (at + kRgbTabEffectLen > tab.size()) break;  // the table ends inside this entry
    for (size_t j = 0; j < kLedColours; ++j) {
      for (size_t c = 0; c < 3; ++c) {
        const size_t place = model.byRGBIndex[c];
        if (place < 3) tab[at + 3 * j + place] = Component(kb.Led[i].clr[j], c);
      }
    }
  }
}

// ---- Per-key lighting ---------------------------------------------------------------------------

size_t ColourGroupCount(const KbModel& model) {
  // The model may name more groups than the lighting image holds; the count is capped at
  // kGaoshouGroups.
  return std::min<size_t>(model.nGaoshouGroupNum, kGaoshouGroups);
}

// Variant firmware gets one on/off byte per LED in each group, so a group is one plane long. Other
// firmware gets three colour planes per group, filled by PlaceGroupColours. Unused bytes stay
// zero.
LedMatrix BuildLedMatrix(const KbPart& kb, const KbModel& model, std::span<const KeyItem> defaults,
                         int32_t kbFw) {
  LedMatrix out{};
  const bool onOff = kbFw == kVariantFw;
  const size_t groupLen = onOff ? kLedPlaneLen : kLedGroupLen;
  const size_t keys = std::min({defaults.size(), kb.GameColors[0].size()});
  // This check only logs; both fill paths skip such keys themselves.
  for (size_t i = 0; i < keys; ++i) {
    if (defaults[i].dwFunc != 0 && defaults[i].dwLedInx >= kLedPlaneLen)
      LogPrint("LED index %u of key %d is past the lighting data", defaults[i].dwLedInx,
               static_cast<int>(i));
  }
  const size_t groups = ColourGroupCount(model);
  for (size_t g = 0; g < groups; ++g) {
    const size_t base = g * groupLen;
    // A group that would run past the image ends the loop, so later groups are not written either.
    if (base + groupLen > out.size()) break;
    // onOff sits in the loop condition, so this loop runs only for the variant firmware.
    for (size_t i = 0; i < keys && onOff; ++i) {
      const KeyItem& key = defaults[i];
      if (key.dwFunc == 0 || key.dwLedInx >= kLedPlaneLen) continue;
      // Any non-zero game colour switches the LED on.
      out[base + key.dwLedInx] = kb.GameColors[g][i] != 0 ? 1 : 0;
    }
    if (!onOff)
      PlaceGroupColours(std::span(out).subspan(base, kLedGroupLen), kb, defaults, g,
                        model.byGameRGBIndex);
  }
  return out;
}

// The group span holds three planes of kLedPlaneLen bytes. A key's component c lands at
// planeOrder[c] * kLedPlaneLen + its LED index; with planeOrder {2, 1, 0} and LED 5, red goes to 2
// * kLedPlaneLen + 5. A plane number of 3 or more drops that component.
void PlaceGroupColours(std::span<uint8_t> group, const KbPart& kb,
                       std::span<const KeyItem> defaults, size_t g,
                       const std::array<uint8_t, 3>& planeOrder) {
  // A span shorter than one group or a group past GameColors writes nothing.
  if (group.size() < kLedGroupLen || g >= kb.GameColors.size()) return;
  const size_t keys = std::min(defaults.size(), kb.GameColors[g].size());
  for (size_t i = 0; i < keys; ++i) {
    const KeyItem& key = defaults[i];
    if (key.dwFunc == 0 || key.dwLedInx >= kLedPlaneLen) continue;
    for (size_t c = 0; c < 3; ++c) {
      const size_t plane = planeOrder[c];
      if (plane < 3) group[plane * kLedPlaneLen + key.dwLedInx] = Component(kb.GameColors[g][i], c);
    }
  }
}

// ---- Key codes ----------------------------------------------------------------------------------

namespace {

// Types 3 and 4: HID consumer usages.
constexpr std::array<NumberCode, 20> kConsumerUsages = {{
    {33, 0x183}, {34, 0xCD},  {35, 0xB7},  {36, 0xB6},  {37, 0xB5},  {38, 0xE9},  {39, 0xEA},
    {40, 0xE2},  {41, 0x6F},  {42, 0x70},  {48, 0x18A}, {49, 0x192}, {50, 0x194}, {51, 0x221},
    {52, 0x223}, {53, 0x224}, {54, 0x225}, {55, 0x226}, {56, 0x227}, {57, 0x22A},
}};

// Type 1: mouse buttons (byte 3 = button, byte 0 = kind).
constexpr std::array<NumberCode, 5> kMouseCodes = {{
    {17, 0xF0000007}, {18, 0xF2000007}, {19, 0xF1000007}, {20, 0xF3000007}, {21, 0xF4000007},
}};

// Type 8: keyboard functions.
constexpr std::array<NumberCode, 9> kKeyboardFunctions = {{
    {162, 0},        // key disabled
    {176, 0x3000B},  {177, 0x30012}, {178, 0x1000D}, {179, 0x2000D},
    {180, 0x3000D},  {181, 0x1000C}, {182, 0x2000C}, {183, 0x3000C},
}};

// The 16-bit usage is split into byte 2 (high) and byte 3 (low); usage 0x18A goes out as 0x01 and
// 0x8A. A number missing from the table yields kNoCode.
uint32_t ConsumerCode(uint32_t number) {
  const uint16_t usage = ConsumerUsageOf(number);
  return usage == 0 ? kNoCode : Code4(kKindConsumer, 0, usage >> 8, usage & 0xFF);
}

// Virtual keys 136 … 143 are the media keys of function numbers 33 … 40.
constexpr uint32_t kVkMediaFirst = 136;
// A virtual key v in this range maps to function number v - 136 + 33; key 138 becomes number 35.
constexpr uint32_t kVkMediaLast = 143;
constexpr uint32_t kVkCalculator = 153;
constexpr uint32_t kVkMyComputer = 154;
constexpr uint32_t kVkFn = 250;
constexpr uint32_t kVkFn2 = 251;
// A key set to this virtual key takes its whole code from the model's nVkCustom.
constexpr uint32_t kVkCustom = 0xD8;

// The modifier usage 0xE0 … 0xE7 of one modifier bit (0x01 left Ctrl … 0x80 right Windows).
uint8_t ModifierUsage(uint8_t bit) { return static_cast<uint8_t>(0xE0 + std::countr_zero(bit)); }

// The order of the tests matters. The custom key comes first, then keys 1 to 5 pass their stored
// dwExtra through unchanged. Fn and Fn2 apply only without modifiers, and a lone modifier is
// checked before the media keys. Everything else ends as a plain key.
uint32_t KeyCode(const KeyItem& item, const KbModel& model) {
  const uint32_t v = item.byKey;
  const uint8_t m = item.byModifier;
  if (v == kVkCustom) return static_cast<uint32_t>(model.nVkCustom);
  if (v >= 1 && v <= 5) return item.dwExtra;
  if (m == 0 && v == kVkFn) return kKindFixed20;
  if (m == 0 && v == kVkFn2) return 0x20010000;
  // Exactly one modifier bit with no key becomes a modifier code. Several bits with no key fall
  // through to the plain-key case with the usage of virtual key 0.
  if (v == 0 && std::has_single_bit(m)) {
    // Both Windows keys play the left one.
    const uint8_t usage = m == kModRWin ? ModifierUsage(kModLWin) : ModifierUsage(m);
    return Code4(kKindModifier, 0, 0, usage);
  }
  if (v >= kVkMediaFirst && v <= kVkMediaLast) return ConsumerCode(v - kVkMediaFirst + 33);
  if (v == kVkCalculator) return ConsumerCode(49);
  if (v == kVkMyComputer) return ConsumerCode(50);
  // Fallback: the modifier bits go in byte 2 and the HID usage of the virtual key in byte 3.
  return Code4(kKindKey, 0, m, VkToHidUsage(v));
}

}  // namespace

// Loop modes 0, 1 and 2 give play modes 1, 2 and 4; any other mode gives 0.
uint8_t MacroPlayMode(uint32_t loopMode) {
  switch (loopMode) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 4;
    default: return 0;
  }
}

// A number the table does not hold gives 0, which ConsumerCode turns into kNoCode.
uint16_t ConsumerUsageOf(uint32_t number) {
  const uint32_t usage = Lookup(kConsumerUsages, number);
  return usage == kNoCode ? 0 : static_cast<uint16_t>(usage);
}

// The code depends on the function type. For a macro, only the play mode is filled in here, and
// byte 3 stays 0 until FillMatrix stores the buffer number. Without a loop mode, the key gets
// kNoCode.
uint32_t KbKeyCode(const KeyItem& item, const KbModel& model,
                   std::optional<uint32_t> macroLoopMode) {
  const uint32_t number = item.Data();
  switch (item.Type()) {
    case kFuncTypeMouse: return Lookup(kMouseCodes, number);
    case kFuncTypeKey: return KeyCode(item, model);
    case kFuncTypeApp:
    case kFuncTypeMedia: return ConsumerCode(number);
    case kFuncTypeMacro: {
      if (!macroLoopMode) {
        LogPrint("keyinfo_to_hardware_code can't find macro id 0x%x", item.dwMacroID);
        return kNoCode;
      }
      return Code4(kKindMacro, 0, MacroPlayMode(*macroLoopMode), 0);
    }
    case kFuncTypeSpecial: return Lookup(kKeyboardFunctions, number);
    // A hardware function carries its finished code in dwExtra.
    case kFuncTypeHw: return item.dwExtra;
    default: return kNoCode;
  }
}

// The loop mode comes from the macro list. A null list or an unknown macro id leaves it empty,
// which gives the key kNoCode.
uint32_t KbKeyCode(const KeyItem& item, const KbModel& model, const MacroList* macros) {
  std::optional<uint32_t> loopMode;
  if (item.Type() == kFuncTypeMacro && macros != nullptr) {
    if (const auto m = macros->Get(item.dwMacroID)) loopMode = m->dwLoopMode;
  }
  return KbKeyCode(item, model, loopMode);
}

// Builds a key from the Fn-layer fields and keeps the matrix and LED positions. nFnInx -1 keeps
// the result from being treated as a key with its own Fn slot. All other fields keep their
// defaults.
KeyItem FnHalf(const KeyItem& item) {
  KeyItem fn;
  fn.dwFunc = item.dwFnFunc;
  fn.byModifier = item.byFnModifier;
  fn.byKey = item.byFnKey;
  fn.dwExtra = item.dwFnExtra;
  fn.dwMatrixInx = item.dwMatrixInx;
  fn.dwLedInx = item.dwLedInx;
  fn.nFnInx = -1;
  return fn;
}

// ---- Key matrix ---------------------------------------------------------------------------------

void PutLe32Values(std::span<const uint32_t> values, std::span<uint8_t> out) {
  // Each value is written as 4 little-endian bytes; 0x0102 becomes 02 01 00 00. The loop stops
  // when either the values or the output space run out.
  for (size_t i = 0; i < values.size() && 4 * i + 4 <= out.size(); ++i) PutLe32(&out[4 * i], values[i]);
}

void GetLe32Values(std::span<const uint8_t> bytes, std::span<uint32_t> out) {
  // Reverse of PutLe32Values. Values that the bytes do not reach are left as they were, so a short
  // input leaves the rest of a fresh matrix zero.
  for (size_t i = 0; i < out.size() && 4 * i + 4 <= bytes.size(); ++i) out[i] = GetLe32(&bytes[4 * i]);
}

std::array<uint8_t, kMatrixLen> MatrixBytes(const KeyMatrix& m) {
  std::array<uint8_t, kMatrixLen> out{};
  PutLe32Values(m, out);
  return out;
}

KeyMatrix MatrixFromBytes(std::span<const uint8_t> bytes) {
  KeyMatrix m{};
  GetLe32Values(bytes, m);
  return m;
}

namespace {

// Where the Fn tables of a model sit in the matrix: single-key slot l at 132 + l, combination
// slot l at 132 + F + l. A model whose tables would run past the matrix gets no Fn slots.
struct FnLayout {
  // The number of single-key slots; the combination table has the same count.
  size_t slots = 0;
  // Both tables must fit together. If they do not, Valid rejects every slot and every key goes to
  // its plain position.
  bool fits = false;
  explicit FnLayout(size_t fnSlots)
      : slots(fnSlots), fits(kMatrixKeys + 2 * fnSlots <= kMatrixValues) {}
  bool Valid(int64_t l) const { return fits && l >= 0 && static_cast<size_t>(l) < slots; }
  size_t Single(size_t l) const { return kMatrixKeys + l; }
  size_t Combo(size_t l) const { return kMatrixKeys + slots + l; }
};

// The Fn slot a value the keyboard reports sends its key to (kind 0x02, index in byte 3).
std::optional<size_t> RedirectSlot(uint32_t value, const FnLayout& fn) {
  // Only values of the redirect kind whose slot lies inside the layout count. Any other value
  // means the key's code sits at its own position.
  if (Byte(value, 0) != kKindFnRedirect) return std::nullopt;
  const size_t l = Byte(value, 3);
  if (!fn.Valid(static_cast<int64_t>(l))) return std::nullopt;
  return l;
}

// The Fn redirect the program writes at a key's position (index in byte 0, 0x02 in byte 3).
constexpr uint32_t OwnRedirect(size_t l) { return static_cast<uint32_t>(l & 0xFF) | 0x02000000; }

// Shown once for each key whose code or matrix position cannot be used.
void ShowInvalidKey(size_t key, uint32_t position) {
  Ui().ShowMessage(StrPrintf("Get Invaild keycode, key index=%d, MatrixInx=%d",
                             static_cast<int>(key), static_cast<int>(position)),
                   "");
}

}  // namespace

// Two modes. With a current matrix (SyncKB), the output starts from that matrix, and each key's
// code replaces the value where the keyboard keeps it; redirects and combination slots stay as
// read. Without one, the output starts empty, and keys with a valid Fn index get a redirect, a
// single-key slot and a combination slot. Where two keys aim at one place, the first key in order
// keeps it.
MatrixBuild FillMatrix(const MatrixInput& in) {
  MatrixBuild out;
  const bool sync = in.current.has_value();
  const FnLayout fn(in.fnSlots);
  if (!fn.fits)
    LogPrint("nMaxFnNum=%d: the Fn tables do not fit the matrix, Fn slots left out",
             static_cast<int>(in.fnSlots));

  KeyMatrix& m = out.matrix;
  if (sync) m = *in.current;
  // Keys past kMatrixKeys or past either list are ignored.
  const size_t keys = std::min({in.keys.size(), in.defaults.size(), kMatrixKeys});
  // Without a code callback every key gets kNoCode and is reported as invalid.
  const auto code = [&](const KeyItem& item) { return in.code ? in.code(item) : kNoCode; };

  // Where each key's code went (its position or its Fn single-key slot): the macro buffer ids
  // go there, and only there.
  std::array<std::optional<size_t>, kMatrixKeys> placedAt{};
  // Without SyncKB a position or an Fn slot that already holds a value keeps it.
  const auto claim = [&](size_t at, uint32_t value) {
    // Without SyncKB an occupied place is never overwritten, so the earlier key wins. With SyncKB
    // every write goes through.
    if (!sync && m[at] != 0) {
      LogPrint("Error: Matrix[ %d ]=0x%x", static_cast<int>(at), m[at]);
      return false;
    }
    m[at] = value;
    return true;
  };

  for (size_t i = 0; i < keys; ++i) {
    const KeyItem& item = in.keys[i];
    if (item.dwFunc == 0) continue;
    const uint32_t pos = in.defaults[i].dwMatrixInx;
    const uint32_t c = code(item);
    // Such a key keeps no placedAt entry, so its macro is skipped in the second pass as well.
    if (c == kNoCode || pos >= kMatrixKeys) {
      if (!sync && pos >= kMatrixKeys) LogPrint("Error: nMatrixInx=%d", static_cast<int>(pos));
      ShowInvalidKey(i, pos);
      continue;
    }
    if (sync) {
      // A redirect at the key's position sends the code to that Fn single-key slot, which keeps
      // the keyboard's Fn layout intact.
      const auto l = RedirectSlot(m[pos], fn);
      placedAt[i] = l ? fn.Single(*l) : pos;
      m[*placedAt[i]] = c;
      continue;
    }
    // This only logs. The test below sends such a key down the plain path.
    if (item.nFnInx >= 0 && !fn.Valid(item.nFnInx))
      LogPrint("Key[%d]: Fn index %d out of range, nMaxFnNum=%d", static_cast<int>(i),
               item.nFnInx, static_cast<int>(in.fnSlots));
    if (!fn.Valid(item.nFnInx)) {
      if (claim(pos, c)) placedAt[i] = pos;
      continue;
    }
    const auto l = static_cast<size_t>(item.nFnInx);
    // If the position is taken, the key is dropped together with both of its Fn slots.
    if (!claim(pos, OwnRedirect(l))) continue;
    // placedAt points at the single-key slot, because that is where the macro buffer number
    // belongs.
    if (claim(fn.Single(l), c)) placedAt[i] = fn.Single(l);
    const KeyItem fnItem = FnHalf(item);
    // An empty Fn half writes 0. A Fn half with no code is logged and also writes 0.
    uint32_t fnCode = fnItem.dwFunc == 0 ? 0 : code(fnItem);
    if (fnCode == kNoCode) {
      LogPrint("Key[%d]: no code for Fn function 0x%x", static_cast<int>(i), fnItem.dwFunc);
      fnCode = 0;
    }
    // The result is ignored: a combination slot that is already taken keeps its value.
    claim(fn.Combo(l), fnCode);
  }

  // Macros: one buffer per distinct macro, numbered in the order the keys meet them.
  for (size_t i = 0; i < keys; ++i) {
    const KeyItem& item = in.keys[i];
    if (item.Type() != kFuncTypeMacro) continue;
    const std::optional<StMacro> macro =
        in.macros != nullptr ? in.macros->Get(item.dwMacroID) : std::nullopt;
    if (!macro) {
      LogPrint("Key[%d][%d] Set To Macro NULL", 0, static_cast<int>(i));
      continue;
    }
    const auto known =
        std::find_if(out.macros.begin(), out.macros.end(),
                     [&](const KbMacroImage& img) { return img.macroId == macro->dwID; });
    // A macro met on an earlier key reuses that key's buffer, so each macro is stored once.
    uint8_t bufferId = known != out.macros.end() ? known->bufferId : 0;
    LogPrint("Key[%d][%d] Set To Macro %s(0x%08x), Macro_Buffer_ID=%d", 0, static_cast<int>(i),
             MacroName(*macro).c_str(), macro->dwID, bufferId);
    if (in.defaults[i].dwMatrixInx >= kMatrixKeys) {
      Ui().ShowMessage("Matrix inx warning", "Warning");
      continue;
    }
    // Keys that lost their place, or had no usable code, get no buffer number.
    if (!placedAt[i]) continue;  // the key's place went to another key
    const size_t target = *placedAt[i];
    if (bufferId == 0) {
      // At most kMaxMacroBuffers buffers exist. Each key whose macro finds none is counted in
      // macrosLeftOut and set to 0.
      if (out.macros.size() >= kMaxMacroBuffers) {
        // The keyboard has no buffer left: the key is disabled rather than left playing the
        // macro of buffer 1.
        LogPrint("No macro buffer left for macro 0x%08x", macro->dwID);
        ++out.macrosLeftOut;
        m[target] = 0;
        continue;
      }
      // Buffers are numbered from 1 in the order the keys first meet their macros. Keys with
      // macros X, Y, X give X buffer 1 and Y buffer 2, and the third key reuses buffer 1.
      bufferId = static_cast<uint8_t>(out.macros.size() + 1);
      LogPrint("New Assign Buffer_ID= %d", bufferId);
      // Without images, only the ids are recorded and the image bytes keep their defaults.
      out.macros.push_back(in.images ? MakeMacroImage(*macro, bufferId, in.modifiersBySide)
                                     : KbMacroImage{bufferId, macro->dwID});
    }
    // bufferIdByte, clamped to 0 to 3, selects bits 0-7, 8-15, 16-23 or 24-31. Buffer 2 with byte
    // 0 sets the low 8 bits to 1, because the number is stored minus one.
    const int shift = 8 * std::clamp(in.bufferIdByte, 0, 3);
    m[target] = (m[target] & ~(0xFFu << shift)) | static_cast<uint32_t>(bufferId - 1) << shift;
    LogPrint("Matrix[%d][%d] = 0x%08x", 0, static_cast<int>(target), m[target]);
  }
  return out;
}

// ---- Macro images -------------------------------------------------------------------------------

namespace {

constexpr size_t kMacroHeaderLen = 2;
constexpr size_t kRecordLen = 2;
constexpr size_t kPauseLen = 4;
// The high bit of a record's first byte marks a key release. The 7 bits below it carry the delay.
constexpr uint8_t kRecordRelease = 0x80;
// Shorter delays, including 0, are raised to 3.
constexpr uint32_t kMinDelay = 3;
// The largest delay that fits the 7-bit field. Longer delays get a pause record after the key
// record.
constexpr uint32_t kMaxShortDelay = 127;
constexpr uint32_t kPauseUnit = 100;  // ms of one pause step
constexpr uint8_t kPauseMark = 0x03;

// The key code of a macro action, nullopt for what a keyboard cannot play.
std::optional<uint8_t> MacroKey(uint8_t code, bool modifiersBySide) {
  switch (code) {
    case kMacroLeftButton: return 0xF0;
    case kMacroRightButton: return 0xF1;
    case kMacroMiddleButton: return 0xF2;
    default: break;
  }
  // Codes above the middle button are unplayable and are counted as left out by MakeMacroImage.
  if (code > kMacroMiddleButton) return std::nullopt;  // other buttons, wheel, movement
  // Without per-side modifiers, the right-side bits (0x10 and up) are shifted onto their left
  // partners. Bit 0x20 becomes 0x02 and plays usage 0xE1.
  if (const uint8_t bit = ModifierBitOfVk(code); bit != 0 && !modifiersBySide)
    return ModifierUsage(bit >= 0x10 ? static_cast<uint8_t>(bit >> 4) : bit);
  if (const uint8_t usage = VkToHidUsage(code); usage != 0) return usage;
  // Shift, Ctrl and Alt without a side play as the left key.
  if (const uint8_t bit = ModifierBitOfVk(code); bit != 0) return ModifierUsage(bit);
  return std::nullopt;
}

}  // namespace

// The header holds the loop count big-endian, with 0 stored as 1. Each playable action is a 2-byte
// record: release flag plus delay, then the key. A delay over 127 keeps delay % 100 (at least 3)
// in the record and adds a pause of 00 03 followed by delay / 100 as 16 bits. For example, 450 ms
// gives field 50 and pause 00 03 00 04.
KbMacroImage MakeMacroImage(const StMacro& macro, uint8_t bufferId, bool modifiersBySide) {
  KbMacroImage img;
  img.bufferId = bufferId;
  img.macroId = macro.dwID;
  const uint16_t loops = macro.wLoopCount == 0 ? 1 : macro.wLoopCount;
  img.bytes[0] = static_cast<uint8_t>(loops >> 8);
  img.bytes[1] = static_cast<uint8_t>(loops & 0xFF);
  size_t pos = kMacroHeaderLen;
  size_t unplayable = 0;
  size_t i = 0;
  for (; i < std::size(macro.actions); ++i) {
    const MacroAction a = macro.actions[i];  // packed record: copy
    if (a.IsEnd()) break;
    const std::optional<uint8_t> key = MacroKey(a.Code(), modifiersBySide);
    if (!key) {
      ++unplayable;
      continue;
    }
    const uint32_t delay = a.dwDelay;
    const bool longDelay = delay > kMaxShortDelay;
    // The first action that does not fit, record and pause together, ends the image. It and every
    // action after it up to the end marker count as left out.
    if (pos + kRecordLen + (longDelay ? kPauseLen : 0) > img.bytes.size()) break;
    const uint32_t field = std::max(longDelay ? delay % kPauseUnit : delay, kMinDelay);
    // wState 0 marks a release; any other state writes a press.
    img.bytes[pos++] = static_cast<uint8_t>((a.wState == 0 ? kRecordRelease : 0) | field);
    img.bytes[pos++] = *key;
    if (longDelay) {
      // Deliberately saturating: the pause has 16 bits of 100 ms.
      const auto steps = static_cast<uint16_t>(std::min<uint32_t>(delay / kPauseUnit, 0xFFFF));
      img.bytes[pos++] = 0x00;
      img.bytes[pos++] = kPauseMark;
      img.bytes[pos++] = static_cast<uint8_t>(steps >> 8);
      img.bytes[pos++] = static_cast<uint8_t>(steps & 0xFF);
    }
  }
  // Actions from the first one that did not fit up to the end marker.
  size_t tooMany = 0;
  // Carries on from the action that did not fit, without resetting i.
  for (; i < std::size(macro.actions); ++i) {
    const MacroAction a = macro.actions[i];
    if (a.IsEnd()) break;
    ++tooMany;
  }
  // leftOut counts both the unplayable actions and those beyond the image's end.
  img.leftOut = unplayable + tooMany;
  if (img.leftOut != 0)
    LogPrint("Macro %s: %d actions left out", MacroName(macro).c_str(),
             static_cast<int>(img.leftOut));
  return img;
}

// ---- Reading back -------------------------------------------------------------------------------

namespace {

// Renders the three components in R, G, B order as hex.
std::string ColourText(uint8_t r, uint8_t g, uint8_t b) {
  const std::array<uint8_t, 3> rgb{r, g, b};
  return ToHex(rgb);
}

const char* MouseButtonName(uint8_t b) {
  switch (b) {
    case 0xF0: return "left";
    case 0xF1: return "right";
    case 0xF2: return "middle";
    case 0xF3: return "forward";
    case 0xF4: return "back";
    default: return nullptr;
  }
}

}  // namespace

// The kind byte (Byte 0) decides the fields, and the raw value is always included. Unlisted kinds
// are reported as unknown rather than rejected.
json KeyCodeJson(uint32_t value) {
  json j = {{"value", NumberHex(value)}};
  const uint8_t b2 = Byte(value, 2);
  const uint8_t b3 = Byte(value, 3);
  switch (Byte(value, 0)) {
    case kKindKey:
      if (value == 0) {
        j["kind"] = "none";
      } else {
        j["kind"] = "key";
        j["modifiers"] = NumberHex(b2);
        j["usage"] = NumberHex(b3);
      }
      break;
    case kKindFnRedirect:
      j["kind"] = "fn";
      j["fnIndex"] = b3;
      break;
    case kKindConsumer:
      j["kind"] = "consumer";
      j["usage"] = NumberHex(static_cast<uint32_t>(b2 << 8 | b3));
      break;
    case kKindModifier:
      j["kind"] = "modifier";
      j["usage"] = NumberHex(b3);
      break;
    case kKindMouse:
      j["kind"] = "mouse";
      if (const char* name = MouseButtonName(b3))
        j["button"] = name;
      else
        j["button"] = NumberHex(b3);
      break;
    // These four kind bytes are reported as keyboard functions, with byte 2 as their step.
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x12:
      j["kind"] = "function";
      j["function"] = NumberHex(Byte(value, 0));
      j["step"] = b2;
      break;
    case kKindMacro:
      j["kind"] = "macro";
      j["playMode"] = b2;
      // Adds back the one that FillMatrix subtracts when it stores a buffer number.
      j["bufferId"] = b3 + 1;
      break;
    case kKindFixed20:  // what the Fn key is given
      j["kind"] = "fnKey";
      break;
    default:
      j["kind"] = "unknown";
      break;
  }
  return j;
}

// Reads the fields at the same offsets FillProfileBlock writes them, for every profile. The field
// set follows the same model settings and firmware variant as that function.
json CfgJson(const CfgBlock& cfg, const KbModel& model, int32_t kbFw, size_t effectCount) {
  const size_t effects = EffectsOf(effectCount);
  const size_t k = model.nLedModeSelectOffset;
  json profiles = json::array();
  for (const size_t at : kProfileBlockAt) {
    const uint8_t* b = cfg.data() + at;
    json p = json::object();
    if (k + 2 < kProfileBlockLen) {
      p["gameGroupEffect"] = b[k] != 0;
      p["effect"] = b[k + 1];
      // The nStartGp shift is undone here, so a stored byte below nStartGp gives a negative group.
      p["gameGroup"] = static_cast<int>(b[k + 2]) - static_cast<int>(model.nStartGp);
    }
    json list = json::array();
    if (kbFw == kVariantFw) {
      for (size_t i = 0; i < effects; ++i)
        list.push_back({{"speed", b[19 + i] >> 4}, {"brightness", b[19 + i] & 0x0F}});
    } else {
      if (model.ptDebounce != Point{}) p["debounce"] = b[2];
      if (model.nWheelMode != 0) p["wheelMode"] = b[16];
      if (model.bySleepTime[0] != 0) p["sleepTime"] = b[17];
      for (size_t i = 0; i < effects; ++i) {
        const uint8_t look = b[22 + 2 * i];
        const uint8_t pace = b[23 + 2 * i];
        list.push_back({{"colour", look & 0x0F},
                        {"direction", look >> 4},
                        {"speed", pace >> 4},
                        {"brightness", pace & 0x0F}});
      }
    }
    p["effects"] = std::move(list);
    p["raw"] = ToHex(std::span<const uint8_t>(b, kProfileBlockLen));
    profiles.push_back(std::move(p));
  }
  // The active profile and the wireless flag come from fixed bytes outside the profile blocks.
  return {{"profile", cfg[kCfgProfileByte]},
          {"wireless", cfg[kCfgWirelessByte] != 0},
          {"profiles", std::move(profiles)},
          {"raw", ToHex(cfg)}};
}

// Mirror of PlaceEffectColours. A component the model gives no valid place reads as 0, and entries
// past the table's end are left out.
json RgbTabJson(std::span<const uint8_t> tab, const KbModel& model, size_t effectCount) {
  const size_t effects = EffectsOf(effectCount);
  json profiles = json::array();
  for (const size_t base : kRgbTabAt) {
    json list = json::array();
    for (size_t i = 0; i < effects; ++i) {
      const size_t at = base + kRgbTabEffectLen * i;
      if (at + kRgbTabEffectLen > tab.size()) break;
      json colours = json::array();
      for (size_t j = 0; j < kLedColours; ++j) {
        std::array<uint8_t, 3> rgb{};
        for (size_t c = 0; c < 3; ++c) {
          const size_t place = model.byRGBIndex[c];
          if (place < 3) rgb[c] = tab[at + 3 * j + place];
        }
        colours.push_back(ColourText(rgb[0], rgb[1], rgb[2]));
      }
      list.push_back(std::move(colours));
    }
    profiles.push_back(std::move(list));
  }
  return {{"profiles", std::move(profiles)}, {"raw", ToHex(tab)}};
}

// A position is listed when it holds a value or a default key sits there; positions that are empty
// and unused are skipped. A name comes from the first default key at that position.
json MatrixJson(const KeyMatrix& m, std::span<const KeyItem> defaults, size_t fnSlots) {
  json keys = json::array();
  for (size_t pos = 0; pos < kMatrixKeys; ++pos) {
    const auto def = std::find_if(defaults.begin(), defaults.end(), [&](const KeyItem& d) {
      return d.dwFunc != 0 && d.dwMatrixInx == pos;
    });
    if (m[pos] == 0 && def == defaults.end()) continue;
    json e = KeyCodeJson(m[pos]);
    e["position"] = pos;
    if (def != defaults.end()) e["name"] = KeyFuncName(*def);
    keys.push_back(std::move(e));
  }
  // The tables as far as they fit the matrix.
  const size_t single = std::min(fnSlots, kMatrixValues - kMatrixKeys);
  // Each table is cut to the room left after the key positions. With 10 values of room and 6
  // slots, 6 single and 4 combination slots are shown.
  const size_t combo = std::min(fnSlots, kMatrixValues - kMatrixKeys - single);
  const auto table = [&](size_t first, size_t count) {
    json list = json::array();
    for (size_t l = 0; l < count; ++l) {
      // Empty slots are skipped. Each listed entry keeps its slot number, so gaps remain visible.
      if (m[first + l] == 0) continue;
      json e = KeyCodeJson(m[first + l]);
      e["slot"] = l;
      list.push_back(std::move(e));
    }
    return list;
  };
  return {{"keys", std::move(keys)},
          {"fnSingle", table(kMatrixKeys, single)},
          {"fnCombo", table(kMatrixKeys + single, combo)}};
}

}  // namespace varnel::kb916
