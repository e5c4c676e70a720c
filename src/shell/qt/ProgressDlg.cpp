/*
 * Shows a modal, frameless progress window that only the program can close. SetPosition stores the
 * position through ProgressPosition and repaints, and paintEvent turns it into a bar width through
 * ProgressFillWidth. Painting uses the skin's background and fill images, or draws a dark panel
 * with a rounded track when an image is missing. Run clears m_finishing, centres the window and
 * blocks in exec. Until Finish sets that flag, reject, close requests and the Enter, Return,
 * Escape and Space keys are all refused. A left-button drag moves the window.
 */
#include "shell/qt/ProgressDlg.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include "config/AppConfig.h"
#include "config/LangText.h"
#include "controls/qt/Skin.h"
#include "shell/ProgressRule.h"

namespace varnel::ui {

namespace {

// Unscaled size of the window when the background image is missing; it goes through Skin::Px in
// the constructor.
constexpr int kFallbackWidth = 486, kFallbackHeight = 56;
const QColor kPanel(0x1B, 0x1F, 0x26);
const QColor kTrack(0x0E, 0x11, 0x15);
const QColor kAccent(0x00, 0x9D, 0xC0);

// Both images are fetched again on each call rather than cached, so the constructor and every
// paint ask the skin afresh.
QPixmap Background() { return Skin::Get().DefaultImage("progress_nr.png"); }
QPixmap Fill() { return Skin::Get().DefaultImage("progress_ov.png"); }

}  // namespace

CProgressDlg::CProgressDlg(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint) {
  setWindowTitle("MyProgressDlg");
  setModal(true);
  const QPixmap bg = Background();
  // With a background image the window takes its exact size, so the image is drawn 1:1 at (0,0)
  // without scaling.
  setFixedSize(bg.isNull() ? QSize(Skin::Get().Px(kFallbackWidth), Skin::Get().Px(kFallbackHeight))
                           : bg.size());
}

void CProgressDlg::SetPosition(int position) {
  m_position = ProgressPosition(position);
  update();
}

int CProgressDlg::FillWidth() const { return ProgressFillWidth(m_position, Skin::Get().Metrics()); }

int CProgressDlg::Run() {
  // Cleared so that a window reused after an earlier Finish again refuses Escape and close until
  // the next Finish.
  m_finishing = false;
  CentreOnOwner();
  return exec();
}

void CProgressDlg::Finish() {
  // The flag is set before done() so that any reject or close that follows is let through instead
  // of being dropped.
  m_finishing = true;
  done(QDialog::Accepted);
}

void CProgressDlg::reject() {
  // Before Finish, a reject from any source is dropped and exec keeps running.
  if (m_finishing) QDialog::reject();
}

void CProgressDlg::closeEvent(QCloseEvent* event) {
  if (m_finishing) {
    QDialog::closeEvent(event);
  } else {
    event->ignore();
  }
}

void CProgressDlg::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Space:
      // These keys are consumed here and never reach QDialog, so default-button and Escape
      // handling cannot end the dialog.
      event->accept();
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

void CProgressDlg::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    m_dragging = true;
    // The offset from the frame's top-left to the grab point. For example, a grab at (500,300)
    // with the frame at (400,280) gives (100,20); a later move to (520,310) places the frame at
    // (420,290).
    m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
  }
  event->accept();
}

void CProgressDlg::mouseMoveEvent(QMouseEvent* event) {
  // The buttons check stops the drag if the release happened outside the window and was never
  // seen.
  if (m_dragging && (event->buttons() & Qt::LeftButton)) {
    move(event->globalPosition().toPoint() - m_dragOffset);
  }
  event->accept();
}

void CProgressDlg::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) m_dragging = false;
  event->accept();
}

void CProgressDlg::showEvent(QShowEvent* event) {
  // The window is placed before the base showEvent, so the first frame already appears at its
  // final spot.
  CentreOnOwner();
  QDialog::showEvent(event);
}

void CProgressDlg::CentreOnOwner() {
  QRect area;
  // Uses a visible owner's frame, otherwise the primary screen's free area. If neither exists the
  // area stays invalid and the position is left as it is.
  if (const QWidget* owner = parentWidget(); owner != nullptr && owner->isVisible()) {
    area = owner->frameGeometry();
  } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    area = screen->availableGeometry();
  }
  if (!area.isValid()) return;
  QRect r(QPoint(), size());
  // For example, an area of 1920x1040 at (0,0) has its centre at (959,519); a 486x56 window then
  // moves to (717,492).
  r.moveCenter(area.center());
  move(r.topLeft());
}

void CProgressDlg::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPixmap bg = Background();
  const QPixmap fill = Fill();
  // The bar never extends past the window, even if the computed width is larger.
  const int fillWidth = std::min(FillWidth(), width());
  if (!bg.isNull()) {
    p.drawPixmap(0, 0, bg);
  } else {
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), kPanel);
    p.setPen(QPen(kAccent.darker(160), 1));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
  if (!fill.isNull()) {
    // The same left slice is used for source and target, so the fill image is revealed up to the
    // fill width rather than stretched.
    p.drawPixmap(QRect(0, 0, std::min(fillWidth, fill.width()), fill.height()), fill,
                 QRect(0, 0, std::min(fillWidth, fill.width()), fill.height()));
  } else {
    // A track along the bottom with the accent bar up to the fill width.
    const Skin& skin = Skin::Get();
    // The track is inset 15 on each side, is 8 tall and sits 16 above the bottom edge, all scaled
    // by Px.
    const QRect track(skin.Px(15), height() - skin.Px(16), width() - skin.Px(30), skin.Px(8));
    QPainterPath trackPath;
    trackPath.addRoundedRect(track, track.height() / 2.0, track.height() / 2.0);
    p.fillPath(trackPath, kTrack);
    // Example at scale 1 with width 486: the track spans 15..470, so a fillWidth of 200 ends the
    // bar at 185 and gives a bar 170 wide.
    const int barRight = std::min(track.right(), fillWidth - skin.Px(15));
    // With a fill width of 15 or less the bar would have no width, so nothing is drawn over the
    // track.
    if (barRight > track.left()) {
      QPainterPath bar;
      bar.addRoundedRect(QRect(track.left(), track.top(), barRight - track.left(), track.height()),
                         track.height() / 2.0, track.height() / 2.0);
      p.fillPath(bar, kAccent);
    }
  }
  // Black text (an unset colour) would vanish on the dark fallback panel.
  QColor text = ToQColor(gVar.clrTxt);
  // A dark text colour is replaced only on the drawn fallback panel; a skin background keeps the
  // configured colour.
  if (bg.isNull() && text.lightness() < 80) text = QColor(0xE6, 0xE9, 0xEE);
  p.setPen(text);
  p.setFont(Skin::Get().Font());
  p.drawText(
      Skin::Get().Rect(15, 12, 455, 32), Qt::AlignLeft | Qt::AlignVCenter,
      QString::fromStdString(LookupTextOr("tc_msg12", "Writing the settings to the device...")));
}

}  // namespace varnel::ui
