/*
 * Runs the update check. UpdateThread::Run takes a process-wide gate, downloads the version file
 * into the data folder and parses its dev entries. For an entry matching the configured keyboard's
 * vid, pid and code, it hands over to CheckProgram and CheckFirmware according to the bits of the
 * update type. Those compare versions, post results to the UpdateSink and ask the user; they then
 * call Fetch to download and verify the file, and Settle turns the outcome into the report's
 * download event and a posted message. UpdateWorker runs one such check on a thread of its own
 * with a cancel flag.
 */
#include "update/UpdateThread.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "config/AppConfig.h"
#include "config/LangText.h"
#include "config/XmlDoc.h"
#include "platform/Clock.h"
#include "platform/FileUtil.h"
#include "platform/Log.h"

namespace varnel {

namespace fs = std::filesystem;

namespace {

// One check at a time in the process. Taken with an atomic exchange: two clicks that race cannot
// both start a check.
std::atomic<bool> g_bUpdateing{false};

class UpdateGate {
 public:
  // exchange returns the previous value, so only the caller that flips the flag from false to true
  // has taken the gate.
  UpdateGate() : m_taken(!g_bUpdateing.exchange(true)) {}
  ~UpdateGate() {
    // Only the holder clears the flag. A refused gate leaves the running check's flag alone.
    if (m_taken) g_bUpdateing.store(false);
  }
  UpdateGate(const UpdateGate&) = delete;
  UpdateGate& operator=(const UpdateGate&) = delete;
  bool Taken() const { return m_taken; }

 private:
  bool m_taken;
};

// A version file is small: a larger or slower one is not taken.
constexpr uint64_t kMaxVersionFile = 4u << 20;
constexpr uint32_t kVersionFileTimeoutS = 60;
// An installer or a firmware tool larger than this is not taken (a server that never ends its
// answer would fill the disk).
constexpr uint64_t kMaxUpdateDownload = uint64_t{1} << 30;

// Builds a result event; code and file stay 0 and empty unless given.
UpdateEvent Ev(UpdateResult result, int code = 0, fs::path file = {}) {
  UpdateEvent e;
  e.result = result;
  e.code = code;
  e.file = std::move(file);
  return e;
}

// A null flag means the check cannot be cancelled.
bool Cancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(); }

// The error_code overload keeps a missing file or a failed removal from throwing.
void RemoveQuietly(const fs::path& file) {
  std::error_code ec;
  fs::remove(file, ec);
}

}  // namespace

// Maps a result to the page's (wParam, lParam) pair. Only VersionFileFailed carries the download
// code, e.g. code 0x105 gives (6, 0x105).
std::pair<int, int> UpdateEvent::Message() const {
  switch (result) {
    case UpdateResult::VersionFileFailed: return {6, code};
    case UpdateResult::Failed: return {5, 0};
    case UpdateResult::ProgramNewer: return {1, 1};
    case UpdateResult::ProgramReady: return {1, 2};
    case UpdateResult::ProgramCurrent: return {1, 3};
    case UpdateResult::FirmwareNewer: return {2, 1};
    case UpdateResult::FirmwareReady: return {2, 2};
    case UpdateResult::FirmwareCurrent: return {2, 3};
  }
  // Reached only for a value outside the enumerators, and answered like Failed.
  return {5, 0};
}

bool UpdateRunning() { return g_bUpdateing.load(); }

UpdateInputs ConfiguredUpdateInputs() {
  UpdateInputs in;
  in.baseUrl = gVar.szUpateUrl;
  in.programVersion = gVar.nVer;
  in.kbVid = gVar.Kb.wVid;
  in.kbPid = gVar.Kb.wPid;
  // Copies the first kbCode.size() (six) bytes of the configured code.
  std::copy_n(gVar.Kb.byPsd.begin(), in.kbCode.size(), in.kbCode.begin());
  in.dataDir = gVar.dataDir;
  return in;
}

UpdateThread::UpdateThread(Downloader& downloader, Clock& clock, UpdateInputs inputs,
                         UpdateSink& sink)
    : m_downloader(downloader), m_clock(clock), m_in(std::move(inputs)), m_sink(sink) {}

UpdateReport UpdateThread::Run(UpdateType type, const std::atomic<bool>* cancel) {
  UpdateReport report;
  // The gate stays held until Run returns, on every path.
  const UpdateGate gate;
  // Another check is running, so the report comes back with ran false and nothing else filled in.
  if (!gate.Taken()) {
    LogPrint("UpdateThread return");
    return report;
  }
  report.ran = true;
  // The one-second pause goes through the injected clock, so a virtual clock can skip it.
  m_clock.SleepMs(1000);
  LogPrint("UpdateThread Start, DriverVersion=0x%x, UpdateType=%d....",
           static_cast<unsigned>(m_in.programVersion), static_cast<int>(type));
  if (Cancelled(cancel)) {
    report.cancelled = true;
    return report;
  }

  const fs::path local = m_in.dataDir / kUpdateVersionFile;
  const std::string address = DownloadAddress(m_in.baseUrl + std::string(kUpdateVersionFile));
  // The new file replaces the old one only when it is complete (and a failure removes the old
  // one), so a check running at the same time in another process never finds the file missing.
  LogPrint("Download %s", address.c_str());
  const DownloadResult got = m_downloader.Download(
      local, address, [this](int percent) { m_sink.Progress(percent); }, cancel,
      {.maxBytes = kMaxVersionFile, .totalTimeoutS = kVersionFileTimeoutS});
  report.versionFileCode = got.code;
  report.versionFileMessage = got.message;
  if (!got.ok()) {
    LogPrint("Download Err=0x%x", static_cast<unsigned>(got.code));
    // A partial or stale version file is removed so that no later parse reads it.
    RemoveQuietly(local);
    report.cancelled = Cancelled(cancel);
    // After a cancel, or with no user waiting, a failed version file is not posted; only the
    // report shows it.
    if (!report.cancelled && m_sink.Waiting())
      m_sink.Post(Ev(UpdateResult::VersionFileFailed, got.code));
    return report;
  }

  // Resets the page's progress bar after the version file's download.
  m_sink.Progress(0);
  XmlDoc doc;
  // Both the load and the parse must succeed. Otherwise the file is removed, so the next check
  // downloads it afresh.
  if (!doc.XmlLoad(local) || !doc.XmlParse()) {
    LogPrint("Load XML Failed");
    RemoveQuietly(local);
    report.versionFileUnreadable = true;
    if (m_sink.Waiting()) m_sink.Post(Ev(UpdateResult::Failed));
    return report;
  }

  LogPrint("Start to check xml");
  // Entries are tried in document order. One whose vid, pid or code does not parse is logged and
  // skipped, and the check goes on.
  for (const UpdateEntryText& entry : ReadUpdateEntries(doc)) {
    if (Cancelled(cancel)) {
      report.cancelled = true;
      return report;
    }
    const auto vid = ParseHexWhole(entry.vid);
    if (!vid) {
      LogPrint("paser vid err");
      continue;
    }
    const auto pid = ParseHexWhole(entry.pid);
    if (!pid) {
      LogPrint("paser pid err");
      continue;
    }
    const auto did = ParseDid(entry.did);
    if (!did) {
      LogPrint("paser psd err");
      continue;
    }
    const auto& d = *did;
    LogPrint("dev: vid=%04x, pid=%04x, psd=%x,%x,%x,%x,%x,%x", *vid, *pid, d[0], d[1], d[2], d[3],
             d[4], d[5]);
    // Only entries for the configured vid and pid go further. DidMatches then also lets a wildcard
    // code through.
    if (*vid != m_in.kbVid || *pid != m_in.kbPid) continue;
    if (!DidMatches(d, m_in.kbCode)) {
      LogPrint("psd unmatch");
      continue;
    }
    // Bit 1 selects the program check. Both (3) runs it and then, unless it ends the check, the
    // firmware check of the same entry.
    if ((static_cast<int>(type) & 1) != 0) {
      const Next next = CheckProgram(entry, report, cancel);
      // End returns at once. NextEntry skips this entry's firmware part. Continue falls through to
      // it.
      if (next == Next::End) return report;
      if (next == Next::NextEntry) continue;
    }
    if ((static_cast<int>(type) & 2) != 0) {
      // A firmware End stops the whole check; any other result moves on to the next entry.
      if (CheckFirmware(entry, static_cast<uint16_t>(*pid), d, report, cancel) == Next::End)
        return report;
    }
  }
  return report;
}

UpdateThread::Next UpdateThread::CheckProgram(const UpdateEntryText& entry, UpdateReport& report,
                                            const std::atomic<bool>* cancel) {
  // An unparsable drvver skips to the next entry, so a later matching entry can still be tried.
  const auto drvver = ParseHexWhole(entry.drvver);
  if (!drvver) {
    LogPrint("paser drvver err");
    return Next::NextEntry;
  }
  const uint32_t local = static_cast<uint32_t>(m_in.programVersion);
  // Both versions and the resolved address are stored before the comparison, so the report shows
  // them even when nothing is newer.
  report.program = UpdateReport::Program{.local = local, .net = *drvver,
                                         .address = DownloadAddress(entry.driver)};
  LogPrint("Local Drv Ver=0x%x, Net Drv Ver=0x%x", local, *drvver);
  // Compared as signed 64-bit values, so a negative configured version stays below any parsed
  // version instead of wrapping to a large unsigned one.
  if (static_cast<int64_t>(m_in.programVersion) >= static_cast<int64_t>(*drvver)) {
    if (m_sink.Waiting()) m_sink.Post(Ev(UpdateResult::ProgramCurrent));
    // An up-to-date program ends the whole check, so a Both check never reaches this entry's
    // firmware part.
    return Next::End;
  }
  LogPrint("Driver has new version");
  report.program->newer = true;
  // With nobody waiting, a newer program is only announced, and the check goes on to the firmware
  // part.
  if (!m_sink.Waiting()) {
    m_sink.Post(Ev(UpdateResult::ProgramNewer));
    return Next::Continue;
  }
  if (Cancelled(cancel)) {
    report.cancelled = true;
    return Next::End;
  }
  // A "no" from the user goes on to the firmware part of the same entry.
  if (!m_sink.AskDownload(UpdateType::Program,
                          LookupTextOr("tc_spr7", "A new version of the program is available. "
                                                  "Download it now?")))
    return Next::Continue;

  fs::path file;
  // The installer goes straight into the data folder. logStart false keeps the "Start to download"
  // line out of the log.
  const int code =
      Fetch(m_in.dataDir, entry.driver, entry.driverSha256, false, file, report, cancel);
  Settle(code, UpdateResult::ProgramReady, file, "Download DRV Err=0x%x\n", report, cancel);
  // After an agreed download, successful or not, the check ends.
  return Next::End;
}

UpdateThread::Next UpdateThread::CheckFirmware(const UpdateEntryText& entry, uint16_t pid,
                                               const std::array<uint8_t, 6>& did,
                                               UpdateReport& report,
                                               const std::atomic<bool>* cancel) {
  const auto fwver = ParseHexWhole(entry.fwver);
  if (!fwver) {
    LogPrint("paser fwver err");
    return Next::NextEntry;
  }
  // E.g. fwver "21" → 0x21 → 0x201, compared with the keyboard's version in the same two-byte
  // form.
  const uint32_t net = NetFirmwareVersion(*fwver);
  report.firmware = UpdateReport::Firmware{.device = m_in.kbVersion, .fwver = *fwver, .net = net,
                                           .address = DownloadAddress(entry.fw)};
  LogPrint("KbVer=0x%x, NetVer=0x%x", m_in.kbVersion, net);
  // Without a keyboard kbVersion is 0, so any nonzero net version counts as newer.
  if (m_in.kbVersion >= net) {
    if (m_sink.Waiting()) m_sink.Post(Ev(UpdateResult::FirmwareCurrent));
    return Next::End;
  }
  LogPrint("FW has new version");
  report.firmware->newer = true;
  if (!m_sink.Waiting()) {
    m_sink.Post(Ev(UpdateResult::FirmwareNewer));
    // Unlike the program part, an announced or declined firmware moves on to the next entry, so
    // several matching entries can each be announced.
    return Next::NextEntry;
  }
  if (Cancelled(cancel)) {  // the page is going: no question any more
    report.cancelled = true;
    return Next::End;
  }
  if (!m_sink.AskDownload(UpdateType::Firmware,
                          LookupTextOr("tc_spr8", "A new firmware for the keyboard is available. "
                                                  "Download it now?")))
    return Next::NextEntry;

  // The keyboard's own folder in the data folder; a link there would lead the download elsewhere.
  const fs::path folder = m_in.dataDir / FirmwareFolderName(pid, did);
  // Whether creating the folders worked is judged by the type check below, not here.
  CreateMissingFolders(folder);
  std::error_code ec;
  fs::path file;
  // The code stays this error unless the folder check passes and Fetch runs.
  int code = kDownloadFileError;
  // symlink_status does not follow links, so a link or a plain file at the folder's name gets no
  // download.
  if (fs::symlink_status(folder, ec).type() == fs::file_type::directory)
    code = Fetch(folder, entry.fw, entry.fwSha256, true, file, report, cancel);
  else
    report.downloadMessage = folder.string() + " is not a folder of the data folder";
  Settle(code, UpdateResult::FirmwareReady, file, "Download FW Err=0x%x\n", report, cancel);
  // A successful firmware download goes on to the next entry; a failure ends the check.
  return code == 0 ? Next::NextEntry : Next::End;
}

void UpdateThread::Settle(int code, UpdateResult ready, const fs::path& file,
                          const char* errorLine, UpdateReport& report,
                          const std::atomic<bool>* cancel) {
  // On failure the report keeps the real code, but the page gets a plain Failed event, and none at
  // all after a cancel.
  if (code != 0) {
    LogPrint(errorLine, static_cast<unsigned>(code));
    report.download = Ev(UpdateResult::Failed, code);
    if (!Cancelled(cancel)) m_sink.Post(Ev(UpdateResult::Failed));
    return;
  }
  report.download = Ev(ready, 0, file);
  // The same ready event, with the file, goes into the report and to the page.
  m_sink.Post(*report.download);
}

int UpdateThread::Fetch(const fs::path& folder, const std::string& entryAddress,
                        const std::string& sha256, bool logStart, fs::path& file,
                        UpdateReport& report, const std::atomic<bool>* cancel) {
  const std::string address = DownloadAddress(entryAddress);
  const auto name = DownloadFileName(address);
  if (!name) {
    report.downloadMessage = "the address does not end in a plain file name";
    return kDownloadBadAddress;
  }
  file = folder / *name;
  std::optional<std::array<uint8_t, 32>> want;
  // An empty digest means no check. A digest that is given but does not parse refuses the download
  // before anything is fetched.
  if (!sha256.empty()) {
    want = ParseSha256(sha256);
    if (!want) {
      report.downloadMessage = "the version file's digest of the download is not a SHA-256";
      return kUpdateDigestMismatch;
    }
  }
  // With no expected digest every file matches. Otherwise the file is hashed anew on each call,
  // and an unreadable file gives nullopt, which never equals a set digest.
  const auto matches = [&] { return !want || FileSha256(file) == want; };
  // A file of an earlier download is taken again; a link is never followed (it is replaced).
  std::error_code ec;
  // symlink_status reports a link as a link rather than as its target, so a link at the name is
  // removed instead of reused or written through.
  const fs::file_type there = fs::symlink_status(file, ec).type();
  if (logStart && there != fs::file_type::regular)
    LogPrint("Start to download %s", address.c_str());
  if (there == fs::file_type::regular) {
    LogPrint("%s has download", file.filename().c_str());
    // An earlier download with the right digest, or with none asked for, is reused without
    // fetching.
    if (matches()) return 0;
    RemoveQuietly(file);  // not the file the version file names: fetch it again
  } else if (there == fs::file_type::symlink) {
    RemoveQuietly(file);
  }
  const DownloadResult got = m_downloader.Download(
      file, address, [this](int percent) { m_sink.Progress(percent); }, cancel,
      {.maxBytes = kMaxUpdateDownload});
  report.downloadMessage = got.message;
  if (!got.ok()) {
    // The cancelled flag is set only when the cancel flag was raised; the download's code goes
    // back to Settle.
    report.cancelled = Cancelled(cancel);
    return got.code;  // the downloader left nothing behind
  }
  // The new file is hashed after the download. A mismatch deletes it, so the next check fetches it
  // again.
  if (!matches()) {
    report.downloadMessage = "the download's SHA-256 differs from the version file's";
    RemoveQuietly(file);
    return kUpdateDigestMismatch;
  }
  return 0;
}

// Cancelling before the join lets a running download stop instead of making the join wait for it
// to finish.
UpdateWorker::~UpdateWorker() {
  Cancel();
  Join();
}

bool UpdateWorker::Start(Downloader& downloader, Clock& clock, UpdateInputs inputs,
                         UpdateSink& sink, UpdateType type) {
  // Refuses while this worker's thread still runs; m_busy is cleared by the thread itself at the
  // end of its body.
  if (m_busy.load()) return false;
  // A finished thread must be joined before m_thread is assigned again, because assigning to a
  // joinable std::thread calls std::terminate.
  Join();
  // The cancel flag is reset only once the old thread is gone.
  m_cancel.store(false);
  m_busy.store(true);
  // Downloader, clock and sink are captured by reference and must outlive the thread; the inputs
  // are moved into the lambda.
  m_thread = std::thread([this, &downloader, &clock, &sink, type, in = std::move(inputs)] {
    UpdateThread(downloader, clock, in, sink).Run(type, &m_cancel);
    // m_busy clears after Run returns, including when the gate was refused.
    m_busy.store(false);
  });
  return true;
}

void UpdateWorker::Cancel() { m_cancel.store(true); }

void UpdateWorker::Join() {
  if (m_thread.joinable()) m_thread.join();
}

DownloadOptions UpdateDownloadOptions(uint32_t stallS) {
  DownloadOptions o;
  // The connect limit is the stall time capped at 15 s: stallS 20 gives 15, stallS 5 gives 5.
  o.connectTimeoutS = std::min<uint32_t>(15, stallS);
  o.stallTimeoutS = stallS;
  o.stallBytesPerS = 100;
  o.maxBytes = kMaxUpdateDownload;
  return o;
}

bool DownloadSizeAcceptable(UpdateType what, const fs::path& file) {
  std::error_code ec;
  const uintmax_t size = fs::file_size(file, ec);
  // A file whose size cannot be read, or is 4 GiB or more, is let through.
  if (ec || size >= (uintmax_t{1} << 32)) return true;  // not known, or too large to judge
  const bool program = what == UpdateType::Program;
  // E.g. a 1,048,575-byte installer is refused, while a firmware tool of 102,400 bytes passes.
  if (program ? size >= 1048576 : size > 102399) return true;
  if (program) LogPrint("Drv file size wrong= %d", static_cast<int>(size));
  else LogPrint("Fw file size wrong=%d", static_cast<int>(size));
  // Deleting the wrong file keeps Fetch from reusing it on the next check.
  RemoveQuietly(file);
  return false;
}

}  // namespace varnel
