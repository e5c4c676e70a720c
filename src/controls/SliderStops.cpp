/*
 * Builds a slider's table of evenly spaced, rounded pixel positions, one per value, and maps
 * between pixels, stop indices and values through it. SetRange must run before any lookup. After
 * TooMany the table is empty, so IndexAt gives −1 and ValueAt gives the minimum.
 */
#include "controls/SliderStops.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace varnel::ui {

SliderStops::Result SliderStops::SetRange(int minimum, int maximum, int barWidth, int thumbWidth,
                                          int rightMargin) {
  m_minimum = minimum;
  m_maximum = maximum < minimum ? minimum : maximum;
  m_stops.clear();
  const int64_t values = int64_t{m_maximum} - m_minimum + 1;
  const int n = values > kMaxStops ? kMaxStops : static_cast<int>(values);
  const int a = thumbWidth / 2;
  const int b = barWidth - rightMargin - thumbWidth / 2;
  if (n == 1) {
    m_stops.push_back(a);
    return Result::Ok;
  }
  if (b - a + 1 < n) return Result::TooMany;
  m_stops.reserve(static_cast<size_t>(n));
  // Example: values 0–10 on a 120-pixel bar with a 10-pixel thumb give a = 5, b = 115 and step 11,
  // so the stops are 5, 16, …, 115.
  const double step = static_cast<double>(b - a) / static_cast<double>(n - 1);
  for (int i = 0; i < n - 1; ++i) {
    m_stops.push_back(static_cast<int>(std::floor(a + step * i + 0.5)));
  }
  // The last stop is set to b directly, so rounding can never leave it short of the end.
  m_stops.push_back(b);
  return Result::Ok;
}

int SliderStops::StopX(int index) const {
  if (index < 0 || index >= Count()) return 0;
  return m_stops[static_cast<size_t>(index)];
}

int SliderStops::IndexAt(int px) const {
  const int n = Count();
  if (n == 0) return -1;
  const int mid = n / 2;
  // The stops rise, so the nearest one lies in the half on px's side of the middle stop.
  const int first = px < m_stops[static_cast<size_t>(mid)] ? 0 : mid;
  const int last = px < m_stops[static_cast<size_t>(mid)] ? mid : n - 1;
  int best = first;
  int bestDistance = std::abs(px - m_stops[static_cast<size_t>(first)]);
  for (int i = first + 1; i <= last; ++i) {
    const int d = std::abs(px - m_stops[static_cast<size_t>(i)]);
    if (d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

int SliderStops::ValueAt(int px) const {
  const int index = IndexAt(px);
  return index < 0 ? m_minimum : m_minimum + index;
}

std::optional<int> SliderStops::XOfValue(int value) const {
  const int64_t index = int64_t{value} - m_minimum;
  if (index < 0 || index >= Count()) return std::nullopt;
  return m_stops[static_cast<size_t>(index)];
}

}  // namespace varnel::ui
