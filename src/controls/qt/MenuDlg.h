#pragma once
// The popup menu: a frameless top-level window listing items, one row per item, drawn from the
// default skin's menu pictures ("menu_nr.png", "menu_ov.png"; rows with a sub-menu
// "menusub_nr.png", "menusub_ov.png"; the ".bmp" of the same name when a PNG is missing). At most
// one popup menu is open at a time; a sub-menu opens as a second window next to its row when the
// pointer moves onto that row. A click on an item calls the owner's handler with the item's
// command and the context given at opening (window message kMenuCommandMessage with wParam =
// command, lParam = context) after closing the menu. Escape or a click outside closes it.
#include <QEvent>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

#include "controls/MenuRows.h"

namespace varnel::ui {

struct MenuItem {
  QString text{};
  int command = 0;
  std::vector<MenuItem> sub{};
  bool separator = false;
  bool enabled = true;
};

class CMenuDlg : public QWidget {
  Q_OBJECT

 public:
  using Handler = std::function<void(int command, int context)>;

  // Opens a menu at globalPos (its top-left), first closing the one that is open. width 0: the
  // width of the item picture. Returns the menu (it deletes itself when closed), or null for an
  // empty item list. Without an item picture: "Menu item height is 0" (caption "Warring") and the
  // menu opens with rows as high as the font needs.
  static CMenuDlg* Open(QWidget* owner, std::vector<MenuItem> items, QPoint globalPos, int context,
                        std::function<void(int command, int context)> onChoose, int width = 0);
  static void CloseOpen();
  // The open menu, or null.
  static CMenuDlg* OpenMenu();

  ~CMenuDlg() override;

  // The widget the menu was opened from (a combo button): the menu opens above it when there is
  // no room below, and a click on it closes the menu without reaching the widget again.
  void SetAnchor(QWidget* anchor);

  const MenuRows& Rows() const { return m_rows; }
  const std::vector<MenuItem>& Items() const { return m_items; }
  int Context() const { return m_context; }
  // The row under the pointer (−1: none).
  int HoverRow() const { return m_hover; }
  // The open sub-menu window and the row it belongs to (null / −1: none).
  CMenuDlg* SubMenu() const { return m_sub.data(); }
  int SubRow() const { return m_subRow; }
  // A row's rectangle in the menu's coordinates.
  QRect RowRect(int row) const;
  // What a click on the row does: choose its command (closing the menu) or open its sub-menu.
  void ActivateRow(int row);
  // Moves the pointer onto a row (as a pointer move would): hover, and the sub-menu of the row.
  void HoverOn(int row);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  CMenuDlg(QWidget* parent, CMenuDlg* parentMenu, std::vector<MenuItem> items, int width,
           Qt::WindowFlags flags);
  CMenuDlg* Root();
  void Pointer(QEvent::Type type, QPoint globalPos);
  void SetHover(int row);
  void OpenSub(int row);
  void CloseSub();
  void Finish(int command);
  void Place();
  QRect ScreenArea() const;

  std::vector<MenuItem> m_items;
  MenuRows m_rows;
  QPixmap m_rowNr, m_rowOv, m_subNr, m_subOv;
  CMenuDlg* m_parentMenu = nullptr;
  QPointer<CMenuDlg> m_sub;
  int m_subRow = -1;
  int m_hover = -1;
  int m_pressedRow = -1;
  bool m_pressSeen = false;
  // Root only.
  QPointer<QWidget> m_owner;
  bool m_hadOwner = false;
  QPointer<QWidget> m_anchor;
  QPoint m_wanted;
  int m_context = 0;
  Handler m_onChoose;
  CMenuDlg* m_keyMenu = nullptr;  // the level the arrow keys move in
};

}  // namespace varnel::ui
