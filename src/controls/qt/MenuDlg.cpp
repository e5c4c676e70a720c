/*
 * Shows a skinned popup menu of MenuItem rows, with sub-menus opened as child windows, and paints
 * it from the default skin's row pictures. The pointer events of every level go to the root's
 * Pointer, which picks the deepest menu under the pointer. Keys go to the root, which acts on the
 * level held in m_keyMenu. One root menu is tracked in g_open at a time. Choosing an item closes
 * the root and calls the handler given to Open with the command and the context.
 */
#include "controls/qt/MenuDlg.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>
#include <string>

#include "config/AppConfig.h"
#include "controls/qt/Skin.h"
#include "platform/UiPort.h"

namespace varnel::ui {

namespace {

// The open root menu. QPointer turns null when that menu is destroyed, and the destructor and
// hideEvent clear it too.
QPointer<CMenuDlg> g_open;

// A menu picture of the default skin: the PNG, else the BMP of the same name.
QPixmap MenuImage(const char* base) {
  const QPixmap& png = Skin::Get().DefaultImage(std::string(base) + ".png");
  if (!png.isNull()) return png;
  return Skin::Get().DefaultImage(std::string(base) + ".bmp");
}

constexpr int kTextLeft = 10;   // skin pixels
constexpr int kArrowSpace = 18;
constexpr int kSeparator = 7;

const QColor kFallbackFill(27, 30, 35);
const QColor kFallbackHover(45, 52, 64);
const QColor kFallbackFrame(74, 82, 96);

// QRect's right() and bottom() are the last pixels inside, so one is added to get the exclusive
// edges that the placement functions use.
Rect ToRect(const QRect& r) { return {r.left(), r.top(), r.right() + 1, r.bottom() + 1}; }

}  // namespace

CMenuDlg::CMenuDlg(QWidget* parent, CMenuDlg* parentMenu, std::vector<MenuItem> items, int width,
                   Qt::WindowFlags flags)
    : QWidget(parent, flags), m_items(std::move(items)), m_parentMenu(parentMenu) {
  // Only the root deletes itself on close; CloseSub deletes a sub-menu. A sub-menu is shown
  // without taking activation.
  setAttribute(Qt::WA_DeleteOnClose, parentMenu == nullptr);
  setAttribute(Qt::WA_ShowWithoutActivating, parentMenu != nullptr);
  setMouseTracking(true);
  setWindowTitle(QStringLiteral("VarnelMenu"));
  m_rowNr = MenuImage("menu_nr");
  m_rowOv = MenuImage("menu_ov");
  m_subNr = MenuImage("menusub_nr");
  m_subOv = MenuImage("menusub_ov");
  setFont(Skin::Get().Font());

  std::vector<MenuRowKind> kinds;
  kinds.reserve(m_items.size());
  for (const MenuItem& item : m_items) {
    kinds.push_back({item.separator, item.enabled, !item.sub.empty()});
  }
  const QFontMetrics fm(font());
  m_rows.Set(std::move(kinds), MenuRowHeight(m_rowNr.height(), fm.height()),
             Skin::Get().Px(kSeparator));
  // The width comes from the caller, else from the row picture, else from the widest text plus
  // padding and arrow room, with at least 120 skin pixels.
  int w = width > 0 ? width : m_rowNr.width();
  if (w <= 0) {
    int text = 0;
    for (const MenuItem& item : m_items) text = std::max(text, fm.horizontalAdvance(item.text));
    w = std::max(Skin::Get().Px(120),
                 text + Skin::Get().Px(kTextLeft) + Skin::Get().Px(kArrowSpace) + Skin::Get().Px(12));
  }
  resize(w, std::max(1, m_rows.TotalHeight()));
  m_keyMenu = this;
}

CMenuDlg::~CMenuDlg() {
  if (g_open == this) g_open = nullptr;
}

CMenuDlg* CMenuDlg::Open(QWidget* owner, std::vector<MenuItem> items, QPoint globalPos,
                         int context, std::function<void(int, int)> onChoose, int width) {
  CloseOpen();
  // An empty item list opens nothing, though any menu that was open has already been closed.
  if (items.empty()) return nullptr;
  QPointer<CMenuDlg> menu = new CMenuDlg(owner, nullptr, std::move(items), width,
                                         Qt::Popup | Qt::FramelessWindowHint);
  menu->m_owner = owner;
  // Remembered so that Finish can tell an owner that was destroyed from no owner at all.
  menu->m_hadOwner = owner != nullptr;
  menu->m_context = context;
  menu->m_onChoose = std::move(onChoose);
  menu->m_wanted = globalPos;
  if (menu->m_rowNr.isNull()) {
    Ui().ShowMessage("Menu item height is 0", "Warring");
    if (!menu) return nullptr;  // its owner went away while the message was shown
  }
  CloseOpen();  // one may have been opened while the message was shown
  menu->Place();
  g_open = menu;
  menu->show();
  return menu;
}

void CMenuDlg::CloseOpen() {
  if (CMenuDlg* menu = g_open.data()) {
    g_open = nullptr;
    menu->close();
  }
}

CMenuDlg* CMenuDlg::OpenMenu() { return g_open.data(); }

void CMenuDlg::SetAnchor(QWidget* anchor) {
  m_anchor = anchor;
  Place();
}

QRect CMenuDlg::ScreenArea() const {
  QScreen* screen = QGuiApplication::screenAt(m_wanted);
  if (screen == nullptr && m_owner) screen = m_owner->screen();
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
}

void CMenuDlg::Place() {
  // With an anchor, PlacePopup can flip the menu above it when there is no room below.
  const int anchorHeight = m_anchor ? m_anchor->height() : 0;
  const Point p = PlacePopup({m_wanted.x(), m_wanted.y()}, width(), height(), anchorHeight,
                             ToRect(ScreenArea()));
  move(p.x, p.y);
}

CMenuDlg* CMenuDlg::Root() {
  CMenuDlg* m = this;
  while (m->m_parentMenu != nullptr) m = m->m_parentMenu;
  return m;
}

QRect CMenuDlg::RowRect(int row) const {
  return QRect(0, m_rows.Top(row), width(), m_rows.Height(row));
}

void CMenuDlg::SetHover(int row) {
  // Separators and disabled rows never stay highlighted, and the repaint happens only on a change.
  if (!m_rows.Selectable(row)) row = -1;
  if (row == m_hover) return;
  m_hover = row;
  update();
}

void CMenuDlg::HoverOn(int row) {
  SetHover(row);
  if (m_rows.HasSub(row)) {
    OpenSub(row);
  } else if (row >= 0) {
    CloseSub();
  }
}

void CMenuDlg::OpenSub(int row) {
  // Hovering the row whose sub-menu is already open keeps that sub-menu instead of rebuilding it
  // on every move.
  if (m_sub && m_subRow == row) return;
  CloseSub();
  if (!m_rows.HasSub(row)) return;
  // A tool window that takes no focus and is a child of this menu, so keys still reach the root
  // popup.
  auto* sub = new CMenuDlg(this, this, m_items[static_cast<size_t>(row)].sub, 0,
                           Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::WindowDoesNotAcceptFocus);
  sub->m_wanted = mapToGlobal(QPoint(width(), m_rows.Top(row)));
  const QRect rowRect(mapToGlobal(QPoint(0, m_rows.Top(row))), QSize(width(), m_rows.Height(row)));
  const Point p = PlaceSubMenu(ToRect(rowRect), sub->width(), sub->height(), ToRect(ScreenArea()));
  sub->move(p.x, p.y);
  m_sub = sub;
  m_subRow = row;
  SetHover(row);
  sub->show();
}

void CMenuDlg::CloseSub() {
  if (!m_sub) return;
  CMenuDlg* sub = m_sub.data();
  // Deeper levels close first. If the keyboard level was on the sub-menu, it moves back to this
  // menu.
  sub->CloseSub();
  CMenuDlg* root = Root();
  if (root->m_keyMenu == sub) root->m_keyMenu = this;
  m_sub = nullptr;
  m_subRow = -1;
  sub->hide();
  // deleteLater is needed because this can run through Root()->Pointer while the sub-menu's own
  // mouse handler is still on the stack.
  sub->deleteLater();
}

void CMenuDlg::ActivateRow(int row) {
  switch (m_rows.ClickAt(row)) {
    case MenuRows::Click::None:
      break;
    case MenuRows::Click::OpenSub:
      OpenSub(row);
      break;
    case MenuRows::Click::Choose:
      // A choice always finishes through the root, which holds the handler and the context.
      Root()->Finish(m_items[static_cast<size_t>(row)].command);
      break;
  }
}

void CMenuDlg::Finish(int command) {
  // The handler and context are copied before close(), since closing schedules the root's
  // deletion. The handler is skipped when a given owner has been destroyed.
  Handler handler = m_onChoose;
  const int context = m_context;
  const bool ownerGone = m_hadOwner && !m_owner;
  close();
  if (handler && !ownerGone) handler(command, context);
}

// Every pointer event of the menu and its sub-menus lands here (a popup receives the pointer
// events of the whole screen while it is open): the deepest menu under the pointer takes it.
void CMenuDlg::Pointer(QEvent::Type type, QPoint globalPos) {
  std::vector<CMenuDlg*> chain{this};
  while (chain.back()->m_sub) chain.push_back(chain.back()->m_sub.data());
  CMenuDlg* target = nullptr;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if ((*it)->isVisible() && (*it)->geometry().contains(globalPos)) {
      target = *it;
      break;
    }
  }
  if (target == nullptr) {
    if (type == QEvent::MouseButtonPress) {
      if (m_anchor && QRect(m_anchor->mapToGlobal(QPoint(0, 0)), m_anchor->size()).contains(globalPos))
        setAttribute(Qt::WA_NoMouseReplay);
      close();
    } else if (type == QEvent::MouseMove) {
      CMenuDlg* deepest = chain.back();
      // The hover is cleared only on the deepest level and only when it has no sub-menu, so the
      // highlighted path to an open sub-menu stays.
      if (!deepest->m_sub) deepest->SetHover(-1);
    }
    return;
  }
  const int row = target->m_rows.RowAt(target->mapFromGlobal(globalPos).y());
  switch (type) {
    case QEvent::MouseMove:
      target->HoverOn(row);
      m_keyMenu = target;
      break;
    case QEvent::MouseButtonPress:
      // A release activates a row only after a press inside the menu, so the release of the click
      // that opened the menu chooses nothing.
      m_pressSeen = true;
      target->m_pressedRow = row;
      target->update();
      break;
    case QEvent::MouseButtonRelease:
      if (m_pressSeen) {
        m_pressSeen = false;
        for (CMenuDlg* m : chain) {
          m->m_pressedRow = -1;
          m->update();
        }
        target->ActivateRow(row);
      }
      break;
    default:
      break;
  }
}

void CMenuDlg::mouseMoveEvent(QMouseEvent* event) {
  Root()->Pointer(QEvent::MouseMove, event->globalPosition().toPoint());
}

void CMenuDlg::mousePressEvent(QMouseEvent* event) {
  Root()->Pointer(QEvent::MouseButtonPress, event->globalPosition().toPoint());
}

void CMenuDlg::mouseReleaseEvent(QMouseEvent* event) {
  Root()->Pointer(QEvent::MouseButtonRelease, event->globalPosition().toPoint());
}

void CMenuDlg::leaveEvent(QEvent* event) {
  if (!m_sub) SetHover(-1);
  QWidget::leaveEvent(event);
}

void CMenuDlg::keyPressEvent(QKeyEvent* event) {
  CMenuDlg* root = Root();
  // Key events that reach a sub-menu are forwarded to the root, which holds the keyboard level.
  if (root != this) {
    root->keyPressEvent(event);
    return;
  }
  CMenuDlg* level = m_keyMenu != nullptr ? m_keyMenu : this;
  switch (event->key()) {
    case Qt::Key_Escape:
      close();
      break;
    case Qt::Key_Up:
    case Qt::Key_Down: {
      // Steps from the hovered row, or from the first or last row when nothing is hovered, and
      // closes any sub-menu of this level.
      const int row = level->m_rows.Next(level->m_hover, event->key() == Qt::Key_Down ? 1 : -1);
      level->CloseSub();
      level->SetHover(row);
      break;
    }
    case Qt::Key_Right:
      if (level->m_rows.HasSub(level->m_hover)) {
        level->OpenSub(level->m_hover);
        if (level->m_sub) {
          m_keyMenu = level->m_sub.data();
          m_keyMenu->SetHover(m_keyMenu->m_rows.Next(-1, 1));
        }
      }
      break;
    case Qt::Key_Left:
      if (level->m_parentMenu != nullptr) {
        CMenuDlg* parent = level->m_parentMenu;
        // Closes this level from its parent and moves the keys up one level. On the root, Left
        // does nothing.
        parent->CloseSub();
        m_keyMenu = parent;
      }
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      if (level->m_rows.HasSub(level->m_hover)) {
        level->OpenSub(level->m_hover);
        if (level->m_sub) {
          m_keyMenu = level->m_sub.data();
          m_keyMenu->SetHover(m_keyMenu->m_rows.Next(-1, 1));
        }
      } else {
        // With no row hovered this does nothing, because ClickAt(−1) is None.
        level->ActivateRow(level->m_hover);
      }
      break;
    default:
      break;
  }
}

void CMenuDlg::hideEvent(QHideEvent* event) {
  CloseSub();
  // Hiding also counts as closing, so a menu hidden by any other route no longer counts as open.
  if (g_open == this) g_open = nullptr;
  QWidget::hideEvent(event);
}

void CMenuDlg::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const Skin& skin = Skin::Get();
  const bool pictures = !m_rowNr.isNull();
  // Without a row picture the menu is drawn in flat colours and framed at the end.
  if (!pictures) p.fillRect(rect(), kFallbackFill);
  const int textLeft = skin.Px(kTextLeft);
  const int arrowSpace = skin.Px(kArrowSpace);
  for (int i = 0; i < m_rows.Count(); ++i) {
    const MenuItem& item = m_items[static_cast<size_t>(i)];
    const QRect r = RowRect(i);
    if (item.separator) {
      if (pictures) p.drawPixmap(r, m_rowNr);
      QColor line = ToQColor(gVar.clrMenuTxtNr);
      line.setAlpha(90);
      p.setPen(line);
      // A separator gets a faint line across its middle, inset by half the text margin.
      const int y = r.top() + r.height() / 2;
      p.drawLine(r.left() + textLeft / 2, y, r.right() - textLeft / 2, y);
      continue;
    }
    const bool hovered = i == m_hover && m_rows.Selectable(i);
    const bool pressed = hovered && i == m_pressedRow;
    const bool sub = !item.sub.empty();
    const QPixmap* face = nullptr;
    // Sub-menu rows prefer the sub-menu pictures and fall back to the plain row pictures when the
    // skin lacks them.
    if (sub) face = hovered && !m_subOv.isNull() ? &m_subOv : (!m_subNr.isNull() ? &m_subNr : nullptr);
    if (face == nullptr) face = hovered && !m_rowOv.isNull() ? &m_rowOv : &m_rowNr;
    if (!face->isNull()) {
      p.drawPixmap(r, *face);
    } else if (hovered) {
      p.fillRect(r, kFallbackHover);
    }
    QColor colour = ToQColor(pressed ? gVar.clrMenuTxtDn
                                     : (hovered ? gVar.clrMenuTxtOv : gVar.clrMenuTxtNr));
    if (!item.enabled) colour.setAlpha(110);
    p.setPen(colour);
    const QRect textRect = r.adjusted(textLeft, 0, -arrowSpace, 0);
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               p.fontMetrics().elidedText(item.text, Qt::ElideRight, textRect.width()));
    // An arrow is drawn only when the skin has no sub-menu picture.
    if (sub && m_subNr.isNull()) {
      const int cx = r.right() - arrowSpace / 2;
      const int cy = r.center().y();
      QPainterPath arrow;
      arrow.moveTo(cx - 2, cy - 4);
      arrow.lineTo(cx + 3, cy);
      arrow.lineTo(cx - 2, cy + 4);
      arrow.closeSubpath();
      p.save();
      p.setRenderHint(QPainter::Antialiasing, true);
      p.fillPath(arrow, colour);
      p.restore();
    }
  }
  if (!pictures) {
    p.setPen(kFallbackFrame);
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
}

}  // namespace varnel::ui
