/*
 * Shows skinned message boxes for the program's UI port and records every message and progress
 * position under m_logMutex. ShowMessage and AskYesNo both go through OnGuiThread, which logs the
 * message and then answers from the auto answer, with false when no application exists, by showing
 * the box at once on the GUI thread, or by a blocking queued call from other threads taken one at
 * a time. ShowBox picks the owner window and, for a progress-owned box, closes it when that window
 * hides.
 */
#include "controls/qt/QtUiPort.h"

#include "config/AppConfig.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include "controls/qt/MsgDlg.h"

namespace varnel::ui {

namespace {

// Closes a box when the window that owns it is hidden (a box of the progress window closes with
// it).
class CloseWithOwner final : public QObject {
 public:
  // Parented to the box, the filter is destroyed with it, and the destructor then removes it from
  // the owner.
  CloseWithOwner(QWidget* owner, CMsgDlg* box) : QObject(box), m_owner(owner), m_box(box) {
    if (owner != nullptr) owner->installEventFilter(this);
  }
  ~CloseWithOwner() override {
    if (m_owner) m_owner->removeEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == m_owner && event->type() == QEvent::Hide && m_box) m_box->Cancel();
    // Returning false lets the hide event still reach the owner.
    return false;
  }

 private:
  // QPointer members become null when owner or box is destroyed, so neither is touched afterwards.
  QPointer<QWidget> m_owner;
  QPointer<CMsgDlg> m_box;
};

}  // namespace

QtUiPort::QtUiPort(QObject* parent) : QObject(parent) {}

void QtUiPort::SetMainWindow(QWidget* window) {
  std::lock_guard lock(m_logMutex);
  m_mainWindow = window;
}

void QtUiPort::SetProgressWindow(QWidget* window) {
  std::lock_guard lock(m_logMutex);
  m_progressWindow = window;
}

void QtUiPort::SetAutoAnswer(std::optional<bool> answer) {
  std::lock_guard lock(m_logMutex);
  m_autoAnswer = answer;
}

std::vector<UiMessage> QtUiPort::Messages() const {
  std::lock_guard lock(m_logMutex);
  return m_messages;
}

std::vector<int> QtUiPort::ProgressPositions() const {
  std::lock_guard lock(m_logMutex);
  return m_progress;
}

void QtUiPort::Clear() {
  std::lock_guard lock(m_logMutex);
  m_messages.clear();
  m_progress.clear();
}

QWidget* QtUiPort::OwnerFor(UiOwner owner) const {
  std::lock_guard lock(m_logMutex);
  // The progress window owns a box only while visible; otherwise the main window does.
  if (owner == UiOwner::Progress && m_progressWindow && m_progressWindow->isVisible()) {
    return m_progressWindow.data();
  }
  return m_mainWindow.data();
}

bool QtUiPort::ShowBox(const UiMessage& message) {
  const bool question = message.kind == UiMessage::Kind::YesNo;
  QWidget* owner = OwnerFor(message.owner);
  QPointer<CMsgDlg> box =
      new CMsgDlg(owner, question ? MsgMode::YesNo : MsgMode::Tell,
                  QString::fromStdString(message.text),
                  // A box without a caption of its own carries the program's title.
                  QString::fromStdString(message.caption.empty() ? gVar.pszTitle : message.caption));
  // No filter when the progress owner is also the main window.
  if (message.owner == UiOwner::Progress && owner != nullptr &&
      owner != OwnerFor(UiOwner::MainWindow)) {
    new CloseWithOwner(owner, box.data());
  }
  const bool yes = box->Run() == 1;
  // When the box was already destroyed during Run, data() is null and the delete does nothing.
  delete box.data();
  return question ? yes : true;
}

bool QtUiPort::OnGuiThread(const UiMessage& message) {
  // Recorded when asked (in the order of the calls), the answer filled in when given.
  std::optional<bool> autoAnswer;
  size_t index = 0;
  {
    std::lock_guard lock(m_logMutex);
    autoAnswer = m_autoAnswer;
    // Keeps this entry's position so the answer lands on it even when other calls append
    // meanwhile.
    index = m_messages.size();
    m_messages.push_back(message);
  }
  const bool question = message.kind == UiMessage::Kind::YesNo;
  bool answer = false;
  if (autoAnswer) {
    answer = *autoAnswer;
  } else if (QCoreApplication::instance() == nullptr) {
    answer = false;  // no window system: nothing to show
  } else if (QThread::currentThread() == thread()) {
    answer = ShowBox(message);
  } else {
    // Capturing by reference works because the blocking call returns only after the lambda has
    // run.
    std::lock_guard calls(m_callMutex);
    QMetaObject::invokeMethod(
        this, [this, &message, &answer] { answer = ShowBox(message); },
        Qt::BlockingQueuedConnection);
  }
  // A plain message is always recorded and returned as false.
  answer = question && answer;
  std::lock_guard lock(m_logMutex);
  // Clear() may have emptied the record while the box was open, hence the size check.
  if (index < m_messages.size()) m_messages[index].answer = answer;
  return answer;
}

void QtUiPort::ShowMessage(std::string_view text, std::string_view caption, UiIcon icon,
                           UiOwner owner) {
  OnGuiThread({UiMessage::Kind::Message, std::string(caption), std::string(text), false, icon,
               owner});
}

bool QtUiPort::AskYesNo(std::string_view text, std::string_view caption) {
  return OnGuiThread({UiMessage::Kind::YesNo, std::string(caption), std::string(text), false,
                      UiIcon::Question, UiOwner::MainWindow});
}

void QtUiPort::Progress(int position) {
  {
    std::lock_guard lock(m_logMutex);
    m_progress.push_back(position);
  }
  // Emitted outside the lock, on the calling thread.
  emit ProgressChanged(position);
}

}  // namespace varnel::ui
