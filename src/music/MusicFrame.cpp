// The keyboard of the music effects.
#include "music/MusicFrame.h"

#include <algorithm>

#include "config/AppConfig.h"
#include "config/DeviceModel.h"
#include "config/KbKeys.h"

namespace varnel {

namespace {

// LedAt looks positions up in cells of 4 × 4 picture units.
constexpr int kGridCell = 4;

}  // namespace

COLORREF ScaleColour(COLORREF c, float scale) {
  // Each channel is scaled and truncated; for example, 200 at 0.7 gives 140.
  const auto part = [scale](uint8_t v) { return static_cast<uint32_t>(static_cast<float>(v) * scale); };
  return MakeRgb(part(RedOf(c)), part(GreenOf(c)), part(BlueOf(c)));
}

// The frame holds three bytes per LED. rgbIndex gives the place of red, green and blue within the
// triple, so {1, 0, 2} puts green first. A place of 3 or more drops that channel, and an LED past
// the frame is ignored.
void PutLedColour(MusicFrame& frame, size_t led, COLORREF colour,
                  const std::array<uint8_t, 3>& rgbIndex) {
  if (led >= kMusicLeds) return;
  const std::array<uint8_t, 3> parts{RedOf(colour), GreenOf(colour), BlueOf(colour)};
  for (size_t c = 0; c < 3; ++c)
    if (rgbIndex[c] < 3) frame[3 * led + rgbIndex[c]] = parts[c];
}

MusicKeyboard MusicKeyboard::FromConfig() {
  std::vector<MusicKey> keys;
  // The table is read up to its first entry with dwFunc 0. Keys whose LED index lies outside the
  // frame are left out.
  for (const KeyItem& e : g_defKEY) {
    if (e.dwFunc == 0) break;
    if (e.dwLedInx < kMusicLeds) keys.push_back({e.rc, static_cast<uint8_t>(e.dwLedInx)});
  }
  std::array<uint8_t, 256> ledOfVk;
  ledOfVk.fill(kNoLed);
  // Each virtual key 1..255 found in the key table maps to its LED; all others, and 0, stay
  // kNoLed.
  for (uint32_t vk = 1; vk < 256; ++vk) {
    const KbKeyMatch m = FindKbKeyByVk(vk);
    if (m.tableIndex < 0) continue;
    const uint32_t led = g_defKEY[static_cast<size_t>(m.tableIndex)].dwLedInx;
    if (led < kMusicLeds) ledOfVk[vk] = static_cast<uint8_t>(led);
  }
  const Rect& pic = gVar.Kb.rcKB;
  int width = pic.right - pic.left;
  int height = pic.bottom - pic.top;
  // Without a configured picture size, the right and bottom edges furthest out among the keys give
  // the size.
  if (width <= 0 || height <= 0) {
    // No picture size configured: the keys' extent.
    width = height = 0;
    for (const MusicKey& k : keys) {
      width = std::max(width, k.rc.right);
      height = std::max(height, k.rc.bottom);
    }
  }
  return MusicKeyboard(std::move(keys), ledOfVk, gVar.Kb.byRGBIndex, width, height, kMusicRowVks);
}

MusicKeyboard::MusicKeyboard(std::vector<MusicKey> keys, const std::array<uint8_t, 256>& ledOfVk,
                             const std::array<uint8_t, 3>& rgbIndex, int width, int height,
                             const std::array<uint8_t, kMusicRows>& rowVks)
    : m_keys(std::move(keys)),
      m_ledOfVk(ledOfVk),
      m_rgbIndex(rgbIndex),
      m_width(std::max(width, 1)),
      m_height(std::max(height, 1)) {
  // For example, width 900 gives 226 columns.
  m_gridW = m_width / kGridCell + 1;
  m_gridH = m_height / kGridCell + 1;
  m_grid.assign(static_cast<size_t>(m_gridW) * static_cast<size_t>(m_gridH), kNoLed);
  for (const MusicKey& k : m_keys) {
    // Each key's rectangle is stamped into every cell it covers, clipped to the grid. Where keys
    // overlap, the later key wins.
    const int x0 = std::max(k.rc.left, 0) / kGridCell, y0 = std::max(k.rc.top, 0) / kGridCell;
    const int x1 = std::min((k.rc.right - 1) / kGridCell, m_gridW - 1);
    const int y1 = std::min((k.rc.bottom - 1) / kGridCell, m_gridH - 1);
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) m_grid[static_cast<size_t>(y * m_gridW + x)] = k.led;
  }
  std::vector<Rect> rects;
  for (const MusicKey& k : m_keys) rects.push_back(k.rc);
  // Row r is anchored on the key of rowVks[r] and filled with the picture row through it, up to
  // kMusicRowKeys LEDs. A row whose anchor has no LED or no key stays empty.
  for (size_t r = 0; r < kMusicRows; ++r) {
    const uint8_t led = m_ledOfVk[rowVks[r]];
    const auto first = std::find_if(m_keys.begin(), m_keys.end(),
                                    [led](const MusicKey& k) { return k.led == led; });
    if (led == kNoLed || first == m_keys.end()) continue;
    const std::vector<size_t> row =
        PictureRowThrough(rects, static_cast<size_t>(first - m_keys.begin()));
    for (size_t i = 0; i < row.size() && i < kMusicRowKeys; ++i)
      m_rows[r].push_back(m_keys[row[i]].led);
  }
}

std::vector<uint8_t> MusicKeyboard::Leds(const EtKeys& keys) const {
  std::vector<uint8_t> leds;
  leds.reserve(keys.size());
  // Virtual keys without an LED are skipped, so the result may be shorter than the input.
  for (uint8_t vk : keys)
    if (m_ledOfVk[vk] != kNoLed) leds.push_back(m_ledOfVk[vk]);
  return leds;
}

uint8_t MusicKeyboard::LedAt(int x, int y) const {
  // Positions left of or above the picture, or past the grid, have no LED.
  if (x < 0 || y < 0) return kNoLed;
  const int gx = x / kGridCell, gy = y / kGridCell;
  if (gx >= m_gridW || gy >= m_gridH) return kNoLed;
  return m_grid[static_cast<size_t>(gy * m_gridW + gx)];
}

}  // namespace varnel
