#pragma once
// The support page's part in the update check: its two update buttons, the waiting flag, the
// check's results and what the page does with them (messages, the tip marks, the size rules and
// the hand-over of a downloaded file). The page's widgets only forward clicks and show what this
// class decides; results reach it on the window's thread through the post hook.
#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include "update/UpdateThread.h"

namespace varnel {

class SupportUpdate final : public UpdateSink {
 public:
  struct Hooks {
    // Queues a result to the window's thread, which calls OnEvent with it.
    std::function<void(const UpdateEvent&)> post;
    // The page's download progress bar (0 … 100); may be empty.
    std::function<void(int)> progress;
    // What the check needs to know now: configuration and the connected keyboard
    // (ConfiguredUpdateInputs, without a keyboard version, unless replaced).
    std::function<UpdateInputs()> inputs;
    // Hands a downloaded file to the desktop (OpenWithDesktop unless replaced).
    std::function<bool(const std::filesystem::path&, std::string*)> open;
  };

  SupportUpdate(Downloader& downloader, Clock& clock, Hooks hooks);
  ~SupportUpdate() override;

  // The program and firmware update buttons: log the click and start a check the user waits for,
  // unless one runs.
  void OnProgramUpdate();
  void OnFirmwareUpdate();
  // The silent check at start-up (both parts; it only marks the buttons).
  void CheckAtStart();

  // What the page shows after a result.
  struct Reaction {
    std::string message;      // a message box text (empty: none)
    bool markSupport = false;  // the tip image on the support navigation button …
    bool markProgram = false;  // … and on the program or the firmware update button
    bool markFirmware = false;
    bool quit = false;         // hide the window and quit: a downloaded file was handed over
  };
  // Runs on the window's thread. Clears the waiting flag first.
  Reaction OnEvent(const UpdateEvent& event);

  bool IsWaiting() const { return m_waiting.load(); }
  std::filesystem::path InstallerPath() const;
  std::filesystem::path FirmwareToolPath() const;

  // Where the tip image goes on the support navigation button, and on an update button.
  static int SupportTipX(int buttonWidth) { return (buttonWidth - 40) / 2 + 25; }
  static constexpr int kUpdateButtonTipX = 110;

  // UpdateSink (the check's thread)
  bool Waiting() override { return m_waiting.load(); }
  void Post(const UpdateEvent& event) override;
  void Progress(int percent) override;
  bool AskDownload(UpdateType what, const std::string& text) override;

 private:
  void Start(UpdateType type, const char* logLine);
  Reaction HandOver(UpdateType what, const std::filesystem::path& file);

  Downloader& m_downloader;
  Clock& m_clock;
  Hooks m_hooks;
  std::atomic<bool> m_waiting{false};
  mutable std::mutex m_mutex;
  std::filesystem::path m_installer;
  std::filesystem::path m_firmwareTool;
  UpdateWorker m_worker;  // last: joined before the rest goes
};

}  // namespace varnel
