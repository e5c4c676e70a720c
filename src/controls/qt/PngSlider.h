#pragma once
// Sliders with a fixed set of stops: CPngSlider (bar and thumb pictures), CPngSliderBar (the part
// of the bar left of the thumb filled in [OPT] clrBarOv over clrBarNr) and CMSliderBar (a step dot
// under every stop when there are at most 40, and the first and last value under the bar's ends).
// The value is always one of the stops (SliderStops); a value list makes the stops stand for the
// listed values instead of minimum … maximum.
#include <QPixmap>
#include <QWidget>

#include <string>
#include <string_view>
#include <vector>

#include "controls/SliderStops.h"

namespace varnel::ui {

class CPngSlider : public QWidget {
  Q_OBJECT

 public:
  // rect: on the parent, in drawn pixels. A missing picture file shows "File not exist: <path>",
  // a bar or thumb without picture "Slider img is null" (caption "Error"): the slider is then not
  // usable (IsCreated() false) and stays hidden.
  CPngSlider(QWidget* parent, const QRect& rect, std::string_view bar, std::string_view thumb,
             int minimum = 0, int maximum = 0);

  bool IsCreated() const { return m_created; }

  // Stops for minimum … maximum ("Scale num too much", caption "Warning", when the bar is too
  // short for them). Clears a value list.
  void SetRange(int minimum, int maximum);
  // Stops for the listed values, in that order.
  void SetValues(std::vector<int> values);
  // Moves the thumb to the stop of a value; a value without a stop leaves it and returns false.
  bool SetValue(int value);
  int Value() const;
  int Index() const { return m_index; }
  bool SetIndex(int index);
  int Minimum() const;
  int Maximum() const;
  // Pixels kept free at the right end of the bar (default 0); rebuilds the stops.
  void SetRightMargin(int pixels);
  const SliderStops& Stops() const { return m_stops; }
  // The value of stop index (the listed value with a value list).
  int ValueOfIndex(int index) const;
  // Left edge of the bar and its top, in the slider's coordinates.
  QPoint BarOrigin() const;
  const QPixmap& BarImage() const { return m_bar; }
  const QPixmap& ThumbImage() const { return m_thumb; }

  void setVisible(bool visible) override;
  QSize sizeHint() const override;

 signals:
  // While the thumb is dragged, each time it reaches another stop.
  void Moving(int value);
  // When the thumb is released (also after a click on the bar) or moved by a key.
  void Committed(int value);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

  // Height of the part the bar is centred in (derived sliders keep room below it).
  virtual int UpperHeight() const { return height(); }
  virtual void PaintBar(QPainter& painter);
  virtual void PaintBelowThumb(QPainter& painter);
  void PaintThumb(QPainter& painter);
  int ThumbX() const;  // the thumb's centre on the bar

 private:
  void Rebuild();
  void MoveToPixel(int px, bool notifyMoving);

  QPixmap m_bar;
  QPixmap m_thumb;
  bool m_created = false;
  SliderStops m_stops;
  std::vector<int> m_values;  // empty: minimum … maximum
  int m_minimum = 0;
  int m_maximum = 0;
  int m_rightMargin = 0;
  int m_index = 0;
  bool m_dragging = false;
  int m_grab = 0;  // pointer offset from the thumb's centre while dragging
};

class CPngSliderBar : public CPngSlider {
  Q_OBJECT

 public:
  using CPngSlider::CPngSlider;

 protected:
  void PaintBar(QPainter& painter) override;
};

class CMSliderBar : public CPngSliderBar {
  Q_OBJECT

 public:
  static constexpr int kMaxDots = 40;

  CMSliderBar(QWidget* parent, const QRect& rect, std::string_view bar = "slider_bar.png",
              std::string_view thumb = "slider.png", std::string_view dot = "bar_dot.png");

  // The texts under the bar's ends: the values of the first and last stop ("%d").
  QString FirstLabel() const;
  QString LastLabel() const;
  bool ShowsDots() const;

 protected:
  int UpperHeight() const override;
  void PaintBelowThumb(QPainter& painter) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap m_dot;
};

}  // namespace varnel::ui
