// update check: what is newer than the program and the keyboard's firmware. update download:
// fetches the installer or the firmware tool (on --yes) with a progress bar.
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <memory>
#include <ostream>
#include <string>

#include "CommandGroups.h"
#include "Commands.h"
#include "Interrupt.h"
#include "Session.h"
#include "config/LangText.h"
#include "device/FamilyTable.h"
#include "platform/Clock.h"
#include "platform/FileUtil.h"
#include "platform/NumberText.h"
#include "update/UpdateThread.h"

namespace varnel::cli {

using nlohmann::json;

namespace {

// The defaults are "both" for type and 20 seconds for the timeout. download requires --type, so
// the "both" default matters only to check.
struct UpdateOptions {
  std::string type = "both";
  std::string url;           // replaces [OPT] UpateUrl
  uint32_t timeoutS = 20;    // a transfer that stalls this long fails
};

// Prints both parts as hexadecimal digits. For example, major 1 and minor 10 give "V1.a", and
// major 2 and minor 3 give "V2.3".
std::string Shown(uint32_t major, uint32_t minor) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "V%x.%x", major, minor);
  return buf;
}

// The command line's side of a check: it always waits for the answer; a check never downloads,
// a download asks through the UI port (--yes).
class CliSink final : public UpdateSink {
 public:
  CliSink(bool mayDownload, std::ostream& err) : m_mayDownload(mayDownload), m_err(err) {
    // The progress bar is drawn only when err is std::cerr and standard error is a terminal;
    // otherwise percentage lines are written.
    m_bar = &err == &std::cerr && ::isatty(STDERR_FILENO) == 1;
  }
  ~CliSink() override { EndBar(); }
  CliSink(const CliSink&) = delete;
  CliSink& operator=(const CliSink&) = delete;

  bool Waiting() override { return true; }
  void Post(const UpdateEvent&) override {}
  void Progress(int percent) override {
    // Progress is ignored until a download has been accepted, and for values of zero or below.
    if (!m_downloading || percent <= 0) return;
    if (m_bar) {
      // The bar has 20 cells of 5% each. For example, 47% gives 9 '#' followed by 11 '.'.
      const int filled = percent / 5;
      m_err << "\rdownloading [" << std::string(static_cast<size_t>(filled), '#')
            << std::string(static_cast<size_t>(20 - filled), '.') << "] " << percent << "%"
            << std::flush;
      m_barShown = true;
    } else if (percent / 10 != m_lastTenth) {
      m_lastTenth = percent / 10;
      m_err << "downloading: " << percent << "%\n";
    }
  }
  bool AskDownload(UpdateType, const std::string& text) override {
    // check never downloads because it builds the sink with mayDownload false. For download, the
    // question goes through the UI port, which --yes answers.
    if (!m_mayDownload) return false;
    m_downloading = Ui().AskYesNo(text, "");
    return m_downloading;
  }
  // Ends the bar's line so later output on err starts on a fresh line. m_barShown is reset, so the
  // destructor's second call writes nothing more.
  void EndBar() {
    if (m_barShown) m_err << "\n";
    m_barShown = false;
  }

 private:
  bool m_mayDownload;
  std::ostream& m_err;
  bool m_bar = false;
  bool m_barShown = false;
  bool m_downloading = false;
  int m_lastTenth = -1;
};

// Configuration, data folder and the keyboard's version. Problems go to err (exit code in rc).
std::optional<UpdateInputs> Inputs(const UpdateOptions& o, bool firmware, std::ostream& err,
                                   int& rc, bool* connected = nullptr) {
  // The update address, data folder and versions start from the configuration.
  UpdateInputs in = ConfiguredUpdateInputs();
  // File names are appended to the address: one given here gets its "/" when it lacks it.
  if (!o.url.empty()) in.baseUrl = o.url.ends_with('/') ? o.url : o.url + '/';
  if (in.baseUrl.empty()) {
    err << "varnelctl: no update address is configured ([OPT] UpateUrl); give one with --url\n";
    // A missing address gives exit code 2; a data folder that cannot be used gives 1.
    rc = 2;
    return std::nullopt;
  }
  // Any non-zero result from CreateMissingFolders counts as failure.
  if (in.dataDir.empty() || CreateMissingFolders(in.dataDir)) {
    err << "varnelctl: the data folder cannot be used for downloads\n";
    rc = 1;
    return std::nullopt;
  }
  // The keyboard is looked for only when firmware is part of the check and a keyboard slot is
  // configured.
  if (firmware && SlotSelector(DeviceSlot::Keyboard) != 0) {
    DeviceFind r = FindDevice(DeviceSlot::Keyboard);
    // Only exactly one found device counts. connected becomes true even when that device reports
    // no firmware version, in which case kbVersion keeps its configured value.
    if (r.found == 1 && r.device) {
      const DeviceInfo info = r.device->Info();
      if (info.fwVersion) in.kbVersion = static_cast<uint32_t>(*info.fwVersion);
      if (connected) *connected = true;
    }
  }
  return in;
}

// A version file that could not be had: the reason on err. True when the check got past it.
bool VersionFileOk(const UpdateReport& report, const std::string& url, std::ostream& err) {
  // Cancellation is tested first, so an interrupt is reported as cancelled rather than as a
  // download error.
  if (report.cancelled) {
    err << "varnelctl: cancelled\n";
    return false;
  }
  if (report.versionFileCode != 0) {
    err << "varnelctl: " << kUpdateVersionFile << " could not be downloaded from " << url << ": "
        << report.versionFileMessage << " (code "
        << NumberHex(static_cast<uint32_t>(report.versionFileCode)) << ")\n";
    return false;
  }
  if (report.versionFileUnreadable) {
    err << "varnelctl: " << kUpdateVersionFile << " from " << url
        << " is not a readable version file\n";
    return false;
  }
  return true;
}

// Both the raw values and the shown form are printed. The high bits are the major part and the low
// 4 bits the minor part, so 0x23 shows as "V2.3".
json ProgramJson(const UpdateReport::Program& p) {
  return {{"Ver", p.local},
          {"drvver", p.net},
          {"current", Shown(p.local >> 4, p.local & 15)},
          {"latest", Shown(p.net >> 4, p.net & 15)},
          {"newer", p.newer},
          {"driver", p.address}};
}

// connected: whether the keyboard was found (its version is 0 otherwise).
json FirmwareJson(const UpdateReport::Firmware& f, bool connected) {
  // The device version splits into bytes but fwver splits into nibbles. For example, a device
  // version of 0x0105 shows as "V1.5", and an fwver of 0x15 also shows as "V1.5".
  return {{"connected", connected},
          {"version", f.device},
          {"fwver", f.fwver},
          {"current", Shown((f.device >> 8) & 0xFF, f.device & 0xFF)},
          {"latest", Shown(f.fwver >> 4, f.fwver & 15)},
          {"newer", f.newer},
          {"fw", f.address}};
}

int CmdUpdateCheck(const GlobalOptions& g, const UpdateOptions& o, std::ostream& out,
                   std::ostream& err) {
  Session s(g);
  if (!s.Load(err)) return 1;
  // A type of "both" makes both flags true; "program" or "firmware" switches off the other part.
  const bool program = o.type != "firmware";
  const bool firmware = o.type != "program";
  int rc = 0;
  bool connected = false;
  const auto in = Inputs(o, firmware, err, rc, &connected);
  if (!in) return rc;
  // url is used only in messages and in the printed JSON.
  const std::string url = DownloadAddress(in->baseUrl + std::string(kUpdateVersionFile));
  // The interrupt flag passed to Run lets an interrupt cancel the check; it comes back as
  // report.cancelled.
  InterruptCancels interrupts;
  CurlDownloader downloader(UpdateDownloadOptions(o.timeoutS));
  CliSink sink(false, err);
  // Each run builds a fresh UpdateThread over the same downloader, inputs and sink.
  const auto run = [&](UpdateType type) {
    return UpdateThread(downloader, GetClock(), *in, sink).Run(type, &interrupts.Flag());
  };
  const UpdateType type = program && firmware ? UpdateType::Both
                         : program          ? UpdateType::Program
                                            : UpdateType::Firmware;
  UpdateReport report = run(type);
  if (!VersionFileOk(report, url, err)) return 1;
  std::optional<UpdateReport::Firmware> fw = report.firmware;
  // A current program ends a check before its firmware part: ask for the firmware on its own then.
  if (type == UpdateType::Both && !fw) {
    // Only the firmware part of this second run is used; a version-file failure here also ends
    // with exit code 1.
    const UpdateReport second = run(UpdateType::Firmware);
    if (!VersionFileOk(second, url, err)) return 1;
    fw = second.firmware;
  }
  // A part is null when it was not asked for or when the report has no entry for it.
  json j = {{"url", url},
            {"program", program && report.program ? ProgramJson(*report.program) : json(nullptr)},
            {"firmware", firmware && fw ? FirmwareJson(*fw, connected) : json(nullptr)}};
  out << JsonText(j) << "\n";
  return 0;
}

int CmdUpdateDownload(const GlobalOptions& g, const UpdateOptions& o, std::ostream& out,
                      std::ostream& err) {
  Session s(g);
  if (!s.Load(err)) return 1;
  // Any type other than program means firmware; IsMember allows only these two values.
  const UpdateType type = o.type == "program" ? UpdateType::Program : UpdateType::Firmware;
  int rc = 0;
  const auto in = Inputs(o, type == UpdateType::Firmware, err, rc);
  if (!in) return rc;
  const std::string url = DownloadAddress(in->baseUrl + std::string(kUpdateVersionFile));
  InterruptCancels interrupts;
  CurlDownloader downloader(UpdateDownloadOptions(o.timeoutS));
  CliSink sink(true, err);
  const UpdateReport report = UpdateThread(downloader, GetClock(), *in, sink).Run(type, &interrupts.Flag());
  // The bar is ended before any message, so the message starts on its own line.
  sink.EndBar();
  if (!VersionFileOk(report, url, err)) return 1;
  json j = {{"type", o.type}, {"file", nullptr}};
  const bool newer = type == UpdateType::Program ? report.program && report.program->newer
                                                  : report.firmware && report.firmware->newer;
  // The status is chosen in order: downloaded when a file came back, declined when a newer version
  // exists but nothing was fetched, current when an entry exists but is not newer, and none
  // otherwise.
  if (report.download) {
    const UpdateEvent& d = *report.download;
    if (d.result == UpdateResult::Failed) {
      err << "varnelctl: " << LookupTextOr("tc_spr10", "The download failed.") << " ("
          << (report.cancelled ? std::string("cancelled") : report.downloadMessage) << ", code "
          << NumberHex(static_cast<uint32_t>(d.code)) << ")\n";
      return 1;
    }
    // A file rejected by DownloadSizeAcceptable ends the command with exit code 1, and the message
    // reports that the file was removed.
    if (!DownloadSizeAcceptable(type, d.file)) {
      err << "varnelctl: " << LookupTextOr("tc_spr10", "The download failed.") << " ("
          << d.file.string() << " is too small to be the "
          << (type == UpdateType::Program ? "installer" : "firmware tool")
          << "; it was removed)\n";
      return 1;
    }
    j["status"] = "downloaded";
    // The absolute path is printed, so the result does not depend on the working directory.
    j["file"] = std::filesystem::absolute(d.file).string();
  } else if (newer) {
    j["status"] = "declined";  // the question was answered no (give --yes)
  } else if (type == UpdateType::Program ? report.program.has_value()
                                         : report.firmware.has_value()) {
    j["status"] = "current";
  } else {
    j["status"] = "none";  // the version file has no entry for this keyboard
  }
  out << JsonText(j) << "\n";
  return 0;
}

}  // namespace

void AddUpdateCommands(CLI::App& app, CliContext& ctx) {
  auto* update = app.add_subcommand("update", "look for a newer program or keyboard firmware");
  update->require_subcommand(1);
  // The global options (--yes above all) may also follow the command.
  update->fallthrough();
  auto o = std::make_shared<UpdateOptions>();
  // Adds the same --url and --timeout options to each subcommand; both write into the single
  // shared options object.
  const auto common = [o](CLI::App* sub) {
    sub->fallthrough();
    sub->add_option("--url", o->url,
                    "update address ending in \"/\" (default: [OPT] UpateUrl of cfg.ini)");
    sub->add_option("--timeout", o->timeoutS, "seconds a stalled transfer (or connecting) may last")
        ->check(CLI::Range(1, 600))
        ->capture_default_str();
  };
  auto* check = update->add_subcommand(
      "check", "download the version file and print what is newer as JSON");
  check->add_option("--type", o->type, "what to look at")
      ->check(CLI::IsMember({"program", "firmware", "both"}))
      ->capture_default_str();
  common(check);
  check->callback([&ctx, o] { ctx.rc = CmdUpdateCheck(ctx.g, *o, ctx.out, ctx.err); });

  auto* download = update->add_subcommand(
      "download",
      "download the newer installer or firmware tool (asks; answer with --yes) and print where "
      "it is");
  download->add_option("--type", o->type, "what to download")
      ->check(CLI::IsMember({"program", "firmware"}))
      ->required();
  common(download);
  download->callback([&ctx, o] { ctx.rc = CmdUpdateDownload(ctx.g, *o, ctx.out, ctx.err); });
}

}  // namespace varnel::cli
