/*
 * Draws sliders from skin pictures whose thumb can sit only on stops laid out by SliderStops. The
 * constructor loads the bar and thumb through Skin and marks the slider created only when both
 * load. Rebuild then spreads the stops over the bar's width, either for minimum … maximum or for
 * the indices of a value list, and clamps the current index. Mouse and key handlers turn a pixel
 * or a key into a stop index and emit Moving while dragging and Committed on release or on a key
 * move. Painting runs bar, below-thumb layer, thumb; the derived bars override these steps to
 * colour the bar, draw step dots and print end labels.
 */
#include "controls/qt/PngSlider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "config/AppConfig.h"
#include "controls/qt/Skin.h"
#include "platform/Log.h"
#include "platform/UiPort.h"

namespace varnel::ui {

namespace {

// The picture of a slider part; "File not exist: <path>" when its file is missing.
QPixmap SliderImage(std::string_view name) {
  Skin& skin = Skin::Get();
  if (!skin.Exists(name)) {
    Ui().ShowMessage(StrPrintf("File not exist: %s", skin.Path(name).string().c_str()), "Error");
    // The constructor tests this empty pixmap with isNull to refuse creation.
    return {};
  }
  return skin.Image(name);
}

}  // namespace

// ---- CPngSlider ---------------------------------------------------------------------------

CPngSlider::CPngSlider(QWidget* parent, const QRect& rect, std::string_view bar,
                       std::string_view thumb, int minimum, int maximum)
    : QWidget(parent), m_minimum(minimum), m_maximum(maximum) {
  setGeometry(rect);
  // Strong focus lets the slider take focus by tab or click, so keyPressEvent receives the arrow
  // keys.
  setFocusPolicy(Qt::StrongFocus);
  m_bar = SliderImage(bar);
  m_thumb = SliderImage(thumb);
  // Either picture missing leaves m_created false, so Rebuild, paintEvent and setVisible do
  // nothing useful for this slider from then on.
  if (m_bar.isNull() || m_thumb.isNull()) {
    Ui().ShowMessage("Slider img is null", "Error");
    hide();
    return;
  }
  m_created = true;
  Rebuild();
  show();
}

// A slider whose pictures failed is never shown, even when a parent shows its children.
void CPngSlider::setVisible(bool visible) { QWidget::setVisible(visible && m_created); }

QSize CPngSlider::sizeHint() const {
  return QSize(m_bar.width(), std::max(m_bar.height(), m_thumb.height()));
}

void CPngSlider::Rebuild() {
  if (!m_created) return;
  // With a value list the stops stand for indices, and ValueOfIndex maps them back; e.g. values
  // {5, 10, 20} give SetRange(0, 2, …) and three stops.
  const int last = static_cast<int>(m_values.size()) - 1;
  const SliderStops::Result result =
      m_values.empty()
          ? m_stops.SetRange(m_minimum, m_maximum, m_bar.width(), m_thumb.width(), m_rightMargin)
          : m_stops.SetRange(0, last, m_bar.width(), m_thumb.width(), m_rightMargin);
  // Only a warning: Rebuild goes on and clamps the index to whatever count the stops report.
  if (result == SliderStops::Result::TooMany) Ui().ShowMessage("Scale num too much", "Warning");
  // Keeps m_index in 0 … Count-1; with no stops the upper bound becomes 0, so the index is 0.
  m_index = std::clamp(m_index, 0, std::max(0, m_stops.Count() - 1));
  update();
}

void CPngSlider::SetRange(int minimum, int maximum) {
  m_values.clear();
  m_minimum = minimum;
  m_maximum = maximum;
  // The thumb goes back to the first stop without emitting Moving or Committed.
  m_index = 0;
  Rebuild();
}

void CPngSlider::SetValues(std::vector<int> values) {
  m_values = std::move(values);
  m_index = 0;
  Rebuild();
}

void CPngSlider::SetRightMargin(int pixels) {
  // A negative margin counts as 0.
  m_rightMargin = std::max(0, pixels);
  Rebuild();
}

int CPngSlider::ValueOfIndex(int index) const {
  if (!m_values.empty()) {
    // An index outside the list yields the first listed value rather than failing.
    if (index < 0 || index >= static_cast<int>(m_values.size())) return m_values.front();
    return m_values[static_cast<size_t>(index)];
  }
  // Each stop is one unit: range 3 … 7 with index 2 gives 5; a negative index gives the minimum.
  return m_stops.Minimum() + std::max(0, index);
}

int CPngSlider::Value() const { return ValueOfIndex(m_index); }

int CPngSlider::Minimum() const {
  return m_values.empty() ? m_minimum : m_values.front();
}

int CPngSlider::Maximum() const {
  return m_values.empty() ? m_maximum : m_values.back();
}

bool CPngSlider::SetValue(int value) {
  if (!m_values.empty()) {
    // With duplicate values the first matching stop is chosen.
    const auto it = std::find(m_values.begin(), m_values.end(), value);
    if (it == m_values.end()) return false;
    return SetIndex(static_cast<int>(it - m_values.begin()));
  }
  // A value that XOfValue does not place on the bar is refused and the thumb stays.
  if (!m_stops.XOfValue(value)) return false;
  return SetIndex(value - m_stops.Minimum());
}

bool CPngSlider::SetIndex(int index) {
  // Only repaints; neither SetIndex nor SetValue emits a signal.
  if (index < 0 || index >= m_stops.Count()) return false;
  if (index != m_index) {
    m_index = index;
    update();
  }
  return true;
}

// The bar always starts at x 0 and is centred in UpperHeight(); e.g. height 30 with a bar 10 high
// gives y 10.
QPoint CPngSlider::BarOrigin() const { return QPoint(0, (UpperHeight() - m_bar.height()) / 2); }

int CPngSlider::ThumbX() const { return BarOrigin().x() + m_stops.StopX(m_index); }

void CPngSlider::MoveToPixel(int px, bool notifyMoving) {
  // The pixel is made relative to the bar's left edge; a negative index from IndexAt means no stop
  // there and is ignored.
  const int index = m_stops.IndexAt(px - BarOrigin().x());
  if (index < 0 || index == m_index) return;
  m_index = index;
  update();
  if (notifyMoving) emit Moving(Value());
}

void CPngSlider::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || m_stops.Count() == 0) {
    QWidget::mousePressEvent(event);
    return;
  }
  const int x = static_cast<int>(event->position().x());
  const int thumbX = ThumbX();
  // A press within half the thumb's width of its centre grabs it where hit: thumb 12 wide centred
  // at 50, press at 54 stores 4, so a move to 60 aims at 56 and the thumb does not jump under the
  // pointer.
  if (std::abs(x - thumbX) <= m_thumb.width() / 2) {
    m_grab = x - thumbX;
  } else {
    m_grab = 0;
    // A press elsewhere moves the thumb straight to the stop under the pointer.
    MoveToPixel(x, true);
  }
  // Set in both cases, so the release also emits Committed after a click on the bar.
  m_dragging = true;
}

void CPngSlider::mouseMoveEvent(QMouseEvent* event) {
  if (!m_dragging) return;
  MoveToPixel(static_cast<int>(event->position().x()) - m_grab, true);
}

void CPngSlider::mouseReleaseEvent(QMouseEvent* event) {
  if (!m_dragging || event->button() != Qt::LeftButton) return;
  m_dragging = false;
  emit Committed(Value());
}

void CPngSlider::keyPressEvent(QKeyEvent* event) {
  // -1 when there are no stops.
  const int last = m_stops.Count() - 1;
  int index = m_index;
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down: index = std::max(0, m_index - 1); break;
    case Qt::Key_Right:
    case Qt::Key_Up: index = std::min(last, m_index + 1); break;
    case Qt::Key_Home: index = 0; break;
    case Qt::Key_End: index = last; break;
    default:
      QWidget::keyPressEvent(event);
      return;
  }
  // Without stops, or when a key at an end changes nothing, no Committed is sent.
  if (last < 0 || index == m_index) return;
  m_index = index;
  update();
  emit Committed(Value());
}

void CPngSlider::paintEvent(QPaintEvent*) {
  if (!m_created) return;
  QPainter p(this);
  PaintBar(p);
  PaintBelowThumb(p);
  PaintThumb(p);
}

void CPngSlider::PaintBar(QPainter& p) { p.drawPixmap(BarOrigin(), m_bar); }

void CPngSlider::PaintBelowThumb(QPainter&) {}

void CPngSlider::PaintThumb(QPainter& p) {
  if (m_stops.Count() == 0) return;
  // The thumb picture is centred on ThumbX and vertically in UpperHeight().
  const int x = ThumbX() - m_thumb.width() / 2;
  const int y = (UpperHeight() - m_thumb.height()) / 2;
  p.drawPixmap(x, y, m_thumb);
}

// ---- CPngSliderBar ------------------------------------------------------------------------

void CPngSliderBar::PaintBar(QPainter& p) {
  const QPixmap& bar = BarImage();
  // The bar's shape (its picture's opacity) filled with the bar colours: clrBarOv left of the
  // thumb, clrBarNr right of it.
  QPixmap filled(bar.size());
  filled.fill(Qt::transparent);
  {
    QPainter fp(&filled);
    fp.drawPixmap(0, 0, bar);
    // Both fills below keep the bar's alpha; the second paints over the first left of the split.
    fp.setCompositionMode(QPainter::CompositionMode_SourceIn);
    fp.fillRect(filled.rect(), ToQColor(gVar.clrBarNr));
    if (Stops().Count() > 0) {
      // The split is relative to the bar; e.g. thumb centre at 40 with the bar at x 0 fills
      // columns 0 … 39 with clrBarOv.
      const int split = ThumbX() - BarOrigin().x();
      fp.fillRect(QRect(0, 0, std::max(0, split), bar.height()), ToQColor(gVar.clrBarOv));
    }
  }
  p.drawPixmap(BarOrigin(), filled);
}

// ---- CMSliderBar --------------------------------------------------------------------------

CMSliderBar::CMSliderBar(QWidget* parent, const QRect& rect, std::string_view bar,
                         std::string_view thumb, std::string_view dot)
    : CPngSliderBar(parent, rect, bar, thumb, 0, 0) {
  // An empty dot name leaves m_dot null, and PaintBelowThumb then draws small circles instead.
  if (!dot.empty()) m_dot = Skin::Get().Image(dot);
}

int CMSliderBar::UpperHeight() const {
  // A band of one font line plus 2 pixels is kept below the bar only while the rest still fits the
  // taller picture: height 40, band 16, pictures 20 high give 24; height 30 keeps 30.
  const int band = QFontMetrics(Skin::Get().Font()).height() + 2;
  const int needed = std::max(BarImage().height(), ThumbImage().height());
  return height() - band >= needed ? height() - band : height();
}

bool CMSliderBar::ShowsDots() const {
  // Dots appear only for 2 … kMaxDots stops.
  return Stops().Count() > 1 && Stops().Count() <= kMaxDots;
}

QString CMSliderBar::FirstLabel() const { return QString::asprintf("%d", ValueOfIndex(0)); }

QString CMSliderBar::LastLabel() const {
  return QString::asprintf("%d", ValueOfIndex(std::max(0, Stops().Count() - 1)));
}

void CMSliderBar::PaintBelowThumb(QPainter& p) {
  if (!ShowsDots()) return;
  const QPoint origin = BarOrigin();
  const int cy = origin.y() + BarImage().height() / 2;
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  for (int i = 0; i < Stops().Count(); ++i) {
    const int cx = origin.x() + Stops().StopX(i);
    if (!m_dot.isNull()) {
      p.drawPixmap(cx - m_dot.width() / 2, cy - m_dot.height() / 2, m_dot);
    } else {
      QColor c = ToQColor(gVar.clrTxt);
      // The fallback dot is the text colour at alpha 170, radius 1.6 around the stop's pixel
      // centre.
      c.setAlpha(170);
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      p.drawEllipse(QPointF(cx + 0.5, cy + 0.5), 1.6, 1.6);
    }
  }
  p.restore();
}

void CMSliderBar::paintEvent(QPaintEvent* event) {
  CPngSliderBar::paintEvent(event);
  if (!IsCreated() || Stops().Count() == 0) return;
  QPainter p(this);
  p.setFont(Skin::Get().Font());
  p.setPen(ToQColor(gVar.clrTxt));
  const QFontMetrics fm = p.fontMetrics();
  const int top = UpperHeight();
  // The label box is at least one text line high even when no band was kept.
  const int h = std::max(fm.height(), height() - top);
  const QPoint origin = BarOrigin();
  auto label = [&](const QString& text, int centre) {
    const int w = fm.horizontalAdvance(text);
    // Centres each label on its stop but keeps it inside the widget; width 200, label 30 wide at
    // stop x 195 gives left 170.
    const int left = std::clamp(centre - w / 2, 0, std::max(0, width() - w));
    p.drawText(QRect(left, top, w, h), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
  };
  label(FirstLabel(), origin.x() + Stops().StopX(0));
  // A single stop prints only the first label.
  if (Stops().Count() > 1) label(LastLabel(), origin.x() + Stops().StopX(Stops().Count() - 1));
}

}  // namespace varnel::ui
