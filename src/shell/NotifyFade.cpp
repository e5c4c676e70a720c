/*
 * Runs the notify popup's show, hold and fade cycle as a small state machine. Each call returns a
 * NotifyAction, which lists the timers the window should stop and start, the opacity to set and
 * whether to hide. Helpers place the popup, split it into text bands and shrink a font until the
 * text fits.
 */
#include "shell/NotifyFade.h"

namespace varnel {

NotifyAction NotifyFade::Show() {
  m_opacity = kNotifyOpacity;
  m_visible = true;
  m_fading = false;
  NotifyAction a;
  // Stopping both timers lets a popup shown again mid-hold or mid-fade restart from full opacity.
  a.stopTimers = {kNotifyHoldTimer, kNotifyFadeTimer};
  a.opacity = m_opacity;
  a.startTimer = kNotifyHoldTimer;
  a.startMs = kNotifyHoldMs;
  return a;
}

NotifyAction NotifyFade::OnTimer(int id) {
  NotifyAction a;
  if (!m_visible) return a;
  if (id == kNotifyHoldTimer && !m_fading) {
    m_fading = true;
    a.stopTimers = {kNotifyHoldTimer};
    a.startTimer = kNotifyFadeTimer;
    a.startMs = kNotifyFadeMs;
  } else if (id == kNotifyFadeTimer && m_fading) {
    // The tick reports the opacity from before this step's decrement.
    a.opacity = m_opacity;
    m_opacity -= kNotifyFadeStep;
    if (m_opacity <= kNotifyHideOpacity) {
      m_visible = false;
      m_fading = false;
      a.stopTimers = {kNotifyFadeTimer};
      a.hide = true;
    }
  }
  return a;
}

Point NotifyPopupPos(const Point& configured, const Rect& mainWindow, int width, int height) {
  // A configured position is used only when both coordinates are nonzero; otherwise the popup is
  // centred on the main window.
  if (configured.x != 0 && configured.y != 0) return configured;
  return {mainWindow.left + (mainWindow.right - mainWindow.left - width) / 2,
          mainWindow.top + (mainWindow.bottom - mainWindow.top - height) / 2};
}

std::vector<Rect> NotifyBands(int width, int height, bool hasSecond) {
  const int n = hasSecond ? 4 : 3;
  std::vector<Rect> bands;
  // Integer division gives equal bands, e.g. height 100 with 3 bands: 0–33, 33–66, 66–100.
  for (int i = 0; i < n; ++i) bands.push_back({0, height * i / n, width, height * (i + 1) / n});
  return bands;
}

int ShrinkToFit(int pixels, int available, const std::function<int(int)>& widthAt, int minPixels) {
  int px = pixels;
  while (px > minPixels && widthAt(px) > available) --px;
  return px;
}

}  // namespace varnel
