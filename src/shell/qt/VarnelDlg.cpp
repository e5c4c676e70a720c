/*
 * Provides the main skinned window and implements MainView for the MainController, which it owns.
 * The window forwards every click to the controller and shows or hides widgets when the controller
 * asks. Start loads the icon, device slots, skin, controls and tray. FinishStart (device search,
 * initial device, timers) then runs once: from the first paintEvent when the window is shown, or
 * from a zero-delay timer when it starts hidden. Timers are kept by id in m_timers. The progress
 * window runs as a nested modal loop inside RunProgress. A close from the desktop goes to
 * OnExitButton unless m_closing is set first.
 */
#include "shell/qt/VarnelDlg.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

#include <QBitmap>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include "config/AppConfig.h"
#include "config/LangText.h"
#include "controls/qt/MenuDlg.h"
#include "controls/qt/MsgDlg.h"
#include "controls/qt/PngBtn.h"
#include "controls/qt/Skin.h"
#include "pages/qt/MsSettingDlg.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/UiPort.h"
#include "shell/qt/NotifyDlg.h"
#include "shell/qt/ProfileList.h"
#include "shell/qt/ProgressDlg.h"

namespace varnel::ui {

namespace {

// Converts a Rect with exclusive right and bottom edges into a QRect with inclusive corners. For
// example, {10,20,110,50} becomes (10,20)-(109,49), which is 100x30.
QRect R(const Rect& r) { return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)); }

struct NaviFace {
  int page;
  const char* image;
  const char* textKey;
  const char* fallback;
};
// Each entry gives a page, its image base, a text key and a fallback caption; an empty key means
// the fallback is used as is. Pages the controller lacks get no button, and only the first entry
// for a page is used.
constexpr NaviFace kNaviFaces[] = {
    {kPageLight, "light", "tc_ms3", "Lighting"},     {kPageDpi, "DPI", "tc_dpi", "DPI"},
    {kPageSetting, "setting", "tc_ms4", "Buttons"},  {kPageLod, "LOD", "", "LOD"},
    {kPageMacro, "mac", "tc_macro", "Macro"},        {kPageTrajectory, "trajectory", "tc_bullet4", "Recoil"},
    {kPageKbSetting, "setting", "tc_kb1", "Keys"},   {kPageSupport, "navi_support", "tc_spr12", "Update"},
    {kPageMusic, "navi_music", "tc_music1", "Music"},
};

// Builds a file name from a base and a state, e.g. Img("dev_ms", "_nr") gives "dev_ms_nr.png".
std::string Img(const char* base, const char* state) { return std::string(base) + state + ".png"; }

}  // namespace

CVarnelDlg::CVarnelDlg(CProList& profiles, HidBackend* backend)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {
  // Closing must not delete the window; the owner deletes it, and closeEvent and the destructor
  // handle shutdown.
  setAttribute(Qt::WA_DeleteOnClose, false);
  setWindowTitle(QString::fromStdString(gVar.pszTitle));
  m_controller = std::make_unique<MainController>(*this, profiles, backend);
  // The wake callback only posts a queued call, so DrainEvents runs later on this object's event
  // loop and never inside whoever woke it.
  m_controller->SetWake([this] {
    QMetaObject::invokeMethod(this, [this] { m_controller->DrainEvents(); }, Qt::QueuedConnection);
  });
}

CVarnelDlg::~CVarnelDlg() {
  // Set first so that any close reaching closeEvent during teardown is accepted instead of being
  // routed to OnExitButton.
  m_closing = true;
  CMenuDlg::CloseOpen();
  if (m_tray != nullptr) m_tray->hide();
  // The popup is a top-level window of its own (no parent owns it).
  delete m_notify;
  m_notify = nullptr;
  // The controller is torn down last, after the menus, tray and popup are gone.
  if (m_controller) m_controller->Teardown();
}

bool CVarnelDlg::Start() {
  // Window icon: appico.ico of the application folder, else the PNG the build renders.
  for (const char* name : {"appico.ico", "appico.png"}) {
    const QIcon icon(QString::fromStdString(ResolvePath(gVar.appDir, name).string()));
    if (!icon.availableSizes().isEmpty()) {
      setWindowIcon(icon);
      break;
    }
  }
  // The window comes up at once with the configured device; looking for the devices (which takes
  // the protocol's pauses) and the profiles follow right after its first frame.
  m_controller->CreateDeviceSlots();
  // CreateControls, called from LoadSkins, queries the controller's devices, so the slots must
  // already exist.
  if (!LoadSkins()) return false;
  m_controller->ShowConfiguredDevice();
  // The notification popup exists only when gVar.nMsFw is non-zero; ShowNotify does nothing
  // otherwise.
  if (gVar.nMsFw != 0) m_notify = new CNotifyDlg(this);
  CreateTray();
  // When shown, the first paint queues FinishStart. When hidden, setVisible blocks the show and no
  // paint comes, so a zero-delay timer runs it instead.
  if (m_controller->Shown())
    show();
  else
    QTimer::singleShot(0, this, [this] { FinishStart(); });
  return true;
}

void CVarnelDlg::FinishStart() {
  // Both the paint path and the timer can reach this; the flag makes the rest run once.
  if (m_started) return;
  m_started = true;
  m_controller->FindDevices();
  if (!m_controller->StartupDevicesOk()) {
    // A failed device check closes the window and quits the application.
    CloseWindow();
    return;
  }
  m_controller->ChooseInitialDevice();
  if ((gVar.nMsFw & 0x0F) == 5) StartTimer(kTimerBattery, kBatteryPollMs);
  // OnConfig is called at start-up for every nTrayIcon value except 1.
  if (gVar.nTrayIcon != 1) m_controller->OnConfig();
  m_controller->SyncMode();
  if (onReady) onReady();
}

bool CVarnelDlg::LoadSkins() {
  Skin& skin = Skin::Get();
  m_background = skin.Image("main_nr.png");
  // Without the main background the window cannot be sized or laid out, so Start stops with a
  // message.
  if (m_background.isNull()) {
    Ui().ShowMessage("Load skins failed.", "");
    return false;
  }
  setFixedSize(m_background.size());
  if (gVar.clrMask != 0) {
    // Pixels within 10 of the mask colour in each channel are cut away.
    const QImage img = m_background.toImage().convertToFormat(QImage::Format_RGB32);
    const QColor mask = ToQColor(gVar.clrMask);
    QBitmap bits(img.size());
    // Starts fully opaque, then marks matching pixels as cut. For example, with mask (255,0,255)
    // the pixel (250,8,247) differs by 5, 8 and 8 and is cut, while (240,0,255) differs by 15 in
    // red and stays.
    bits.fill(Qt::color1);
    QPainter bp(&bits);
    bp.setPen(Qt::color0);
    for (int y = 0; y < img.height(); ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
      for (int x = 0; x < img.width(); ++x)
        if (std::abs(qRed(line[x]) - mask.red()) <= 10 && std::abs(qGreen(line[x]) - mask.green()) <= 10 &&
            std::abs(qBlue(line[x]) - mask.blue()) <= 10)
          bp.drawPoint(x, y);
    }
    // The painter must be ended before its bitmap is handed to setMask.
    bp.end();
    setMask(bits);
  }
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect s = screen->geometry();
    int x = (s.width() - width()) / 2, y = (s.height() - height()) / 2;
    // Centres on the primary screen. A window wider or taller than the screen gets a negative
    // offset and is placed 10 from the edge instead: a 1400-wide window on a 1366-wide screen
    // gives x = -17, which becomes 10.
    if (x < 1 || x >= s.width()) x = 10;
    if (y < 1 || y >= s.height()) y = 10;
    move(s.topLeft() + QPoint(x, y));
  }
  // The layout must exist before CreateControls, because every control is placed from m_layout.
  m_layout = ComputeLayout(gVar, m_background.width() / (skin.Metrics().largeUi ? 1 : 1),
                           m_controller->ModeCount(), skin.Metrics());
  CreateControls();
  LogPrint("CVarnelDlg::LoadSkins pDevMs=%x, mshandle=%x, pDevKb=%x, kbhandle=%x",
           m_controller->Device(DeviceSlot::Mouse) != nullptr, m_controller->Connected(DeviceSlot::Mouse),
           m_controller->Device(DeviceSlot::Keyboard) != nullptr,
           m_controller->Connected(DeviceSlot::Keyboard));
  return true;
}

// A copy of the window image under a rectangle, so a control can draw over the exact part of the
// background it covers.
QPixmap CVarnelDlg::BackgroundBehind(const QRect& r) const { return m_background.copy(r); }

void CVarnelDlg::CreateControls() {
  MainController& c = *m_controller;
  const MainLayout& l = m_layout;
  m_min = new CPngBtn(this, R(l.minBtn), "min_nr.png", "min_ov.png");
  connect(m_min, &QAbstractButton::clicked, this, [this] { showMinimized(); });
  m_exit = new CPngBtn(this, R(l.exitBtn), "exit_nr.png", "exit_ov.png");
  connect(m_exit, &QAbstractButton::clicked, this, [this] { m_controller->OnExitButton(); });
  m_reset = new CPngBtn(this, R(l.resetBtn), "restore_nr.png", "restore_ov.png", "restore_dn.png",
                        false, LangText("tc_restore", "Reset"));
  connect(m_reset, &QAbstractButton::clicked, this, [this] {
    CMenuDlg::CloseOpen();
    m_controller->Reset();
  });
  m_apply = new CPngBtn(this, R(l.applyBtn), "apply_nr.png", "apply_ov.png", "apply_dn.png", false,
                        LangText("tc_apply", "Apply"));
  connect(m_apply, &QAbstractButton::clicked, this, [this] {
    CMenuDlg::CloseOpen();
    m_controller->Apply();
  });

  for (const NaviFace& f : kNaviFaces) {
    if (!c.NaviExists(f.page) || m_navi.count(f.page) != 0) continue;
    const QString caption = *f.textKey ? LangText(f.textKey, f.fallback) : QString(f.fallback);
    // Every navigation button starts in the first slot and hidden; ShowNavigation places and shows
    // them later.
    auto* b = new CNaviBtn(this, R(l.navi[0]), f.image, caption);
    b->hide();
    const int page = f.page;
    connect(b, &QAbstractButton::clicked, this, [this, page] {
      CMenuDlg::CloseOpen();
      m_controller->ShowPage(page);
    });
    m_navi[f.page] = b;
  }
  // The keyboard's key page shares the face of the mouse's setting page.
  static constexpr const char* kSelectors[] = {"dev_ms", "dev_kb", "dev_pad"};
  for (int k = 0; k < 3; ++k) {
    auto* b = new CPngBtn(this, R(l.devSel[static_cast<size_t>(k)]), Img(kSelectors[k], "_nr"),
                          Img(kSelectors[k], "_ov"), Img(kSelectors[k], "_dn"));
    b->hide();
    connect(b, &QAbstractButton::clicked, this, [this, k] {
      CMenuDlg::CloseOpen();
      // Selector index 0..2 becomes device kind 1..3, the same mapping SelectorButton uses.
      m_controller->SwitchDevice(k + 1);
    });
    m_selectors[static_cast<size_t>(k)] = b;
  }
  for (int m = 0; m < 3; ++m) {
    auto* b = new CPngBtn(this, R(l.modeBtn[static_cast<size_t>(m)]), "radio_nr.png", "radio_ov.png",
                          "radio_dn.png");
    b->hide();
    connect(b, &QAbstractButton::clicked, this, [this, m] { m_controller->OnModeButton(m); });
    m_modes[static_cast<size_t>(m)] = b;
  }

  // Pages, under the profile panel.
  const QRect pageRect = R(l.subDlg);
  if (gVar.nMsFw != 0) {
    m_msSetting = new CMsSettingDlg(this, c);
    m_msSetting->setGeometry(pageRect);
    m_msSetting->hide();
  }
  // Placeholder pages are keyed by (kind, page); ShowPage finds them by that key.
  auto empty = [&](int kind, int page, const QString& title, const QString& note) {
    auto* p = new CEmptyPage(this, title, note);
    p->setGeometry(pageRect);
    p->hide();
    m_pages[{kind, page}] = p;
  };
  // Whether a keyboard exists is decided once, here, when the pages are built.
  const QString kbNote =
      c.Device(DeviceSlot::Keyboard) == nullptr ? QStringLiteral("No Keyboard Assigned") : QString();
  if (gVar.nMsFw != 0) {
    empty(kDevMouse, kPageMacro, LangText("tc_macro", "Macro"), {});
    empty(kDevMouse, kPageTrajectory, LangText("tc_bullet4", "Recoil"), {});
  }
  if (gVar.nKbFw != 0) {
    empty(kDevKeyboard, kPageLight, LangText("tc_ms3", "Lighting"), kbNote);
    empty(kDevKeyboard, kPageKbSetting, LangText("tc_kb1", "Keys"), kbNote);
    empty(kDevKeyboard, kPageMacro, LangText("tc_macro", "Macro"), {});
    empty(kDevKeyboard, kPageMusic, LangText("tc_music1", "Music"), kbNote);
    empty(kDevKeyboard, kPageSupport, LangText("tc_spr12", "Update"), {});
  }
  if (gVar.nPadFw != 0)
    empty(kDevPad, kPageLight, LangText("tc_ms3", "Lighting"),
          c.Device(DeviceSlot::Pad) == nullptr ? QStringLiteral("No Mouse Pad Assigned") : QString());

  m_list = new CProfileList(this);
  m_list->setGeometry(R(l.profileList));
  connect(m_list, &CProfileList::ItemClicked, this, [this](int i) { m_controller->OnListItemClick(i); });
  m_add = new CPngBtn(this, R(l.addBtn), "add_nr.png", "add_ov.png", "add_dn.png");
  connect(m_add, &QAbstractButton::clicked, this, [this] { m_controller->AddProfile(); });
  m_del = new CPngBtn(this, R(l.delBtn), "del_nr.png", "del_ov.png", "del_dn.png");
  connect(m_del, &QAbstractButton::clicked, this, [this] { m_controller->DeleteProfile(); });
  m_edit = new CPngBtn(this, R(l.editBtn), "edit_nr.png", "edit_ov.png", "edit_dn.png");
  connect(m_edit, &QAbstractButton::clicked, this, [this] { OpenEditMenu(); });

  if ((gVar.nMsFw & 0x0F) == 5 && gVar.Ms.nShowPower != 0) {
    m_power = new CPowerDlg(this);
    m_power->setGeometry(R(l.powerBand));
  }
  // The language picker appears only when bShowSupport is 0 and at least one language is
  // configured.
  if (gVar.bShowSupport == 0 && gVar.nLangNum > 0) {
    m_language = new CComboBtn(this, R(l.language), "lang_nr.png", "lang_ov.png");
    QStringList names;
    for (int i = 0; i < gVar.nLangNum; ++i)
      names << QString::fromStdString(gVar.Langs[static_cast<size_t>(i)].szName);
    m_language->SetItems(names);
    m_language->SetCurrent(gVar.nLangIndex);
    connect(m_language, &CComboBtn::Chosen, this, [this](int i) { ChangeLanguage(i); });
  }
  const QString web = LangText("tc_web", "");
  // The link button appears only when the current language gives a non-empty tc_web text, which is
  // opened as a URL.
  if (!web.isEmpty()) {
    m_web = new CPngBtn(this, R(l.web), "", "", "", false, web);
    connect(m_web, &QAbstractButton::clicked, this, [web] { QDesktopServices::openUrl(QUrl(web)); });
  }
  // Only these fixed buttons get their background here; navigation buttons and selectors get
  // theirs each time they are placed.
  for (CPngBtn* b : {m_min, m_exit, m_reset, m_apply, m_add, m_del, m_edit})
    b->SetBackground(BackgroundBehind(b->geometry()));
}

CNaviBtn* CVarnelDlg::NaviButton(int page) const {
  const auto it = m_navi.find(page);
  return it != m_navi.end() ? it->second : nullptr;
}

CPngBtn* CVarnelDlg::SelectorButton(int kind) const {
  // Only kinds 1 to 3 have a selector; any other kind gives null.
  return kind >= 1 && kind <= 3 ? m_selectors[static_cast<size_t>(kind - 1)] : nullptr;
}

// ---- MainView ------------------------------------------------------------------------------------

void CVarnelDlg::ShowNavigation(const std::vector<int>& pages, int pressed) {
  // Every button is reset first, so a page missing from the new list stays hidden and unchecked.
  for (auto& [page, b] : m_navi) {
    b->hide();
    b->setChecked(false);
  }
  size_t slot = 0;
  for (int page : pages) {
    CNaviBtn* b = NaviButton(page);
    // Pages without a button, or beyond the layout's slot count, are skipped without using a slot.
    // For example, {Light, Lod, DPI} with no Lod button puts Light in slot 0 and DPI in slot 1.
    if (b == nullptr || slot >= m_layout.navi.size()) continue;
    const QRect r = R(m_layout.navi[slot++]);
    b->setGeometry(r);
    b->SetBackground(BackgroundBehind(r));
    b->setChecked(page == pressed);
    b->show();
  }
}

void CVarnelDlg::ShowDeviceSelectors(const std::vector<int>& kinds, int pressed) {
  for (CPngBtn* b : m_selectors) b->hide();
  size_t slot = 0;
  for (int kind : kinds) {
    CPngBtn* b = SelectorButton(kind);
    if (b == nullptr) continue;
    // Packed from the first selector rectangle on, each the width of its own rectangle.
    QRect r = R(m_layout.devSel[slot]);
    // For example, kinds {1,3}: kind 1 takes devSel[0] as it is, while kind 3 takes devSel[1]'s
    // position with devSel[2]'s width.
    r.setWidth(R(m_layout.devSel[static_cast<size_t>(kind - 1)]).width());
    ++slot;
    b->setGeometry(r);
    b->SetBackground(BackgroundBehind(r));
    b->SetPressedLook(kind == pressed);
    b->show();
  }
}

void CVarnelDlg::ShowPage(int kind, int page) {
  for (auto& [key, p] : m_pages) p->hide();
  if (m_msSetting != nullptr) {
    // Mouse pages from kPageLight to kPageLod are sub-pages of the one mouse settings widget; any
    // other page hides that widget.
    if (kind == kDevMouse && page >= kPageLight && page <= kPageLod)
      m_msSetting->ShowSubPage(page);
    else
      m_msSetting->hide();
  }
  const auto it = m_pages.find({kind, page});
  if (it != m_pages.end()) {
    it->second->show();
    it->second->raise();
  }
  // The profile panel stays above the pages.
  for (QWidget* w : {static_cast<QWidget*>(m_list), static_cast<QWidget*>(m_add),
                     static_cast<QWidget*>(m_del), static_cast<QWidget*>(m_edit),
                     static_cast<QWidget*>(m_power)})
    if (w != nullptr) w->raise();
  // The mode buttons share the caption row above the pages, so they are raised as well.
  for (CPngBtn* b : m_modes) b->raise();
}

void CVarnelDlg::ShowModeButtons(int shown, int pressed) {
  for (int m = 0; m < 3; ++m) {
    CPngBtn* b = m_modes[static_cast<size_t>(m)];
    // The first `shown` buttons are visible; a pressed index outside 0..2 gives no button the
    // pressed look.
    b->setVisible(m < shown);
    b->SetPressedLook(m == pressed);
  }
  update();  // the caption row follows the buttons
}

void CVarnelDlg::ShowProfileList(bool shown) {
  for (QWidget* w : {static_cast<QWidget*>(m_list), static_cast<QWidget*>(m_add),
                     static_cast<QWidget*>(m_del), static_cast<QWidget*>(m_edit)})
    w->setVisible(shown);
}

// The flag is not used; paintEvent reads the connection state from the controller on the repaint.
void CVarnelDlg::SetDeviceStatus(bool /*found*/) { update(); }

void CVarnelDlg::ShowProfiles(const std::vector<std::string>& names, int selected) {
  QStringList list;
  for (const std::string& n : names) list << QString::fromStdString(n);
  m_list->SetItems(list, selected);
}

void CVarnelDlg::RefreshPages() {
  if (m_msSetting != nullptr) m_msSetting->RefreshFromProfile();
}

void CVarnelDlg::StorePages() {
  if (m_msSetting != nullptr) m_msSetting->StoreToProfile();
}

void CVarnelDlg::SetDpiCurrentLevel(int level) {
  if (m_msSetting != nullptr) m_msSetting->SetDpiCurrentLevel(level);
}

void CVarnelDlg::SetRate(uint32_t /*rateCode*/) {}

void CVarnelDlg::ShowNotify(const std::string& title, const std::string& second,
                            const std::string& main, const std::string& footer) {
  if (m_notify == nullptr) return;
  m_notify->Show(QString::fromStdString(title), QString::fromStdString(second),
                 QString::fromStdString(main), QString::fromStdString(footer));
}

void CVarnelDlg::SetPowerDisconnected() {
  if (m_power != nullptr) m_power->SetDisconnected();
}

void CVarnelDlg::SetPowerStatus(int status, int level, int extra) {
  if (m_power != nullptr) m_power->SetPowerStatus(status, level, extra);
}

void CVarnelDlg::RunProgress() {
  // Nothing opens unless the controller reports an apply in progress.
  if (!m_controller->ApplyRunning()) return;
  auto* dlg = new CProgressDlg(this);
  m_progress = dlg;
  // Apply and Reset are disabled during the nested loop, so their clicks cannot start another
  // apply or reset.
  for (CPngBtn* b : {m_apply, m_reset}) b->setEnabled(false);
  if (onProgressWindow) onProgressWindow(dlg);
  // Blocks in the dialog's own event loop; SetProgress and CloseProgress reach the dialog through
  // m_progress meanwhile, and CloseProgress ends the loop through Finish.
  dlg->Run();
  if (onProgressWindow) onProgressWindow(nullptr);
  for (CPngBtn* b : {m_apply, m_reset}) b->setEnabled(true);
  m_progress = nullptr;
  // The dialog is deleted later rather than at once, so it is not freed while its own events may
  // still be on the stack.
  dlg->deleteLater();
}

void CVarnelDlg::SetProgress(int position) {
  if (m_progress) m_progress->SetPosition(position);
}

void CVarnelDlg::CloseProgress() {
  if (m_progress) m_progress->Finish();
}

void CVarnelDlg::StartTimer(int id, int ms) {
  // The reference creates an empty entry for a new id, so each id gets exactly one QTimer;
  // starting it again only restarts it with the new interval.
  QTimer*& t = m_timers[id];
  if (t == nullptr) {
    t = new QTimer(this);
    connect(t, &QTimer::timeout, this, [this, id] { m_controller->OnTimer(id); });
  }
  t->start(ms);
}

void CVarnelDlg::StopTimer(int id) {
  // Stopping an id that was never started does nothing.
  if (auto it = m_timers.find(id); it != m_timers.end() && it->second != nullptr) it->second->stop();
}

void CVarnelDlg::RunLater(int ms, std::function<void()> fn) { QTimer::singleShot(ms, this, std::move(fn)); }

std::optional<std::string> CVarnelDlg::AskText(const std::string& prompt) {
  const auto text = CMsgDlg::AskText(this, QString::fromStdString(prompt),
                                     QString::fromStdString(gVar.pszTitle), 259);
  if (!text) return std::nullopt;
  return text->toStdString();
}

std::optional<std::filesystem::path> CVarnelDlg::ChooseFile(bool save, const std::string& title,
                                                            const std::string& suggestedName,
                                                            const std::string& filter) {
  if (chooseFileForTest) return chooseFileForTest(save);
  const QString dir = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  const QString f = QString::fromStdString(filter);
  // The save dialog suggests the given name in the desktop folder. An empty answer means the user
  // cancelled and gives nullopt.
  const QString name =
      save ? QFileDialog::getSaveFileName(this, QString::fromStdString(title),
                                          dir + "/" + QString::fromStdString(suggestedName), f)
           : QFileDialog::getOpenFileName(this, QString::fromStdString(title), dir, f);
  if (name.isEmpty()) return std::nullopt;
  return std::filesystem::path(name.toStdString());
}

void CVarnelDlg::ShowWindow() {
  // A minimised window is restored first, since show and raise alone do not restore it.
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

void CVarnelDlg::HideWindow() { hide(); }

void CVarnelDlg::CloseWindow() {
  CMenuDlg::CloseOpen();
  // The flag lets the following closeEvent accept; quit then ends the application's event loop.
  m_closing = true;
  close();
  QApplication::quit();
}

void CVarnelDlg::setVisible(bool visible) {
  // A start in the tray stays hidden until the window is first shown on purpose.
  if (visible && !m_controller->Shown()) return;
  QWidget::setVisible(visible);
}

// ---- Input ---------------------------------------------------------------------------------------

void CVarnelDlg::paintEvent(QPaintEvent*) {
  // Only the first paint queues FinishStart, so the slow device search starts after the first
  // frame is on screen.
  if (!m_painted) {
    // The window benchmark measures the time to the first frame.
    m_painted = true;
    // "mapped" is printed only when the environment variable is set, and flushed so a waiting
    // reader sees it at once.
    if (std::getenv("VARNEL_REPORT_MAPPED") != nullptr) std::printf("mapped\n"), std::fflush(stdout);
    QMetaObject::invokeMethod(this, [this] { FinishStart(); }, Qt::QueuedConnection);
  }
  QPainter p(this);
  p.drawPixmap(0, 0, m_background);
  Skin& skin = Skin::Get();
  // The program's title beside the logo, and the profile panel's caption.
  p.setPen(ToQColor(gVar.clrBtnTxtOv));
  p.setFont(skin.Font(skin.Px(22), 700));
  p.drawText(skin.Rect(84, 26, 270, 68), Qt::AlignLeft | Qt::AlignVCenter,
             QString::fromStdString(gVar.pszTitle));
  // The mouse's mode buttons share the caption's row: with them shown, the row is the mode
  // selector (each button with its mode's number) instead of the caption.
  bool modesShown = false;
  // Any visible mode button switches the row from the profile caption to the mode numbers.
  for (const CPngBtn* b : m_modes) modesShown = modesShown || (b != nullptr && b->isVisible());
  if (modesShown) {
    p.setFont(skin.Font(skin.Px(15), 600));
    for (size_t m = 0; m < m_modes.size(); ++m) {
      if (m_modes[m] == nullptr || !m_modes[m]->isVisible()) continue;
      const QRect b = m_modes[m]->geometry();
      // Each number sits 6 to the right of its button, in a box 4 taller than the button above and
      // below.
      p.drawText(QRect(b.right() + skin.Px(6), b.top() - skin.Px(4), skin.Px(30), b.height() + skin.Px(8)),
                 Qt::AlignLeft | Qt::AlignVCenter, QString::number(m + 1));
    }
  } else if (m_list != nullptr && m_list->isVisible()) {
    p.setFont(skin.Font(skin.Px(15), 600));
    p.drawText(skin.Rect(30, 104, 240, 134), Qt::AlignLeft | Qt::AlignVCenter,
               LangText("tc_protitle", "Profiles"));
  }
  if (gVar.nVer != 0) {
    p.setFont(Skin::Get().Font());
    p.setPen(ToQColor(gVar.clrTxt));
    p.drawText(R(m_layout.version), Qt::AlignLeft | Qt::AlignVCenter,
               QString::asprintf("%s %x.%x", LookupTextOr("tc_version", "Version").c_str(),
                                 gVar.nVer >> 4, gVar.nVer & 15));
  }
  // The connection text is drawn only when the configured status rectangle has positive width.
  if (gVar.rcDevStatusBtn.right > gVar.rcDevStatusBtn.left) {
    p.setPen(ToQColor(gVar.clrTxt));
    p.drawText(Skin::Get().Rect(gVar.rcDevStatusBtn), Qt::AlignCenter,
               m_controller->Connected(DeviceSlot::Mouse) ? LangText("tc_msg14", "Connected")
                                                          : LangText("tc_msg13", "Not connected"));
  }
}

void CVarnelDlg::mousePressEvent(QMouseEvent* event) {
  CMenuDlg::CloseOpen();
  // Any press closes open menus; a left press hands the move to the window system, which drags the
  // frameless window.
  if (event->button() == Qt::LeftButton && windowHandle() != nullptr) windowHandle()->startSystemMove();
}

void CVarnelDlg::keyPressEvent(QKeyEvent* event) {
  // The window is not a dialog: Escape does not close it.
  if (event->key() == Qt::Key_Escape) return;
  QWidget::keyPressEvent(event);
}

void CVarnelDlg::closeEvent(QCloseEvent* event) {
  if (!m_closing) {
    // The desktop asked the window to close (its close button, a logout): as the exit button.
    event->ignore();
    m_controller->OnExitButton();
    return;
  }
  event->accept();
}

void CVarnelDlg::OpenEditMenu() {
  CMenuDlg::CloseOpen();
  std::vector<MenuItem> items;
  items.push_back({LangText("tc_msg4", "Export profile"), kCmdExportProfile, {}, false, true});
  items.push_back({LangText("tc_msg5", "Import profile"), kCmdImportProfile, {}, false, true});
  items.push_back({LangText("tc_macro_msg20", "Rename"), kCmdRenameProfile, {}, false, true});
  // The menu opens at the edit button's bottom-left corner, in screen coordinates.
  const QPoint at = m_edit->mapToGlobal(QPoint(0, m_edit->height()));
  CMenuDlg::Open(this, std::move(items), at, 2,
                 [this](int command, int) { m_controller->OnMenuCommand(command); },
                 Skin::Get().Px(160));
}

void CVarnelDlg::ChangeLanguage(int index) {
  // An index outside the configured languages is ignored, with nothing saved.
  if (index < 0 || index >= gVar.nLangNum) return;
  gVar.nLangIndex = index;
  // The texts are reloaded before the captions below, so LangText already returns the new
  // language.
  LoadLangText(LangTextPath());
  SaveLangCfg("LangIndex", index);
  // Captions follow the new language.
  m_apply->SetCaption(LangText("tc_apply", "Apply"));
  m_reset->SetCaption(LangText("tc_restore", "Reset"));
  for (const NaviFace& f : kNaviFaces)
    if (CNaviBtn* b = NaviButton(f.page); b != nullptr && *f.textKey)
      b->SetCaption(LangText(f.textKey, f.fallback));
  // Reapplies the current profile through the controller, passing 0 when there is none.
  m_controller->SetAsCurProfile(m_controller->CurrentProfile() ? m_controller->CurrentProfile()->dwID : 0);
  update();
}

void CVarnelDlg::CreateTray() {
  // A tray icon is created only for tray modes 1 and 3, and only where a notification area exists.
  if (gVar.nTrayIcon != 1 && gVar.nTrayIcon != 3) return;
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    LogPrint("No notification area: no tray icon");
    return;
  }
  m_tray = new QSystemTrayIcon(windowIcon(), this);
  m_tray->setToolTip(QString::fromStdString(gVar.pszTitle));
  connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
    // A left click calls OnConfig; a context click opens a Settings/Exit menu at the cursor, with
    // a separator between them.
    if (r == QSystemTrayIcon::Trigger) {
      m_controller->OnConfig();
    } else if (r == QSystemTrayIcon::Context) {
      std::vector<MenuItem> items;
      items.push_back({LangText("tc_config", "Settings"), kCmdConfig, {}, false, true});
      items.push_back({QString(), 0, {}, true, true});
      items.push_back({LangText("tc_exit", "Exit"), kCmdExit, {}, false, true});
      CMenuDlg::Open(this, std::move(items), QCursor::pos(), 0,
                     [this](int command, int) { m_controller->OnMenuCommand(command); });
    }
  });
  m_tray->show();
  // A start-up balloon is shown for 5000 ms with the title as both heading and text.
  m_tray->showMessage(QString::fromStdString(gVar.pszTitle), QString::fromStdString(gVar.pszTitle),
                      QSystemTrayIcon::Information, 5000);
}

}  // namespace varnel::ui
