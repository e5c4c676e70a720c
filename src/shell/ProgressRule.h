#pragma once
// The progress window's numbers: the position (0 … 100) and how much of the fill image shows.
#include "controls/UiScale.h"

namespace varnel {

inline constexpr int kProgressMin = 0, kProgressMax = 100;
inline constexpr int kProgressFillStart = 45;  // skin x of the fill's left cap (position 0)
inline constexpr int kProgressFillEnd = 486;   // skin x of the fill at position 100

// A position outside 0 … 100 counts as 0.
int ProgressPosition(int requested);
// The drawn width of the fill image at a position.
int ProgressFillWidth(int position, const UiMetrics& metrics);

}  // namespace varnel
