// Whole-file writes through a temporary file: a failed write keeps the old file.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "config/AppConfig.h"
#include "platform/FileUtil.h"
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
}

}  // namespace
}  // namespace varnel
