#pragma once
// The notification popup's timing and layout: it shows at a fixed opacity, holds for a moment,
// then fades out in small steps and hides. The popup drives its two timers from the answers of
// NotifyFade, so the whole sequence can be followed without a clock.
#include <functional>
#include <vector>

#include "config/ValueFormats.h"

namespace varnel {

inline constexpr int kNotifyHoldTimer = 1204;
inline constexpr int kNotifyFadeTimer = 1205;
inline constexpr int kNotifyHoldMs = 400;
inline constexpr int kNotifyFadeMs = 20;
inline constexpr int kNotifyOpacity = 200;     // of 255, when shown
inline constexpr int kNotifyFadeStep = 10;     // opacity lost per fade tick
inline constexpr int kNotifyHideOpacity = 10;  // at or below this the popup hides

// What the popup does after Show or a timer tick.
struct NotifyAction {
  std::vector<int> stopTimers;
  int startTimer = 0;  // 0: none
  int startMs = 0;
  int opacity = -1;  // opacity to apply (0 … 255), -1: leave it
  bool hide = false;
};

class NotifyFade {
 public:
  NotifyAction Show();
  NotifyAction OnTimer(int id);
  int Opacity() const { return m_opacity; }
  bool Visible() const { return m_visible; }

 private:
  int m_opacity = kNotifyOpacity;
  bool m_visible = false;
  bool m_fading = false;
};

// The popup's top-left corner: the configured position, or centred over the main window when
// either coordinate is 0.
Point NotifyPopupPos(const Point& configured, const Rect& mainWindow, int width, int height);

// The text bands of the popup, top to bottom: title, main value, [second value,] footer.
std::vector<Rect> NotifyBands(int width, int height, bool hasSecond);

// The largest pixel size from `pixels` down whose text fits `available` pixels (widthAt gives the
// text's width at a size); never below minPixels.
int ShrinkToFit(int pixels, int available, const std::function<int(int)>& widthAt,
                int minPixels = 8);

}  // namespace varnel
