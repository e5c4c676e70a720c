#pragma once
// The stop table of a slider: one pixel position on the bar per value, at most kMaxStops of them.
// A slider's value is always one of its stops; the widget only paints and forwards the pointer.
#include <optional>
#include <vector>

namespace varnel::ui {

class SliderStops {
 public:
  static constexpr int kMaxStops = 600;
  enum class Result { Ok, TooMany };

  // Builds the table for the values minimum … maximum (stop k stands for minimum + k; a range of
  // more than kMaxStops values keeps the first kMaxStops). The usable span runs from
  // a = thumbWidth / 2 to b = barWidth − rightMargin − thumbWidth / 2. A single value sits at a;
  // when the span has fewer pixels than there are values, TooMany and no stops. A maximum below
  // the minimum is taken as the minimum (one stop).
  Result SetRange(int minimum, int maximum, int barWidth, int thumbWidth, int rightMargin = 0);

  int Count() const { return static_cast<int>(m_stops.size()); }
  int Minimum() const { return m_minimum; }
  int Maximum() const { return m_maximum; }
  // Pixel position of a stop; 0 for an index outside the table.
  int StopX(int index) const;
  // The stop nearest to a pixel position (equal distances: the lower stop); −1 without stops.
  int IndexAt(int px) const;
  // The value of the stop nearest to px (the minimum without stops).
  int ValueAt(int px) const;
  // Pixel position of the stop of a value; nullopt for a value without a stop.
  std::optional<int> XOfValue(int value) const;

 private:
  int m_minimum = 0;
  int m_maximum = 0;
  std::vector<int> m_stops;
};

}  // namespace varnel::ui
