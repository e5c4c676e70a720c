#pragma once
// The UI port of the window: messages are skinned message boxes (mode 1), questions yes/no boxes
// (mode 5), owned by the main window (or, for UiOwner::Progress, by the progress window while it
// is shown). Callable from any thread: the box always runs on the GUI thread; a call from another
// thread blocks until the user has answered, and such calls are taken one at a time. A call from
// the GUI thread runs at once (also while another box is open). Every call is recorded.
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <mutex>
#include <optional>
#include <vector>

#include "platform/UiPort.h"

namespace varnel::ui {

class QtUiPort final : public QObject, public UiPort {
  Q_OBJECT

 public:
  // Create it on the GUI thread (the thread of the QApplication).
  explicit QtUiPort(QObject* parent = nullptr);

  void SetMainWindow(QWidget* window);
  void SetProgressWindow(QWidget* window);
  // When set, no box is shown and every question is answered with it (messages are still
  // recorded): tests, screenshots, unattended runs.
  void SetAutoAnswer(std::optional<bool> answer);

  using UiPort::ShowMessage;
  void ShowMessage(std::string_view text, std::string_view caption, UiIcon icon,
                   UiOwner owner) override;
  bool AskYesNo(std::string_view text, std::string_view caption) override;
  void Progress(int position) override;

  std::vector<UiMessage> Messages() const;
  std::vector<int> ProgressPositions() const;
  void Clear();

 signals:
  // A progress position (emitted on the calling thread; connect queued or auto).
  void ProgressChanged(int position);

 private:
  // Runs on the GUI thread: shows the box, returns the answer.
  bool ShowBox(const UiMessage& message);
  bool OnGuiThread(const UiMessage& message);
  QWidget* OwnerFor(UiOwner owner) const;

  mutable std::mutex m_logMutex;  // the record and the settings below
  std::vector<UiMessage> m_messages;
  std::vector<int> m_progress;
  std::optional<bool> m_autoAnswer;
  QPointer<QWidget> m_mainWindow;
  QPointer<QWidget> m_progressWindow;
  std::mutex m_callMutex;  // calls from other threads, one at a time
};

}  // namespace varnel::ui
