/*
 * Connects the support page's two update buttons and the start-up check to an UpdateWorker, and
 * turns the worker's results into what the page shows. A click sets the waiting flag and starts a
 * check. The worker reports through the UpdateSink methods on its own thread, and the post hook
 * passes results to OnEvent on the window's thread. OnEvent clears the flag and maps the result to
 * a Reaction. For a finished download, HandOver records the path under the mutex, checks its size
 * and opens it, asking to quit only when opening succeeded.
 */
#include "pages/SupportUpdate.h"

#include <utility>

#include "config/LangText.h"
#include "platform/Log.h"
#include "platform/Process.h"
#include "platform/UiPort.h"

namespace varnel {

namespace fs = std::filesystem;

SupportUpdate::SupportUpdate(Downloader& downloader, Clock& clock, Hooks hooks)
    : m_downloader(downloader), m_clock(clock), m_hooks(std::move(hooks)) {
  // Empty hooks get defaults so that Start and HandOver can call inputs and open without checking.
  // post and progress stay optional.
  if (!m_hooks.open) m_hooks.open = OpenWithDesktop;
  if (!m_hooks.inputs) m_hooks.inputs = ConfiguredUpdateInputs;
}

SupportUpdate::~SupportUpdate() {
  m_worker.Cancel();
}

void SupportUpdate::OnProgramUpdate() {
  Start(UpdateType::Program, "Drv Update clicked. g_bUpdateing=%d");
}

void SupportUpdate::OnFirmwareUpdate() {
  Start(UpdateType::Firmware, "Fw Update clicked. g_bUpdateing=%d");
}

void SupportUpdate::Start(UpdateType type, const char* logLine) {
  // Both buttons log the same way, with 1 or 0 for a running check. A click during a check only
  // logs.
  const bool running = UpdateRunning();
  LogPrint(logLine, running ? 1 : 0);
  if (running) {
    LogPrint("UpdateThread return");
    return;
  }
  // The flag is set before the worker starts, so its first Waiting call already reports a waiting
  // user.
  m_waiting.store(true);
  if (!m_worker.Start(m_downloader, m_clock, m_hooks.inputs(), *this, type)) {
    m_waiting.store(false);  // no check runs, so no result would clear it
    LogPrint("UpdateThread return");
  }
}

void SupportUpdate::CheckAtStart() {
  // The start-up check leaves the waiting flag clear, so Waiting reports false for it.
  if (!m_worker.Start(m_downloader, m_clock, m_hooks.inputs(), *this, UpdateType::Both))
    LogPrint("UpdateThread return");
}

void SupportUpdate::Post(const UpdateEvent& event) {
  if (m_hooks.post) m_hooks.post(event);
}

void SupportUpdate::Progress(int percent) {
  if (m_hooks.progress) m_hooks.progress(percent);
}

bool SupportUpdate::AskDownload(UpdateType, const std::string& text) {
  return Ui().AskYesNo(text, "");
}

fs::path SupportUpdate::InstallerPath() const {
  // HandOver writes these paths under the same mutex, so a copy is returned under the lock.
  std::lock_guard lock(m_mutex);
  return m_installer;
}

fs::path SupportUpdate::FirmwareToolPath() const {
  std::lock_guard lock(m_mutex);
  return m_firmwareTool;
}

SupportUpdate::Reaction SupportUpdate::OnEvent(const UpdateEvent& event) {
  // Any result ends the user's wait, including those that only mark buttons.
  m_waiting.store(false);
  Reaction r;
  switch (event.result) {
    case UpdateResult::Failed:
      r.message = LookupTextOr("tc_spr10", "The download failed. Please try again later.");
      break;
    case UpdateResult::VersionFileFailed:
      r.message = LookupTextOr("tc_spr11", "The update server cannot be reached.");
      break;
    // A newer version only sets the tip marks; no message box is shown.
    case UpdateResult::ProgramNewer:
      r.markSupport = r.markProgram = true;
      break;
    case UpdateResult::FirmwareNewer:
      r.markSupport = r.markFirmware = true;
      break;
    case UpdateResult::ProgramCurrent:
    case UpdateResult::FirmwareCurrent:
      r.message = LookupTextOr("tc_spr6", "You have the latest version.");
      break;
    case UpdateResult::ProgramReady:
      return HandOver(UpdateType::Program, event.file);
    case UpdateResult::FirmwareReady:
      return HandOver(UpdateType::Firmware, event.file);
  }
  return r;
}

SupportUpdate::Reaction SupportUpdate::HandOver(UpdateType what, const fs::path& file) {
  {
    std::lock_guard lock(m_mutex);
    (what == UpdateType::Program ? m_installer : m_firmwareTool) = file;
  }
  Reaction r;
  if (!DownloadSizeAcceptable(what, file)) {
    r.message = LookupTextOr("tc_spr10", "The download failed. Please try again later.");
    return r;
  }
  std::string why;
  if (!m_hooks.open(file, &why)) {
    // Nothing could open it: quitting would leave the user with nothing. Say where it is and
    // stay.
    LogPrint("Open %s failed: %s", file.c_str(), why.c_str());
    r.message = "The download is in " + file.string() + ". Open it from there.";
    return r;
  }
  // The window is asked to quit only after the open hook has accepted the file.
  r.quit = true;
  return r;
}

}  // namespace varnel
