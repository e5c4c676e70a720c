// The update check against version files of every shape, with a downloader that serves files from
// memory (the real transfer has its own tests against a loopback server).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>

#include "DeviceTestSupport.h"
#include "TestSupport.h"
#include "config/XmlDoc.h"
#include "platform/Clock.h"
#include "update/UpdateFile.h"
#include "update/UpdateThread.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;
using test::LogCapture;
using test::TempDir;

// The base ends in "/", so the version file's address is the base followed by the file name.
constexpr const char* kBase = "http://updates.test/kb/";

DownloadResult Failure(int code, int status, const char* message) {
  DownloadResult r;
  r.code = code;
  r.httpStatus = status;
  r.message = message;
  return r;
}

// Serves bodies from memory. An address in failures returns its code first, and an address that is
// neither served nor failing returns code 22 with HTTP 404. Every requested address is recorded in
// order.
class MemoryDownloader final : public Downloader {
 public:
  std::map<std::string, std::string> files;  // address → body
  std::map<std::string, int> failures;       // address → code
  std::vector<std::string> requests;
  // When set, a download waits here until Release().
  bool hold = false;

  // Under the lock it records the request, wakes WaitEntered and blocks while hold is set. The
  // file is written only after the lock is released, followed by progress reports at 50 and then
  // 100 when a callback is given.
  DownloadResult Download(const fs::path& file, std::string_view address,
                          const DownloadProgress& progress, const std::atomic<bool>*,
                          DownloadLimits) override {
    {
      std::unique_lock lock(m_mutex);
      requests.emplace_back(address);
      m_entered = true;
      m_cv.notify_all();
      m_cv.wait(lock, [this] { return !hold; });
    }
    const std::string a(address);
    // Failures are checked before files, so a failing code wins even when a body is also served.
    if (failures.count(a)) return Failure(failures[a], 0, "failed");
    const auto it = files.find(a);
    if (it == files.end()) return Failure(22, 404, "HTTP 404");
    std::ofstream(file, std::ios::binary) << it->second;
    if (progress) {
      progress(50);
      progress(100);
    }
    DownloadResult ok;
    ok.bytes = it->second.size();
    return ok;
  }
  void WaitEntered() {
    std::unique_lock lock(m_mutex);
    m_cv.wait(lock, [this] { return m_entered; });
  }
  // Clears hold and wakes every blocked download. Each download after this passes straight
  // through.
  void Release() {
    std::lock_guard lock(m_mutex);
    hold = false;
    m_cv.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  // Once set, this stays true, so WaitEntered returns at once for every later call.
  bool m_entered = false;
};

// waiting selects between a check the user waits for and a silent one. answers is consumed from
// the front, and an empty queue declines.
class RecordingUpdateSink final : public UpdateSink {
 public:
  bool waiting = true;
  std::deque<bool> answers;
  std::vector<std::pair<int, int>> messages;
  std::vector<UpdateEvent> events;
  std::vector<UpdateType> asked;
  std::vector<int> progress;

  bool Waiting() override { return waiting; }
  void Post(const UpdateEvent& e) override {
    events.push_back(e);
    messages.push_back(e.Message());
  }
  void Progress(int percent) override { progress.push_back(percent); }
  bool AskDownload(UpdateType what, const std::string&) override {
    asked.push_back(what);
    if (answers.empty()) return false;
    const bool a = answers.front();
    answers.pop_front();
    return a;
  }
};

std::string Dev(const std::string& attrs) { return "  <dev " + attrs + "/>\n"; }
std::string VersionFile(const std::string& devs) {
  return "<?xml version=\"1.0\"?>\n<update>\n" + devs + "</update>\n";
}
// Matches Inputs: vid 258a, pid 0186 and all six code bytes.
const std::string kOurs = "vid=\"258a\" pid=\"0186\" did=\"3a,91,5c,07,11,22\" ";

class UpdateCheckTest : public ::testing::Test {
 protected:
  // Program version 0x21 and keyboard firmware 0x0103 are the local values that each case compares
  // against.
  UpdateInputs Inputs() const {
    UpdateInputs in;
    in.baseUrl = kBase;
    in.programVersion = 0x21;
    in.kbVid = 0x258a;
    in.kbPid = 0x0186;
    in.kbCode = {0x3a, 0x91, 0x5c, 0x07, 0x11, 0x22};
    in.kbVersion = 0x0103;
    in.dataDir = data.path();
    return in;
  }
  void Serve(const std::string& devs) {
    downloader.files[std::string(kBase) + "update_version.xml"] = VersionFile(devs);
  }
  // Each run builds a fresh UpdateThread that shares the fixture's downloader, clock and sink.
  UpdateReport Run(UpdateType type, UpdateInputs in) {
    return UpdateThread(downloader, clock, std::move(in), sink).Run(type);
  }
  UpdateReport Run(UpdateType type) { return Run(type, Inputs()); }

  TempDir data;
  MemoryDownloader downloader;
  VirtualClock clock;
  RecordingUpdateSink sink;
  LogCapture log;
};

using Msgs = std::vector<std::pair<int, int>>;

// The version comparisons and entry rules, each on a check the user waits for.
TEST_F(UpdateCheckTest, ComparesVersionsOfTheMatchingEntry) {
  struct Case {
    const char* name;
    std::string devs;
    UpdateType type;
    uint32_t kbVersion;
    Msgs want;
    std::vector<UpdateType> asked;
  };
  // Firmware "12" becomes 0x0102, which is not newer than 0x0103 but is newer than 0x0101. drvver
  // "21" equals 0x21, so the program is current and with Both the check ends at {1, 3}. Code bytes
  // 0 at both ends act as a wildcard. Entries with a spaced vid, only three code bytes or a
  // non-hex drvver are skipped until a valid one matches.
  const std::vector<Case> cases = {
      {"program current ends the check, firmware never looked at",
       Dev(kOurs + "drvver=\"21\" fwver=\"99\""), UpdateType::Both, 0x0103, {{1, 3}}, {}},
      {"newer program is offered", Dev(kOurs + "drvver=\"22\""), UpdateType::Program, 0x0103, {},
       {UpdateType::Program}},
      {"firmware 12 against 0x0103 is current", Dev(kOurs + "fwver=\"12\""), UpdateType::Firmware,
       0x0103, {{2, 3}}, {}},
      {"firmware 12 against 0x0101 is offered", Dev(kOurs + "fwver=\"12\""), UpdateType::Firmware,
       0x0101, {}, {UpdateType::Firmware}},
      {"first and last code byte 0 match any code",
       Dev("vid=\"258a\" pid=\"0186\" did=\"0,ff,ee,dd,cc,0\" fwver=\"12\""), UpdateType::Firmware,
       0x0103, {{2, 3}}, {}},
      {"another code does not match",
       Dev("vid=\"258a\" pid=\"0186\" did=\"3a,91,5c,07,11,23\" fwver=\"12\""),
       UpdateType::Firmware, 0x0103, {}, {}},
      {"another keyboard model is skipped",
       Dev("vid=\"258a\" pid=\"0187\" did=\"0,0,0,0,0,0\" drvver=\"21\""),
       UpdateType::Program, 0x0103, {}, {}},
      {"a malformed entry is skipped, the next one used",
       Dev("vid=\"25 8a\" pid=\"0186\" did=\"0,0,0,0,0,0\" drvver=\"21\"") +
           Dev("vid=\"258a\" pid=\"0186\" did=\"3a,91,5c\" drvver=\"21\"") +
           Dev(kOurs + "drvver=\"2x\"") + Dev(kOurs + "drvver=\"21\""),
       UpdateType::Program, 0x0103, {{1, 3}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The sink is reset for each case, so messages and asked hold only that case's results.
    sink = {};
    Serve(c.devs);
    UpdateInputs in = Inputs();
    in.kbVersion = c.kbVersion;
    const UpdateReport r = Run(c.type, in);
    EXPECT_TRUE(r.ran);
    EXPECT_EQ(sink.messages, c.want);
    EXPECT_EQ(sink.asked, c.asked);
  }
  // The log texts are matched exactly as the code writes them.
  EXPECT_TRUE(log.Has("paser vid err"));
  EXPECT_TRUE(log.Has("paser psd err"));
  EXPECT_TRUE(log.Has("paser drvver err"));
  EXPECT_TRUE(log.Has("psd unmatch"));
  EXPECT_TRUE(log.Has("Local Drv Ver=0x21, Net Drv Ver=0x21"));
  EXPECT_TRUE(log.Has("KbVer=0x101, NetVer=0x102"));
  EXPECT_TRUE(log.Has("dev: vid=258a, pid=0186, psd=0,ff,ee,dd,cc,0"));
}

// Silent: both matching entries post their program and firmware marks, {1, 1} and {2, 1} each, and
// nothing is asked. The report keeps the last entry, whose fwver "30" gives 0x0300.
TEST_F(UpdateCheckTest, SilentCheckOnlyMarksWhatIsNewer) {
  sink.waiting = false;
  Serve(Dev(kOurs + "drvver=\"22\" fwver=\"20\"") + Dev(kOurs + "drvver=\"22\" fwver=\"30\""));
  const UpdateReport r = Run(UpdateType::Both);
  EXPECT_EQ(sink.messages, (Msgs{{1, 1}, {2, 1}, {1, 1}, {2, 1}}));
  EXPECT_TRUE(sink.asked.empty());
  ASSERT_TRUE(r.program && r.firmware);
  EXPECT_TRUE(r.program->newer);
  EXPECT_EQ(r.firmware->net, 0x0300u);
  // The check starts after its pause, on the program's clock.
  EXPECT_EQ(clock.Sleeps(), std::vector<uint32_t>{1000});
  EXPECT_TRUE(log.Has("UpdateThread Start, DriverVersion=0x21, UpdateType=3...."));
}

// A 404 posts {6, 22}, with 22 being the downloader's code (0x16 in the log), and an unreadable
// file posts {5, 0}. A silent check posts neither.
TEST_F(UpdateCheckTest, VersionFileProblemsAreReportedOnlyToAWaitingPage) {
  for (bool waiting : {true, false}) {
    SCOPED_TRACE(waiting);
    sink = {};
    sink.waiting = waiting;
    downloader.files.clear();
    Run(UpdateType::Program);  // 404
    downloader.files[std::string(kBase) + "update_version.xml"] = "<update><dev vid=";
    Run(UpdateType::Program);
    EXPECT_EQ(sink.messages, waiting ? (Msgs{{6, 22}, {5, 0}}) : Msgs{});
  }
  EXPECT_TRUE(log.Has("Download http://updates.test/kb/update_version.xml"));
  EXPECT_TRUE(log.Has("Download Err=0x16"));
  EXPECT_TRUE(log.Has("Load XML Failed"));
}

TEST_F(UpdateCheckTest, AgreedDownloadsLandInTheDataFolder) {
  Serve(Dev(kOurs + "drvver=\"22\" driver=\"www.updates.test/files/Setup_2.2.exe\""));
  downloader.files["http://www.updates.test/files/Setup_2.2.exe"] = "installer";
  sink.answers = {true};
  UpdateReport r = Run(UpdateType::Both);
  ASSERT_EQ(sink.messages, (Msgs{{1, 2}}));
  EXPECT_EQ(sink.events[0].file, data.path() / "Setup_2.2.exe");
  EXPECT_EQ(test::ReadFile(data.path() / "Setup_2.2.exe"), "installer");
  EXPECT_EQ(sink.progress, (std::vector<int>{50, 100, 0, 50, 100}));

  // Already there: not fetched again.
  sink = {};
  sink.answers = {true};
  downloader.requests.clear();
  Run(UpdateType::Program);
  EXPECT_EQ(downloader.requests.size(), 1u);
  EXPECT_TRUE(log.Has("Setup_2.2.exe has download"));

  // The firmware tool goes to the keyboard's own folder; the walk goes on with the next entry.
  sink = {};
  // The first entry's tool is accepted and the second entry is asked and declined. The folder name
  // is pid 0186 followed by the first and last code bytes, 3A and 22.
  sink.answers = {true, false};
  Serve(Dev(kOurs + "fwver=\"20\" fw=\"http://updates.test/fw/Tool.exe\"") +
        Dev(kOurs + "fwver=\"21\" fw=\"http://updates.test/fw/Tool2.exe\""));
  downloader.files["http://updates.test/fw/Tool.exe"] = "tool";
  Run(UpdateType::Firmware);
  ASSERT_EQ(sink.messages, (Msgs{{2, 2}}));
  EXPECT_EQ(sink.asked.size(), 2u);
  EXPECT_EQ(test::ReadFile(data.path() / "01863A22" / "Tool.exe"), "tool");
  EXPECT_TRUE(log.Has("Start to download http://updates.test/fw/Tool.exe"));

  // An entry for any code names its folder with its own code bytes.
  sink = {};
  sink.answers = {true};
  Serve(Dev("vid=\"258a\" pid=\"0186\" did=\"0,1,2,3,4,0\" fwver=\"20\" "
            "fw=\"http://updates.test/fw/Any.exe\""));
  downloader.files["http://updates.test/fw/Any.exe"] = "any";
  Run(UpdateType::Firmware);
  ASSERT_EQ(sink.messages, (Msgs{{2, 2}}));
  EXPECT_EQ(test::ReadFile(data.path() / "01860000" / "Any.exe"), "any");
}

// Each refusal, whether from a server failure, a bad file name or a digest mismatch, posts {5, 0}.
// The report records a failed download with a reason.
TEST_F(UpdateCheckTest, FailedOrRefusedDownloadsLeaveNothing) {
  const std::string digest(64, 'a');
  struct Case {
    const char* name;
    std::string driver;
    std::string sha;  // driversha256
    bool served;
  };
  const std::vector<Case> cases = {
      {"the server fails", "http://updates.test/files/Setup.exe", "", false},
      {"a name that climbs out", "http://updates.test/files/..", "", true},
      {"an encoded separator", "http://updates.test/files/..%2f..%2fx", "", true},
      {"no name at all", "http://updates.test/files/", "", true},
      {"a digest that differs", "http://updates.test/files/Setup.exe", digest, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sink = {};
    sink.answers = {true};
    std::string attrs = kOurs + "drvver=\"22\" driver=\"" + c.driver + "\"";
    if (!c.sha.empty()) attrs += " driversha256=\"" + c.sha + "\"";
    Serve(Dev(attrs));
    // The address is erased first, so a body served for an earlier case does not carry over.
    downloader.files.erase(c.driver);
    if (c.served) downloader.files[c.driver] = "bytes";
    const UpdateReport r = Run(UpdateType::Program);
    EXPECT_EQ(sink.messages, (Msgs{{5, 0}}));
    ASSERT_TRUE(r.download);
    EXPECT_EQ(r.download->result, UpdateResult::Failed);
    EXPECT_FALSE(r.downloadMessage.empty());
    // Only the version file is left in the data folder; nothing above it.
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(data.path())) {
      EXPECT_EQ(e.path().filename(), "update_version.xml");
      ++n;
    }
    EXPECT_EQ(n, 1u);
  }
  EXPECT_TRUE(log.Has("Download DRV Err=0x16\n"));
  EXPECT_TRUE(log.Has("Download DRV Err=0x105\n"));
}

// The installer's place holds a symlink to a file outside the data folder. The download must
// replace the link rather than write through it.
TEST_F(UpdateCheckTest, LinksInTheDataFolderAreNeverFollowed) {
  TempDir outside;
  const fs::path victim = outside.Write("victim.exe", "keep");
  // A link in place of the installer is replaced by the download, not written through.
  fs::create_symlink(victim, data.path() / "Setup.exe");
  Serve(Dev(kOurs + "drvver=\"22\" driver=\"http://updates.test/Setup.exe\" fwver=\"20\" "
                    "fw=\"http://updates.test/Tool.exe\""));
  downloader.files["http://updates.test/Setup.exe"] = "installer";
  downloader.files["http://updates.test/Tool.exe"] = "tool";
  sink.answers = {true};
  Run(UpdateType::Program);
  EXPECT_EQ(sink.messages, (Msgs{{1, 2}}));
  EXPECT_FALSE(fs::is_symlink(data.path() / "Setup.exe"));
  EXPECT_EQ(test::ReadFile(victim), "keep");

  // A link in place of the keyboard's firmware folder: refused, nothing written there.
  fs::create_directory_symlink(outside.path(), data.path() / "01863A22");
  sink = {};
  sink.answers = {true};
  const UpdateReport r = Run(UpdateType::Firmware);
  EXPECT_EQ(sink.messages, (Msgs{{5, 0}}));
  EXPECT_THAT(r.downloadMessage, ::testing::HasSubstr("is not a folder of the data folder"));
  EXPECT_FALSE(fs::exists(outside.path() / "Tool.exe"));
}

// The digest is taken from a probe file with the same bytes and written as uppercase hex. The
// check accepts it and the download goes through as {1, 2}.
TEST_F(UpdateCheckTest, MatchingDigestIsAccepted) {
  const std::string path = "http://updates.test/files/Setup.exe";
  const auto file = data.Write("probe", "installer");
  const auto sum = FileSha256(file);
  fs::remove(file);
  ASSERT_TRUE(sum);
  std::string hex;
  for (uint8_t b : *sum) hex += "0123456789ABCDEF"[b >> 4], hex += "0123456789ABCDEF"[b & 15];
  Serve(Dev(kOurs + "drvver=\"22\" driver=\"" + path + "\" driversha256=\"" + hex + "\""));
  downloader.files[path] = "installer";
  sink.answers = {true};
  Run(UpdateType::Program);
  EXPECT_EQ(sink.messages, (Msgs{{1, 2}}));
}

// hold keeps the worker inside its version file download. The second run returns at once with ran
// false. After release, the first check finishes with {1, 3}, since drvver 21 is current.
TEST_F(UpdateCheckTest, OneCheckAtATime) {
  Serve(Dev(kOurs + "drvver=\"21\""));
  downloader.hold = true;
  UpdateWorker worker;
  RecordingUpdateSink first;
  ASSERT_TRUE(worker.Start(downloader, clock, Inputs(), first, UpdateType::Program));
  downloader.WaitEntered();
  EXPECT_TRUE(UpdateRunning());
  const UpdateReport second = Run(UpdateType::Program);
  EXPECT_FALSE(second.ran);
  EXPECT_TRUE(log.Has("UpdateThread return"));
  downloader.Release();
  ASSERT_TRUE(test::WaitUntil([&] { return !worker.Busy(); }));
  EXPECT_FALSE(UpdateRunning());
  EXPECT_EQ(first.messages, (Msgs{{1, 3}}));
}

// ParseHexWhole rejects a 0x prefix, non-hex digits, spaces and nine digits. ParseDid tolerates
// spaces and single-digit bytes and drops a seventh field, but needs six values of at most ff.
TEST(UpdateFileTest, ValuesAndNames) {
  EXPECT_EQ(ParseHexWhole("21"), 0x21u);
  EXPECT_EQ(ParseHexWhole("258A"), 0x258Au);
  for (const char* bad : {"", "0x21", "2g", " 21", "123456789"})
    EXPECT_FALSE(ParseHexWhole(bad)) << bad;
  EXPECT_EQ(ParseDid(" 3a, 91,5c,7,11,22,99"),
            (std::array<uint8_t, 6>{0x3a, 0x91, 0x5c, 0x07, 0x11, 0x22}));
  for (const char* bad : {"3a,91,5c,07,11", "3a,91,5c,07,11,", "3a,91,5c,07,11,100", ""})
    EXPECT_FALSE(ParseDid(bad)) << bad;
  // Each nibble of the net version becomes a byte: 0x12 gives 0x0102.
  EXPECT_EQ(NetFirmwareVersion(0x12), 0x0102u);
  EXPECT_EQ(FirmwareFolderName(0x0186, {0x3a, 0, 0, 0, 0, 0x22}), "01863A22");
  EXPECT_EQ(DownloadAddress("www.x.test/a"), "http://www.x.test/a");
  EXPECT_EQ(DownloadAddress("https://www.x.test/a"), "https://www.x.test/a");
  EXPECT_EQ(DownloadFileName("http://x.test/a/Setup 2.1.exe"), "Setup 2.1.exe");
  for (const char* bad :
       {"http://x.test/a/", "http://x.test/..", "http://x.test/.", "http://x.test/.hidden",
        "http://x.test/a\\..\\b", "http://x.test/a?b=c", "http://x.test/%2e%2e",
        "http://x.test/a\nb", "http://x.test/a.exe#top"})
    EXPECT_FALSE(DownloadFileName(bad)) << bad;
  // A digest must be exactly 64 hex characters long.
  EXPECT_FALSE(ParseSha256(std::string(63, 'a')));
  EXPECT_FALSE(ParseSha256(std::string(63, 'a') + "g"));
}

// Only dev elements count, under a root of any name and in document order. Entities are decoded,
// and a missing attribute reads as empty.
TEST(UpdateFileTest, EntriesComeFromAnyRootInDocumentOrder) {
  XmlDoc doc;
  ASSERT_TRUE(doc.XmlLoadBytes(
      "<versions><other vid=\"1\"/><dev vid=\"1\" driver=\"a&amp;b\"/><dev pid=\"2\"/></versions>"));
  ASSERT_TRUE(doc.XmlParse());
  const auto entries = ReadUpdateEntries(doc);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].vid, "1");
  EXPECT_EQ(entries[0].driver, "a&b");
  EXPECT_EQ(entries[1].vid, "");
  EXPECT_EQ(entries[1].pid, "2");
}

// The minimums are 1048576 bytes for the program and 102400 for firmware. A file one byte short is
// rejected and deleted.
TEST(UpdateFileTest, SizeRules) {
  TempDir dir;
  struct Case {
    UpdateType what;
    size_t size;
    bool ok;
  };
  for (const Case& c :
       {Case{UpdateType::Program, 1048575, false}, Case{UpdateType::Program, 1048576, true},
        Case{UpdateType::Firmware, 102399, false}, Case{UpdateType::Firmware, 102400, true}}) {
    const fs::path f = dir.Write("f.exe", std::string(c.size, 'x'));
    EXPECT_EQ(DownloadSizeAcceptable(c.what, f), c.ok) << c.size;
    EXPECT_EQ(fs::exists(f), c.ok);  // a wrong file does not stay to be taken again
  }
}

}  // namespace
}  // namespace varnel
