#pragma once
// The decisions of the popup menu: its rows (height, separators, which row is under a point,
// what a click on a row does, keyboard stepping) and where the menu and its sub-menu stand.
#include <cstdint>
#include <vector>

#include "config/ValueFormats.h"

namespace varnel::ui {

// A click on a menu item stands for window message 1143 (WM_USER + 119) to the owner with
// wParam = the item's command id and lParam = the context value given when the menu was opened.
inline constexpr uint32_t kMenuCommandMessage = 1143;

struct MenuRowKind {
  bool separator = false;
  bool enabled = true;
  bool hasSub = false;
};

class MenuRows {
 public:
  enum class Click { None, Choose, OpenSub };

  // rowHeight: height of an item row (the menu item picture's); separatorHeight: a separator's.
  void Set(std::vector<MenuRowKind> rows, int rowHeight, int separatorHeight);

  int Count() const { return static_cast<int>(m_rows.size()); }
  int RowHeight() const { return m_rowHeight; }
  int Top(int row) const;
  int Height(int row) const;
  int TotalHeight() const;
  // The row under a y position of the menu, −1 outside every row.
  int RowAt(int y) const;
  // An enabled item (not a separator).
  bool Selectable(int row) const;
  bool HasSub(int row) const;
  // What a click on a row does: nothing (outside, separator, disabled), choose its command, or
  // open its sub-menu.
  Click ClickAt(int row) const;
  // The next selectable row from `from` in direction step (+1 / −1), wrapping; from −1 starts at
  // the first (or last) row. −1 when no row is selectable.
  int Next(int from, int step) const;

 private:
  std::vector<MenuRowKind> m_rows;
  std::vector<int> m_tops;
  int m_rowHeight = 0;
  int m_separatorHeight = 0;
};

// Height of an item row: the picture's height, or from the font when there is no picture.
int MenuRowHeight(int imageHeight, int fontHeight);

// Top-left of a menu of w × h wanted at `wanted` (below an anchor of anchorHeight pixels that ends
// at wanted.y): kept inside the screen, opened above the anchor when there is no room below.
Point PlacePopup(Point wanted, int w, int h, int anchorHeight, const Rect& screen);
// Top-left of a sub-menu next to its row (right of it, else left of it), kept inside the screen.
Point PlaceSubMenu(const Rect& row, int w, int h, const Rect& screen);

}  // namespace varnel::ui
