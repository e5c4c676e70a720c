/*
 * Implements the port that records calls, the console port built on it, and the process-wide port
 * pointer. Each recording call holds the mutex, so calls from several threads add to the shared
 * lists one at a time, and readers get copies. The console port first records through its base and
 * then prints to stderr. Its questions therefore follow the same rule: queued answers first, then
 * the default. The pointer starts at a console port whose default answer is no, and passing null
 * puts that port back.
 */
#include "platform/UiPort.h"

#include <atomic>
#include <cstdio>

namespace varnel {

void RecordingUiPort::ShowMessage(std::string_view text, std::string_view caption, UiIcon icon,
                                  UiOwner owner) {
  std::lock_guard lock(m_mutex);
  m_messages.push_back(
      {UiMessage::Kind::Message, std::string(caption), std::string(text), false, icon, owner});
}

// Queued answers are used oldest first. Once the queue is empty, every question gets the default
// answer. The answer given is stored with the question, so tests can check what each question got.
bool RecordingUiPort::AskYesNo(std::string_view text, std::string_view caption) {
  std::lock_guard lock(m_mutex);
  bool answer = m_defaultAnswer;
  if (!m_answers.empty()) {
    answer = m_answers.front();
    m_answers.pop_front();
  }
  m_messages.push_back({UiMessage::Kind::YesNo, std::string(caption), std::string(text), answer,
                        UiIcon::Question, UiOwner::MainWindow});
  return answer;
}

void RecordingUiPort::Progress(int position) {
  std::lock_guard lock(m_mutex);
  m_progress.push_back(position);
}

void RecordingUiPort::QueueAnswer(bool answer) {
  std::lock_guard lock(m_mutex);
  m_answers.push_back(answer);
}

std::vector<UiMessage> RecordingUiPort::Messages() const {
  std::lock_guard lock(m_mutex);
  return m_messages;
}

std::vector<int> RecordingUiPort::ProgressPositions() const {
  std::lock_guard lock(m_mutex);
  return m_progress;
}

void RecordingUiPort::Clear() {
  std::lock_guard lock(m_mutex);
  m_messages.clear();
  m_progress.clear();
  m_answers.clear();
}

void ConsoleUiPort::ShowMessage(std::string_view text, std::string_view caption, UiIcon icon,
                                UiOwner owner) {
  RecordingUiPort::ShowMessage(text, caption, icon, owner);
  std::fprintf(stderr, "[%.*s] %.*s\n", static_cast<int>(caption.size()), caption.data(),
               static_cast<int>(text.size()), text.data());
}

bool ConsoleUiPort::AskYesNo(std::string_view text, std::string_view caption) {
  const bool answer = RecordingUiPort::AskYesNo(text, caption);
  std::fprintf(stderr, "[%.*s] %.*s (%s)\n", static_cast<int>(caption.size()), caption.data(),
               static_cast<int>(text.size()), text.data(), answer ? "yes" : "no");
  return answer;
}

namespace {
ConsoleUiPort g_consolePort(false);
std::atomic<UiPort*> g_port{&g_consolePort};
}  // namespace

UiPort& Ui() { return *g_port.load(); }
// Mapping null back to the console port keeps Ui() from ever dereferencing a null pointer.
void SetUiPort(UiPort* port) { g_port.store(port ? port : &g_consolePort); }

}  // namespace varnel
