/*
 * Stacks a menu's item and separator heights into a table of row tops and answers hit tests,
 * clicks and keyboard stepping over it; free functions place a popup and its sub-menu inside a
 * screen rectangle. Set must run first: Top, TotalHeight and RowAt read the tops it stores, one
 * per row plus a final entry holding the total height.
 */
#include "controls/MenuRows.h"

#include <algorithm>

namespace varnel::ui {

void MenuRows::Set(std::vector<MenuRowKind> rows, int rowHeight, int separatorHeight) {
  m_rows = std::move(rows);
  m_rowHeight = std::max(0, rowHeight);
  m_separatorHeight = std::max(0, separatorHeight);
  m_tops.clear();
  int y = 0;
  for (const MenuRowKind& r : m_rows) {
    m_tops.push_back(y);
    // Example: heights 20, 7 and 20 give tops 0, 20 and 27, and a total of 47.
    y += r.separator ? m_separatorHeight : m_rowHeight;
  }
  m_tops.push_back(y);
}

int MenuRows::Top(int row) const {
  // Count() itself is accepted and returns the total height from the extra entry.
  if (row < 0 || row > Count()) return 0;
  return m_tops[static_cast<size_t>(row)];
}

int MenuRows::Height(int row) const {
  if (row < 0 || row >= Count()) return 0;
  return m_rows[static_cast<size_t>(row)].separator ? m_separatorHeight : m_rowHeight;
}

int MenuRows::TotalHeight() const { return m_tops.empty() ? 0 : m_tops.back(); }

int MenuRows::RowAt(int y) const {
  if (y < 0 || y >= TotalHeight()) return -1;
  // This is the last top not greater than y: with tops 0, 20, 27 and 47, y = 25 gives row 1.
  const auto it = std::upper_bound(m_tops.begin(), m_tops.end(), y);
  int row = static_cast<int>(it - m_tops.begin()) - 1;
  // Rows of height 0 share their top with the next row: take the row that has the pixel.
  while (row >= 0 && row < Count() && Height(row) == 0) ++row;
  return row < Count() ? row : -1;
}

bool MenuRows::Selectable(int row) const {
  if (row < 0 || row >= Count()) return false;
  const MenuRowKind& r = m_rows[static_cast<size_t>(row)];
  return !r.separator && r.enabled;
}

bool MenuRows::HasSub(int row) const {
  return Selectable(row) && m_rows[static_cast<size_t>(row)].hasSub;
}

MenuRows::Click MenuRows::ClickAt(int row) const {
  if (!Selectable(row)) return Click::None;
  return HasSub(row) ? Click::OpenSub : Click::Choose;
}

int MenuRows::Next(int from, int step) const {
  const int n = Count();
  if (n == 0 || step == 0) return -1;
  // Only the sign of step counts. A start outside the table is moved just before the first row or
  // just after the last, so the first step lands on row 0 or row n−1.
  step = step > 0 ? 1 : -1;
  int row = from;
  if (row < 0 || row >= n) row = step > 0 ? -1 : n;
  for (int i = 0; i < n; ++i) {
    // Adding n before the second modulo makes a step back from row 0 give n−1. At most n steps are
    // tried, so a lone selectable start row returns itself.
    row = ((row + step) % n + n) % n;
    if (Selectable(row)) return row;
  }
  return -1;
}

int MenuRowHeight(int imageHeight, int fontHeight) {
  // Example: no picture and a 16-pixel font give 26.
  return imageHeight > 0 ? imageHeight : std::max(1, fontHeight) + 10;
}

Point PlacePopup(Point wanted, int w, int h, int anchorHeight, const Rect& screen) {
  Point p = wanted;
  if (p.x + w > screen.right) p.x = screen.right - w;
  if (p.x < screen.left) p.x = screen.left;
  if (p.y + h > screen.bottom) {
    const int above = wanted.y - anchorHeight - h;
    // Example: wanted.y 1000, anchor 30 and h 200 give 770 above the anchor. Without room above,
    // the menu's bottom edge is pinned to the screen's.
    p.y = above >= screen.top ? above : screen.bottom - h;
  }
  if (p.y < screen.top) p.y = screen.top;
  return p;
}

Point PlaceSubMenu(const Rect& row, int w, int h, const Rect& screen) {
  Point p{row.right, row.top};
  if (p.x + w > screen.right) p.x = row.left - w;
  if (p.x < screen.left) p.x = screen.left;
  if (p.y + h > screen.bottom) p.y = screen.bottom - h;
  if (p.y < screen.top) p.y = screen.top;
  return p;
}

}  // namespace varnel::ui
