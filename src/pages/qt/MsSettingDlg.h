#pragma once
// The mouse settings container: the mouse picture with its button marks, and the sub-pages
// lighting (1), DPI (2), system (3) and lift-off (4).
#include <QWidget>

#include <array>

namespace varnel {
class MainController;
}

namespace varnel::ui {

class CDpiDlg;
class CEmptyPage;

class CMsSettingDlg final : public QWidget {
  Q_OBJECT

 public:
  CMsSettingDlg(QWidget* parent, MainController& controller);
  void ShowSubPage(int n);
  int SubPage() const { return m_page; }
  void RefreshFromProfile();
  void StoreToProfile();
  void SetDpiCurrentLevel(int level);
  CDpiDlg* DpiPage();
  QWidget* SubPageWidget(int n);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  MainController& m_controller;
  CDpiDlg* m_dpi = nullptr;
  std::array<CEmptyPage*, 3> m_empty{};  // lighting, system, lift-off
  int m_page = 0;
  bool m_picture = true;
};

}  // namespace varnel::ui
