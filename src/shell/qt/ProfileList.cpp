/*
 * Paints three simple widgets of the main window from the skin and the colours in gVar: the
 * profile list, the battery panel and the placeholder page. CProfileList keeps the names, a
 * selected index and a hover index, and maps a mouse y to a row by dividing by RowHeight; a click
 * emits ItemClicked with that row or -1. CPowerDlg draws a caption, a battery frame and a fill
 * from its status and level, and CEmptyPage draws a title and an optional wrapped note.
 */
#include "shell/qt/ProfileList.h"

#include <QMouseEvent>
#include <QPainter>

#include "config/AppConfig.h"
#include "config/LangText.h"
#include "controls/qt/Skin.h"

namespace varnel::ui {

namespace {
const QColor kAccent(67, 156, 200);
}

// Tracking makes mouseMoveEvent arrive without a button held, which the hover highlight needs.
CProfileList::CProfileList(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }

int CProfileList::RowHeight() const { return Skin::Get().Px(26); }

void CProfileList::SetItems(const QStringList& names, int selected) {
  m_names = names;
  // The index is not checked; -1 or one past the list highlights no row.
  m_selected = selected;
  update();
}

void CProfileList::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  Skin& skin = Skin::Get();
  p.setFont(skin.Font());
  const QPixmap& icon = skin.Image("proico.png");
  const int h = RowHeight();
  for (int i = 0; i < m_names.size(); ++i) {
    const QRect row(0, i * h, width(), h);
    // Rows that start below the widget's bottom are not painted.
    if (row.top() >= height()) break;
    // Selection wins over hover on the same row.
    if (i == m_selected) {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(67, 156, 200, 60));
      p.drawRoundedRect(row.adjusted(2, 1, -2, -1), 4, 4);
      // The accent bar is 3 pixels wide and stops 5 pixels short of the row's top and bottom.
      p.fillRect(QRect(row.left() + 2, row.top() + 5, 3, row.height() - 10), kAccent);
    } else if (i == m_hover) {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(255, 255, 255, 18));
      p.drawRoundedRect(row.adjusted(2, 1, -2, -1), 4, 4);
    }
    int x = row.left() + skin.Px(12);
    if (!icon.isNull()) {
      // The icon is centred in the row and the text moves right by its width plus Px(8).
      p.drawPixmap(x, row.top() + (h - icon.height()) / 2, icon);
      x += icon.width() + skin.Px(8);
    }
    const COLORREF c = i == m_selected ? gVar.clrBtnTxtOv : gVar.clrTxt;
    p.setPen(i == m_selected ? QColor(255, 255, 255) : ToQColor(c));
    // Names too long for the space left, less 4 pixels, end in an ellipsis.
    p.drawText(QRect(x, row.top(), row.right() - x - 4, h), Qt::AlignVCenter | Qt::AlignLeft,
               p.fontMetrics().elidedText(m_names[i], Qt::ElideRight, row.right() - x - 4));
  }
}

void CProfileList::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // With rows of 26 pixels, y 60 gives row 2; a click below the last row yields -1.
  const int i = static_cast<int>(event->position().y()) / RowHeight();
  Q_EMIT ItemClicked(i < m_names.size() ? i : -1);
}

void CProfileList::mouseMoveEvent(QMouseEvent* event) {
  const int i = static_cast<int>(event->position().y()) / RowHeight();
  const int hover = i < m_names.size() ? i : -1;
  // Repaints only when the hovered row changes, not on every move.
  if (hover != m_hover) {
    m_hover = hover;
    update();
  }
}

void CProfileList::leaveEvent(QEvent*) {
  // Leaving the widget clears the hover so no row stays lit.
  m_hover = -1;
  update();
}

CPowerDlg::CPowerDlg(QWidget* parent) : QWidget(parent) {}

void CPowerDlg::SetDisconnected() {
  m_disconnected = true;
  update();
}

void CPowerDlg::SetPowerStatus(int status, int level, int /*extra*/) {
  m_disconnected = false;
  m_status = status;
  // Out-of-range levels are clamped, e.g. 130 becomes 100 and -5 becomes 0.
  m_level = std::clamp(level, 0, 100);
  update();
}

void CPowerDlg::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  Skin& skin = Skin::Get();
  p.setFont(skin.Font());
  p.setPen(ToQColor(gVar.clrTxt));
  QString caption;
  // Status 1 means charging; any other status while connected shows the battery caption.
  if (m_disconnected)
    caption = LangText("tc_power4", "Disconnected");
  else if (m_status == 1)
    caption = LangText("tc_power3", "Charging");
  else
    caption = LangText("tc_power2", "Battery");
  p.drawText(QRect(skin.Px(5), skin.Px(5), skin.Px(200), skin.Px(20)), Qt::AlignLeft | Qt::AlignVCenter,
             caption);
  // The battery: a frame, the fill of the level, a cap.
  const QRectF frame(skin.Px(8), skin.Px(40), skin.Px(120), skin.Px(34));
  p.setPen(QPen(ToQColor(gVar.Ms.clrPowerFrame), 2));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(frame, 5, 5);
  p.fillRect(QRectF(frame.right() + 2, frame.top() + frame.height() / 3, 4, frame.height() / 3),
             ToQColor(gVar.Ms.clrPowerFrame));
  if (!m_disconnected) {
    // Charging with nPowerFw 0 shows a full battery whatever the level; otherwise the fill is the
    // level's share of the inner width, e.g. level 50 fills half of it.
    const int shown = m_status == 1 && gVar.Ms.nPowerFw == 0 ? 100 : m_level;
    QRectF fill = frame.adjusted(4, 4, -4, -4);
    fill.setWidth(fill.width() * shown / 100.0);
    // Levels of 20 and below draw in clrLow, so 20 is low and 21 full.
    const COLORREF c = shown <= 20 ? gVar.Ms.clrLow : gVar.Ms.clrFull;
    p.setPen(Qt::NoPen);
    p.setBrush(ToQColor(c));
    p.drawRoundedRect(fill, 3, 3);
    p.setPen(ToQColor(gVar.clrTxt));
    // The percentage is written only when status is 0 or nPowerFw is non-zero.
    if (m_status == 0 || gVar.Ms.nPowerFw != 0)
      p.drawText(QRectF(frame.right() + skin.Px(14), frame.top(), skin.Px(70), frame.height()),
                 Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("%1 %").arg(m_level));
  }
}

CEmptyPage::CEmptyPage(QWidget* parent, const QString& title, const QString& note)
    : QWidget(parent), m_title(title), m_note(note) {
  // The page takes mouse events itself, so clicks on it do not reach widgets beneath.
  setAttribute(Qt::WA_TransparentForMouseEvents, false);
}

void CEmptyPage::SetNote(const QString& note) {
  m_note = note;
  update();
}

void CEmptyPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  Skin& skin = Skin::Get();
  // Text starts 300 skin pixels in and runs to 20 pixels short of the right edge.
  const int left = skin.Px(300);
  p.setPen(ToQColor(gVar.clrBtnTxtOv));
  p.setFont(skin.Font(skin.Px(22), 600));
  p.drawText(QRect(left, skin.Px(40), width() - left - skin.Px(20), skin.Px(34)),
             Qt::AlignLeft | Qt::AlignVCenter, m_title);
  // The note area is drawn only when a note is set.
  if (!m_note.isEmpty()) {
    p.setPen(ToQColor(gVar.clrTxt));
    p.setFont(skin.Font());
    p.drawText(QRect(left, skin.Px(84), width() - left - skin.Px(20), skin.Px(60)),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_note);
  }
}

}  // namespace varnel::ui
