/*
 * Builds every control rectangle of the main window from the layout values in GVar, combined with
 * fixed sizes and offsets. Several rectangles are placed relative to ones computed earlier, so the
 * order of the assignments matters. All positions are worked out in unscaled pixels first. Only
 * when the large-UI flag is on is each rectangle, and the profile group's y, scaled at the end.
 */
#include "shell/MainLayout.h"

#include "config/AppConfig.h"

namespace varnel {

namespace {

// Turns an origin and a size into edges, e.g. Sized(10, 20, 13, 16) gives {10, 20, 23, 36}.
Rect Sized(int left, int top, int width, int height) {
  return {left, top, left + width, top + height};
}
// A rectangle counts as set only with a positive width and height, so a zeroed one falls back.
bool IsSet(const Rect& r) { return r.right > r.left && r.bottom > r.top; }

}  // namespace

MainLayout ComputeLayout(const GVar& g, int bgWidth, int modeCount, const UiMetrics& m) {
  MainLayout l;
  l.minBtn = Sized(g.ptMinBtn.x, g.ptMinBtn.y, 13, 16);
  // The exit button starts 27 px after the minimise button's right edge.
  l.exitBtn = Sized(l.minBtn.right + 27, g.ptMinBtn.y, 13, 16);
  // The settings button stands as far left of the minimise button as the exit button right of it.
  l.cfgBtn = Sized(l.minBtn.left - 27 - 13, g.ptMinBtn.y, 13, 16);
  l.resetBtn = Sized(g.ptResetBtn.x, g.ptResetBtn.y, 116, 27);
  l.applyBtn = Sized(l.resetBtn.right + 4, g.ptResetBtn.y, 110, 27);

  // Each navigation button copies rcNavi's size, and the next one starts nNaviSpc past the last
  // right edge. With rcNavi 100..160 and a spacing of 5, the second button spans 165..225.
  const int naviW = g.rcNavi.right - g.rcNavi.left, naviH = g.rcNavi.bottom - g.rcNavi.top;
  int x = g.rcNavi.left;
  for (Rect& r : l.navi) {
    r = Sized(x, g.rcNavi.top, naviW, naviH);
    x = r.right + g.nNaviSpc;
  }
  l.devSel[0] = {280, 32, 341, 58};
  l.devSel[1] = Sized(l.devSel[0].right + 15, 32, 61, 26);
  l.devSel[2] = Sized(l.devSel[1].right + 5, 32, 61, 26);

  l.subDlg = g.rcSubDlg;
  // A known background width replaces the page area's right edge; 0 or less keeps rcSubDlg.
  if (bgWidth > 0) l.subDlg.right = bgWidth;
  l.keyMsDlg = Sized(g.ptKeyMsDlg.x, g.ptKeyMsDlg.y, 240, 290);
  l.profileGpY = g.nProfileGpY;

  l.profileList = {27, 145, 247, 305};
  l.addBtn = Sized(l.profileList.left, l.profileList.bottom + 15, 22, 22);
  l.delBtn = Sized(l.addBtn.right + 10, l.addBtn.top, 22, 22);
  l.editBtn = Sized(l.delBtn.right + 10, l.addBtn.top, 22, 22);

  // Spacing is [MS] ModeSp when nonzero, else 100 for exactly two modes and 64 otherwise.
  const int spacing = g.Ms.nModeSp != 0 ? g.Ms.nModeSp : modeCount == 2 ? 100 : 64;
  int mx = l.profileList.left;
  for (Rect& r : l.modeBtn) {
    r = Sized(mx, l.profileList.top - 32, 17, 17);
    mx = r.right + spacing;
  }
  l.version = {26, 770, 216, 790};
  l.language = {940, 60, 1055, 80};
  l.web = IsSet(g.rcHomePageBtn) ? g.rcHomePageBtn : g.rcWeb;
  l.powerBand = {27, l.profileList.bottom + 130, 247, l.profileList.bottom + 220};
  l.menuItem = {0, 0, 160, 22};

  // Scaling comes after all derived placement, so offsets between neighbouring controls scale
  // along with the controls.
  if (m.largeUi) {
    for (Rect* r : {&l.minBtn, &l.exitBtn, &l.cfgBtn, &l.resetBtn, &l.applyBtn, &l.subDlg,
                    &l.keyMsDlg, &l.profileList, &l.addBtn, &l.delBtn, &l.editBtn, &l.version,
                    &l.language, &l.web, &l.powerBand, &l.menuItem})
      *r = m.Scaled(*r);
    for (Rect& r : l.navi) r = m.Scaled(r);
    for (Rect& r : l.devSel) r = m.Scaled(r);
    for (Rect& r : l.modeBtn) r = m.Scaled(r);
    l.profileGpY = m.Px(l.profileGpY);
  }
  return l;
}

}  // namespace varnel
