/*
 * Builds the DPI page's widgets at fixed skin positions and sends every click, drag and colour
 * choice to DpiPageModel. The page repaints from the model whenever the model's onChanged fires.
 * Each level cell and its colour button carry the same index, and both select that level.
 * SetUpForSensor fills the sliders and the level-count list from the model's sensor data. Show
 * then copies the model's cells, selection, current level, slider values and XY state onto the
 * widgets, and paintEvent draws the cards, labels and selected value around them.
 */
#include "pages/qt/DpiDlg.h"

#include <QMouseEvent>
#include <QLinearGradient>
#include <QPainter>

#include "config/AppConfig.h"
#include "config/LangText.h"
#include "controls/qt/PngBtn.h"
#include "controls/qt/PngSlider.h"
#include "controls/qt/Skin.h"
#include "pages/qt/ClrPanelDlg.h"
#include "pages/qt/ColorBtnDlg.h"
#include "shell/MainController.h"

namespace varnel::ui {

namespace {

// Page layout, in page pixels.
constexpr int kLeft = 716;
// Cells are 58 by 36 page pixels and start 64 apart, which leaves 6 px between neighbours.
constexpr int kCellW = 58, kCellH = 36, kCellStep = 64;
constexpr int kRowY[2] = {95, 160};

}  // namespace

// ---- Cells ---------------------------------------------------------------------------------------

CDpiGridDlg::CDpiGridDlg(QWidget* parent, int index) : QWidget(parent), m_index(index) {
  setCursor(Qt::PointingHandCursor);
}

// Stores a copy of the cell and the three flags, then repaints; nothing is reported back.
void CDpiGridDlg::SetState(const DpiCell& cell, bool xy, bool selected, bool current) {
  m_cell = cell;
  m_xy = xy;
  m_selected = selected;
  m_current = current;
  update();
}

void CDpiGridDlg::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  Skin& skin = Skin::Get();
  // Without the skin's face image, the cell is drawn as a dark rounded box whose border turns blue
  // when the cell is selected.
  const QPixmap& face = skin.Image(m_selected ? "dpicell_dn.png" : "dpicell_nr.png");
  if (!face.isNull()) {
    p.drawPixmap(rect(), face);
  } else {
    p.setPen(QPen(m_selected ? QColor(67, 156, 200) : QColor(46, 50, 57), 1));
    p.setBrush(QColor(32, 35, 41));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  }
  if (m_selected) {
    p.setPen(QPen(ToQColor(gVar.Ms.clrDpiSelect), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  }
  if (m_current) {
    // The level the mouse uses: a dot in the mark colour in the top-right corner.
    p.setPen(Qt::NoPen);
    p.setBrush(ToQColor(gVar.Ms.clrDpiMark));
    p.drawEllipse(QPointF(width() - skin.Px(6), skin.Px(6)), skin.Px(3), skin.Px(3));
  }
  p.setPen(m_selected ? QColor(255, 255, 255) : ToQColor(gVar.clrTxt));
  QFont f = skin.Font();
  f.setBold(true);
  p.setFont(f);
  auto box = [&](int l, int t, int r, int b) { return skin.Rect(l, t, r, b); };
  // In XY mode X is stacked above Y; otherwise X sits on top and the level's 1-based number sits
  // below in small grey, so index 0 shows "1".
  if (m_xy) {
    p.drawText(box(1, 2, 56, 17), Qt::AlignCenter, QString::number(m_cell.x));
    p.drawText(box(1, 20, 56, 34), Qt::AlignCenter, QString::number(m_cell.y));
  } else {
    p.drawText(box(1, 4, 56, 20), Qt::AlignCenter, QString::number(m_cell.x));
    QFont small = skin.Font();
    // The small font is the skin's 10 px scaled, but never under 9 px.
    small.setPixelSize(std::max(9, skin.Px(10)));
    p.setFont(small);
    p.setPen(QColor(140, 146, 156));
    p.drawText(box(1, 20, 56, 34), Qt::AlignCenter, QStringLiteral("%1").arg(m_index + 1));
  }
}

void CDpiGridDlg::mousePressEvent(QMouseEvent* event) {
  // The cell reacts on press, not on release as the colour buttons do.
  if (event->button() == Qt::LeftButton) Q_EMIT Clicked(m_index);
}

// ---- Page ----------------------------------------------------------------------------------------

CDpiDlg::CDpiDlg(QWidget* parent, MainController& controller)
    : QWidget(parent), m_controller(controller), m_model(*this) {
  Skin& skin = Skin::Get();
  for (size_t i = 0; i < kDpiCells; ++i) {
    // There are five cells to a row over two rows: index 7 gives column 2, row 1, so x = 716 + 2 ×
    // 64 = 844 and y = 160.
    const int col = static_cast<int>(i % 5), row = static_cast<int>(i / 5);
    const int x = kLeft + col * kCellStep, y = kRowY[row];
    auto* cell = new CDpiGridDlg(this, static_cast<int>(i));
    cell->setGeometry(skin.Rect(x, y, x + kCellW, y + kCellH));
    connect(cell, &CDpiGridDlg::Clicked, this, [this](int index) { m_model.OnCellClicked(index); });
    m_cells[i] = cell;
    auto* colour = new CColorBtnDlg(this, static_cast<int>(i));
    // The colour button sits 4 px under its cell, has the cell's width and is 10 px tall.
    colour->setGeometry(skin.Rect(x, y + kCellH + 4, x + kCellW, y + kCellH + 14));
    connect(colour, &CColorBtnDlg::Clicked, this, [this](int index) { m_model.OnCellClicked(index); });
    m_colours[i] = colour;
  }
  m_sliderX = new CMSliderBar(this, skin.Rect(kLeft, 250, kLeft + 320, 284));
  m_sliderY = new CMSliderBar(this, skin.Rect(kLeft, 318, kLeft + 320, 352));
  connect(m_sliderX, &CPngSlider::Committed, this, [this](int v) { m_model.OnSliderCommitted(v, kDpiSliderX); });
  connect(m_sliderX, &CPngSlider::Moving, this, [this](int v) { m_model.OnSliderMoving(v, kDpiSliderX); });
  connect(m_sliderY, &CPngSlider::Committed, this, [this](int v) { m_model.OnSliderCommitted(v, kDpiSliderY); });
  connect(m_sliderY, &CPngSlider::Moving, this, [this](int v) { m_model.OnSliderMoving(v, kDpiSliderY); });
  m_xy = new CPngBtn(this, skin.Rect(kLeft, 372, kLeft + 17, 389), "Check_nr.png", "Check_ov.png",
                     "Check_dn.png", true);
  connect(m_xy, &QAbstractButton::clicked, this, [this] { m_model.OnXyToggled(m_xy->isChecked()); });
  m_levels = new CComboBtn(this, skin.Rect(976, 58, 1036, 80), "levels_nr.png", "levels_ov.png");
  // The combo's entries start at "1", so entry i means i + 1 levels.
  connect(m_levels, &CComboBtn::Chosen, this, [this](int i) { m_model.OnLevelCountChanged(i + 1); });
  m_reset = new CPngBtn(this, skin.Rect(1018, 25, 1036, 44), "reset_nr.png", "reset_ov.png");
  m_reset->SetTip(LangText("tc_restore", "Reset"));
  connect(m_reset, &QAbstractButton::clicked, this, [this] { m_model.OnReset(); });
  m_panel = new CClrPanelDlg(this);
  m_panel->setGeometry(skin.Rect(580, 480, 580 + 465, 480 + 140));
  connect(m_panel, &CClrPanelDlg::ColourChosen, this, [this](COLORREF c) { m_model.OnColourChosen(c); });
  // Every model change repaints the page through Show.
  m_model.onChanged = [this] { Show(); };
  // SetUpForSensor runs last because the Show it ends with touches every widget made above.
  SetUpForSensor();
}

// Clearing the callback keeps the model from calling Show on a page that is being destroyed.
CDpiDlg::~CDpiDlg() { m_model.onChanged = nullptr; }

// DpiPageHost calls go straight to the controller, and the device and apply requests name the
// mouse slot.
ProfileRecord* CDpiDlg::CurrentProfile() { return m_controller.CurrentProfile(); }
CHidDev* CDpiDlg::MouseDevice() { return m_controller.Device(DeviceSlot::Mouse); }
uint32_t CDpiDlg::SensorId() { return m_controller.SensorId(); }
std::array<int, 3>& CDpiDlg::CurDpiLevels() { return m_controller.CurDpiLevels(); }
void CDpiDlg::RequestPartialApply(uint32_t flags) {
  m_controller.RequestPartialApply(DeviceSlot::Mouse, flags);
}

void CDpiDlg::SetUpForSensor() {
  // The sensor is remembered so RefreshFromProfile can tell when the device's sensor has changed.
  m_sensor = SensorId();
  m_model.SetUpForSensor();
  std::vector<int> steps = m_model.Steps();
  // A sensor without steps still gives the sliders one value, 0, so their value lists are never
  // empty.
  if (steps.empty()) steps.push_back(0);
  m_sliderX->SetValues(steps);
  m_sliderY->SetValues(steps);
  QStringList items;
  // The entries read "1" up to the sensor's level count; with 5 levels, the list is 1 … 5.
  for (int i = 1; i <= m_model.SensorLevels(); ++i) items << QString::number(i);
  m_levels->SetItems(items);
  Show();
}

void CDpiDlg::RefreshFromProfile() {
  // A new sensor rebuilds the steps and the level list before the profile is read into the model.
  if (SensorId() != m_sensor) SetUpForSensor();
  m_model.RefreshFromProfile();
  Show();
}

void CDpiDlg::StoreToProfile() {
  if (CurrentProfile() != nullptr) m_model.StoreToProfile();
}

void CDpiDlg::SetCurrentLevel(int index) { m_model.SetCurrentLevel(index); }

void CDpiDlg::Show() {
  // A Show started while another is running returns at once, so widget updates that lead back into
  // the model's onChanged don't recurse.
  if (m_showing) return;
  m_showing = true;
  const bool xy = m_model.XyAvailable();
  const bool colours = gVar.Ms.nShowDpiColor != 0;
  const auto& cells = m_model.Cells();
  for (size_t i = 0; i < kDpiCells; ++i) {
    const bool shown = cells[i].shown;
    m_cells[i]->SetState(cells[i], xy && m_model.XyChecked(), m_model.Selected() == static_cast<int>(i),
                         m_model.Current() == static_cast<int>(i));
    m_cells[i]->setVisible(shown);
    m_colours[i]->SetColour(cells[i].colour);
    m_colours[i]->SetSelected(m_model.Selected() == static_cast<int>(i));
    // Colour buttons appear only when the settings ask for DPI colours and their cell is shown;
    // the panel follows the same setting.
    m_colours[i]->setVisible(shown && colours);
  }
  m_sliderX->SetValue(m_model.SliderX());
  m_sliderY->SetValue(m_model.SliderY());
  m_sliderY->setVisible(xy && m_model.XyChecked());
  m_xy->setVisible(xy);
  m_xy->setChecked(m_model.XyChecked());
  // The combo index is the level count minus one, the inverse of the Chosen handler.
  m_levels->SetCurrent(m_model.LevelCount() - 1);
  m_panel->setVisible(colours);
  const int sel = m_model.Selected();
  // With no selection in range, the panel keeps its last colour; SetColour shows a colour without
  // reporting it.
  if (sel >= 0 && sel < static_cast<int>(kDpiCells)) m_panel->SetColour(cells[static_cast<size_t>(sel)].colour);
  update();
  m_showing = false;
}

void CDpiDlg::paintEvent(QPaintEvent*) {
  QPainter p(this);
  Skin& skin = Skin::Get();
  // The page's cards: the levels and sliders, and the colour panel.
  p.setRenderHint(QPainter::Antialiasing);
  auto card = [&](const QRect& r) {
    QLinearGradient fill(r.topLeft(), r.bottomLeft());
    fill.setColorAt(0, QColor(0x22, 0x25, 0x2b));
    fill.setColorAt(1, QColor(0x1f, 0x22, 0x27));
    p.setPen(QPen(QColor(0x2e, 0x32, 0x39), 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), skin.Px(7), skin.Px(7));
  };
  card(skin.Rect(690, 10, 1052, 470));
  // The colour card is drawn under the same condition that shows the panel.
  if (gVar.Ms.nShowDpiColor != 0) card(skin.Rect(570, 475, 1052, 627));
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(ToQColor(gVar.clrBtnTxtOv));
  p.setFont(skin.Font(skin.Px(18), 600));
  p.drawText(skin.Rect(kLeft, 20, kLeft + 250, 48), Qt::AlignLeft | Qt::AlignVCenter, LangText("tc_ms2", "DPI"));
  p.setFont(skin.Font());
  p.setPen(ToQColor(gVar.clrTxt));
  p.drawText(skin.Rect(kLeft, 58, 960, 80), Qt::AlignLeft | Qt::AlignVCenter,
             LangText("tc_ms9", "Number of DPI levels"));
  // Labels follow the XY state: "X" and "Y" go over the two sliders in XY mode, and "DPI" goes
  // over the single slider otherwise.
  const bool xyShown = m_model.XyAvailable() && m_model.XyChecked();
  p.drawText(skin.Rect(kLeft, 226, kLeft + 200, 246), Qt::AlignLeft | Qt::AlignVCenter,
             xyShown ? QStringLiteral("X") : LangText("tc_dpi", "DPI"));
  if (xyShown)
    p.drawText(skin.Rect(kLeft, 294, kLeft + 200, 314), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Y"));
  if (m_model.XyAvailable())
    p.drawText(skin.Rect(kLeft + 26, 370, kLeft + 320, 392), Qt::AlignLeft | Qt::AlignVCenter,
               LangText("tc_msg15", "Set X and Y apart"));
  // The selected level's value, large, beside the title.
  const int sel = m_model.Selected();
  // The value shows only when the selected cell is visible; in XY mode it reads like "800 × 600",
  // otherwise it is just X.
  if (sel >= 0 && sel < static_cast<int>(kDpiCells) && m_model.Cells()[static_cast<size_t>(sel)].shown) {
    p.setPen(QColor(4, 199, 255));
    p.setFont(skin.Font(skin.Px(18), 700));
    const DpiCell& c = m_model.Cells()[static_cast<size_t>(sel)];
    const QString v = xyShown ? QStringLiteral("%1 × %2").arg(c.x).arg(c.y) : QString::number(c.x);
    p.drawText(skin.Rect(kLeft + 120, 20, 1010, 48), Qt::AlignRight | Qt::AlignVCenter, v);
  }
}

}  // namespace varnel::ui
