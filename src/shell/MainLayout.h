#pragma once
// Where the main window's controls stand: every rectangle in background-image pixels from the
// layout keys of [OPT] (and [MS] ModeSp), scaled when the large-UI flag is on.
#include <array>

#include "config/ValueFormats.h"
#include "controls/UiScale.h"

namespace varnel {

struct GVar;

// The navigation pages, numbered as the navigation buttons are.
enum NaviPage : int {
  kPageLight = 1,
  kPageDpi = 2,
  kPageSetting = 3,
  kPageLod = 4,
  kPageMacro = 5,
  kPageTrajectory = 6,
  kPageKbSetting = 7,
  kPageSupport = 8,
  kPageMusic = 9,
};
inline constexpr int kNaviPages = 9;
inline constexpr int kNaviSlots = 10;

// Device kinds of the window (m_nCurDev): 0 none, 1 mouse, 2 keyboard, 3 pad.
inline constexpr int kDevNone = 0, kDevMouse = 1, kDevKeyboard = 2, kDevPad = 3;

struct MainLayout {
  Rect minBtn, exitBtn, cfgBtn;
  Rect resetBtn, applyBtn;
  std::array<Rect, kNaviSlots> navi{};
  std::array<Rect, 3> devSel{};
  Rect subDlg;       // the pages
  Rect keyMsDlg;     // the key page
  int profileGpY = 0;
  Rect profileList;
  Rect addBtn, delBtn, editBtn;
  std::array<Rect, 3> modeBtn{};
  Rect version;
  Rect language;
  Rect web;
  Rect powerBand;
  Rect menuItem;     // size of one row of the profile edit menu
};

// bgWidth: width of the background image (skin pixels); modeCount: the sensor's modes (the mode
// buttons stand wider apart for exactly two).
MainLayout ComputeLayout(const GVar& g, int bgWidth, int modeCount, const UiMetrics& metrics);

}  // namespace varnel
