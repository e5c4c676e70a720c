// Hardware key codes and macro images of the mouse families.
#include "device/mouse/MouseHwCodes.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "config/AppConfig.h"
#include "config/KeyItem.h"
#include "config/SensorTable.h"
#include "macro/MacroList.h"
#include "macro/StMacro.h"
#include "platform/Log.h"
#include "platform/UiPort.h"

namespace varnel {

// ---- Key codes -------------------------------------------------------------------------------

namespace {

struct NumberCode {
  uint32_t number;
  uint32_t code;
};

// Type 1: mouse functions.
constexpr std::array<NumberCode, 9> kMouseCodes = {{
    {0x11, 0x111},      // left click: button 1
    {0x12, 0x411},      // middle click: button 3
    {0x13, 0x211},      // right click: button 2
    {0x14, 0x1011},     // forward: button 5
    {0x15, 0x811},      // back: button 4
    {0x16, 0x2320131},  // double click: button 1 repeated
    {0x17, 0x3320131},  // triple click
    {0x18, 0x112},      // wheel one step up
    {0x19, 0xFF12},     // wheel one step down
}};

// Types 3 and 4: one bit per consumer function (HID consumer usage in the comment).
constexpr std::array<NumberCode, 18> kConsumerCodes = {{
    {0x21, 0x10022},     // 0x183 media player
    {0x22, 0x822},       // 0x0CD play/pause
    {0x23, 0x422},       // 0x0B7 stop
    {0x24, 0x222},       // 0x0B6 previous track
    {0x25, 0x122},       // 0x0B5 next track
    {0x26, 0x4022},      // 0x0E9 volume up
    {0x27, 0x8022},      // 0x0EA volume down
    {0x28, 0x1022},      // 0x0E2 mute
    {0x30, 0x100022},    // 0x18A mail
    {0x31, 0x200022},    // 0x192 calculator
    {0x32, 0x20022},     // 0x194 local machine browser
    {0x33, 0x1000022},   // 0x221 search
    {0x34, 0x2000022},   // 0x223 home
    {0x35, 0x4000022},   // 0x224 back
    {0x36, 0x8000022},   // 0x225 forward
    {0x37, 0x10000022},  // 0x226 stop
    {0x38, 0x20000022},  // 0x227 refresh
    {0x39, 0x40000022},  // 0x22A bookmarks
}};

// Type 8 functions with a fixed code.
constexpr std::array<NumberCode, 12> kDeviceCodes = {{
    {0xA2, 0x150},    // key off
    {0xA7, 0x250},    // lighting on/off
    {0xA8, 0x141},    // DPI up
    {0xA9, 0x241},    // DPI down
    {0xAA, 0x041},    // DPI cycle
    {0xAB, 0x650},    // mode switch
    {0xAC, 0x450},    // report-rate switch
    {0xAE, 0x750},    // lighting-effect switch
    {0xAF, 0x950},    // key snipe
    {0xC2, 0x850},    // PUBG option
    {0xD0, 0x10450},  // report rate up
    {0xD1, 0x20450},  // report rate down
}};

std::optional<uint32_t> FindCode(std::span<const NumberCode> table, uint32_t number) {
  for (const NumberCode& e : table) {
    if (e.number == number) return e.code;
  }
  return std::nullopt;
}

constexpr uint32_t kKindDpiLock = 0x42;
constexpr uint32_t kKindRepeatButton = 0x31;
constexpr uint32_t kKindRepeatKey = 0x32;
constexpr uint32_t kKindRepeatModifier = 0x33;
constexpr uint32_t kKindMacro = 0x70;
constexpr uint32_t kKindRecoil = 0x60;

constexpr uint32_t Code4(uint32_t b0, uint32_t b1, uint32_t b2, uint32_t b3) {
  return (b0 & 0xFF) | (b1 & 0xFF) << 8 | (b2 & 0xFF) << 16 | (b3 & 0xFF) << 24;
}

// Play mode and repeat count of a macro key: 0x70 (ordinary) or 0x60 (recoil) in byte 0.
uint32_t MacroKeyCode(uint32_t kind, const StMacro& m) {
  uint32_t mode = 0;
  switch (m.dwLoopMode) {
    case 0: mode = 1; break;
    case 1: mode = 2; break;
    case 2: mode = 4; break;
    default: break;
  }
  // The count has one byte: 0 plays once. Deliberately saturating: more than 255 plays 255 times;
  // wrapped, a count of 256 would play once.
  const uint32_t count = m.wLoopCount == 0 ? 1 : std::min<uint32_t>(m.wLoopCount, 0xFF);
  return Code4(kind, 0, mode, count);
}

// Repeated input (fire): extra byte 0 = A, byte 1 = B, byte 2 = the key repeated.
uint32_t RepeatCode(uint32_t extra) {
  const uint32_t a = extra & 0xFF;
  const uint32_t b = (extra >> 8) & 0xFF;
  const uint8_t vk = static_cast<uint8_t>(extra >> 16);
  uint32_t kind = kKindRepeatModifier;
  uint32_t value = 0;
  switch (vk) {
    case 91: value = kModLWin; break;
    case 92: value = kModRWin; break;
    case 160: value = kModLShift; break;
    case 161: value = kModRShift; break;
    case 162: value = kModLCtrl; break;
    case 163: value = kModRCtrl; break;
    case 164: value = kModLAlt; break;
    case 165: value = kModRAlt; break;
    case 240: kind = kKindRepeatButton, value = 0x01; break;
    case 241: kind = kKindRepeatButton, value = 0x02; break;
    case 242: kind = kKindRepeatButton, value = 0x04; break;
    case 243: kind = kKindRepeatButton, value = 0x10; break;
    case 244: kind = kKindRepeatButton, value = 0x08; break;
    default: kind = kKindRepeatKey, value = VkToHidUsage(vk); break;
  }
  return Code4(kind, value, b, a);
}

// DPI lock: the hardware code (low 8 bits) of step k (1-based) of the sensor's table.
uint32_t DpiLockCode(uint32_t k, uint32_t sensor) {
  const SensorSteps* steps = FindSensorSteps(sensor);
  if (steps == nullptr || k < 1 || k > static_cast<uint32_t>(steps->nNum) ||
      k > steps->wHw.size()) {
    LogPrint("keyinfo_to_hardware_code: no DPI step %u for sensor 0x%x", k, sensor);
    return kHwCodeNone;
  }
  return Code4(kKindDpiLock, steps->wHw[k - 1], 0, 0);
}

// Gun preset: A = gun (bits 0-3), scope (4-7), value (16-23), rate (24-31).
uint32_t GunPresetCode(uint32_t a) {
  const uint32_t gun = GunNumber(a);
  // The gun number travels as gun + 1 in a nibble; 15 has no room and would change the scope.
  if (gun + 1 > 0x0F) {
    LogPrint("keyinfo_to_hardware_code: gun number %u out of range", gun);
    return kHwCodeNone;
  }
  const uint32_t scope = GunVariant(a) <= 2 ? GunVariant(a) : 0;
  return Code4(kKindRecoil, scope << 4 | (gun + 1), GunRate(a), GunValueOf(a));
}

uint32_t DeviceFunctionCode(const KeyItem& item, uint32_t sensor) {
  switch (item.Data()) {
    case kDataFire: return RepeatCode(item.dwExtra);
    case kDataDpiLock: return DpiLockCode(item.dwExtra, sensor);
    case kDataCustomKey: return item.dwExtra;
    case kDataPubgGun: return GunPresetCode(item.dwExtra);
    default: return FindCode(kDeviceCodes, item.Data()).value_or(kHwCodeNone);
  }
}

}  // namespace

uint32_t keyinfo_to_hardware_code(const KeyItem& item) {
  return keyinfo_to_hardware_code(item, gVar.dwCurSensor);
}

uint32_t keyinfo_to_hardware_code(const KeyItem& item, uint32_t sensor) {
  switch (item.Type()) {
    case kFuncTypeMouse:
      return FindCode(kMouseCodes, item.Data()).value_or(kHwCodeNone);
    case kFuncTypeKey:
      return Code4(0x21, item.byModifier, VkToHidUsage(item.byKey), VkToHidUsage(item.byKey2));
    case kFuncTypeApp:
    case kFuncTypeMedia:
      return FindCode(kConsumerCodes, item.Data()).value_or(kHwCodeNone);
    case kFuncTypeMacro:
      if (const auto m = get_macro_by_id(item.dwMacroID)) return MacroKeyCode(kKindMacro, *m);
      LogPrint("keyinfo_to_hardware_code can't find macro id 0x%x", item.dwMacroID);
      return kHwCodeNone;
    case kFuncTypeSpecial:
      return DeviceFunctionCode(item, sensor);
    case kFuncTypeHw:
    case kFuncTypeExKey:
      LogPrint("FUN_HW dwHdCode=0x%x", item.dwExtra);
      return item.dwExtra;
    case kFuncTypeRecoil:
      if (const auto m = get_macro_by_id_mcb(item.dwMacroID)) return MacroKeyCode(kKindRecoil, *m);
      LogPrint("get_macro_by_id_mcb can't find macro id 0x%x", item.dwMacroID);
      return kHwCodeNone;
    default:
      return kHwCodeNone;
  }
}

// ---- Macro images ----------------------------------------------------------------------------

namespace {

enum RecordKind : uint8_t {
  kRecButton = 1,
  kRecMoveX = 2,  // horizontal
  kRecMoveY = 3,  // vertical
  kRecWheel = 4,
  kRecKey = 5,
  kRecModifier = 6,
};

constexpr uint8_t kRecRelease = 0x80;
constexpr uint32_t kMaxRecordDelay = 0x0FFF;

struct Classified {
  uint8_t kind = kRecKey;
  uint8_t value = 0;
  bool amountAction = false;  // wheel or movement: the value is the action's amount
};

// An action code (low byte) with its amount (high byte) as a record kind and value.
Classified Classify(uint8_t code, uint8_t amount) {
  const auto neg = [](uint8_t v) { return static_cast<uint8_t>(-v); };
  switch (code) {
    case 16: case 160: case 161: return {kRecModifier, kModLShift, false};
    case 17: case 162: case 163: return {kRecModifier, kModLCtrl, false};
    case 18: case 164: case 165: return {kRecModifier, kModLAlt, false};
    case 91: case 92: return {kRecModifier, kModLWin, false};
    case kMacroLeftButton: return {kRecButton, 0x01, false};
    case kMacroRightButton: return {kRecButton, 0x02, false};
    case kMacroMiddleButton: return {kRecButton, 0x04, false};
    case kMacroForwardButton: return {kRecButton, 0x08, false};
    case kMacroBackButton: return {kRecButton, 0x10, false};
    case kMacroWheelUp: return {kRecWheel, amount, true};
    case kMacroWheelDown: return {kRecWheel, neg(amount), true};
    case kMacroMoveUp: return {kRecMoveY, neg(amount), true};
    case kMacroMoveDown: return {kRecMoveY, amount, true};
    case kMacroMoveLeft: return {kRecMoveX, neg(amount), true};
    case kMacroMoveRight: return {kRecMoveX, amount, true};
    default: {
      const uint8_t usage = VkToHidUsage(code);
      if (usage == 0) LogPrint("StMacro_To_HdMacro: get wrong hid");
      return {kRecKey, usage, false};
    }
  }
}

// The actions of a macro from index first up to its end marker.
size_t ActionsFrom(const StMacro& m, size_t first) {
  size_t n = 0;
  for (size_t i = first; i < std::size(m.actions); ++i) {
    const MacroAction a = m.actions[i];
    if (a.IsEnd()) break;
    ++n;
  }
  return n;
}

bool HasReleaseBit(uint8_t kind) {
  return kind == kRecButton || kind == kRecKey || kind == kRecModifier;
}

// Writes the image: header + records, within min(out.size(), kHdMacroMaxLen) bytes.
class ImageWriter {
 public:
  explicit ImageWriter(std::span<uint8_t> out)
      : m_out(out), m_cap(std::min(out.size(), kHdMacroMaxLen)) {
    std::fill(out.begin(), out.end(), uint8_t{0});
  }
  bool Room(size_t records) const { return m_pos + kHdMacroRecordLen * records <= m_cap; }
  // One record; the delay has 12 bits. Deliberately saturating: a longer delay (or hold time) goes
  // out as 4095 ms; with its upper bits dropped 4096 ms would become a 1 ms pause.
  // zeroAsOne: a low delay byte of 0 goes out as 1.
  void Put(uint8_t kind, bool release, uint32_t delay, uint8_t value, bool zeroAsOne) {
    delay = std::min(delay, kMaxRecordDelay);
    uint8_t low = static_cast<uint8_t>(delay & 0xFF);
    if (zeroAsOne && low == 0) low = 1;
    m_out[m_pos] = static_cast<uint8_t>(kind << 4 | (release ? kRecRelease : 0) | (delay >> 8));
    m_out[m_pos + 1] = low;
    m_out[m_pos + 2] = value;
    m_pos += kHdMacroRecordLen;
    ++m_count;
  }
  // The delay byte of the last record, if any.
  uint8_t* LastDelayByte() { return m_count ? &m_out[m_pos - 2] : nullptr; }
  int Finish() {
    m_out[0] = static_cast<uint8_t>(m_count >> 8);
    m_out[1] = static_cast<uint8_t>(m_count & 0xFF);
    return static_cast<int>(m_pos);
  }

 private:
  std::span<uint8_t> m_out;
  size_t m_cap;
  size_t m_pos = kHdMacroHeaderLen;
  size_t m_count = 0;
};

}  // namespace

int StMacro_To_HdMacro(const StMacro* macro, std::span<uint8_t> out, HdMacroVariant variant,
                       size_t* leftOut) {
  if (leftOut) *leftOut = 0;
  if (macro == nullptr || out.size() < kHdMacroHeaderLen) return 0;
  ImageWriter image(out);
  for (size_t i = 0; i < std::size(macro->actions); ++i) {
    const MacroAction a = macro->actions[i];  // packed record: copy
    if (a.IsEnd()) break;
    if (!image.Room(1)) {
      if (leftOut) *leftOut = ActionsFrom(*macro, i);
      break;
    }
    Classified c = Classify(a.Code(), a.Amount());
    if (variant == HdMacroVariant::k24G && c.amountAction && a.Amount() == 0) {
      LogPrint("StMacro_To_HdMacro: get wrong hid");
      c = {kRecKey, 0, false};
    }
    const bool release = HasReleaseBit(c.kind) && a.wState == 0;
    image.Put(c.kind, release, a.dwDelay, c.value, true);
  }
  return image.Finish();
}

int StMacro_To_HdBullet(const StMacro* macro, std::span<uint8_t> out, size_t* leftOut) {
  if (leftOut) *leftOut = 0;
  if (macro == nullptr || out.size() < kHdMacroHeaderLen) return 0;
  ImageWriter image(out);
  size_t i = 0;
  // Where the image is full: the actions from there on are left out.
  const auto full = [&] {
    if (leftOut) *leftOut = ActionsFrom(*macro, i);
  };
  for (; i < std::size(macro->actions); ++i) {
    const MacroAction a = macro->actions[i];  // packed record: copy
    if (a.IsEnd()) break;
    const uint8_t code = a.Code();
    const uint32_t delay = a.dwDelay;
    if (code == 0) {
      LogPrint("StMacro_To_HdMacro: get wrong hid");
      continue;
    }
    if (code == kMacroRecoilMove) {
      const uint8_t h = static_cast<uint8_t>(a.wState & 0xFF);
      const uint8_t v = static_cast<uint8_t>(a.wState >> 8);
      if (h != 0) {
        if (!image.Room(1)) {
          full();
          break;
        }
        image.Put(kRecMoveX, false, v != 0 ? 0 : delay, h, false);
      }
      if (v != 0) {
        if (!image.Room(1)) {
          full();
          break;
        }
        image.Put(kRecMoveY, false, delay, v, false);
      }
      if (h == 0 && v == 0 && delay != 0) {
        if (!image.Room(1)) {
          full();
          break;
        }
        image.Put(kRecMoveX, false, delay, 0, false);  // a pure pause
      }
      continue;
    }
    if (code == kMacroWheelUp || code == kMacroWheelDown) {
      uint8_t steps = static_cast<uint8_t>(a.wState & 0xFF);
      if (steps == 0) continue;
      // Deliberately signed: the stored state of a wheel-down is its step count (1 for the press
      // of a press/release pair); without the sign the device would scroll up. The wheel record
      // takes a signed step, as the ordinary encoder and the wheel key code (0xFF12) give it.
      if (code == kMacroWheelDown) steps = static_cast<uint8_t>(-steps);
      if (!image.Room(1)) {
        full();
        break;
      }
      image.Put(kRecWheel, false, delay, steps, false);
      continue;
    }
    const Classified c = Classify(code, a.Amount());
    if (c.amountAction || a.Amount() != 0 || a.wState == 0) {
      // Press or release (amount byte set), or a press without a duration.
      if (!image.Room(1)) {
        full();
        break;
      }
      const bool release = HasReleaseBit(c.kind) && a.Amount() != 0 && a.wState == 0;
      image.Put(c.kind, release, delay, c.value, false);
      continue;
    }
    // The state is a press duration: a press held that long, then the release with the delay.
    if (!image.Room(2)) {
      full();
      break;
    }
    image.Put(c.kind, false, a.wState, c.value, false);
    image.Put(c.kind, true, delay, c.value, false);
  }
  // The device needs a pause after the last record.
  if (uint8_t* last = image.LastDelayByte(); last != nullptr && *last == 0) *last = 1;
  return image.Finish();
}

size_t ReportMacroLeftOut(const StMacro& m, bool recoil, HdMacroVariant variant) {
  std::array<uint8_t, kHdMacroImageLen> scratch{};
  size_t left = 0;
  if (recoil)
    StMacro_To_HdBullet(&m, scratch, &left);
  else
    StMacro_To_HdMacro(&m, scratch, variant, &left);
  return ReportMacroCut(m, recoil, left, "mouse");
}

}  // namespace varnel
