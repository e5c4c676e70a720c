/*
 * Hosts four sub-pages over a painted mouse picture: three placeholder pages made up front and
 * hidden, and the DPI page, which is made on first request. ShowSubPage hides every page, then
 * shows and raises the chosen one at full size. The profile calls reach the DPI page only once it
 * exists. paintEvent draws the picture with numbered marks taken from the current sensor's
 * configuration.
 */
#include "pages/qt/MsSettingDlg.h"

#include <QPainter>

#include "config/AppConfig.h"
#include "config/LangText.h"
#include "config/SensorTable.h"
#include "controls/qt/Skin.h"
#include "pages/qt/DpiDlg.h"
#include "shell/MainController.h"
#include "shell/qt/ProfileList.h"
#include "platform/Log.h"

namespace varnel::ui {

namespace {
}  // namespace

CMsSettingDlg::CMsSettingDlg(QWidget* parent, MainController& controller)
    : QWidget(parent), m_controller(controller) {
  const QRect area = rect();
  m_empty[0] = new CEmptyPage(this, LangText("tc_ms3", "Lighting"));
  m_empty[1] = new CEmptyPage(this, LangText("tc_ms4", "Settings"));
  m_empty[2] = new CEmptyPage(this, QStringLiteral("LOD"));
  for (QWidget* w : {static_cast<QWidget*>(m_empty[0]), static_cast<QWidget*>(m_empty[1]),
                     static_cast<QWidget*>(m_empty[2])})
    w->hide();
  (void)area;
}

CDpiDlg* CMsSettingDlg::DpiPage() {
  // Made when first shown, so that the window comes up sooner.
  if (m_dpi == nullptr) {
    // A freshly made page reads the profile at once, so it never shows defaults; it stays hidden
    // until ShowSubPage shows it.
    m_dpi = new CDpiDlg(this, m_controller);
    m_dpi->setGeometry(rect());
    m_dpi->hide();
    m_dpi->RefreshFromProfile();
  }
  return m_dpi;
}

// Numbers 1 to 4 map to lighting, DPI, system and lift-off. Asking for 2 makes the DPI page if
// needed, and any other number gives null.
QWidget* CMsSettingDlg::SubPageWidget(int n) {
  switch (n) {
    case 1: return m_empty[0];
    case 2: return DpiPage();
    case 3: return m_empty[1];
    case 4: return m_empty[2];
    default: return nullptr;
  }
}

void CMsSettingDlg::ShowSubPage(int n) {
  LogPrint("CMsSettingDlg::ShowPage nPage=%d", n);
  show();
  m_picture = true;
  for (QWidget* w : {static_cast<QWidget*>(m_empty[0]), static_cast<QWidget*>(m_empty[1]),
                     static_cast<QWidget*>(m_empty[2]), static_cast<QWidget*>(m_dpi)})
    if (w != nullptr) w->hide();
  // An out-of-range number leaves every page hidden so only the picture shows, and m_page keeps
  // its old value.
  if (n < 1 || n > 4) {
    update();
    return;
  }
  // The lift-off page hides the mouse picture.
  if (n == 4) m_picture = false;
  QWidget* page = SubPageWidget(n);
  page->setGeometry(rect());
  page->show();
  page->raise();
  m_page = n;
  update();
}

// A DPI page not made yet has nothing pending and reads the profile when it is made.
void CMsSettingDlg::RefreshFromProfile() {
  if (m_dpi != nullptr) m_dpi->RefreshFromProfile();
}
void CMsSettingDlg::StoreToProfile() {
  if (m_dpi != nullptr) m_dpi->StoreToProfile();
}
void CMsSettingDlg::SetDpiCurrentLevel(int level) {
  if (m_dpi != nullptr) m_dpi->SetCurrentLevel(level);
}

void CMsSettingDlg::paintEvent(QPaintEvent*) {
  if (!m_picture) return;
  // The mouse picture with the numbered marks of its buttons.
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  Skin& skin = Skin::Get();
  const QPoint origin = skin.Pos(gVar.ptMsMarkDlg);
  const QPixmap& picture = skin.Image("ms_pic.png");
  if (!picture.isNull()) p.drawPixmap(origin, picture);
  const SensorCfg* sensor = FindSensorCfg(m_controller.SensorId());
  // Marks need both a known sensor and the picture, since they are placed relative to the
  // picture's origin.
  if (sensor == nullptr || picture.isNull()) return;
  const QPixmap& mark = skin.Image("mark_nr.png");
  p.setFont(skin.Font(skin.Px(11), 700));
  // The loop is bounded by both the mark count and the table size, so a count larger than the
  // table never indexes past it.
  for (int i = 0; i < sensor->nMarkNum && i < static_cast<int>(sensor->Mark.size()); ++i) {
    const Rect& r = sensor->Mark[static_cast<size_t>(i)];
    // An entry with zero right and bottom gets no mark but still uses up its number.
    if (r.right == 0 && r.bottom == 0) continue;
    const QRect at(origin + QPoint(skin.Px(r.left), skin.Px(r.top)),
                   QSize(skin.Px(r.right - r.left), skin.Px(r.bottom - r.top)));
    if (!mark.isNull())
      p.drawPixmap(at, mark);
    else {
      p.setPen(QPen(QColor(67, 156, 200), 1.5));
      p.setBrush(QColor(21, 23, 27, 220));
      p.drawEllipse(at);
    }
    p.setPen(ToQColor(gVar.clrBtnTxtOv));
    p.drawText(at, Qt::AlignCenter, QString::number(i + 1));
  }
}

}  // namespace varnel::ui
