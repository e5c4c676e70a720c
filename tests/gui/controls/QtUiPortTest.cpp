/*
 * Tests QtUiPort, which shows messages and yes/no questions as CMsgDlg boxes and records every
 * call in Messages(). test::WhenModal arms a callback for the next CMsgDlg that goes modal, so a
 * test can inspect and answer the box while the port call waits for it. The tests cover which
 * window owns a box, auto-answer mode, calls made from worker threads, and progress recording.
 */
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <thread>

#include "GuiTestSupport.h"
#include "controls/qt/MsgDlg.h"
#include "controls/qt/PngBtn.h"
#include "controls/qt/QtUiPort.h"

namespace varnel::ui {
namespace {

class QtUiPortTest : public ::testing::Test {
 protected:
  test::SkinFixture skin;
  test::ScopedLook look;
  QtUiPort port;
};

TEST_F(QtUiPortTest, MessagesAreTellBoxesAndQuestionsYesNoBoxesOwnedByTheMainWindow) {
  QWidget main;
  main.setGeometry(50, 50, 800, 600);
  main.show();
  port.SetMainWindow(&main);
  QWidget* owner = nullptr;
  MsgMode mode{};
  QString text, caption;
  // The callback is armed before the port call because the call returns only after the box is
  // answered.
  test::WhenModal<CMsgDlg>([&](CMsgDlg* b) {
    owner = b->parentWidget();
    mode = b->Mode();
    text = b->Message();
    caption = b->Caption();
    b->OkButton()->click();
  });
  // A plain message becomes a Tell box parented to the main window, with the given text and
  // caption.
  port.ShowMessage("Profile saved", "Tips");
  EXPECT_EQ(owner, &main);
  EXPECT_EQ(mode, MsgMode::Tell);
  EXPECT_EQ(text, "Profile saved");
  EXPECT_EQ(caption, "Tips");

  test::WhenModal<CMsgDlg>([&](CMsgDlg* b) {
    mode = b->Mode();
    b->CancelButton()->click();
  });
  // Cancel answers no and OK answers yes; each question is recorded with its kind and answer, in
  // call order.
  EXPECT_FALSE(port.AskYesNo("Delete the macro?", "Warning"));
  EXPECT_EQ(mode, MsgMode::YesNo);
  test::WhenModal<CMsgDlg>([&](CMsgDlg* b) { b->OkButton()->click(); });
  EXPECT_TRUE(port.AskYesNo("Delete the macro?", "Warning"));

  const auto messages = port.Messages();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0].kind, UiMessage::Kind::Message);
  EXPECT_EQ(messages[0].text, "Profile saved");
  EXPECT_EQ(messages[1].kind, UiMessage::Kind::YesNo);
  EXPECT_FALSE(messages[1].answer);
  EXPECT_TRUE(messages[2].answer);
}

TEST_F(QtUiPortTest, TheProgressWindowOwnsItsBoxesWhileItIsShown) {
  QWidget main, progress;
  main.show();
  port.SetMainWindow(&main);
  port.SetProgressWindow(&progress);
  QWidget* owner = nullptr;
  auto grabOwner = [&](CMsgDlg* b) {
    owner = b->parentWidget();
    b->OkButton()->click();
  };
  test::WhenModal<CMsgDlg>(grabOwner);
  // UiOwner::Progress parents the box to the progress window only while that window is shown;
  // while it is hidden, the main window is the owner.
  port.ShowMessage("Apply failed", "Error", UiIcon::Error, UiOwner::Progress);
  EXPECT_EQ(owner, &main);  // hidden progress window
  progress.show();
  test::WhenModal<CMsgDlg>(grabOwner);
  port.ShowMessage("Apply failed", "Error", UiIcon::Error, UiOwner::Progress);
  EXPECT_EQ(owner, &progress);
  // The box closes with the progress window.
  test::WhenModal<CMsgDlg>([&](CMsgDlg*) { progress.hide(); });
  // The call still returns, and is recorded, when the box is closed by hiding its owner.
  port.ShowMessage("Apply failed", "Error", UiIcon::Error, UiOwner::Progress);
  EXPECT_EQ(port.Messages().size(), 3u);
}

// In auto-answer mode no box is shown: the question returns true after SetAutoAnswer(true) and
// false after SetAutoAnswer(false), and all three calls are recorded.
TEST_F(QtUiPortTest, AutoAnswerShowsNothingAndStillRecords) {
  port.SetAutoAnswer(true);
  port.ShowMessage("Hello", "Tips");
  EXPECT_TRUE(port.AskYesNo("Sure?", "Warning"));
  port.SetAutoAnswer(false);
  EXPECT_FALSE(port.AskYesNo("Sure?", "Warning"));
  const auto messages = port.Messages();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0].caption, "Tips");
  EXPECT_TRUE(messages[1].answer);
  EXPECT_FALSE(messages[2].answer);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(QtUiPortTest, ACallFromAWorkerThreadBlocksUntilTheBoxOnTheGuiThreadIsAnswered) {
  std::atomic<bool> returned{false};
  std::atomic<bool> answer{false};
  bool openWhileWaiting = false;
  bool onGuiThread = false;
  // The local event loop keeps GUI events running while the worker waits, so its box can open on
  // the GUI thread.
  QEventLoop loop;
  test::WhenModal<CMsgDlg>([&](CMsgDlg* b) {
    onGuiThread = QThread::currentThread() == qApp->thread();
    // The worker has not returned while its box is open, which shows the call blocks until the box
    // is answered.
    openWhileWaiting = !returned.load();
    QTest::mouseClick(b->OkButton(), Qt::LeftButton);
  });
  std::thread worker([&] {
    answer = port.AskYesNo("Overwrite?", "Warning");
    returned = true;
    // A queued call, so quit runs in the GUI thread's event loop rather than in the worker.
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec();
  worker.join();
  EXPECT_TRUE(onGuiThread);
  EXPECT_TRUE(openWhileWaiting);
  EXPECT_TRUE(answer.load());
  ASSERT_EQ(port.Messages().size(), 1u);
  EXPECT_TRUE(port.Messages()[0].answer);
}

TEST_F(QtUiPortTest, WorkerCallsAreTakenOneAtATime) {
  std::atomic<int> done{0};
  int answered = 0;
  int most = 0;
  QEventLoop loop;
  // Held in a std::function so the lambda can re-arm itself. It counts the visible CMsgDlg
  // top-level windows before answering, and most stays 1 only if the two workers' boxes never
  // overlap.
  std::function<void(CMsgDlg*)> answer = [&](CMsgDlg* b) {
    int open = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (qobject_cast<CMsgDlg*>(w) != nullptr && w->isVisible()) ++open;
    }
    most = std::max(most, open);
    b->OkButton()->click();
    // Each arming handles one box, so the callback re-arms itself for the second one.
    if (++answered < 2) test::WhenModal<CMsgDlg>(answer);
  };
  test::WhenModal<CMsgDlg>(answer);
  auto work = [&] {
    port.ShowMessage("Done", "Tips");
    // done is atomic because both workers increment it; the second to finish stops the loop.
    if (++done == 2) QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  };
  std::thread a(work), b(work);
  loop.exec();
  a.join();
  b.join();
  EXPECT_EQ(most, 1);
  EXPECT_EQ(port.Messages().size(), 2u);
}

TEST_F(QtUiPortTest, ProgressPositionsAreRecordedAndSignalled) {
  // Each Progress call is stored in order and emits ProgressChanged once.
  QSignalSpy spy(&port, &QtUiPort::ProgressChanged);
  port.Progress(40);
  port.Progress(100);
  EXPECT_EQ(port.ProgressPositions(), (std::vector<int>{40, 100}));
  EXPECT_EQ(spy.count(), 2);
}

}  // namespace
}  // namespace varnel::ui
