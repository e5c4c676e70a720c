// The colour stream.
#include "music/ColourStream.h"

namespace varnel {

StreamCycle HorizontalStreamCycle() {
  StreamCycle c;
  c.colours = {MakeRgb(200, 0, 0), MakeRgb(0, 0, 255), MakeRgb(0, 255, 0)};
  c.count = 3;
  c.hold = 120;
  c.fade = 450;
  return c;
}

StreamCycle FlowerStreamCycle() {
  StreamCycle c;
  c.colours = {MakeRgb(255, 0, 0),   MakeRgb(255, 0, 255), MakeRgb(255, 255, 0),
               MakeRgb(0, 255, 0),   MakeRgb(0, 0, 255),   MakeRgb(0, 255, 255)};
  c.count = 6;
  c.hold = 120;
  c.fade = 240;
  return c;
}

COLORREF StreamColour(const StreamCycle& cycle, int phase) {
  const int length = cycle.Length();
  if (length <= 0) return 0;
  // The phase is brought into 0 .. length - 1, negative phases included. For the horizontal cycle
  // (length 3 × 570 = 1710), phase -30 becomes 1680.
  phase %= length;
  if (phase < 0) phase += length;
  const int span = cycle.hold + cycle.fade;
  // Each colour owns hold + fade steps. For the horizontal cycle (span 570), phase 700 gives index
  // 1 and within 130, which is 10 steps into the fade from blue to green.
  const int index = phase / span;
  const int within = phase % span;
  const COLORREF from = cycle.colours[static_cast<size_t>(index)];
  if (within < cycle.hold) return from;
  const COLORREF to = cycle.colours[static_cast<size_t>((index + 1) % cycle.count)];
  const int t = within - cycle.hold;  // 0 .. fade - 1
  const auto mix = [&](uint8_t a, uint8_t b) {
    // The mix is integer interpolation. Since t stays below fade, the target colour itself is
    // reached only when the next span's hold begins.
    return static_cast<uint32_t>(a + (static_cast<int>(b) - static_cast<int>(a)) * t / cycle.fade);
  };
  return MakeRgb(mix(RedOf(from), RedOf(to)), mix(GreenOf(from), GreenOf(to)),
                 mix(BlueOf(from), BlueOf(to)));
}

void ColourStream::Load(std::vector<std::vector<uint8_t>> rows, const StreamCycle& cycle,
                        int rowGap) {
  m_rows = std::move(rows);
  m_cycle = cycle;
  m_phases.assign(m_rows.size(), 0);
  const int n = static_cast<int>(m_rows.size());
  for (int r = 0; r < n; ++r)
    m_phases[static_cast<size_t>(r)] = rowGap > 0 ? r * rowGap : r * cycle.Length() / n;
  Fill();
}

void ColourStream::Clear() {
  m_rows.clear();
  m_phases.clear();
  m_cycle = {};
  m_table.fill(0);
}

void ColourStream::Step() {
  const int length = m_cycle.Length();
  if (length <= 0) return;
  // After Clear the length is 0, so stepping does nothing and the table stays black.
  for (int& p : m_phases) p = (p + kStreamStep) % length;
  Fill();
}

void ColourStream::Fill() {
  // The table is cleared first so LEDs in no row stay black. An LED in several rows takes the
  // colour of the last of them.
  m_table.fill(0);
  for (size_t r = 0; r < m_rows.size(); ++r) {
    const COLORREF c = StreamColour(m_cycle, m_phases[r]);
    for (uint8_t led : m_rows[r])
      if (led < kMusicLeds) m_table[led] = c;
  }
}

}  // namespace varnel
