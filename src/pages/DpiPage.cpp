/*
 * Keeps the DPI page's view state in step with the sensor's step table and with the edited mode of
 * the current profile. SetUpForSensor must run first: it fills the slider steps, the sensor's
 * level count and the X/Y availability that every later check relies on. RefreshFromProfile copies
 * the mode into the cells. The view's events edit the cells, then StoreAndApply writes them back
 * and, with "apply now", asks the host for a partial apply of the mode block. Event handlers open
 * a Batch, so nested calls raise at most one onChanged.
 */
#include "pages/DpiPage.h"

#include <algorithm>

#include "config/AppConfig.h"
#include "config/SensorTable.h"
#include "device/HidDev.h"
#include "settings/MouseSettings.h"
#include "store/ProfileRecord.h"

namespace varnel {

namespace {

// Sensors whose X and Y resolution can be set apart.
bool SensorHasXy(uint32_t sensor) { return sensor == 0x9800 || sensor == 0x3360; }

}  // namespace

// Counts nesting depth on the model. Only the outermost Batch fires onChanged, and only if
// something called Changed. For example, OnLevelCountChanged opens one Batch and SelectLevel opens
// a second; the inner one ends at depth 1 and the outer at 0, which sends the single onChanged.
class DpiPageModel::Batch {
 public:
  explicit Batch(DpiPageModel& model) : m_model(model) { ++m_model.m_batchDepth; }
  ~Batch() {
    if (--m_model.m_batchDepth == 0 && m_model.m_changed) {
      // The flag is cleared before the callback, so a change made from inside onChanged starts a
      // new round.
      m_model.m_changed = false;
      if (m_model.onChanged) m_model.onChanged();
    }
  }
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;

 private:
  DpiPageModel& m_model;
};

DpiPageModel::DpiPageModel(DpiPageHost& host) : m_host(host) {}

// This only marks a change. The next Batch to end at depth 0 reports it.
void DpiPageModel::Changed() { m_changed = true; }

size_t DpiPageModel::ModeIndex(const ProfileRecord& profile) const {
  return EditedModeIndex(profile, gVar.Ms);
}

bool DpiPageModel::IsStep(int value) const {
  // binary_search needs m_steps sorted and without repeats, which SetUpForSensor ensures.
  return std::binary_search(m_steps.begin(), m_steps.end(), value);
}

void DpiPageModel::ShowLevels(int count) {
  m_levelCount = count;
  // Cells at or above the count are hidden, not cleared, so their values come back if the count
  // grows again.
  for (size_t i = 0; i < kDpiCells; ++i) m_cells[i].shown = static_cast<int>(i) < count;
  // The current mark never sits on a level the mouse no longer cycles through.
  if (m_current >= count) m_current = -1;
}

void DpiPageModel::SetUpForSensor() {
  Batch batch(*this);
  const uint32_t sensor = m_host.SensorId();
  // X and Y can be set apart only when the sensor supports it and nShowXY is set. Losing the
  // option also unchecks it.
  m_xyAvailable = SensorHasXy(sensor) && gVar.Ms.nShowXY != 0;
  if (!m_xyAvailable) m_xyChecked = false;

  m_steps.clear();
  if (const SensorSteps* steps = FindSensorSteps(sensor)) {
    for (uint16_t dpi : steps->Dpis()) m_steps.push_back(dpi);
    std::sort(m_steps.begin(), m_steps.end());
    m_steps.erase(std::unique(m_steps.begin(), m_steps.end()), m_steps.end());
  }
  // Both sliders start at the lowest step, or at 0 when the sensor has no step table.
  m_sliderX = m_sliderY = m_steps.empty() ? 0 : m_steps.front();

  // Without a sensor configuration the page has no levels. Otherwise DM is clamped to 0 … 10.
  const int levels = gVar.pSensorCfg != nullptr ? gVar.pSensorCfg->DM : 0;
  m_sensorLevels = std::clamp(levels, 0, static_cast<int>(kDpiCells));
  // Cells are zeroed, level 0 is selected and the current mark is removed.
  m_cells = {};
  m_selected = 0;
  m_current = -1;
  ShowLevels(m_sensorLevels);
  Changed();
}

void DpiPageModel::RefreshFromProfile() {
  ProfileRecord* profile = m_host.CurrentProfile();
  if (profile == nullptr) return;
  Batch batch(*this);
  const ModeRec& mode = EditedMode(*profile, gVar.Ms);
  // The count box offers 1 … N: a damaged count (0, or more than the sensor has) shows as the
  // nearest count the box can show.
  const int count =
      m_sensorLevels == 0
          ? 0
          : std::clamp(static_cast<int>(std::min<uint32_t>(mode.nDpiLevels, kDpiCells)), 1,
                       m_sensorLevels);
  for (size_t i = 0; i < kDpiCells; ++i) {
    DpiCell& cell = m_cells[i];
    if (static_cast<int>(i) < m_sensorLevels) {
      cell.x = mode.Dpi[i].dwX;
      cell.y = mode.Dpi[i].dwY;
      cell.colour = mode.Dpi[i].clr;
    } else {
      // Cells past the sensor's levels are zeroed so that values from an earlier profile do not
      // linger.
      cell = {};
    }
  }
  m_current = -1;
  ShowLevels(count);
  SelectLevel(0);
  m_xyChecked = m_xyAvailable && mode.bXYSeparate != 0;
  // CurDpiLevels is indexed by mode. A value of -1 or a hidden level leaves no current mark and
  // level 0 selected.
  const int cur = m_host.CurDpiLevels()[ModeIndex(*profile)];
  if (IsShownLevel(cur)) {
    SetCurrentLevel(cur);
    SelectLevel(cur);
  }
  Changed();
}

void DpiPageModel::StoreToProfile() {
  ProfileRecord* profile = m_host.CurrentProfile();
  if (profile == nullptr) return;
  ModeRec& mode = EditedMode(*profile, gVar.Ms);
  // Only the sensor's levels are written. The fourth value of a level is 1 at or above the shown
  // count and 0 below it.
  mode.nDpiLevels = static_cast<uint32_t>(m_levelCount);
  for (size_t i = 0; i < static_cast<size_t>(m_sensorLevels); ++i) {
    const DpiCell& cell = m_cells[i];
    mode.Dpi[i] = {cell.x, cell.y, cell.colour, static_cast<int>(i) >= m_levelCount ? 1u : 0u};
  }
  mode.bXYSeparate = m_xyChecked ? 1 : 0;
}

void DpiPageModel::StoreAndApply() {
  StoreToProfile();
  // The profile is always updated; the device is asked to apply only when nApplyNow is set.
  if (gVar.nApplyNow != 0) m_host.RequestPartialApply(kApplyBlock);
}

void DpiPageModel::SelectLevel(int index) {
  // Out-of-range indexes are ignored, but a hidden level can still be selected here.
  if (index < 0 || index >= static_cast<int>(kDpiCells)) return;
  Batch batch(*this);
  m_selected = index;
  const DpiCell& cell = m_cells[static_cast<size_t>(index)];
  // A value the sensor has no step for leaves its slider where it is.
  if (IsStep(static_cast<int>(cell.x))) m_sliderX = static_cast<int>(cell.x);
  if (IsStep(static_cast<int>(cell.y))) m_sliderY = static_cast<int>(cell.y);
  Changed();
}

void DpiPageModel::SetCurrentLevel(int index) {
  if (index < 0 || index >= static_cast<int>(kDpiCells)) return;
  Batch batch(*this);
  m_current = index;
  Changed();
}

bool DpiPageModel::SetSelectedDpi(int value, int sliderId, bool moveSliders) {
  // The value must be one of the sensor's steps. Otherwise nothing changes and false keeps the
  // caller from storing.
  if (m_host.CurrentProfile() == nullptr || !IsStep(value)) return false;
  if (sliderId != kDpiSliderX && sliderId != kDpiSliderY) return false;
  DpiCell& cell = m_cells[static_cast<size_t>(m_selected)];
  // Without X/Y apart both axes take the value and the other slider follows.
  const bool both = !m_xyChecked;
  // For example, with X/Y unchecked, moving the X slider to 800 sets both x and y to 800. When
  // moveSliders is true, the Y slider jumps to 800 as well.
  if (sliderId == kDpiSliderX || both) {
    cell.x = static_cast<uint32_t>(value);
    if (moveSliders) m_sliderX = value;
  }
  if (sliderId == kDpiSliderY || both) {
    cell.y = static_cast<uint32_t>(value);
    if (moveSliders) m_sliderY = value;
  }
  Changed();
  return true;
}

void DpiPageModel::OnSliderCommitted(int value, int sliderId) {
  Batch batch(*this);
  // Only a committed value moves the sliders, writes the profile and may apply. Moving only edits
  // the cell.
  if (SetSelectedDpi(value, sliderId, true)) StoreAndApply();
}

void DpiPageModel::OnSliderMoving(int value, int sliderId) {
  Batch batch(*this);
  SetSelectedDpi(value, sliderId, false);
}

void DpiPageModel::OnColourChosen(COLORREF colour) {
  if (m_host.CurrentProfile() == nullptr) return;
  Batch batch(*this);
  m_cells[static_cast<size_t>(m_selected)].colour = colour;
  StoreAndApply();
  Changed();
}

void DpiPageModel::OnCellClicked(int index) {
  ProfileRecord* profile = m_host.CurrentProfile();
  // A click on the cell that is already selected does nothing, even when click-to-apply is on.
  if (profile == nullptr || !IsShownLevel(index) || index == m_selected) return;
  Batch batch(*this);
  SelectLevel(index);
  if (gVar.Ms.nApplyDpiForClick != 0) {
    // The clicked level becomes the mouse's level; the profile itself does not change.
    m_host.CurDpiLevels()[ModeIndex(*profile)] = index;
    SetCurrentLevel(index);
    if (gVar.nApplyNow != 0) m_host.RequestPartialApply(kApplyBlock);
  }
}

void DpiPageModel::OnXyToggled(bool on) {
  if (m_host.CurrentProfile() == nullptr || !m_xyAvailable) return;
  Batch batch(*this);
  m_xyChecked = on;
  if (!on) {
    // Unchecking copies X into Y for every cell, shown or hidden, before storing.
    m_sliderY = m_sliderX;
    for (DpiCell& cell : m_cells) cell.y = cell.x;
  }
  StoreAndApply();
  Changed();
}

void DpiPageModel::OnLevelCountChanged(int count) {
  // Counts outside 1 … N are ignored. After a change, level 0 is selected again.
  if (m_host.CurrentProfile() == nullptr || count < 1 || count > m_sensorLevels) return;
  Batch batch(*this);
  ShowLevels(count);
  SelectLevel(0);
  StoreAndApply();
  Changed();
}

void DpiPageModel::OnReset() {
  ProfileRecord* profile = m_host.CurrentProfile();
  CHidDev* device = m_host.MouseDevice();
  if (profile == nullptr || device == nullptr) return;
  Batch batch(*this);
  // Only the current mode's bit is reset, e.g. mode 2 gives mask 4. The cells are then reloaded
  // from the profile and written back, which also applies when "apply now" is set.
  device->SetSensorDefault(*profile, m_host.SensorId(), 1u << ModeIndex(*profile));
  RefreshFromProfile();
  StoreAndApply();
}

}  // namespace varnel
