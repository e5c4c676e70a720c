// The real main window on the offscreen platform, on the emulated devices of the shipped default
// model with its skin: navigation, Apply through the progress window, profile commands.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <optional>

#include "config/AppConfig.h"
#include "controls/qt/MsgDlg.h"
#include "controls/qt/PngBtn.h"
#include "controls/qt/Skin.h"
#include "emulator/EmuBus.h"
#include "hid/HidBackend.h"
#include "pages/qt/MsSettingDlg.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/UiPort.h"
#include "shell/AppStartup.h"
#include "shell/qt/ProfileList.h"
#include "shell/qt/ProgressDlg.h"
#include "shell/qt/VarnelDlg.h"
#include "store/ProfileRecord.h"
#include "GuiTestSupport.h"
#include "TestSupport.h"

namespace varnel::ui {
namespace {

// Runs the real startup into a temporary data folder, points the skin at the startup's skin
// folders, and routes HID through a bus built from the startup's emulator.json before the main
// window starts.
class MainWindowTest : public ::testing::Test {
 protected:
  // m_ui is declared before m_uiScope, so it is already built when the scope takes it.
  MainWindowTest() : m_uiScope(m_ui) {
    StartupOptions o;
    o.appDir = std::filesystem::path(VARNEL_BUILD_DIR) / "app";
    o.dataDir = m_dir.path() / "data";
    o.desktopDir = m_dir.path();
    // Turning single-instance off lets each test's window start in the same process as the earlier
    // ones.
    o.singleInstance = false;
    EXPECT_EQ(RunStartup(o).outcome, StartupResult::Outcome::Ready);
    Skin::Get().Configure(SkinDir(), ResolvePath(gVar.appDir, "skins"), UiMetrics{});
    std::string error;
    m_bus = EmuBus::CreateFromFile(gVar.appDir / "emulator.json", &error);
    EXPECT_NE(m_bus, nullptr) << error;
    // The scoped backend sends HID calls to m_bus until it is reset in the destructor.
    m_backend.emplace(*m_bus);
    m_list = std::make_unique<CProList>(gVar.dataDir);
    m_dlg = std::make_unique<CVarnelDlg>(*m_list, nullptr);
    EXPECT_TRUE(m_dlg->Start());
    // FinishStart is called after Start has succeeded, in that order.
    m_dlg->FinishStart();
  }
  ~MainWindowTest() override {
    // The window is destroyed while the emulated backend still exists, then the backend is reset,
    // then the skin and gVar go back to empty.
    m_dlg.reset();
    m_backend.reset();
    Skin::Get().Configure({}, {}, UiMetrics{});
    gVar = GVar{};
  }

  // Declared first so it is destroyed last, after every member that uses files inside it.
  test::TempDir m_dir;
  RecordingUiPort m_ui{true};
  ScopedUiPort m_uiScope;
  std::unique_ptr<EmuBus> m_bus;
  std::optional<ScopedHidBackend> m_backend;
  std::unique_ptr<CProList> m_list;
  std::unique_ptr<CVarnelDlg> m_dlg;
};

TEST_F(MainWindowTest, NavigationShowsTheMousePagesInTheirSlots) {
  EXPECT_EQ(m_dlg->Controller().CurDevice(), kDevMouse);
  CNaviBtn* dpi = m_dlg->NaviButton(kPageDpi);
  ASSERT_NE(dpi, nullptr);
  EXPECT_TRUE(dpi->isVisibleTo(m_dlg.get()));
  // (615, 22) is the second navigation slot, so the DPI page takes a slot even though the light
  // page comes before it.
  EXPECT_EQ(dpi->geometry().topLeft(), QPoint(615, 22));  // the second navigation slot
  EXPECT_FALSE(m_dlg->NaviButton(kPageKbSetting)->isVisibleTo(m_dlg.get()));
  dpi->click();
  EXPECT_TRUE(dpi->isChecked());
  EXPECT_FALSE(m_dlg->NaviButton(kPageLight)->isChecked());
  // The DPI button opens sub-page 2 of the mouse settings.
  EXPECT_EQ(m_dlg->MouseSettings()->SubPage(), 2);
  EXPECT_TRUE(m_dlg->MouseSettings()->SubPageWidget(2)->isVisibleTo(m_dlg.get()));

  // The keyboard selector switches to the keyboard's pages.
  m_dlg->SelectorButton(kDevKeyboard)->click();
  EXPECT_EQ(m_dlg->Controller().CurDevice(), kDevKeyboard);
  EXPECT_FALSE(m_dlg->MouseSettings()->isVisibleTo(m_dlg.get()));
  EXPECT_TRUE(m_dlg->NaviButton(kPageKbSetting)->isVisibleTo(m_dlg.get()));
}

TEST_F(MainWindowTest, ApplyRunsUnderTheProgressWindowUntilTheDeviceIsWritten) {
  // The profile file is deleted first, so its existence afterwards proves that Apply wrote it.
  std::filesystem::remove(m_list->ProPath());
  const size_t before = m_bus->Scripted().Transfers().size();
  int shownWhileRunning = 0;
  // click() does not return until the progress window closes, so this zero-time timer runs inside
  // that window's event loop and sees Progress() while Apply is running.
  QTimer::singleShot(0, m_dlg.get(), [&] { shownWhileRunning = m_dlg->Progress() != nullptr; });
  m_dlg->ApplyButton()->click();  // returns when the progress window has closed
  EXPECT_EQ(shownWhileRunning, 1);
  EXPECT_EQ(m_dlg->Progress(), nullptr);
  EXPECT_FALSE(m_dlg->Controller().ApplyRunning());
  // The bus recorded more transfers than before, so the device was written.
  EXPECT_GT(m_bus->Scripted().Transfers().size(), before);
  EXPECT_TRUE(std::filesystem::exists(m_list->ProPath()));
  EXPECT_TRUE(m_dlg->ApplyButton()->isEnabled());
}

TEST_F(MainWindowTest, ProfilesAreAddedUpToTwelveAndTheListFollows) {
  CProfileList* list = m_dlg->ProfileListWidget();
  // There are three profiles at the start. The loop tries ten more, numbered 4 to 13: eight fit
  // within twelve and the last two are refused.
  ASSERT_EQ(list->Items().size(), 3);
  for (int i = 4; i <= 13; ++i) {
    const QString name = QStringLiteral("Set %1").arg(i);
    if (i <= 12) {
      // A handler is registered only for the profiles that will fit, because a refused profile
      // opens no name dialog to answer.
      test::WhenModal<CMsgDlg>([name](CMsgDlg* box) {
        box->Entry()->setText(name);
        box->Ok();
      });
    }
    m_dlg->Controller().AddProfile();
    if (i <= 12) {
      ASSERT_EQ(list->Items().size(), i);
      EXPECT_EQ(list->Items()[list->Selected()], name);  // the new one is current
    }
  }
  // The thirteenth is refused before any name is asked.
  EXPECT_EQ(list->Items().size(), 12);
  ASSERT_FALSE(m_ui.Messages().empty());
  EXPECT_EQ(m_ui.Messages().back().text, "The number of profiles has reached its maximum");

  // A click on a row makes that profile current.
  QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(20, list->RowHeight() / 2));
  EXPECT_EQ(list->Selected(), 0);
  EXPECT_EQ(m_dlg->Controller().CurrentProfile(), m_list->At(0));
}

}  // namespace
}  // namespace varnel::ui
