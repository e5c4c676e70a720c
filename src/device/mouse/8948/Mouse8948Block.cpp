/*
 * Fills the 140-byte mode block of the 8948 family from a mode record, with no device involved, so
 * each encoder only overwrites its own bytes of a block that was read from the mouse.
 * Encode8948DpiAndRate writes the header, rate, X/Y flag, level bytes, packed DPI codes and level
 * colours. Lighting8948Of maps MsFw to one of the lighting encoders. Encode8948Lighting dispatches
 * to the shared effect table, the two-zone layout or the single-effect layout. ResetByte8948 and
 * CurrentLevel8948 serve the apply and the discovery.
 */
#include "device/mouse/8948/Mouse8948Block.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "config/DeviceModel.h"
#include "device/mouse/MouseBlockBytes.h"
#include "device/mouse/MouseEffectTable.h"
#include "store/ProfileRecord.h"

namespace varnel {

namespace {

constexpr size_t kLevels = 8;
// A level colour of exactly 0x010101 is sent as 0.
constexpr COLORREF kAlmostBlack = 0x010101;

// The two-zone page's words, starting at the mode's current-effect word.
constexpr size_t kZoneWords = 33;
// Copies 33 consecutive 32-bit words of ModeRec starting at dwCurEffect. The static_assert keeps
// the copy inside the struct.
std::array<uint32_t, kZoneWords> ZoneWords(const ModeRec& mode) {
  static_assert(offsetof(ModeRec, dwCurEffect) + kZoneWords * 4 <= sizeof(ModeRec));
  std::array<uint32_t, kZoneWords> w{};
  std::memcpy(w.data(), reinterpret_cast<const uint8_t*>(&mode) + offsetof(ModeRec, dwCurEffect),
              sizeof w);
  return w;
}

uint8_t Lo(uint32_t w) { return static_cast<uint8_t>(w & 0xFF); }
// Effect 4 becomes code 0, and each other effect e becomes e + 1: 0 becomes 1, 3 becomes 4.
uint8_t ZoneCode(uint32_t e) { return static_cast<uint8_t>(e == 4 ? 0 : e + 1); }

// One zone of variant B: the bytes at the zone's offsets, its colours from word `colours`.
struct Zone {
  // Byte offsets in the block: effect nibble, kind, single colour, the byte for word 2, three
  // copies of word 1, colour count and list start.
  size_t effect, kind, single, word2, word1[3], count, list;
};

void EncodeTwoZones(std::span<uint8_t, k8948BlockLen> b, const ModeRec& mode, const MsModel& ms) {
  const auto w = ZoneWords(mode);
  const auto& order = ms.byRGBIndex;
  const auto zone = [&](const Zone& z, uint32_t e, uint32_t w1, uint32_t w2, size_t firstColour,
                        uint32_t mask) {
    // The effect code replaces the high nibble and the low nibble is kept.
    b[z.effect] = static_cast<uint8_t>((ZoneCode(e) << 4) | (b[z.effect] & 0x0F));
    b[z.kind] = e <= 1 ? 1 : 2;
    // Effect 0 also gets the single colour, the zone's first colour word.
    if (e == 0) PutColour(b, z.single, w[firstColour], order);
    b[z.word2] = Lo(w2);
    for (size_t at : z.word1) b[at] = Lo(w1);
    // Clears 21 bytes, room for 7 colours of 3 bytes each, so colours left over from the read
    // block do not remain.
    std::fill_n(b.begin() + static_cast<std::ptrdiff_t>(z.list), 21, uint8_t{0});
    size_t n = 0;
    // Mask bit k selects colour k, and the chosen colours are packed without gaps. Example: mask
    // 0b101 writes colours 0 and 2 at list and list+3, and the count becomes 2.
    for (size_t k = 0; k < 7; ++k)
      if (((mask >> k) & 1) != 0) PutColour(b, z.list + 3 * n++, w[firstColour + k], order);
    // The count in front of a zone's list is the number of colours in that list.
    b[z.count] = static_cast<uint8_t>(n);
  };
  // Word 0 holds both zones' effects: the low half for the zone at byte 79 and the high half for
  // the zone at byte 45.
  const uint32_t e1 = w[0] & 0xFFFF, e2 = w[0] >> 16;
  // The first zone takes its colours from word 5 and its mask from word 15; the second takes words
  // 22 and 32.
  zone({79, 80, 82, 81, {85, 108, 109}, 86, 87}, e1, w[1], w[2], 5, w[15]);
  zone({45, 46, 49, 48, {52, 75, 76}, 53, 54}, e2, w[18], w[19], 22, w[32]);
}

void EncodeSingleEffect(std::span<uint8_t, k8948BlockLen> b, bool withColour, const ModeRec& mode,
                        const MsModel& ms) {
  const uint32_t a = mode.dwCurEffect;
  if (a > 4) return;  // the page offers effects 0-4 only: the block stays as read
  // Effects map to classes 0, 1, 2, 2, 3. Effects 2 and 3 share class 2 and differ only in byte
  // 46.
  static constexpr uint8_t kClass[] = {0, 1, 2, 2, 3};
  const uint8_t c = kClass[a];
  b[45] = static_cast<uint8_t>((c << 4) | (b[45] & 0x0F));
  // Class 0 (effect 0) sets byte 122 to 1, zeroes byte 45 entirely and writes nothing else.
  if (c == 0) {
    b[122] = 1;
    b[45] = 0;
    return;
  }
  b[122] = 0;
  const MsLedRec& e = mode.Led[a];
  // withColour is true for variant D and false for variant E.
  if (withColour) {
    if (c == 1) {
      b[48] = Lo(e.dwBrightness);
      PutColour(b, 49, e.clr[0], ms.byRGBIndex);
      b[46] = 1;
    } else if (c == 2) {
      b[52] = Lo(e.dwSpeed);
      if (a == 3) {
        b[46] = 3;
      } else {
        PutColour(b, 49, e.clr[0], ms.byRGBIndex);
        b[46] = 1;
      }
    } else {
      b[76] = Lo(e.dwSpeed);
    }
    // With nShowDpiColor off, the low nibble of byte 45 is cleared.
    if (ms.nShowDpiColor == 0) b[45] &= 0xF0;
    return;
  }
  b[46] = 2;
  if (c == 1) {
    b[48] = Lo(e.dwBrightness);
    // Without colour, class 1 forces byte 45 to 0x11 after writing the brightness.
    b[45] = 0x11;
    return;
  }
  if (c == 2) {
    b[52] = Lo(e.dwSpeed);
    if (a == 3) b[46] = 3;
  } else {
    b[76] = Lo(e.dwSpeed);
  }
  // The three low bytes of dwColorNum are p0, p1 and p2. p0's low nibble goes into byte 45, p1
  // goes to byte 77 when p0 is 2 or 3, and p2 goes to byte 78 only when p0 is 3.
  const uint8_t p0 = Lo(e.dwColorNum), p1 = Lo(e.dwColorNum >> 8), p2 = Lo(e.dwColorNum >> 16);
  b[45] = static_cast<uint8_t>((b[45] & 0xF0) | (p0 & 0x0F));
  if (p0 == 2 || p0 == 3) b[77] = p1;
  if (p0 == 3) b[78] = p2;
}

}  // namespace

void Encode8948DpiAndRate(std::span<uint8_t, k8948BlockLen> b, const ModeRec& mode, int curLevel,
                          const Block8948Model& model) {
  const MsModel& ms = *model.ms;
  b[0] = 0x64;
  // The rate nibble is rewritten only when the model shows the USB rate, or on a reset with
  // nSetUsbRateOnReset; otherwise it keeps the value read.
  if (ms.nShowUsbRate != 0 || (ms.nSetUsbRateOnReset != 0 && model.reset))
    b[block8948::kRateFlags] =
        static_cast<uint8_t>((b[block8948::kRateFlags] & 0xF0) | RateCode(mode.dwReportRate));
  const bool separate = mode.bXYSeparate != 0;
  // Bit 7 is always rewritten from the record, whatever happened to the rate.
  b[block8948::kRateFlags] =
      static_cast<uint8_t>((b[block8948::kRateFlags] & 0x7F) | (separate ? 0x80 : 0));
  // A negative curLevel, meaning the level was not learned, falls back to the sensor's default
  // level.
  const int c = curLevel < 0 ? static_cast<int>(model.defaultLevel) : curLevel;
  b[block8948::kLevels] = LevelByte(mode, c);
  const int n = EnabledLevels(mode, kLevels);
  // Bits n-7 mark unused levels, truncated to a byte. Example: n = 3 gives 0xF8, and n = 8 gives
  // 0x00.
  b[block8948::kUnused] = static_cast<uint8_t>(0xFF << n);
  // All 16 code bytes are cleared, then the enabled levels are packed from byte 5. Eight levels
  // with X and Y fill exactly 16 bytes.
  std::fill_n(b.begin() + block8948::kDpi, block8948::kDpiLen, uint8_t{0});
  size_t at = block8948::kDpi;
  for (size_t i = 0; i < kLevels; ++i) {
    if (mode.Dpi[i].dwOff != 0) continue;
    b[at++] = static_cast<uint8_t>(HardwareDpiCode(model.steps, mode.Dpi[i].dwX) & 0xFF);
    if (separate) b[at++] = static_cast<uint8_t>(HardwareDpiCode(model.steps, mode.Dpi[i].dwY) & 0xFF);
  }
  // Colours are written for all eight levels, including switched-off ones.
  for (size_t i = 0; i < kLevels; ++i) {
    const COLORREF clr = mode.Dpi[i].clr == kAlmostBlack ? 0 : mode.Dpi[i].clr;
    PutColour(b, block8948::kDpiColour + 3 * i, clr, ms.byDPIRGBIndex);
  }
}

// The checks run in order, so low nibble 3 wins over high byte 3. Example: 0x0301 gives kB, 0x0201
// gives kD and 0x0102 gives kE.
Lighting8948 Lighting8948Of(int32_t msFw) {
  const int32_t nibble = msFw & 0x0F;
  const int32_t high = msFw >> 8;
  if (nibble == 3) return Lighting8948::kA;
  if (high == 3) return Lighting8948::kB;
  if (nibble == 1 || nibble == 2) {
    if (high == 0) return Lighting8948::kC;
    if (high == 2) return Lighting8948::kD;
    return Lighting8948::kE;
  }
  return Lighting8948::kNone;
}

void Encode8948Lighting(std::span<uint8_t, k8948BlockLen> block, Lighting8948 variant,
                        const ModeRec& mode, const MsModel& ms) {
  switch (variant) {
    case Lighting8948::kA: EncodeEffectTable(block, EffectColumn::kA, mode, ms); break;
    case Lighting8948::kC: EncodeEffectTable(block, EffectColumn::kC, mode, ms); break;
    case Lighting8948::kB: EncodeTwoZones(block, mode, ms); break;
    case Lighting8948::kD: EncodeSingleEffect(block, true, mode, ms); break;
    case Lighting8948::kE: EncodeSingleEffect(block, false, mode, ms); break;
    case Lighting8948::kNone: break;
  }
}

size_t ResetByte8948(int32_t msFw) { return (msFw & 0x0F) == 3 ? 114 : 122; }

// Counts usable levels (unused bit clear) until the count equals the 1-based position. Example:
// levels 0x25 and unused 0xFA leave levels 0 and 2 usable, and position 2 gives level 2. Position
// 0 always gives nullopt.
std::optional<int> CurrentLevel8948(uint8_t levels, uint8_t unused) {
  const int h = levels >> 4;
  int usable = 0;
  for (int j = 0; j < 8; ++j) {
    if (((unused >> j) & 1) != 0) continue;
    if (++usable == h) return j;
  }
  return std::nullopt;
}

}  // namespace varnel
