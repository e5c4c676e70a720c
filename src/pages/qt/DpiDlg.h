#pragma once
// The DPI page: ten level cells with their colour buttons, the X and Y sliders, the XY check box,
// the level count, the reset button and the colour panel. Every decision is DpiPageModel's; this
// page paints it and forwards the user's input.
#include <QWidget>

#include <array>
#include <memory>

#include "pages/DpiPage.h"

namespace varnel {
class MainController;
}

namespace varnel::ui {

class CPngBtn;
class CComboBtn;
class CMSliderBar;
class CColorBtnDlg;
class CClrPanelDlg;

// One level cell: its value (X above Y in XY mode), the selection and the current-level marks.
class CDpiGridDlg final : public QWidget {
  Q_OBJECT

 public:
  CDpiGridDlg(QWidget* parent, int index);
  void SetState(const DpiCell& cell, bool xy, bool selected, bool current);

 Q_SIGNALS:
  // Stands for message 1087 (WM_USER+63) with the cell's index.
  void Clicked(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  int m_index;
  DpiCell m_cell;
  bool m_xy = false, m_selected = false, m_current = false;
};

class CDpiDlg final : public QWidget, private DpiPageHost {
  Q_OBJECT

 public:
  CDpiDlg(QWidget* parent, MainController& controller);
  ~CDpiDlg() override;

  void RefreshFromProfile();
  void StoreToProfile();
  void SetCurrentLevel(int index);
  DpiPageModel& Model() { return m_model; }
  CMSliderBar* SliderX() const { return m_sliderX; }
  CDpiGridDlg* Cell(int i) const { return m_cells[static_cast<size_t>(i)]; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // DpiPageHost
  ProfileRecord* CurrentProfile() override;
  CHidDev* MouseDevice() override;
  uint32_t SensorId() override;
  std::array<int, 3>& CurDpiLevels() override;
  void RequestPartialApply(uint32_t flags) override;

  void SetUpForSensor();
  void Show();

  MainController& m_controller;
  DpiPageModel m_model;
  uint32_t m_sensor = 0;
  std::array<CDpiGridDlg*, kDpiCells> m_cells{};
  std::array<CColorBtnDlg*, kDpiCells> m_colours{};
  CMSliderBar* m_sliderX = nullptr;
  CMSliderBar* m_sliderY = nullptr;
  CPngBtn* m_xy = nullptr;
  CComboBtn* m_levels = nullptr;
  CPngBtn* m_reset = nullptr;
  CClrPanelDlg* m_panel = nullptr;
  bool m_showing = false;
};

}  // namespace varnel::ui
