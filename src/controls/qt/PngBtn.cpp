/*
 * Provides skinned buttons. CPngBtn chooses a picture for its current state (disabled, pressed,
 * hover, focus, normal), paints it, and draws its caption on top; without any picture it paints a
 * framed face instead. CNaviBtn keeps its caption in a bottom band, and CComboBtn keeps its
 * caption left of an arrow area. Every setter stores its value and schedules a repaint. Hover is
 * tracked through enter, leave, hide and enable-change events. CComboBtn turns its item list into
 * a popup menu on each click and takes the chosen index from the menu's callback.
 */
#include "controls/qt/PngBtn.h"

#include <QPainter>
#include <QPainterPath>

#include <string>

#include "config/AppConfig.h"
#include "controls/qt/MenuDlg.h"
#include "controls/qt/Skin.h"

namespace varnel::ui {

namespace {

QPixmap Load(std::string_view name) {
  // An empty name gives a null pixmap, and a null pixmap makes CurrentImage fall back to the
  // normal picture.
  if (name.empty()) return {};
  return Skin::Get().Image(name);
}

}  // namespace

// ---- CPngBtn ------------------------------------------------------------------------------

CPngBtn::CPngBtn(QWidget* parent, const QRect& rect, std::string_view nr, std::string_view ov,
                 std::string_view dn, bool checkMode, const QString& caption)
    : QAbstractButton(parent),
      m_txtNr(gVar.clrBtnTxtNr),
      m_txtOv(gVar.clrBtnTxtOv),
      m_txtDn(gVar.clrBtnTxtDn),
      m_caption(caption) {
  // With NoFocus, clicking a button does not take keyboard focus from an entry.
  setFocusPolicy(Qt::NoFocus);
  setCheckable(checkMode);
  SetImages(nr, ov, dn);
  setGeometry(rect);
  setAccessibleName(caption);
  UpdateTip();
  show();
}

void CPngBtn::SetImages(std::string_view nr, std::string_view ov, std::string_view dn) {
  m_nr = Load(nr);
  m_ov = Load(ov);
  m_dn = Load(dn);
  update();
}

void CPngBtn::SetFocusImage(std::string_view name) {
  m_focus = Load(name);
  update();
}

void CPngBtn::SetDisabledImage(std::string_view name) {
  m_disabled = Load(name);
  update();
}

void CPngBtn::SetIcon(const QPixmap& icon) {
  m_icon = icon;
  update();
}

void CPngBtn::SetBackground(const QPixmap& background) {
  m_background = background;
  update();
}

void CPngBtn::SetCaption(const QString& caption) {
  // An unchanged caption causes no repaint and no tooltip update.
  if (caption == m_caption) return;
  m_caption = caption;
  setAccessibleName(caption);
  UpdateTip();
  update();
}

void CPngBtn::SetTip(const QString& tip) {
  m_tip = tip;
  UpdateTip();
}

void CPngBtn::UpdateTip() {
  // When button tips are off the tooltip is cleared. Otherwise the explicit tip is used, or the
  // caption when no tip is set.
  setToolTip(gVar.nBtnTips != 0 ? (m_tip.isEmpty() ? m_caption : m_tip) : QString());
}

void CPngBtn::SetTextColours(COLORREF nr, COLORREF ov, COLORREF dn) {
  m_txtNr = nr;
  m_txtOv = ov;
  m_txtDn = dn;
  update();
}

void CPngBtn::SetPressedLook(bool pressed) {
  if (pressed == m_pressedLook) return;
  m_pressedLook = pressed;
  update();
}

void CPngBtn::SetCaptionRect(const QRect& rect) {
  m_captionRect = rect;
  update();
}

void CPngBtn::SetCaptionAlignment(Qt::Alignment alignment) {
  m_captionAlign = alignment;
  update();
}

bool CPngBtn::ShowsPressed() const { return isDown() || isChecked() || m_pressedLook; }

const QPixmap& CPngBtn::CurrentImage() const {
  // The first matching state wins: disabled, then pressed, then hover, then focus. For example, a
  // disabled button that is checked shows the disabled picture, or the normal one if it has no
  // disabled picture.
  if (!isEnabled()) return m_disabled.isNull() ? m_nr : m_disabled;
  if (ShowsPressed()) return m_dn.isNull() ? m_nr : m_dn;
  if (m_hover) return m_ov.isNull() ? m_nr : m_ov;
  if (hasFocus() && !m_focus.isNull()) return m_focus;
  return m_nr;
}

QColor CPngBtn::CurrentTextColour() const {
  QColor c;
  // The pressed colour wins even when the button is disabled. A disabled button is then dimmed to
  // alpha 120.
  if (ShowsPressed())
    c = ToQColor(m_txtDn);
  else if (m_hover && isEnabled())
    c = ToQColor(m_txtOv);
  else
    c = ToQColor(m_txtNr);
  if (!isEnabled()) c.setAlpha(120);
  return c;
}

// Without a normal picture the hint is a fixed 80 by 24.
QSize CPngBtn::sizeHint() const { return m_nr.isNull() ? QSize(80, 24) : m_nr.size(); }

void CPngBtn::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, false);
  if (!m_background.isNull()) p.drawPixmap(0, 0, m_background);
  const QPixmap& face = CurrentImage();
  if (!face.isNull()) {
    p.drawPixmap(0, 0, face);
  } else {
    // No picture: a framed face in the hover colour keeps the button visible.
    const QRect r = rect().adjusted(0, 0, -1, -1);
    QColor fill(255, 255, 255, m_hover && isEnabled() ? 36 : 16);
    if (ShowsPressed()) fill = QColor(255, 255, 255, 48);
    p.fillRect(r, fill);
    QColor frame = ToQColor(m_txtOv);
    if (!isEnabled()) frame.setAlpha(110);
    p.setPen(frame);
    p.drawRect(r);
    // A checked check-mode button with no caption and no picture, such as a modifier box, gets a
    // filled square. For example, a 20 by 20 button gets an inset of max(3, 5) = 5, giving a 10 by
    // 10 square.
    if (isCheckable() && isChecked() && m_caption.isEmpty()) {
      const int inset = std::max(3, std::min(width(), height()) / 4);
      p.fillRect(rect().adjusted(inset, inset, -inset, -inset), ToQColor(m_txtDn));
    }
  }
  if (!m_icon.isNull()) {
    const QPoint at((width() - m_icon.width()) / 2, (height() - m_icon.height()) / 2);
    p.drawPixmap(at, m_icon);
  }
  PaintCaption(p);
  // In frame-debug mode each button's bounds are outlined in red.
  if (gVar.nFrameDebug != 0) {
    p.setPen(QColor(255, 0, 0));
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
}

void CPngBtn::PaintCaption(QPainter& p) {
  if (m_caption.isEmpty()) return;
  p.setFont(Skin::Get().Font());
  p.setPen(CurrentTextColour());
  const QRect r = m_captionRect.isNull() ? rect() : m_captionRect;
  // Long captions are cut with an ellipsis to fit the caption rectangle's width.
  const QString shown = p.fontMetrics().elidedText(m_caption, Qt::ElideRight, r.width());
  p.drawText(r, static_cast<int>(m_captionAlign | Qt::TextSingleLine), shown);
}

void CPngBtn::enterEvent(QEnterEvent* event) {
  m_hover = true;
  update();
  QAbstractButton::enterEvent(event);
}

void CPngBtn::leaveEvent(QEvent* event) {
  m_hover = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void CPngBtn::hideEvent(QHideEvent* event) {
  m_hover = false;  // no leave event comes for a hidden button
  QAbstractButton::hideEvent(event);
}

void CPngBtn::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) {
    // Hover is cleared when the button is disabled, so enabling it again does not show hover
    // before the pointer enters.
    if (!isEnabled()) m_hover = false;
    update();
  }
  QAbstractButton::changeEvent(event);
}

// ---- CNaviBtn -----------------------------------------------------------------------------

namespace {
std::string Suffixed(std::string_view base, const char* suffix) {
  return std::string(base) + suffix;
}
}  // namespace

CNaviBtn::CNaviBtn(QWidget* parent, const QRect& rect, std::string_view base,
                   const QString& caption)
    : CPngBtn(parent, rect, Suffixed(base, "_nr.png"), Suffixed(base, "_ov.png"),
              Suffixed(base, "_dn.png"), true, caption) {
  // This runs after the base constructor has set the geometry, so height() is already the final
  // height. The caption occupies the bottom 19 skin pixels.
  SetCaptionRect(QRect(0, height() - Skin::Get().Px(19), width(), Skin::Get().Px(19)));
}

void CNaviBtn::resizeEvent(QResizeEvent* event) {
  // The caption band is recomputed on every resize so it stays at the bottom.
  SetCaptionRect(QRect(0, height() - Skin::Get().Px(19), width(), Skin::Get().Px(19)));
  CPngBtn::resizeEvent(event);
}

// ---- CComboBtn ----------------------------------------------------------------------------

namespace {
constexpr int kComboPadding = 6;
constexpr int kComboArrow = 18;
}  // namespace

CComboBtn::CComboBtn(QWidget* parent, const QRect& rect, std::string_view nr, std::string_view ov,
                     std::string_view dn)
    : CPngBtn(parent, rect, nr, ov, dn, false, {}) {
  SetCaptionAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // The caption starts 6 pixels in and leaves 18 pixels for the arrow. For example, a width of 120
  // gives a caption rectangle at x 6 that is 96 wide. Widths below 24 clamp to zero.
  SetCaptionRect(QRect(kComboPadding, 0, std::max(0, width() - kComboPadding - kComboArrow),
                       height()));
  connect(this, &QAbstractButton::clicked, this, &CComboBtn::OpenMenu);
}

void CComboBtn::resizeEvent(QResizeEvent* event) {
  SetCaptionRect(QRect(kComboPadding, 0, std::max(0, width() - kComboPadding - kComboArrow),
                       height()));
  CPngBtn::resizeEvent(event);
}

void CComboBtn::SetItems(const QStringList& items) {
  m_items = items;
  // The current index is kept if it is still inside the new list. Otherwise nothing is shown as
  // chosen.
  SetCurrent(m_current < m_items.size() ? m_current : -1);
}

void CComboBtn::SetCurrent(int index) {
  m_current = index >= 0 && index < m_items.size() ? index : -1;
  SetCaption(m_current >= 0 ? m_items[m_current] : QString());
  update();
}

void CComboBtn::OpenMenu() {
  std::vector<MenuItem> items;
  items.reserve(static_cast<size_t>(m_items.size()));
  // Each item's command is its index, so the menu callback's command can be passed straight to
  // SetCurrent.
  for (int i = 0; i < m_items.size(); ++i) items.push_back(MenuItem{m_items[i], i, {}, false, true});
  // The menu may outlive the button, so the callback checks this pointer before using the button.
  QPointer<CComboBtn> self(this);
  CMenuDlg* menu = CMenuDlg::Open(
      this, std::move(items), mapToGlobal(QPoint(0, height())), 0,
      [self](int command, int) {
        if (!self) return;
        self->SetCurrent(command);
        emit self->Chosen(command);
      },
      width());
  // Open returns null for an empty list, in which case there is no menu to anchor.
  if (menu != nullptr) menu->SetAnchor(this);
}

void CComboBtn::PaintCaption(QPainter& p) {
  CPngBtn::PaintCaption(p);
  if (HasImage()) return;  // the picture carries the arrow
  // No picture: a small arrow in the space kept for it.
  const int cx = width() - kComboArrow / 2 - 1;
  const int cy = height() / 2;
  QPainterPath arrow;
  arrow.moveTo(cx - 4, cy - 2);
  arrow.lineTo(cx + 4, cy - 2);
  arrow.lineTo(cx, cy + 3);
  arrow.closeSubpath();
  // save and restore limit antialiasing to the arrow, leaving the rest of the painting unaffected.
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  p.fillPath(arrow, CurrentTextColour());
  p.restore();
}

}  // namespace varnel::ui
