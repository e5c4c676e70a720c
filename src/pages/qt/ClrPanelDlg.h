#pragma once
// The colour panel: a hue ring with a colour wheel inside it (a click or a drag takes the colour
// under the cursor), red/green/blue sliders with number boxes, and a row of preset colours. Every
// change the user makes is reported with ColourChosen.
#include <QImage>
#include <QWidget>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "config/ValueFormats.h"
#include "pages/ClrPanel.h"

class QLineEdit;

namespace varnel::ui {

class CColorBtnDlg;

// The window message the panel's owner receives with the chosen colour (WM_USER + 465); the
// signal ColourChosen stands for it.
inline constexpr uint32_t kColourChosenMessage = 1489;

// One channel slider of the panel (0 … 255); its widget is a child of the panel.
class ChannelSlider {
 public:
  virtual ~ChannelSlider() = default;
  virtual void SetValue(int value) = 0;
  virtual int Value() const = 0;
  virtual QWidget* Widget() = 0;
};

class CClrPanelDlg : public QWidget {
  Q_OBJECT

 public:
  explicit CClrPanelDlg(QWidget* parent);

  // Shows a colour without reporting it.
  void SetColour(COLORREF colour);
  COLORREF Colour() const { return m_colour; }

  QLineEdit* Box(ClrChannel channel) const { return m_boxes[static_cast<size_t>(channel)]; }
  ChannelSlider& Slider(ClrChannel channel) const {
    return *m_sliders[static_cast<size_t>(channel)];
  }
  CColorBtnDlg* Preset(size_t index) const {
    return index < m_presets.size() ? m_presets[index] : nullptr;
  }

 Q_SIGNALS:
  void ColourChosen(COLORREF colour);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void Choose(COLORREF colour, const QLineEdit* editing = nullptr);
  void ShowColour(const QLineEdit* editing);
  void OnBoxEdited(ClrChannel channel);
  // The colour of the wheel's or the ring's pixel under a point; none on transparent pixels.
  std::optional<COLORREF> ColourAt(const QPoint& pos) const;

  COLORREF m_colour = 0;
  QImage m_ring, m_wheel;
  QRect m_ringRect, m_wheelRect, m_swatchRect;
  std::array<ChannelSlider*, 3> m_sliders{};  // widgets of the panel
  std::array<QLineEdit*, 3> m_boxes{};
  std::vector<CColorBtnDlg*> m_presets;
  bool m_picking = false;
};

}  // namespace varnel::ui
