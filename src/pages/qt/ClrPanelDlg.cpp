/*
 * Builds the Qt colour panel: a hue ring with a wheel inside it, three drawn channel sliders with
 * number boxes, a row of preset buttons and a swatch of the chosen colour. Each input — a slider
 * drag, a typed number, a preset click or a press on a picture — goes through Choose. Choose masks
 * the colour to 24 bits, updates the sliders, boxes and swatch through ShowColour, and emits
 * ColourChosen only when the colour changed. SetColour sets a colour from outside without
 * emitting. The pictures come from the skin, or are drawn from the ClrPanel rules and cached by
 * size.
 */
#include "pages/qt/ClrPanelDlg.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpressionValidator>
#include <algorithm>
#include <functional>
#include <map>

#include "config/AppConfig.h"
#include "controls/qt/Skin.h"
#include "pages/qt/ColorBtnDlg.h"

namespace varnel::ui {

namespace {

const QColor kAccent(0x00, 0x9D, 0xC0);
const QColor kTrack(0x10, 0x13, 0x18);
const QColor kChannelColours[3] = {QColor(0xE0, 0x40, 0x40), QColor(0x40, 0xC0, 0x50),
                                   QColor(0x40, 0x80, 0xF0)};
const char* const kChannelNames[3] = {"R", "G", "B"};

// Rows of the sliders and boxes (skin y), and the preset row.
constexpr int kRowTop[3] = {14, 44, 74};
constexpr int kRowHeight = 20;
constexpr int kLabelLeft = 150, kSliderLeft = 170, kSliderRight = 380;
constexpr int kBoxLeft = 392, kBoxRight = 440;
// Presets start at the slider column, are 22 px square and are spaced 28 px apart.
constexpr int kPresetTop = 104, kPresetSize = 22, kPresetPitch = 28;

// A slider drawn in code: a rounded track filled in the channel's colour up to the value, and a
// round thumb. Press, drag and release report values through onValue.
class DrawnSlider : public QWidget, public ChannelSlider {
 public:
  DrawnSlider(QWidget* parent, const QColor& colour, std::function<void(int)> onValue)
      : QWidget(parent), m_colour(colour), m_onValue(std::move(onValue)) {
    setCursor(Qt::PointingHandCursor);
  }
  // The value is clamped to 0 … 255 and repaints only on a change. onValue is not called here, so
  // ShowColour can set sliders without a loop back into Choose.
  void SetValue(int value) override {
    value = std::clamp(value, 0, 255);
    if (value == m_value) return;
    m_value = value;
    update();
  }
  int Value() const override { return m_value; }
  QWidget* Widget() override { return this; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The track leaves r at each end, so the thumb (radius r − 2) stays inside the widget at both
    // 0 and 255.
    const qreal r = height() / 2.0;
    const qreal trackH = std::max(4.0, height() / 4.0);
    const QRectF track(r, (height() - trackH) / 2.0, width() - 2 * r, trackH);
    QPainterPath path;
    path.addRoundedRect(track, trackH / 2, trackH / 2);
    p.fillPath(path, kTrack);
    // For example, with width 210 and height 20, r is 10 and the track runs from 10 to 200. A
    // value of 255 puts the thumb at x 200.
    const qreal x = track.left() + track.width() * m_value / 255.0;
    QPainterPath filled;
    filled.addRoundedRect(QRectF(track.left(), track.top(), x - track.left(), trackH), trackH / 2,
                          trackH / 2);
    p.fillPath(filled, m_colour);
    p.setPen(QPen(QColor(0x20, 0x24, 0x2A), 1));
    p.setBrush(QColor(0xE6, 0xE9, 0xEE));
    const qreal thumb = r - 2;
    p.drawEllipse(QPointF(x, height() / 2.0), thumb, thumb);
  }
  void mousePressEvent(QMouseEvent* event) override {
    // A press sets the value at the press point. Moves report only while the left button is held.
    if (event->button() == Qt::LeftButton) Report(event->position().x());
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (event->buttons() & Qt::LeftButton) Report(event->position().x());
  }

 private:
  void Report(qreal x) {
    const qreal r = height() / 2.0;
    // This inverts the paint mapping. A span of at least 1 avoids dividing by zero on a narrow
    // widget. For example, with width 210, height 20 and x 105: 95 / 190 = 0.5, and 0.5 × 255
    // rounds to 128.
    const qreal span = std::max(1.0, width() - 2 * r);
    SetValue(static_cast<int>(std::lround(std::clamp((x - r) / span, 0.0, 1.0) * 255.0)));
    // onValue is called on every press and drag step, even when the value has not changed; Choose
    // drops repeats.
    if (m_onValue) m_onValue(m_value);
  }

  QColor m_colour;
  std::function<void(int)> m_onValue;
  int m_value = 0;
};

// The panel's channel sliders come from here alone.
ChannelSlider* MakeChannelSlider(QWidget* parent, const QRect& rect, ClrChannel channel,
                                 std::function<void(int)> onValue) {
  // The slider is parented to the panel and handed back through the ChannelSlider interface.
  auto* slider =
      new DrawnSlider(parent, kChannelColours[static_cast<int>(channel)], std::move(onValue));
  slider->setGeometry(rect);
  return slider;
}

// The drawn ring and wheel for a skin without the pictures, made once per size.
QImage DrawnPicture(int size, bool ring) {
  // The cache is a function-local static keyed by size and kind, so each picture is drawn once for
  // the program's life.
  static std::map<std::pair<int, bool>, QImage> cache;
  if (auto it = cache.find({size, ring}); it != cache.end()) return it->second;
  QImage img(size, size, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  // c is the centre of the pixel grid, e.g. 59.5 for size 120. The outer radius is 60 and the
  // inner radius, at 80 %, is 48.
  const double c = (size - 1) / 2.0, outer = size / 2.0;
  const double inner = outer * kClrRingInnerRatioPct / 100.0;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const auto colour =
          ring ? HueRingColour(x - c, y - c, outer, inner) : HueWheelColour(x - c, y - c, outer);
      // Pixels with no colour stay transparent, which PixelAt treats as outside the picture.
      if (colour) img.setPixel(x, y, ToQColor(*colour).rgba());
    }
  }
  return cache.emplace(std::make_pair(size, ring), img).first->second;
}

QImage Picture(std::string_view name, int size, bool ring) {
  const QPixmap& px = Skin::Get().Image(name);
  // When the skin lacks the image, a picture is drawn at the rect's width. A skin image keeps its
  // own size, and the constructor resizes the rect to match.
  if (px.isNull()) return DrawnPicture(size, ring);
  return px.toImage().convertToFormat(QImage::Format_ARGB32);
}

std::optional<COLORREF> PixelAt(const QImage& img, const QPoint& p) {
  if (!img.valid(p)) return std::nullopt;
  const QRgb rgb = img.pixel(p);
  // Fully transparent pixels pick nothing, so presses around the disc or in the ring's hole fall
  // through.
  if (qAlpha(rgb) == 0) return std::nullopt;
  return MakeRgb(static_cast<uint32_t>(qRed(rgb)), static_cast<uint32_t>(qGreen(rgb)),
                 static_cast<uint32_t>(qBlue(rgb)));
}

}  // namespace

CClrPanelDlg::CClrPanelDlg(QWidget* parent) : QWidget(parent) {
  const Skin& skin = Skin::Get();
  setFixedSize(skin.Px(kClrPanelWidth), skin.Px(kClrPanelHeight));
  setMouseTracking(true);
  m_ringRect = skin.Rect(kClrRingRect);
  m_wheelRect = skin.Rect(kClrWheelRect);
  m_ring = Picture("ColorRing.png", m_ringRect.width(), true);
  m_wheel = Picture("Colorwheel.png", m_wheelRect.width(), false);
  // The rects take each picture's real size so that drawing and hit tests line up.
  m_ringRect.setSize(m_ring.size());
  m_wheelRect.setSize(m_wheel.size());

  // A clrTxt of 0 selects the default light text colour.
  const QColor text = gVar.clrTxt != 0 ? ToQColor(gVar.clrTxt) : QColor(0xE6, 0xE9, 0xEE);
  const QString boxStyle =
      QString(
          "QLineEdit{background:#101318;color:%1;border:1px solid #3A4150;border-radius:3px;"
          "padding:0 3px;selection-background-color:#009DC0;}"
          "QLineEdit:focus{border-color:#009DC0;}")
          .arg(text.name());
  for (int i = 0; i < 3; ++i) {
    const auto channel = static_cast<ClrChannel>(i);
    const int top = kRowTop[i];
    m_sliders[static_cast<size_t>(i)] = MakeChannelSlider(
        this, skin.Rect(kSliderLeft, top, kSliderRight, top + kRowHeight), channel,
        [this, channel](int value) { Choose(WithChannel(m_colour, channel, value)); });
    auto* box = new QLineEdit(this);
    box->setGeometry(skin.Rect(kBoxLeft, top - 1, kBoxRight, top + kRowHeight + 1));
    // The validator allows up to three digits. Values above 255 are handled in OnBoxEdited.
    box->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,3}"), box));
    box->setAlignment(Qt::AlignCenter);
    box->setFont(skin.Font());
    box->setStyleSheet(boxStyle);
    // textEdited fires only on user edits, not on the setText calls in ShowColour, so boxes do not
    // feed back into themselves.
    connect(box, &QLineEdit::textEdited, this, [this, channel] { OnBoxEdited(channel); });
    m_boxes[static_cast<size_t>(i)] = box;
  }

  // The count is clamped so that clrPick is indexed only within kPickColours.
  const int presets = std::clamp(gVar.nPickNum, 0, static_cast<int>(kPickColours));
  for (int i = 0; i < presets; ++i) {
    auto* btn = new CColorBtnDlg(this, i);
    const int left = kSliderLeft + i * kPresetPitch;
    btn->setGeometry(skin.Rect(left, kPresetTop, left + kPresetSize, kPresetTop + kPresetSize));
    btn->SetColour(gVar.clrPick[static_cast<size_t>(i)]);
    connect(btn, &CColorBtnDlg::Clicked, this,
            [this](int index) { Choose(gVar.clrPick[static_cast<size_t>(index)]); });
    m_presets.push_back(btn);
  }
  m_swatchRect = skin.Rect(kBoxLeft, kPresetTop - 2, kBoxRight, kPresetTop + kPresetSize + 2);
  // This fills the sliders and boxes with the starting colour; nothing is emitted.
  ShowColour(nullptr);
}

void CClrPanelDlg::SetColour(COLORREF colour) {
  m_colour = colour & 0xFFFFFF;
  ShowColour(nullptr);
}

void CClrPanelDlg::Choose(COLORREF colour, const QLineEdit* editing) {
  colour &= 0xFFFFFF;
  // An unchanged colour causes no update and no signal, so dragging across one colour emits only
  // once.
  if (colour == m_colour) return;
  m_colour = colour;
  ShowColour(editing);
  Q_EMIT ColourChosen(m_colour);
}

void CClrPanelDlg::ShowColour(const QLineEdit* editing) {
  for (int i = 0; i < 3; ++i) {
    const int v = ChannelOf(m_colour, static_cast<ClrChannel>(i));
    m_sliders[static_cast<size_t>(i)]->SetValue(v);
    QLineEdit* box = m_boxes[static_cast<size_t>(i)];
    // The box being typed into is skipped so its text and cursor stay as typed, e.g. "07" remains
    // "07".
    if (box != editing) box->setText(QString::number(v));
  }
  // Only the swatch area is repainted here; the sliders repaint themselves.
  update(m_swatchRect);
}

void CClrPanelDlg::OnBoxEdited(ClrChannel channel) {
  QLineEdit* box = Box(channel);
  // For example, typing "300" turns the text into "255" with the cursor at the end, and the
  // channel becomes 255. An emptied box gives 0.
  if (const auto clamped = ClampChannelText(box->text().toStdString())) {
    box->setText(QString::fromStdString(*clamped));
    box->setCursorPosition(static_cast<int>(box->text().size()));
  }
  Choose(WithChannel(m_colour, channel, ChannelValue(box->text().toStdString())), box);
}

std::optional<COLORREF> CClrPanelDlg::ColourAt(const QPoint& pos) const {
  // The wheel lies over the ring.
  if (auto c = PixelAt(m_wheel, pos - m_wheelRect.topLeft())) return c;
  return PixelAt(m_ring, pos - m_ringRect.topLeft());
}

void CClrPanelDlg::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (const auto c = ColourAt(event->position().toPoint())) {
    // Dragging picks only after a press that landed on a picture.
    m_picking = true;
    Choose(*c);
  }
}

void CClrPanelDlg::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  const auto c = ColourAt(pos);
  // The cursor becomes a hand over any pickable pixel, with or without a button held.
  setCursor(c ? Qt::PointingHandCursor : Qt::ArrowCursor);
  // Moving off the pictures pauses picking, but m_picking stays set until release, so coming back
  // onto a picture picks again.
  if (m_picking && (event->buttons() & Qt::LeftButton) && c) Choose(*c);
}

void CClrPanelDlg::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) m_picking = false;
}

void CClrPanelDlg::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.drawImage(m_ringRect.topLeft(), m_ring);
  p.drawImage(m_wheelRect.topLeft(), m_wheel);

  const Skin& skin = Skin::Get();
  p.setFont(skin.Font(skin.Px(13), 700));
  for (int i = 0; i < 3; ++i) {
    p.setPen(kChannelColours[i]);
    p.drawText(skin.Rect(kLabelLeft, kRowTop[i], kSliderLeft, kRowTop[i] + kRowHeight),
               Qt::AlignLeft | Qt::AlignVCenter, kChannelNames[i]);
  }

  // The chosen colour.
  p.setPen(QPen(QColor(0x3A, 0x41, 0x50), 1));
  p.setBrush(ToQColor(m_colour));
  // The rect is inset by half a pixel so the 1 px border falls on whole pixels.
  p.drawRoundedRect(QRectF(m_swatchRect).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

}  // namespace varnel::ui
