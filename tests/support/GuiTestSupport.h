#pragma once
// Fixtures of the window's tests: a skin made of plain PNGs of known sizes, the configuration's
// colours, and a way to act on a modal box while its event loop runs.
#include <QApplication>
#include <QColor>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <string>

#include "TestSupport.h"
#include "config/AppConfig.h"
#include "controls/UiScale.h"
#include "controls/qt/Skin.h"

namespace varnel::test {

// A temporary skin: the chosen skin's folder and the default "skins" folder, both empty until
// pictures are added. Configures Skin::Get() and leaves it unconfigured afterwards.
class SkinFixture {
 public:
  SkinFixture() {
    std::filesystem::create_directories(SkinDir());
    Apply();
  }
  ~SkinFixture() { ui::Skin::Get().Configure({}, {}, UiMetrics{}); }
  SkinFixture(const SkinFixture&) = delete;
  SkinFixture& operator=(const SkinFixture&) = delete;

  std::filesystem::path SkinDir() const { return m_dir.path() / "skins" / "dark"; }
  std::filesystem::path DefaultDir() const { return m_dir.path() / "skins"; }

  // Writes a picture of w × h into the chosen skin (or the default skin) and reconfigures.
  std::filesystem::path Png(const std::string& name, int w, int h,
                            QColor colour = QColor(90, 120, 160), bool inDefault = false) {
    QPixmap px(w, h);
    px.fill(colour);
    const auto path = (inDefault ? DefaultDir() : SkinDir()) / name;
    px.save(QString::fromStdString(path.string()), "PNG");
    Apply();
    return path;
  }
  void Apply(const UiMetrics& metrics = UiMetrics{}) {
    m_metrics = metrics;
    ui::Skin::Get().Configure(SkinDir(), DefaultDir(), metrics);
  }

 private:
  TempDir m_dir;
  UiMetrics m_metrics;
};

// The shipped configuration's colours and options for one scope (gVar is zero in the tests).
class ScopedLook {
 public:
  ScopedLook() : m_saved(gVar) {
    gVar.clrTxt = MakeRgb(200, 200, 200);
    gVar.clrBtnTxtNr = MakeRgb(200, 200, 200);
    gVar.clrBtnTxtOv = MakeRgb(255, 255, 255);
    gVar.clrBtnTxtDn = MakeRgb(67, 156, 200);
    gVar.clrMenuTxtNr = MakeRgb(200, 200, 200);
    gVar.clrMenuTxtOv = MakeRgb(255, 255, 255);
    gVar.clrMenuTxtDn = MakeRgb(67, 156, 200);
    gVar.clrBarNr = MakeRgb(98, 98, 98);
    gVar.clrBarOv = MakeRgb(4, 199, 255);
  }
  ~ScopedLook() { gVar = m_saved; }
  ScopedLook(const ScopedLook&) = delete;
  ScopedLook& operator=(const ScopedLook&) = delete;

 private:
  GVar m_saved;
};

// Runs act on the active modal widget of type T once it is shown (checked at every turn of the
// event loop, no timed waits). Call before the modal loop starts.
template <typename T>
void WhenModal(std::function<void(T*)> act) {
  QTimer::singleShot(0, qApp, [act] {
    if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget()); w != nullptr && w->isVisible()) {
      act(w);
    } else {
      WhenModal<T>(act);
    }
  });
}

}  // namespace varnel::test
