/*
 * Maps a progress position to the scaled width of the fill image.
 */
#include "shell/ProgressRule.h"

namespace varnel {

int ProgressPosition(int requested) {
  return requested < kProgressMin || requested > kProgressMax ? 0 : requested;
}

int ProgressFillWidth(int position, const UiMetrics& metrics) {
  const int p = ProgressPosition(position);
  // Position 50 gives 45 + 50*441/100 = 265 skin pixels before Px.
  return metrics.Px(kProgressFillStart +
                    p * (kProgressFillEnd - kProgressFillStart) / kProgressMax);
}

}  // namespace varnel
