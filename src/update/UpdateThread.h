#pragma once
// The update check: downloads the version file, finds the entry of the configured keyboard,
// compares the program's and the keyboard firmware's versions with it and, when the user agrees,
// downloads the installer or the firmware tool. One check runs at a time in the process.
#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "platform/Downloader.h"
#include "update/UpdateFile.h"

namespace varnel {

class Clock;

// What to check: 1 = the program, 2 = the keyboard's firmware, 3 = both (the start-up check).
enum class UpdateType : int { Program = 1, Firmware = 2, Both = 3 };

// The results of a check for the support page. Each is message 1112 (WM_USER+88) of the page with
// the (wParam, lParam) pair that Message() gives.
enum class UpdateResult {
  VersionFileFailed,  // (6, download code): the version file could not be downloaded
  Failed,             // (5, 0): the version file is unreadable, or a download failed
  ProgramNewer,       // (1, 1)
  ProgramReady,       // (1, 2): the installer is downloaded (file)
  ProgramCurrent,     // (1, 3)
  FirmwareNewer,      // (2, 1)
  FirmwareReady,      // (2, 2): the firmware tool is downloaded (file)
  FirmwareCurrent,    // (2, 3)
};

inline constexpr int kUpdateMessage = 1112;  // WM_USER + 88

struct UpdateEvent {
  UpdateResult result = UpdateResult::Failed;
  int code = 0;                // the download's code for VersionFileFailed
  std::filesystem::path file;  // the downloaded file of ProgramReady and FirmwareReady
  std::pair<int, int> Message() const;
};

// A downloaded file whose digest differs from the one the version file gives.
inline constexpr int kUpdateDigestMismatch = 0x105;

// What the check needs to know of the program and the keyboard.
struct UpdateInputs {
  std::string baseUrl;          // [OPT] UpateUrl: file names are appended to it
  int32_t programVersion = 0;   // [OPT] Ver: high nibble major, low nibble minor
  uint16_t kbVid = 0;           // [KB] VID, PID
  uint16_t kbPid = 0;
  std::array<uint8_t, 6> kbCode{};  // [KB] PSD
  uint32_t kbVersion = 0;       // the connected keyboard's version (0 without one)
  std::filesystem::path dataDir;
};

// What the configuration gives: [OPT] UpateUrl and Ver, [KB] VID, PID and PSD, the data folder.
// The keyboard's version is the caller's to fill in (0 without a keyboard).
UpdateInputs ConfiguredUpdateInputs();

// The support page's side of a check. Called on the check's thread.
class UpdateSink {
 public:
  virtual ~UpdateSink() = default;
  // Whether the user pressed an update button and waits for an answer.
  virtual bool Waiting() = 0;
  virtual void Post(const UpdateEvent& event) = 0;
  // The download progress bar: 0 … 100.
  virtual void Progress(int /*percent*/) {}
  // Asks whether to download (text tc_spr7 for the program, tc_spr8 for the firmware).
  virtual bool AskDownload(UpdateType what, const std::string& text) = 0;
};

// What a check saw, for the command line and the logs; parts it did not reach stay empty.
struct UpdateReport {
  bool ran = false;                 // false: another check was running
  int versionFileCode = 0;          // the version file's download code (0 = downloaded)
  std::string versionFileMessage;
  bool versionFileUnreadable = false;
  bool cancelled = false;
  struct Program {
    uint32_t local = 0, net = 0;
    std::string address;
    bool newer = false;
  };
  struct Firmware {
    uint32_t device = 0, fwver = 0, net = 0;
    std::string address;
    bool newer = false;
  };
  std::optional<Program> program;
  std::optional<Firmware> firmware;
  std::optional<UpdateEvent> download;  // the download the user agreed to, and how it ended
  std::string downloadMessage;
};

class UpdateThread {
 public:
  UpdateThread(Downloader& downloader, Clock& clock, UpdateInputs inputs, UpdateSink& sink);
  // The check (the body of the update thread). cancel, when given, ends a download at once and
  // stops before the next step.
  UpdateReport Run(UpdateType type, const std::atomic<bool>* cancel = nullptr);

 private:
  // After one part of an entry: go on with the entry's next part, with the next entry, or end.
  enum class Next { Continue, NextEntry, End };
  Next CheckProgram(const UpdateEntryText& entry, UpdateReport& report,
                    const std::atomic<bool>* cancel);
  // pid and did: the entry's own, which name the keyboard's firmware folder.
  Next CheckFirmware(const UpdateEntryText& entry, uint16_t pid, const std::array<uint8_t, 6>& did,
                     UpdateReport& report, const std::atomic<bool>* cancel);
  // Downloads the file an entry's address names into folder unless it is already there (logging
  // "Start to download" first when logStart); 0 on success, file set once the name is known.
  int Fetch(const std::filesystem::path& folder, const std::string& entryAddress,
            const std::string& sha256, bool logStart, std::filesystem::path& file,
            UpdateReport& report, const std::atomic<bool>* cancel);
  // The end of a download the user agreed to: the failure (logged with errorLine) or the ready
  // file, for the report and the page.
  void Settle(int code, UpdateResult ready, const std::filesystem::path& file,
              const char* errorLine, UpdateReport& report, const std::atomic<bool>* cancel);

  Downloader& m_downloader;
  Clock& m_clock;
  UpdateInputs m_in;
  UpdateSink& m_sink;
};

// Whether a check runs in this process.
bool UpdateRunning();

// Runs one check on a thread of its own. The destructor cancels a running check and waits for it.
class UpdateWorker {
 public:
  UpdateWorker() = default;
  ~UpdateWorker();
  UpdateWorker(const UpdateWorker&) = delete;
  UpdateWorker& operator=(const UpdateWorker&) = delete;
  // Starts a check unless this worker's previous one still runs (then false). The check itself
  // ends at once when another one runs in the process.
  bool Start(Downloader& downloader, Clock& clock, UpdateInputs inputs, UpdateSink& sink,
             UpdateType type);
  void Cancel();
  bool Busy() const { return m_busy.load(); }

 private:
  void Join();
  std::thread m_thread;
  std::atomic<bool> m_cancel{false};
  std::atomic<bool> m_busy{false};
};

// How the update check's downloads are made: a transfer fails when it stalls (less than 100 bytes
// a second) for stallS seconds, when connecting takes longer than that (at most 15 s), or when it
// grows beyond 1 GiB.
DownloadOptions UpdateDownloadOptions(uint32_t stallS = 20);

// The size rules of a finished download: an installer below 1,048,576 bytes or a firmware tool of
// at most 102,399 bytes is wrong (files of 4 GiB and more are not judged). A wrong file is
// deleted, so that the next check downloads it again. True when the file may be handed over.
bool DownloadSizeAcceptable(UpdateType what, const std::filesystem::path& file);

}  // namespace varnel
