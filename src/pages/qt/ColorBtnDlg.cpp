/*
 * Draws one colour as a rounded swatch and turns a left click into Clicked with the index given at
 * construction. SetColour and SetSelected repaint only on a real change, and the press and hover
 * flags change only how the swatch is painted.
 */
#include "pages/qt/ColorBtnDlg.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "controls/qt/Skin.h"

namespace varnel::ui {

namespace {

const QColor kSelectedRing(0x00, 0x9D, 0xC0);

}  // namespace

CColorBtnDlg::CColorBtnDlg(QWidget* parent, int index) : QWidget(parent), m_index(index) {
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
}

QSize CColorBtnDlg::sizeHint() const { return {Skin::Get().Px(24), Skin::Get().Px(24)}; }

void CColorBtnDlg::SetColour(COLORREF colour) {
  if (m_colour == colour) return;
  m_colour = colour;
  update();
}

void CColorBtnDlg::SetSelected(bool selected) {
  if (m_selected == selected) return;
  m_selected = selected;
  update();
}

void CColorBtnDlg::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  // The inset sets the swatch size: 3 px leaves room for the selected ring, and hover's 1 px makes
  // the swatch grow slightly. With the 24 px hint, outer is 23 px wide, so a plain swatch is 20 px
  // with a corner radius of 4.
  const qreal inset = m_selected ? 3.0 : (m_hover ? 1.0 : 1.5);
  const QRectF swatch = outer.adjusted(inset, inset, -inset, -inset);
  const qreal radius = std::min(swatch.width(), swatch.height()) / 5.0;

  if (m_selected) {
    p.setPen(QPen(kSelectedRing, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(outer.adjusted(0.3, 0.3, -0.3, -0.3), radius + 2, radius + 2);
  }
  QColor fill = ToQColor(m_colour);
  if (m_pressed) fill = fill.darker(115);
  p.setBrush(fill);
  // The 1-px frame: light on dark colours, dark on light ones, so every swatch keeps an edge.
  p.setPen(QPen(fill.lightness() < 60 ? QColor(0x70, 0x76, 0x80) : QColor(0x20, 0x24, 0x2A), 1));
  p.drawRoundedRect(swatch, radius, radius);
}

void CColorBtnDlg::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  m_pressed = true;
  update();
}

void CColorBtnDlg::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !m_pressed) return;
  m_pressed = false;
  update();
  // Clicked fires only when the press began on this button and the release lands inside it, so
  // dragging off the button cancels the click.
  if (rect().contains(event->position().toPoint())) Q_EMIT Clicked(m_index);
}

void CColorBtnDlg::enterEvent(QEnterEvent*) {
  m_hover = true;
  update();
}

void CColorBtnDlg::leaveEvent(QEvent*) {
  m_hover = false;
  update();
}

}  // namespace varnel::ui
