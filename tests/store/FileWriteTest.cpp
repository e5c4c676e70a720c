// Whole-file writes through a temporary file: a failed write keeps the old file.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "config/AppConfig.h"
#include "platform/FileUtil.h"
#include "platform/UiPort.h"
#include "store/AudioCfg.h"
#include "store/ProList.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> Entries(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename());
  return out;
}

// Lowers the file size limit for one scope; the size signal is ignored so that writes fail with
// EFBIG instead of ending the test program.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(rlim_t limit) {
    getrlimit(RLIMIT_FSIZE, &m_old);
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit r = m_old;
    r.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &r);
  }
  ~ScopedFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &m_old);
    std::signal(SIGXFSZ, m_oldHandler);
  }

 private:
  rlimit m_old{};
  void (*m_oldHandler)(int);
};

TEST(FileWrite, ReplacesTheWholeFileAndKeepsItsMode) {
  test::TempDir dir;
  const fs::path file = dir.Write("f.bin", "old contents");
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(WriteFileAtomic(file, std::string_view("new")));
  EXPECT_EQ(test::ReadFile(file), "new");
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(Entries(dir.path()), std::vector<fs::path>{"f.bin"});
}

TEST(FileWrite, AFixedModeOverridesTheOldModeAndTheUmask) {
  test::TempDir dir;
  const fs::path file = dir.Write("f.rules", "old");
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  const mode_t oldMask = ::umask(077);
  const WriteResult r = WriteFileAtomicEx(file, std::vector<uint8_t>{'n'}, 0644);
  const WriteResult created = WriteFileAtomicEx(dir.path() / "new.rules", {}, 0644);
  ::umask(oldMask);
  ASSERT_TRUE(r.ok() && created.ok());
  EXPECT_EQ(test::ReadFile(file), "n");
  for (const fs::path& f : {file, dir.path() / "new.rules"})
    EXPECT_EQ(fs::status(f).permissions() & fs::perms::all, fs::perms(0644)) << f;
}

TEST(FileWrite, FailuresLeaveTheOldFileAndNoTemporaryFile) {
  test::TempDir dir;
  const fs::path file = dir.Write("f.bin", "old contents");
  {
    ScopedFileSizeLimit limit(4);
    const WriteResult r = WriteFileAtomicEx(file, std::vector<uint8_t>(100, 1));
    EXPECT_EQ(r.step, WriteStep::Write);
    EXPECT_EQ(r.error, EFBIG);
  }
  EXPECT_EQ(test::ReadFile(file), "old contents");
  EXPECT_EQ(Entries(dir.path()), std::vector<fs::path>{"f.bin"});

  const WriteResult missing = WriteFileAtomicEx(dir.path() / "no" / "f.bin", {});
  EXPECT_EQ(missing.step, WriteStep::Create);
  EXPECT_EQ(missing.error, ENOENT);
}

TEST(FileWrite, AFailedStoreSaveKeepsTheStoredProfiles) {
  test::TempDir dir;
  gVar = GVar{};
  gVar.dataDir = dir.path();
  CProList list;
  ProfilePtr rec = MakeZeroProfile();
  rec->dwMagic = kProfileMagic;
  rec->dwID = 0x10;
  SetProfileName(*rec, "kept");
  list.AddProfile(*rec);
  ASSERT_TRUE(list.SaveProfiles());
  const std::string before = test::ReadFile(dir.path() / "pro.dct");

  SetProfileName(*list.At(0), "changed");
  {
    ScopedFileSizeLimit limit(1000);
    EXPECT_FALSE(list.SaveProfiles());
  }
  EXPECT_EQ(test::ReadFile(dir.path() / "pro.dct"), before);
  CProList reloaded;
  ASSERT_EQ(reloaded.LoadProfiles(), 1);
  EXPECT_EQ(ProfileName(*reloaded.At(0)), "kept");
  gVar = GVar{};
}

// The body of a child process that saves a store of 12 profiles over and over, each round with
// new names and another current profile, and writes one byte to `done` after each save. It ends
// only when it is killed (or the reader has gone).
[[noreturn]] void SaveForever(const fs::path& dataDir, int done) {
  CProList list(dataDir);
  for (uint32_t k = 0; k < kMaxProfiles; ++k) {
    ProfilePtr rec = MakeZeroProfile();
    rec->dwMagic = kProfileMagic;
    rec->dwID = 0x100 + k;
    list.AddProfile(*rec);
  }
  for (uint32_t round = 1; round < 100000; ++round) {
    for (uint32_t k = 0; k < kMaxProfiles; ++k) {
      char name[32];
      std::snprintf(name, sizeof name, "r%u p%u", round, k);
      SetProfileName(*list.At(k), name);
    }
    list.SetAsCurProfile(list.At(round % kMaxProfiles)->dwID);
    list.Save();
    const char byte = 1;
    if (::write(done, &byte, 1) != 1) break;
  }
  ::_exit(0);
}

// Kills and reaps the child and closes the pipe on every way out of a test.
struct SaverChild {
  pid_t pid = -1;
  int readEnd = -1;
  int Kill() {
    int status = 0;
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      pid = -1;
    }
    return status;
  }
  ~SaverChild() {
    Kill();
    if (readEnd >= 0) ::close(readEnd);
  }
};

TEST(FileWrite, KillingTheWriterDuringRepeatedSavesNeverLeavesAnUnloadableStore) {
  // Wherever the kill lands in a save, the files are those of a whole save: every profile of
  // pro.dct from one round, and curid.dct naming one of them.
  for (const int savesBeforeKill : {1, 2, 5}) {
    SCOPED_TRACE(savesBeforeKill);
    test::TempDir dir;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    SaverChild child;
    child.readEnd = fds[0];
    child.pid = ::fork();
    ASSERT_GE(child.pid, 0);
    if (child.pid == 0) {
      ::close(fds[0]);
      SaveForever(dir.path(), fds[1]);
    }
    ::close(fds[1]);
    for (int i = 0; i < savesBeforeKill; ++i) {
      char byte = 0;
      ASSERT_EQ(::read(fds[0], &byte, 1), 1);
    }
    const int status = child.Kill();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    EXPECT_EQ(fs::file_size(dir.path() / "pro.dct"), kProStoreSize);
    CProList list(dir.path());
    ASSERT_EQ(list.LoadProfiles(), static_cast<int>(kMaxProfiles));
    const std::string name0 = ProfileName(*list.At(0));
    const std::string round = name0.substr(0, name0.find(' '));
    EXPECT_GE(std::stoi(round.substr(1)), savesBeforeKill);
    for (uint32_t k = 0; k < kMaxProfiles; ++k) {
      char expected[32];
      std::snprintf(expected, sizeof expected, "%s p%u", round.c_str(), k);
      EXPECT_EQ(ProfileName(*list.At(k)), expected);
    }
    EXPECT_NE(list.Find(list.LoadCurId()), nullptr);
    // Loading cleared away the temporary file of the interrupted save.
    EXPECT_EQ(Entries(dir.path()).size(), 2u);
  }
}

TEST(FileWrite, OnlyTemporaryFilesOfEndedProcessesAreRemoved) {
  test::TempDir dir;
  const pid_t ended = ::fork();
  ASSERT_GE(ended, 0);
  if (ended == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
  const std::string dead = ".varnel-" + std::to_string(ended);
  const std::string alive = ".varnel-" + std::to_string(::getppid());
  const std::string own = ".varnel-" + std::to_string(::getpid());
  for (const std::string& name : {dead + ".3.tmp", alive + ".0.tmp", own + ".1.tmp",
                                  std::string(".varnel-x.1.tmp"), dead + ".tmp", dead + ".3.tmp~",
                                  std::string("pro.dct")})
    dir.Write(name, "x");
  EXPECT_EQ(RemoveStaleTempFiles(dir.path()), 1);
  EXPECT_FALSE(fs::exists(dir.path() / (dead + ".3.tmp")));
  EXPECT_EQ(Entries(dir.path()).size(), 6u);
  EXPECT_EQ(RemoveStaleTempFiles(dir.path() / "missing"), 0);

  // Every folder an atomic write goes into is swept (once per process), not only the store's.
  dir.Write("Mac/Group/" + dead + ".7.tmp", "x");
  ASSERT_TRUE(WriteFileAtomic(dir.path() / "Mac/Group/a.mcf", std::string_view("m")));
  EXPECT_FALSE(fs::exists(dir.path() / "Mac/Group" / (dead + ".7.tmp")));
}

TEST(AudioFile, DefaultsShortFilesAndSaving) {
  test::TempDir dir;
  AudioCfg cfg;
  EXPECT_EQ(cfg.dw, (std::array<uint32_t, 10>{1, 0, 1, 5, 4, 1, 5, 255, 0, 0}));
  LoadAudioCfg(cfg, dir.path());  // missing: defaults stay
  EXPECT_EQ(cfg.dw[7], 255u);

  dir.Write("audio.dct", std::string("\x09\x00\x00\x00\x07", 5));
  LoadAudioCfg(cfg, dir.path());
  EXPECT_EQ(cfg.dw[0], 9u);
  EXPECT_EQ(cfg.dw[1], 7u);  // only its low byte came from the file
  EXPECT_EQ(cfg.dw[2], 1u);

  cfg.dw[9] = 0xAABBCCDD;
  ASSERT_TRUE(SaveAudioCfg(cfg, dir.path()));
  const std::string bytes = test::ReadFile(dir.path() / "audio.dct");
  ASSERT_EQ(bytes.size(), 40u);
  EXPECT_EQ(bytes.substr(36), "\xDD\xCC\xBB\xAA");
  AudioCfg back;
  SetAudioDefaults(back);
  LoadAudioCfg(back, dir.path());
  EXPECT_EQ(back.dw, cfg.dw);
  // The short file it replaced was kept beside it.
  EXPECT_EQ(Entries(dir.path()).size(), 2u);

  // A FIFO in its place is neither read (which would block) nor replaced.
  test::TempDir fifo;
  ASSERT_EQ(::mkfifo((fifo.path() / "audio.dct").c_str(), 0600), 0);
  AudioCfg untouched;
  LoadAudioCfg(untouched, fifo.path());
  EXPECT_EQ(untouched.dw[7], 255u);
  RecordingUiPort ui;
  ScopedUiPort scope(ui);
  EXPECT_FALSE(SaveAudioCfg(untouched, fifo.path()));
  EXPECT_TRUE(fs::is_fifo(fifo.path() / "audio.dct"));
}

}  // namespace
}  // namespace varnel
