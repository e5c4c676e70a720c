#pragma once
// A colour button: one colour as a rounded swatch with a thin frame; the button the colour panel
// currently edits shows a selected ring. A click reports the button's index.
#include <QWidget>

#include "config/ValueFormats.h"

namespace varnel::ui {

class CColorBtnDlg : public QWidget {
  Q_OBJECT

 public:
  explicit CColorBtnDlg(QWidget* parent, int index = 0);

  void SetColour(COLORREF colour);
  COLORREF Colour() const { return m_colour; }
  void SetSelected(bool selected);
  bool Selected() const { return m_selected; }
  int Index() const { return m_index; }

  QSize sizeHint() const override;

 Q_SIGNALS:
  void Clicked(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  int m_index;
  COLORREF m_colour = 0;
  bool m_selected = false;
  bool m_pressed = false;
  bool m_hover = false;
};

}  // namespace varnel::ui
