#pragma once
// What core code needs from a user interface: message boxes with a caption, yes/no questions,
// progress positions. The GUI shows its skinned boxes; the CLI prints "[Caption] text" to stderr
// and answers from --yes/--no; tests record the calls.
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

// The icon of a message box, and the window that owns it (a box owned by the apply's progress
// display closes with it).
enum class UiIcon { None, Information, Warning, Error, Question };
enum class UiOwner { MainWindow, Progress };

struct UiMessage {
  enum class Kind { Message, YesNo };
  Kind kind = Kind::Message;
  std::string caption;
  std::string text;
  bool answer = false;  // the answer given to a yes/no question
  UiIcon icon = UiIcon::None;
  UiOwner owner = UiOwner::MainWindow;
};

// Thread contract. Every call may come from any thread: the window's own, an apply worker, a
// notification reader. An implementation serialises the calls it gets. One that owns a screen runs
// each call on the thread that owns the screen: a call from another thread is queued to that
// thread and the caller blocks until the user has answered (as a modal box would), so a worker
// gets its yes/no back as a return value; a call from the screen's own thread runs at once.
// Progress never blocks for long: it only queues the position. Nobody may hold a device lock that
// the screen's thread waits for while calling in (the screen's thread would deadlock on it).
// The port in use (Ui()) is swapped only while no other thread calls it; reading it is safe from
// any thread.
class UiPort {
 public:
  virtual ~UiPort() = default;
  virtual void ShowMessage(std::string_view text, std::string_view caption, UiIcon icon,
                           UiOwner owner) = 0;
  // A plain message box owned by the main window.
  void ShowMessage(std::string_view text, std::string_view caption) {
    ShowMessage(text, caption, UiIcon::None, UiOwner::MainWindow);
  }
  virtual bool AskYesNo(std::string_view text, std::string_view caption) = 0;
  virtual void Progress(int /*position*/) {}
};

// Records every call; yes/no questions take queued answers, then the default answer.
class RecordingUiPort : public UiPort {
 public:
  explicit RecordingUiPort(bool defaultAnswer = false) : m_defaultAnswer(defaultAnswer) {}
  using UiPort::ShowMessage;
  void ShowMessage(std::string_view text, std::string_view caption, UiIcon icon,
                   UiOwner owner) override;
  bool AskYesNo(std::string_view text, std::string_view caption) override;
  void Progress(int position) override;
  void QueueAnswer(bool answer);
  std::vector<UiMessage> Messages() const;
  std::vector<int> ProgressPositions() const;
  void Clear();

 protected:
  mutable std::mutex m_mutex;
  bool m_defaultAnswer;
  std::deque<bool> m_answers;
  std::vector<UiMessage> m_messages;
  std::vector<int> m_progress;
};

// Prints "[Caption] text" to stderr (and records, for commands that report their messages);
// questions are answered with the fixed answer of --yes / --no.
class ConsoleUiPort final : public RecordingUiPort {
 public:
  explicit ConsoleUiPort(bool answer) : RecordingUiPort(answer) {}
  using UiPort::ShowMessage;
  void ShowMessage(std::string_view text, std::string_view caption, UiIcon icon,
                   UiOwner owner) override;
  bool AskYesNo(std::string_view text, std::string_view caption) override;
};

// The process-wide port (a console port answering "no" unless replaced).
UiPort& Ui();
void SetUiPort(UiPort* port);  // nullptr restores the default

class ScopedUiPort {
 public:
  explicit ScopedUiPort(UiPort& port) : m_prev(&Ui()) { SetUiPort(&port); }
  ~ScopedUiPort() { SetUiPort(m_prev); }
  ScopedUiPort(const ScopedUiPort&) = delete;
  ScopedUiPort& operator=(const ScopedUiPort&) = delete;

 private:
  UiPort* m_prev;
};

}  // namespace varnel
