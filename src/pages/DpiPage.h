#pragma once
// The decisions of the DPI page: how many levels the mouse cycles through, each level's DPI (one
// value, or X and Y apart on sensors that offer it), each level's colour, the selected level (the
// one the sliders and the colour panel edit) and the current level (the one the mouse uses).
// Every change goes straight into the edited mode of the current profile; with "apply now" the
// page asks the main window for a partial apply of the mode block.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "config/ValueFormats.h"

namespace varnel {

struct ProfileRecord;
struct ModeRec;
class CHidDev;

inline constexpr int kDpiSliderX = 131, kDpiSliderY = 132;
inline constexpr size_t kDpiCells = 10;

// What the page needs from the main window.
class DpiPageHost {
 public:
  virtual ~DpiPageHost() = default;
  virtual ProfileRecord* CurrentProfile() = 0;     // null: no profile current
  virtual CHidDev* MouseDevice() = 0;              // null without a mouse object
  virtual uint32_t SensorId() = 0;                 // the connected (or configured) sensor
  virtual std::array<int, 3>& CurDpiLevels() = 0;  // per-mode current DPI level (0-based; -1 none)
  virtual void RequestPartialApply(uint32_t flags) = 0;
};

// One level as the page shows it.
struct DpiCell {
  uint32_t x = 0, y = 0;
  COLORREF colour = 0;
  bool shown = false;
};

class DpiPageModel {
 public:
  explicit DpiPageModel(DpiPageHost& host);

  // XY availability, the slider steps and the sensor's level count N; shows N levels.
  void SetUpForSensor();
  void RefreshFromProfile();
  void StoreToProfile();
  void SelectLevel(int index);
  void SetCurrentLevel(int index);

  // Input of the view.
  void OnSliderCommitted(int value, int sliderId);
  void OnSliderMoving(int value, int sliderId);
  void OnColourChosen(COLORREF colour);
  void OnCellClicked(int index);
  void OnXyToggled(bool on);
  void OnLevelCountChanged(int count);
  void OnReset();

  // What the view shows.
  bool XyAvailable() const { return m_xyAvailable; }
  bool XyChecked() const { return m_xyChecked; }
  const std::vector<int>& Steps() const { return m_steps; }  // slider values, ascending
  int SensorLevels() const { return m_sensorLevels; }        // the level count box offers 1 … N
  int LevelCount() const { return m_levelCount; }
  const std::array<DpiCell, kDpiCells>& Cells() const { return m_cells; }
  int Selected() const { return m_selected; }
  int Current() const { return m_current; }  // -1: none
  int SliderX() const { return m_sliderX; }
  int SliderY() const { return m_sliderY; }

  std::function<void()> onChanged;  // called after every change of the view state

 private:
  class Batch;  // one onChanged per event however many parts of the view it changes

  size_t ModeIndex(const ProfileRecord& profile) const;
  bool IsStep(int value) const;
  bool IsShownLevel(int index) const { return index >= 0 && index < m_levelCount; }
  void ShowLevels(int count);
  // The selected level's DPI from a slider; false when the event does not apply.
  bool SetSelectedDpi(int value, int sliderId, bool moveSliders);
  void StoreAndApply();
  void Changed();

  DpiPageHost& m_host;
  bool m_xyAvailable = false;
  bool m_xyChecked = false;
  std::vector<int> m_steps;
  int m_sensorLevels = 0;
  int m_levelCount = 0;
  std::array<DpiCell, kDpiCells> m_cells{};
  int m_selected = 0;
  int m_current = -1;
  int m_sliderX = 0;
  int m_sliderY = 0;
  int m_batchDepth = 0;
  bool m_changed = false;
};

}  // namespace varnel
