/*
 * Draws and times the notification popup. The constructor loads notify.png or paints a fallback,
 * fixes the window to its size and cuts the window's shape from the pixels of the cut colour. Both
 * timers pass their ticks to NotifyFade::OnTimer, and Do carries out each action that comes back.
 * Show stores the four texts, places the window from the anchor and the main window, and starts
 * the sequence with NotifyFade::Show; paintEvent draws the texts into the bands of NotifyBands,
 * each shrunk until it fits.
 */
#include "shell/qt/NotifyDlg.h"

#include <QBitmap>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include "controls/qt/Skin.h"

namespace varnel::ui {

namespace {

// Pixels of exactly this colour are cut out of the popup's shape.
const QColor kCutColour(0x20, 0x20, 0x22);
const QColor kTextColour(0x00, 0x9D, 0xC0);
// Side of the square fallback in skin pixels, scaled by Px.
constexpr int kFallbackSize = 180;

// A dark rounded panel on the cut colour, for a skin without notify.png.
QPixmap FallbackBackground() {
  const int size = Skin::Get().Px(kFallbackSize);
  QPixmap px(size, size);
  px.fill(kCutColour);
  QPainter p(&px);
  p.setRenderHint(QPainter::Antialiasing, false);  // the shape is cut by exact colour
  QPainterPath path;
  // When Px leaves 180 as it is, the corners get radius 20 and the inner outline, 3 pixels in,
  // radius 17.
  const qreal r = size / 9.0;
  path.addRoundedRect(QRectF(0, 0, size, size), r, r);
  p.fillPath(path, QColor(0x14, 0x17, 0x1C));
  p.setPen(QPen(QColor(0x00, 0x9D, 0xC0, 150), 2));
  p.drawRoundedRect(QRectF(3, 3, size - 6, size - 6), r - 3, r - 3);
  return px;
}

}  // namespace

CNotifyDlg::CNotifyDlg(QWidget* mainWindow)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus),
      m_mainWindow(mainWindow) {
  // With WindowDoesNotAcceptFocus, showing the popup leaves the focus where it was.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  m_background = Skin::Get().DefaultImage("notify.png");
  if (m_background.isNull()) m_background = FallbackBackground();
  setFixedSize(m_background.size());
  // MaskInColor cuts out exactly the pixels equal to kCutColour, so only the panel remains.
  setMask(m_background.createMaskFromColor(kCutColour, Qt::MaskInColor));

  // Neither timer is single-shot; each runs until an action lists it in stopTimers.
  m_holdTimer.setSingleShot(false);
  m_fadeTimer.setSingleShot(false);
  connect(&m_holdTimer, &QTimer::timeout, this, [this] { Do(m_fade.OnTimer(kNotifyHoldTimer)); });
  connect(&m_fadeTimer, &QTimer::timeout, this, [this] { Do(m_fade.OnTimer(kNotifyFadeTimer)); });
}

void CNotifyDlg::Show(const QString& title, const QString& second, const QString& main,
                      const QString& footer) {
  m_title = title;
  m_second = second;
  m_main = main;
  m_footer = footer;
  // Placed before show() so the window appears at its final position.
  Place();
  // The action is applied before show(), so the new opacity is set before the window appears.
  Do(m_fade.Show());
  show();
  raise();
  repaint();
}

void CNotifyDlg::Place() {
  const QPoint wanted = m_anchor;
  varnel::Rect owner;
  if (m_mainWindow != nullptr) {
    const QRect g = m_mainWindow->frameGeometry();
    // Converted from left, top, width, height to edges, e.g. a window at (100, 50) of 800×600
    // gives right 900 and bottom 650.
    owner = {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
  }
  const Point p = NotifyPopupPos({wanted.x(), wanted.y()}, owner, width(), height());
  move(p.x, p.y);
}

void CNotifyDlg::Do(const NotifyAction& action) {
  // Stops come first, so a timer listed both to stop and to start ends up started again.
  for (int id : action.stopTimers) {
    if (id == kNotifyHoldTimer) m_holdTimer.stop();
    if (id == kNotifyFadeTimer) m_fadeTimer.stop();
  }
  // Opacity 0 … 255 maps to Qt's 0.0 … 1.0, e.g. 200 gives about 0.78.
  if (action.opacity >= 0) setWindowOpacity(action.opacity / 255.0);
  if (action.startTimer == kNotifyHoldTimer) m_holdTimer.start(action.startMs);
  if (action.startTimer == kNotifyFadeTimer) m_fadeTimer.start(action.startMs);
  if (action.hide) hide();
}

void CNotifyDlg::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawPixmap(0, 0, m_background);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setPen(kTextColour);
  const bool hasSecond = !m_second.isEmpty();
  const std::vector<varnel::Rect> bands = NotifyBands(width(), height(), hasSecond);
  struct Line {
    const QString* text;
    int pixels;
  };
  // Nominal sizes in skin pixels, 30 for title and footer, 48 for the values, in the same order as
  // the bands.
  std::vector<Line> lines{{&m_title, 30}, {&m_main, 48}};
  if (hasSecond) lines.push_back({&m_second, 48});
  lines.push_back({&m_footer, 30});
  const int margin = Skin::Get().Px(8);
  // Lines and bands pair up by index; an empty text leaves its band blank but keeps its place.
  for (size_t i = 0; i < lines.size() && i < bands.size(); ++i) {
    const QString& text = *lines[i].text;
    if (text.isEmpty()) continue;
    const varnel::Rect& b = bands[i];
    const QRect band(b.left, b.top, b.right - b.left, b.bottom - b.top);
    const int available = band.width() - 2 * margin;
    // Each size is measured at weight 800, the weight the text is then drawn in.
    const int px = ShrinkToFit(Skin::Get().Px(lines[i].pixels), available, [&](int size) {
      return QFontMetrics(Skin::Get().Font(size, 800)).horizontalAdvance(text);
    });
    p.setFont(Skin::Get().Font(px, 800));
    p.drawText(band, Qt::AlignCenter, text);
  }
}

// The popup never takes keyboard input, even if a window manager hands it the focus.
void CNotifyDlg::keyPressEvent(QKeyEvent* event) { event->accept(); }
void CNotifyDlg::keyReleaseEvent(QKeyEvent* event) { event->accept(); }

}  // namespace varnel::ui
