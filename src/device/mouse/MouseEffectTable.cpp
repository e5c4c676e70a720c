/*
 * Encodes a mode's lighting into a profile block. EncodeEffectTable writes the current effect's
 * code, then hands effects to EncodeOne, which places brightness, speed and colours at fixed
 * offsets chosen by effect code and column. Writer wraps the block so every byte, nibble and
 * colour write is bounds-checked, and TakeColours gathers the colour list an effect uses. Bytes no
 * encoded effect owns are left as they were.
 */
#include "device/mouse/MouseEffectTable.h"

#include <algorithm>
#include <array>

#include "config/DeviceModel.h"
#include "device/mouse/MouseBlockBytes.h"
#include "store/ProfileRecord.h"

namespace varnel {

namespace {

constexpr size_t kListSlots = 8;

struct ColourList {
  std::array<COLORREF, kListSlots> slot{};  // the remaining slots 0
  size_t n = 0;
};

// A and C: the colours whose bit is set in the mask, in order; Four: the first `count` colours.
ColourList TakeColours(const MsLedRec& e, EffectColumn column) {
  ColourList list;
  if (column == EffectColumn::kFour) {
    list.n = std::min<size_t>(e.dwColorNum, kListSlots);
    for (size_t k = 0; k < list.n; ++k) list.slot[k] = e.clr[k];
    return list;
  }
  // Example: mask 0b101 gives n = 2 with clr[0] and clr[2]; only mask bits 0-7 are read.
  for (size_t k = 0; k < kListSlots; ++k)
    if (((e.dwColorMask >> k) & 1) != 0) list.slot[list.n++] = e.clr[k];
  return list;
}

class Writer {
 public:
  Writer(std::span<uint8_t> block, const std::array<uint8_t, 3>& order)
      : m_block(block), m_order(order) {}
  void Byte(size_t at, uint8_t v) {
    if (at < m_block.size()) m_block[at] = v;
  }
  uint8_t Read(size_t at) const { return at < m_block.size() ? m_block[at] : 0; }
  // High and Low replace one nibble and keep the other; beyond the block Read gives 0 and Byte
  // drops the write.
  void High(size_t at, uint8_t v) { Byte(at, static_cast<uint8_t>((v << 4) | (Read(at) & 0x0F))); }
  void Low(size_t at, uint8_t v) { Byte(at, static_cast<uint8_t>((Read(at) & 0xF0) | (v & 0x0F))); }
  void Slot(size_t at, COLORREF c) { PutColour(m_block, at, c, m_order); }
  void Zero(size_t first, size_t last) {
    for (size_t i = first; i <= last; ++i) Byte(i, 0);
  }
  // The first n list colours from `at` (3n bytes), as far as the block reaches.
  void List(size_t at, const ColourList& list) {
    for (size_t k = 0; k < list.n; ++k) Slot(at + 3 * k, list.slot[k]);
  }

 private:
  std::span<uint8_t> m_block;
  // Held by reference, so the order array must outlive the Writer; here it is the model's
  // byRGBIndex.
  const std::array<uint8_t, 3>& m_order;
};

void EncodeOne(Writer& w, EffectColumn col, int32_t code, const MsLedRec& e, const MsModel& ms) {
  const bool four = col == EffectColumn::kFour;
  // Columns A and C map the stored index through the model's tables; Four sends the stored values
  // as they are.
  const uint8_t light = four ? static_cast<uint8_t>(e.dwBrightness)
                             : HwTableValue(ms.byLightHW, e.dwBrightness, "LightHW");
  const uint8_t speed =
      four ? static_cast<uint8_t>(e.dwSpeed) : HwTableValue(ms.bySpeedHW, e.dwSpeed, "SpeedHW");
  // Brightness goes in the high nibble and speed in the low one: light 3 and speed 2 give 0x32.
  // Only the low 4 bits of each survive.
  const uint8_t sb = static_cast<uint8_t>((light << 4) | (speed & 0x0F));
  const ColourList list = TakeColours(e, col);
  const uint8_t direction = e.dwDirection == 3 ? 1 : 0;
  const size_t base = four ? 30 : 0;  // Four's bytes of codes 1-6 sit 30 bytes further on
  switch (code) {
    case 0:
      // The Four's lights-off value would go beyond the 158 bytes it sends: nothing is written.
      if (col == EffectColumn::kC) w.Byte(122, static_cast<uint8_t>(ms.nLedOffVal));
      break;
    case 1:
      w.Byte(46 + base, sb);
      w.Byte(47 + base, direction);
      break;
    case 2:
      w.High(48 + base, light);
      w.Slot(49 + base, list.slot[0]);
      break;
    case 3:
      w.Byte(52 + base, sb);
      w.Byte(53 + base, static_cast<uint8_t>(list.n));
      if (four) {
        w.Zero(84, 104);
        w.List(84, list);
      } else {
        // All seven slots are written, so unused ones get the list's zero slots and nothing stale
        // remains.
        for (size_t k = 0; k < 7; ++k) w.Slot(54 + 3 * k, list.slot[k]);
      }
      break;
    case 4:
      w.Byte(75 + base, sb);
      break;
    case 5:
      w.Byte(76 + base, sb);
      break;
    case 6:
      w.High(77 + base, light);
      if (four) {
        w.Zero(108, 137);
        w.List(108, list);
      } else {
        // List slot k goes to slot ColorfulSteadyIndex[k] + 1; an index outside 0-7 leaves its
        // colour out (the slots are cleared first, so nothing stale stays behind).
        w.Zero(78, 101);
        for (size_t k = 0; k < kListSlots; ++k) {
          const uint8_t to = ms.byColorfulSteadyIndex[k];
          if (to < kListSlots) w.Slot(78 + 3 * to, list.slot[k]);
        }
      }
      break;
    case 7:
      if (four) {
        w.Byte(138, sb);
        w.Zero(139, 144);
        w.List(139, list);
      } else {
        // Column A puts effect 7 at 102 and column C at 108; codes 8 to 10 sit at the same
        // distance after it in each column.
        const size_t at = col == EffectColumn::kA ? 102 : 108;
        w.Byte(at, sb);
        w.Slot(at + 1, list.slot[0]);
        w.Slot(at + 4, list.slot[1]);
      }
      break;
    case 8:
      w.Byte(four ? 145 : col == EffectColumn::kA ? 109 : 115, sb);
      break;
    case 9:
      w.Byte(four ? 146 : col == EffectColumn::kA ? 110 : 116, sb);
      break;
    case 10:
      w.Low(four ? 147 : col == EffectColumn::kA ? 111 : 117, speed);
      if (col == EffectColumn::kA && ms.nShowReaction == 2) {
        // Bit 7 of the count flags dwZero: 3 colours with dwZero set give 0x83.
        w.Byte(112, static_cast<uint8_t>(list.n | (e.dwZero != 0 ? 0x80 : 0)));
        w.List(113, list);
      }
      break;
    case 11:
      // Byte 112 also holds code 10's reaction colour count; only its low nibble changes here.
      if (col == EffectColumn::kA) w.Low(112, speed);
      break;
    default:
      break;
  }
}

}  // namespace

size_t ModelEffectCount(const MsModel& ms) {
  size_t n = 0;
  while (n < ms.LedEft.size() && n < kMsLedRecords && ms.LedEft[n].bEnable != 0) ++n;
  return n;
}

void EncodeEffectTable(std::span<uint8_t> block, EffectColumn column, const ModeRec& mode,
                       const MsModel& ms) {
  Writer w(block, ms.byRGBIndex);
  const uint32_t cur = mode.dwCurEffect;
  // A current effect beyond the model's list writes code 0.
  const int32_t curCode = cur < ms.LedEft.size() ? ms.LedEft[cur].nCode : 0;
  w.Byte(column == EffectColumn::kFour ? 75 : 45, static_cast<uint8_t>(curCode));
  // Cleared first, so the lights-off value stays only when a code-0 effect is among those encoded
  // below.
  if (column == EffectColumn::kC) w.Byte(122, 0);
  const size_t count = ModelEffectCount(ms);
  for (size_t i = 0; i < count; ++i) {
    // With ApplyAllLed 0 only the current effect's parameters change; a current effect at or past
    // the count encodes none.
    if (ms.nApplyAllLed == 0 && i != cur) continue;
    EncodeOne(w, column, ms.LedEft[i].nCode, mode.Led[i], ms);
  }
}

}  // namespace varnel
