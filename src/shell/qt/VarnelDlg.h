#pragma once
// The main window: frameless and skinned, it paints the background, places the controls of the
// layout, forwards every click to the MainController and shows what the controller asks for.
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "shell/MainController.h"
#include "shell/MainLayout.h"

class QSystemTrayIcon;
class QTimer;

namespace varnel::ui {

class CPngBtn;
class CNaviBtn;
class CComboBtn;
class CProfileList;
class CPowerDlg;
class CMsSettingDlg;
class CEmptyPage;
class CNotifyDlg;
class CProgressDlg;

class CVarnelDlg final : public QWidget, public MainView {
  Q_OBJECT

 public:
  // profiles: the store of the data folder; backend: the HID backend of the device objects.
  CVarnelDlg(CProList& profiles, HidBackend* backend);
  ~CVarnelDlg() override;

  // Start-up of the window: slots, skin, controls, pages, the configured device; shown at once
  // (unless it starts in the tray). False when the window cannot be built (the reason was shown).
  bool Start();
  // The rest of the start-up, after the first frame: the devices, the initial device, the
  // profiles, the timers. Then onReady.
  void FinishStart();
  MainController& Controller() { return *m_controller; }
  const MainLayout& Layout() const { return m_layout; }
  CMsSettingDlg* MouseSettings() const { return m_msSetting; }
  CNotifyDlg* Notify() const { return m_notify; }
  CProgressDlg* Progress() const { return m_progress; }
  // The file dialogs' answers come from here instead when set (tests).
  std::function<std::optional<std::filesystem::path>(bool save)> chooseFileForTest;
  // The navigation button of a page, or null.
  CNaviBtn* NaviButton(int page) const;
  CPngBtn* ApplyButton() const { return m_apply; }
  CPngBtn* ResetButton() const { return m_reset; }
  CPngBtn* SelectorButton(int kind) const;
  CProfileList* ProfileListWidget() const { return m_list; }
  // Called once the start-up is over (a screenshot waits for it).
  std::function<void()> onReady;
  // The progress window while it is open, null after (message boxes of the apply are its own).
  std::function<void(QWidget*)> onProgressWindow;

  // MainView
  void ShowNavigation(const std::vector<int>& pages, int pressed) override;
  void ShowDeviceSelectors(const std::vector<int>& kinds, int pressed) override;
  void ShowPage(int kind, int page) override;
  void ShowModeButtons(int shown, int pressed) override;
  void ShowProfileList(bool shown) override;
  void SetDeviceStatus(bool found) override;
  void ShowProfiles(const std::vector<std::string>& names, int selected) override;
  void RefreshPages() override;
  void StorePages() override;
  void SetDpiCurrentLevel(int level) override;
  void SetRate(uint32_t rateCode) override;
  void ShowNotify(const std::string& title, const std::string& second, const std::string& main,
                  const std::string& footer) override;
  void SetPowerDisconnected() override;
  void SetPowerStatus(int status, int level, int extra) override;
  void RunProgress() override;
  void SetProgress(int position) override;
  void CloseProgress() override;
  void StartTimer(int id, int ms) override;
  void StopTimer(int id) override;
  void RunLater(int ms, std::function<void()> fn) override;
  std::optional<std::string> AskText(const std::string& prompt) override;
  std::optional<std::filesystem::path> ChooseFile(bool save, const std::string& title,
                                                  const std::string& suggestedName,
                                                  const std::string& filter) override;
  bool IsWindowVisible() override { return isVisible(); }
  void ShowWindow() override;
  void HideWindow() override;
  void CloseWindow() override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void setVisible(bool visible) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool LoadSkins();
  void CreateControls();
  void CreateTray();
  void OpenEditMenu();
  void ChangeLanguage(int index);
  QPixmap BackgroundBehind(const QRect& r) const;

  std::unique_ptr<MainController> m_controller;
  MainLayout m_layout;
  QPixmap m_background;
  CPngBtn* m_min = nullptr;
  CPngBtn* m_exit = nullptr;
  CPngBtn* m_cfg = nullptr;
  CPngBtn* m_apply = nullptr;
  CPngBtn* m_reset = nullptr;
  CPngBtn* m_web = nullptr;
  std::map<int, CNaviBtn*> m_navi;  // by page
  std::array<CPngBtn*, 3> m_selectors{};
  std::array<CPngBtn*, 3> m_modes{};
  CProfileList* m_list = nullptr;
  CPngBtn* m_add = nullptr;
  CPngBtn* m_del = nullptr;
  CPngBtn* m_edit = nullptr;
  CComboBtn* m_language = nullptr;
  CPowerDlg* m_power = nullptr;
  CMsSettingDlg* m_msSetting = nullptr;
  std::map<std::pair<int, int>, CEmptyPage*> m_pages;  // (kind, page) → page without content yet
  CNotifyDlg* m_notify = nullptr;
  QPointer<CProgressDlg> m_progress;
  bool m_progressDone = false;
  QSystemTrayIcon* m_tray = nullptr;
  std::map<int, QTimer*> m_timers;
  bool m_closing = false;
  bool m_started = false;
  bool m_painted = false;
};

}  // namespace varnel::ui
