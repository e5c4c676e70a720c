/*
 * Plays one effect record as a colour and brightness per key. Start checks the record against its
 * kind's layout, copies it and seeds per-kind state. Step advances that state once per timer tick,
 * and OnKeyPress changes it for the kinds that react to keys. The running state lives in the
 * record's own words (positions, phases, per-key brightness), read and written through W, so
 * Record() shows it; m_colour and m_bright are only the frame drawn from it. Start and every
 * non-static Step end in Frame, which redraws without advancing.
 */
#include "lighting/LedAnimation.h"

#include <algorithm>

namespace varnel {

using namespace led_layout;

namespace {

// RandomColour indexes this table with Below(entries), so callers pass 4, 5 or 6 to draw from a
// front part of it.
constexpr COLORREF kPalette[] = {kLedRed, kLedGreen, kLedBlue, kLedMagenta, kLedCyan, kLedYellow};
constexpr int32_t kRunBrightness = 200;  // the head of the running light (kind 5)
// Lit keys of kind 5 lose this much a tick; from the head's 200 a key goes dark after 25 ticks,
// which sets the trail length.
constexpr int32_t kRunFade = 8;
constexpr int32_t kBreathStep = 6;
constexpr int32_t kTwinkleFade = 20;
constexpr size_t kTwinkleKeys = 7;
constexpr int32_t kPhaseAdvance = 4;
constexpr int32_t kWaveKeyWidth = 12;  // picture pixels per wave step across the keyboard

bool IsUnitKind(int kind) {
  return kind == 7 || kind == 13 || kind == 14 || kind == 28 || kind == 30 || kind == 37;
}
bool IsPerKeyKind(int kind) { return kind == 17 || kind == 18 || kind == 20 || kind == 24; }
bool IsStaticKind(int kind) { return kind == 0 || kind == 1 || kind == 23; }

std::vector<COLORREF> RecordColours(const std::vector<int32_t>& w, int countAt, int coloursAt,
                                 size_t max) {
  // The count word is read as 0 when negative and capped at max: a count of 9 with max 7 yields 7
  // colours.
  const size_t n = std::min(static_cast<size_t>(std::max(w[static_cast<size_t>(countAt)], 0)),
                            max);
  std::vector<COLORREF> out;
  for (size_t i = 0; i < n; ++i)
    out.push_back(static_cast<COLORREF>(w[static_cast<size_t>(coloursAt) + i]));
  return out;
}

}  // namespace

std::span<const COLORREF> LedRandomPalette() { return kPalette; }

LedAnimation::LedAnimation(std::span<const KeyItem> keys, LedRandom& random, bool fullBrightness)
    : m_keys(keys),
      m_random(random),
      m_fullBrightness(fullBrightness),
      m_colour(keys.size(), 0),
      m_bright(keys.size(), 0) {}

int32_t LedAnimation::IntervalMs() const {
  return m_running ? std::max(m_rec.IntervalMs(), 0) : 0;
}

void LedAnimation::Stop() {
  m_running = false;
  m_reactsToKeys = false;
  std::fill(m_colour.begin(), m_colour.end(), 0);
}

COLORREF LedAnimation::RandomColour(uint32_t entries) {
  COLORREF c;
  do {
    c = kPalette[m_random.Below(entries)];
  } while (c == m_lastRandom && entries > 1);
  m_lastRandom = c;
  return c;
}

COLORREF LedAnimation::ColourOrRandom(int colourAt, int randomAt, uint32_t entries) {
  return W(randomAt) != 0 ? RandomColour(entries) : static_cast<COLORREF>(W(colourAt));
}

void LedAnimation::Light(size_t key, COLORREF colour, int32_t brightness) {
  // Paths and unit keys come from record words that Start does not check one by one, so
  // out-of-range indexes are ignored here.
  if (key >= m_keys.size()) return;
  m_colour[key] = colour;
  m_bright[key] = std::clamp(brightness, 0, 255);
}

void LedAnimation::Fade(int32_t step) {
  for (size_t k = 0; k < m_keys.size(); ++k) {
    // Only lit keys fade; one reaching 0 or below is also made dark, which ends the trails of
    // kinds 5, 16 and 19.
    if (m_colour[k] == 0) continue;
    m_bright[k] -= step;
    if (m_bright[k] <= 0) {
      m_bright[k] = 0;
      m_colour[k] = 0;
    }
  }
}

bool LedAnimation::Start(const LedRecord& record) {
  // Per-key record words exist for kLedMaxKeys keys only, so larger pictures are refused.
  if (m_keys.size() > kLedMaxKeys) return false;
  if (record.w.size() < kRecHeaderWords ||
      record.SizeBytes() != static_cast<int32_t>(record.w.size() * 4))
    return false;
  const int kind = record.Kind();
  // Records too short for their kind's layout are refused rather than read past their end.
  const size_t need =
      kind == 0 ? size_t{kRecHeaderWords} : static_cast<size_t>(LedRecordBytes(kind) / 4);
  if (need != 0 && record.w.size() < need) return false;
  // A kind with layout size 0 falls to WaveFrame in Frame's default branch, so it must hold at
  // least the wave words.
  if (need == 0 && kind != 0 && record.w.size() < static_cast<size_t>(kWaveEnd)) return false;

  // Nothing has changed before this point, so a refused record leaves the running animation as it
  // was.
  m_rec = record;
  // Kind 3 starts at its own breathing level; other kinds use 255 or 200, and kinds 5, 16, 19 and
  // 21 zero it below.
  const int32_t bright = kind == 3 ? W(kBrightness) : (m_fullBrightness ? 255 : 200);
  std::fill(m_bright.begin(), m_bright.end(), std::clamp(bright, 0, 255));
  std::fill(m_colour.begin(), m_colour.end(), 0);
  m_reactsToKeys = kind == 17 || kind == 18 || kind == 19 || kind == 20 || kind == 24;
  m_lastRandom = 0xFFFFFFFF;

  switch (kind) {
    case 3:
      // Random breathing colours are chosen per key once here; Frame for kind 3 leaves colours
      // alone, so they last the whole run.
      if (W(kRandom) != 0)
        for (auto& c : m_colour) c = RandomColour(4);
      break;
    case 5:
      W(kRunPos) = 0;
      std::fill(m_bright.begin(), m_bright.end(), 0);
      if (W(kRunLength) > 0)
        Light(static_cast<size_t>(W(kRunPath)), ColourOrRandom(kRunColour, kRunRandom, 4),
              kRunBrightness);
      break;
    case 16:
    case 21:
      std::fill(m_bright.begin(), m_bright.end(), 0);
      break;
    case 17:
    case 18:
    case 20:
    case 24:
      // Kind 24 starts every key lit at kPkMax in a chosen colour, while 17, 18 and 20 start dark;
      // kPkStarted tells Step whether the colours of kinds 18 and 24 are already picked.
      W(kPkStarted) = 0;
      for (size_t k = 0; k < kLedMaxKeys; ++k) {
        W(kPkBright + static_cast<int>(k)) = kind == 24 ? W(kPkMax) : 0;
        W(kPkColours + static_cast<int>(k)) =
            kind == 24 ? static_cast<int32_t>(ColourOrRandom(kPkColour, kPkRandom, 6)) : 0;
      }
      if (kind == 24) W(kPkStarted) = 1;
      break;
    case 19:
      std::fill(m_bright.begin(), m_bright.end(), 0);
      for (int h = 0; h < kHeadCount; ++h)
        W(kHdColours + h) = static_cast<int32_t>(ColourOrRandom(kHdColour, kHdRandom, 6));
      break;
    default:
      break;
  }
  Frame();
  m_running = true;
  return true;
}

void LedAnimation::Frame() {
  const int kind = m_rec.Kind();
  switch (kind) {
    case 0:
      std::fill(m_colour.begin(), m_colour.end(), 0);
      break;
    case 3: {
      const auto colours = RecordColours(m_rec.w, kColourCount, kColours, 7);
      if (W(kRandom) == 0 && !colours.empty()) {
        const size_t i = static_cast<size_t>(std::max(W(kColourIndex), 0)) % colours.size();
        std::fill(m_colour.begin(), m_colour.end(), colours[i]);
      }
      std::fill(m_bright.begin(), m_bright.end(), std::clamp(W(kBrightness), 0, 255));
      break;
    }
    case 4: {
      const auto colours = RecordColours(m_rec.w, kCycleCount, kCycleColours, 7);
      if (colours.empty()) break;
      const size_t i = static_cast<size_t>(std::max(W(kCycleIndex), 0)) % colours.size();
      std::fill(m_colour.begin(), m_colour.end(), colours[i]);
      std::fill(m_bright.begin(), m_bright.end(), std::clamp(W(kCycleBright), 0, 255));
      break;
    }
    case 5:
    case 16:
    case 21:
      break;  // their ticks light and fade keys themselves
    case 19:
      // Earlier head keys are not cleared here but faded in Step, which leaves a trail; the length
      // test guards the modulo.
      for (int h = 0; h < kHeadCount && W(kHdLength) > 0; ++h) {
        const int32_t pos = W(kHdPos + h) % W(kHdLength);
        Light(static_cast<size_t>(W(kHdPath + pos)), static_cast<COLORREF>(W(kHdColours + h)),
              W(kHdBright));
      }
      break;
    case 22: {
      const auto colours = RecordColours(m_rec.w, kPhCount, kPhColours, 5);
      for (size_t k = 0; k < m_keys.size(); ++k) {
        // Each key reads its own phase word, so keys whose start phases differ show different
        // points of the gradient.
        m_colour[k] = GradientAt(colours, W(kPhSteps), W(kPhKeys + static_cast<int>(k)));
        m_bright[k] = std::clamp(W(kPhBright), 0, 255);
      }
      break;
    }
    case 23:
      std::fill(m_colour.begin(), m_colour.end(), 0);
      for (int u = 0; u < std::min(W(kFxCount), kMaxRecordUnits); ++u) {
        const int at = kFxUnits + u * kUnitWords;
        for (int k = 0; k < std::min(W(at + kUnitKeyCount), 30); ++k)
          Light(static_cast<size_t>(W(at + k)), static_cast<COLORREF>(W(at + kUnitColour)),
                W(kFxBright));
      }
      break;
    default:
      if (IsUnitKind(kind))
        UnitFrame();
      else if (IsPerKeyKind(kind))
        PerKeyFrame();
      else
        WaveFrame();
      break;
  }
}

void LedAnimation::WaveFrame() {
  const auto colours = RecordColours(m_rec.w, kWaveCount, kWaveColours, 7);
  for (size_t k = 0; k < m_keys.size(); ++k) {
    const Rect& rc = m_keys[k].rc;
    // Keys are placed by the centre of their rectangle: left 120 and right 144 give 132 and column
    // 11, so keys in one 12-pixel band share a colour.
    const int64_t column = (rc.left + rc.right) / 2 / kWaveKeyWidth;
    m_colour[k] = GradientAt(colours, kLedGradientSteps, column + W(kWavePhase));
    m_bright[k] = std::clamp(W(kWaveBright), 0, 255);
  }
}

void LedAnimation::UnitFrame() {
  const auto colours = RecordColours(m_rec.w, kUnColourCount, kUnColours, 7);
  std::fill(m_colour.begin(), m_colour.end(), 0);
  for (int u = 0; u < std::min(W(kUnCount), kMaxRecordUnits); ++u) {
    const int at = kUnUnits + u * kUnitWords;
    const COLORREF c = GradientAt(colours, W(kUnSteps), W(at + kUnitState));
    // Writing the colour back lets Record() show each unit's current colour.
    W(at + kUnitColour) = static_cast<int32_t>(c);
    for (int k = 0; k < std::min(W(at + kUnitKeyCount), 30); ++k)
      Light(static_cast<size_t>(W(at + k)), c, W(kUnBright));
  }
}

void LedAnimation::PerKeyFrame() {
  for (size_t k = 0; k < m_keys.size() && k < kLedMaxKeys; ++k) {
    const int32_t b = W(kPkBright + static_cast<int>(k));
    const auto c = static_cast<COLORREF>(W(kPkColours + static_cast<int>(k)));
    m_colour[k] = b > 0 ? c : 0;
    m_bright[k] = std::clamp(b, 0, 255);
  }
}

void LedAnimation::Step() {
  if (!m_running) return;
  const int kind = m_rec.Kind();
  if (IsStaticKind(kind)) return;
  switch (kind) {
    case 3: {
      const int32_t count = W(kColourCount);
      // Brightness moves kBreathStep a tick in the current direction and turns at kMax and kMin,
      // and the colour advances only at the bottom: from 204 going down, 34 ticks reach 0, then
      // the direction flips and the next colour shows.
      int32_t b = W(kBrightness) + kBreathStep * (W(kDirection) >= 0 ? 1 : -1);
      if (W(kDirection) >= 0 && b >= W(kMax)) {
        b = W(kMax);
        W(kDirection) = -1;
      } else if (W(kDirection) < 0 && b <= W(kMin)) {
        b = W(kMin);
        W(kDirection) = 1;
        W(kColourIndex) = count > 1 ? (W(kColourIndex) + 1) % count : 0;
      }
      W(kBrightness) = b;
      break;
    }
    case 4:
      if (W(kCycleCount) > 0) W(kCycleIndex) = (W(kCycleIndex) + 1) % W(kCycleCount);
      break;
    case 5:
      // Fading first dims the previous head; then the next path key lights at head brightness,
      // wrapping at the path's end.
      Fade(kRunFade);
      if (W(kRunLength) > 0) {
        W(kRunPos) = (W(kRunPos) + 1) % W(kRunLength);
        Light(static_cast<size_t>(W(kRunPath + W(kRunPos))),
              ColourOrRandom(kRunColour, kRunRandom, 4), kRunBrightness);
      }
      break;
    case 16: {
      Fade(kTwinkleFade);
      // n never exceeds the key count, so n distinct keys can always be found; with no keys the
      // loop does not run and Below never gets 0.
      const size_t n = std::min(kTwinkleKeys, m_keys.size());
      std::vector<size_t> chosen;
      while (chosen.size() < n) {
        const size_t k = m_random.Below(static_cast<uint32_t>(m_keys.size()));
        if (std::find(chosen.begin(), chosen.end(), k) != chosen.end()) continue;
        chosen.push_back(k);
        Light(k, ColourOrRandom(kTwColour, kTwRandom, 5), W(kTwBright));
      }
      break;
    }
    case 17:
    case 20:
      // Every per-key slot loses kPkStep a tick down to 0, so a pressed key flashes at kPkMax and
      // fades.
      for (size_t k = 0; k < kLedMaxKeys; ++k) {
        int32_t& b = W(kPkBright + static_cast<int>(k));
        b = std::max(b - W(kPkStep), 0);
      }
      break;
    case 18:
    case 24:
      for (size_t k = 0; k < kLedMaxKeys; ++k) {
        // Kind 18 picks its colours on its first tick; kind 24 already did so in Start, so its
        // colours are kept.
        if (W(kPkStarted) == 0)
          W(kPkColours + static_cast<int>(k)) =
              static_cast<int32_t>(ColourOrRandom(kPkColour, kPkRandom, 6));
        int32_t& b = W(kPkBright + static_cast<int>(k));
        b = std::min(b + W(kPkStep), W(kPkMax));
      }
      W(kPkStarted) = 1;
      break;
    case 19:
      Fade(W(kHdFade));
      for (int h = 0; h < kHeadCount && W(kHdLength) > 0; ++h)
        W(kHdPos + h) = (W(kHdPos + h) + 1) % W(kHdLength);
      break;
    case 21: {
      if (!m_keys.empty())
        for (int32_t i = 0; i < W(kRnCount); ++i)
          Light(m_random.Below(static_cast<uint32_t>(m_keys.size())),
                ColourOrRandom(kRnColour, kRnRandom, 6), W(kRnStart));
      for (size_t k = 0; k < m_keys.size(); ++k) {
        if (m_colour[k] == 0) continue;
        m_bright[k] -= W(kRnStep);
        if (m_bright[k] < 1) {
          m_bright[k] = 0;
          m_colour[k] = 0;
        }
      }
      break;
    }
    case 22: {
      // Phases wrap at the whole gradient: 5 colours of 32 steps give 160, so 158 becomes 2; an
      // empty gradient leaves phases alone.
      const int32_t length = W(kPhCount) * W(kPhSteps);
      for (size_t k = 0; k < kLedMaxKeys && length > 0; ++k) {
        int32_t& phase = W(kPhKeys + static_cast<int>(k));
        phase = (phase + kPhaseAdvance) % length;
      }
      break;
    }
    default:
      if (IsUnitKind(kind)) {
        const int32_t cycle = std::max(W(kUnColourCount) * W(kUnSteps), 1);
        for (int u = 0; u < std::min(W(kUnCount), kMaxRecordUnits); ++u) {
          int32_t& state = W(kUnUnits + u * kUnitWords + kUnitState);
          state = (state + 1) % cycle;
        }
      } else {
        // The wave moves at least one step a tick and wraps at one kLedGradientSteps span per
        // colour.
        W(kWavePhase) += std::max(W(kWaveStep), 1);
        const int32_t cycle = std::max(W(kWaveCount), 1) * kLedGradientSteps;
        W(kWavePhase) %= cycle;
      }
      break;
  }
  Frame();
}

void LedAnimation::OnKeyPress(size_t key) {
  if (!m_running || !m_reactsToKeys || key >= m_keys.size() || key >= kLedMaxKeys) return;
  const int kind = m_rec.Kind();
  const int k = static_cast<int>(key);
  switch (kind) {
    case 17:
    case 20:
      W(kPkBright + k) = W(kPkMax);
      W(kPkColours + k) = static_cast<int32_t>(ColourOrRandom(kPkColour, kPkRandom, 6));
      break;
    case 18:
    case 24:
      W(kPkBright + k) = 0;  // the key goes dark and rises again
      break;
    case 19:
      // Kind 19 has no per-key words: the key is lit directly and fades with the trail, so
      // PerKeyFrame is skipped.
      Light(key, ColourOrRandom(kHdColour, kHdRandom, 6), W(kHdBright));
      return;
    default:
      return;
  }
  PerKeyFrame();
}

}  // namespace varnel
