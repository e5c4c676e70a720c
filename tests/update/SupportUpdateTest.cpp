// What the support page does with the results of a check, and the hand-over of a download to the
// desktop.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <future>

#include "DeviceTestSupport.h"
#include "TestSupport.h"
#include "config/LangText.h"
#include "pages/SupportUpdate.h"
#include "platform/Clock.h"
#include "platform/Process.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Every download fails with code 7 and a fixed message. Any check the page starts therefore ends
// without a network and without writing a file.
class NoDownloads final : public Downloader {
 public:
  DownloadResult Download(const fs::path&, std::string_view, const DownloadProgress&,
                          const std::atomic<bool>*, DownloadLimits) override {
    DownloadResult r;
    r.code = 7;
    r.message = "no network here";
    return r;
  }
};

// Fills in only the result and, where a case needs one, the downloaded file. All other event
// fields keep their defaults.
UpdateEvent Event(UpdateResult r, fs::path file = {}) {
  UpdateEvent e;
  e.result = r;
  e.file = std::move(file);
  return e;
}

class SupportUpdateTest : public ::testing::Test {
 protected:
  // Wires the page to the fixture. Inputs point at a fake base address and the temporary data
  // folder, posted events are kept as their message pairs, and open requests are recorded and
  // answered with openWorks.
  SupportUpdateTest() {
    LoadLangText(fs::path(VARNEL_SOURCE_DIR) / "data/app/Text/English/text.xml");
    SupportUpdate::Hooks hooks;
    hooks.inputs = [this] {
      UpdateInputs in;
      in.baseUrl = "http://updates.test/";
      in.dataDir = data.path();
      return in;
    };
    // Posts arrive on the check's own thread while the test reads posted. Both sides therefore
    // take the same mutex.
    hooks.post = [this](const UpdateEvent& e) {
      std::lock_guard lock(mutex);
      posted.push_back(e.Message());
    };
    // Records every file handed to the desktop and leaves the reason string untouched. Returning
    // openWorks lets a test stand in for a desktop that has no opener.
    hooks.open = [this](const fs::path& f, std::string*) {
      opened.push_back(f);
      return openWorks;
    };
    page.emplace(downloader, clock, std::move(hooks));
  }

  TempDir data;
  NoDownloads downloader;
  VirtualClock clock;
  std::mutex mutex;
  std::vector<std::pair<int, int>> posted;
  std::vector<fs::path> opened;
  bool openWorks = true;
  // The page is held in an optional so it can be built in the constructor body, after the hooks
  // that capture this are ready.
  std::optional<SupportUpdate> page;
};

TEST_F(SupportUpdateTest, ResultsBecomeMessagesAndMarks) {
  struct Case {
    UpdateResult result;
    const char* text;
    bool markProgram, markFirmware;
  };
  // Both failures get their own texts, and both "current" results share tc_spr6. A newer result
  // gives no message; it marks support together with the program or the firmware part.
  for (const Case& c : {Case{UpdateResult::Failed, "tc_spr10", false, false},
                        Case{UpdateResult::VersionFileFailed, "tc_spr11", false, false},
                        Case{UpdateResult::ProgramCurrent, "tc_spr6", false, false},
                        Case{UpdateResult::FirmwareCurrent, "tc_spr6", false, false},
                        Case{UpdateResult::ProgramNewer, nullptr, true, false},
                        Case{UpdateResult::FirmwareNewer, nullptr, false, true}}) {
    const auto r = page->OnEvent(Event(c.result));
    EXPECT_EQ(r.message, c.text ? LookupTextOr(c.text, "?") : "");
    EXPECT_EQ(r.markSupport, c.markProgram || c.markFirmware);
    EXPECT_EQ(r.markProgram, c.markProgram);
    EXPECT_EQ(r.markFirmware, c.markFirmware);
    EXPECT_FALSE(r.quit);
  }
  EXPECT_EQ(SupportUpdate::SupportTipX(120), 65);
}

TEST_F(SupportUpdateTest, DownloadsAreSizeCheckedThenHandedOver) {
  // 1000 bytes is below the program minimum of 1048576 checked in SizeRules. The page reports the
  // failure, deletes the file and never opens it.
  const fs::path small = data.Write("Setup.exe", std::string(1000, 'x'));
  auto r = page->OnEvent(Event(UpdateResult::ProgramReady, small));
  EXPECT_FALSE(r.quit);
  EXPECT_EQ(r.message, LookupTextOr("tc_spr10", "?"));
  EXPECT_FALSE(fs::exists(small));
  EXPECT_TRUE(opened.empty());

  // 102400 bytes is exactly the firmware minimum. The tool is accepted, handed to the desktop and
  // remembered as the firmware tool path, and the page asks to quit.
  const fs::path tool = data.Write("01860000/Tool.exe", std::string(102400, 'x'));
  r = page->OnEvent(Event(UpdateResult::FirmwareReady, tool));
  EXPECT_TRUE(r.quit);
  EXPECT_EQ(opened, std::vector<fs::path>{tool});
  EXPECT_EQ(page->FirmwareToolPath(), tool);

  // Nothing on this desktop opens it: say where it is and keep running.
  openWorks = false;
  // The same tool again, but opening fails. The page stays open and its message contains the
  // tool's path so the user can find it.
  r = page->OnEvent(Event(UpdateResult::FirmwareReady, tool));
  EXPECT_FALSE(r.quit);
  EXPECT_NE(r.message.find(tool.string()), std::string::npos);
}

TEST_F(SupportUpdateTest, ButtonsStartACheckTheUserWaitsFor) {
  // The click is logged with the busy flag still 0, before the check starts.
  test::LogCapture log;
  page->OnProgramUpdate();
  EXPECT_TRUE(log.Has("Drv Update clicked. g_bUpdateing=0"));
  // The check runs on its own thread against NoDownloads, so the test polls until the failure is
  // posted. The pair's second value is the downloader's code 7.
  ASSERT_TRUE(test::WaitUntil([&] {
    std::lock_guard lock(mutex);
    return !posted.empty();
  }));
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(posted, (std::vector<std::pair<int, int>>{{6, 7}}));
  }
  // The page keeps waiting until an event reaches OnEvent; a version file failure then clears it.
  EXPECT_TRUE(page->IsWaiting());
  page->OnEvent(Event(UpdateResult::VersionFileFailed));
  EXPECT_FALSE(page->IsWaiting());
}

TEST_F(SupportUpdateTest, ASecondClickWhileACheckRunsOnlyLogs) {
  // Another check holds the process's one check.
  struct Held final : Downloader {
    std::promise<void> entered, release;
    DownloadResult Download(const fs::path&, std::string_view, const DownloadProgress&,
                            const std::atomic<bool>*, DownloadLimits) override {
      entered.set_value();
      release.get_future().wait();
      DownloadResult r;
      r.code = 7;
      return r;
    }
  } held;
  // Never waiting and declining every offer, so the other check posts nothing the test reads.
  struct Quiet final : UpdateSink {
    bool Waiting() override { return false; }
    void Post(const UpdateEvent&) override {}
    bool AskDownload(UpdateType, const std::string&) override { return false; }
  } quiet;
  UpdateWorker other;
  // The test waits for entered so the other check is known to be running before the click.
  ASSERT_TRUE(other.Start(held, clock, UpdateInputs{}, quiet, UpdateType::Both));
  held.entered.get_future().wait();

  test::LogCapture log;
  // The click only logs the flag as 1 and the early return; the page does not start waiting.
  page->OnFirmwareUpdate();
  EXPECT_TRUE(log.Has("Fw Update clicked. g_bUpdateing=1"));
  EXPECT_TRUE(log.Has("UpdateThread return"));
  EXPECT_FALSE(page->IsWaiting());
  // Releasing the download and waiting for the worker to finish keeps held and quiet alive until
  // its thread is done with them.
  held.release.set_value();
  EXPECT_TRUE(test::WaitUntil([&] { return !other.Busy(); }));
}

TEST(ProcessTest, OpenWithDesktopHandsTheFileToXdgOpen) {
  TempDir dir;
  const fs::path record = dir.path() / "opened.txt";
  // The fake opener writes its working folder and arguments to a .tmp file, then moves it into
  // place. The polling below therefore never reads a half-written record.
  const fs::path opener =
      dir.Write("bin/xdg-open", "#!/bin/sh\necho \"$PWD $@\" > " + record.string() + ".tmp && /bin/mv " +
                                    record.string() + ".tmp " + record.string() + "\n");
  ::chmod(opener.c_str(), 0755);
  // PATH holds only the fake's folder, so the lookup can find nothing else named xdg-open.
  const std::string path = dir.path().string() + "/bin";
  test::ScopedEnv env("PATH", path.c_str());
  const fs::path file = dir.Write("Setup 2.2.exe", "x");
  std::string why;
  ASSERT_TRUE(OpenWithDesktop(file, &why)) << why;
  // The opener may finish after OpenWithDesktop returns, so the test polls for the record.
  ASSERT_TRUE(test::WaitUntil([&] { return fs::exists(record); }));
  // In the file's own folder, as an installer expects.
  EXPECT_EQ(test::ReadFile(record), dir.path().string() + " " + file.string() + "\n");

  // A PATH folder that does not exist leaves no opener to find. The call fails and reports why.
  test::ScopedEnv none("PATH", (dir.path() / "empty").c_str());
  EXPECT_FALSE(OpenWithDesktop(file, &why));
  EXPECT_EQ(why, "xdg-open is not installed");
}

}  // namespace
}  // namespace varnel
