// Where an export may write: never over the data folder's own files, never into a folder that
// does not exist, never over an existing file without a yes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "TestSupport.h"
#include "config/AppConfig.h"
#include "platform/UiPort.h"
#include "store/ExportTarget.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;

TEST(ExportTarget, RefusesOwnFilesMissingFoldersAndOtherKinds) {
  test::TempDir dir;
  const fs::path data = dir.path() / "data";
  dir.Write("data/pro.dct", "x");
  dir.Write("data/Mac/a.mcf", "x");
  dir.Write("other/existing.bkm", "old");
  fs::create_directories(dir.path() / "other/sub");
  fs::create_symlink(data / "pro.dct", dir.path() / "other/link.bkm");
  ::mkfifo((dir.path() / "other/fifo").c_str(), 0600);
  RecordingUiPort ui(true);
  ScopedUiPort scope(ui);

  struct Case {
    fs::path file;
    bool allowed;
  } cases[] = {
      {dir.path() / "other/new.bkm", true},
      {dir.path() / "other/existing.bkm", true},  // asked, and the answer is yes
      {data / "pro.dct", false},
      {data / "PRO.DCT", false},
      {data / "curid.dct", false},
      {data / "keycfg.kyg", false},
      {data / ".store.lock", false},  // replacing it would let two writers in at once
      {data / "Mac" / "a.mcf", false},
      {data / "BMac12" / "new.mcb", false},
      {dir.path() / "other/../data/./pro.dct", false},
      {dir.path() / "other/link.bkm", false},  // a link to the store
      {data / "export.bkm", true},             // the data folder itself is not off limits
      {dir.path() / "missing/x.bkm", false},
      {dir.path() / "other/sub", false},
      {dir.path() / "other/fifo", false},
      {"", false},
  };
  for (const Case& c : cases) {
    const auto problem = ExportTargetProblem(c.file, "Tips", data);
    EXPECT_EQ(!problem.has_value(), c.allowed) << c.file << ": " << problem.value_or("");
  }
  // Only the existing regular file was asked about.
  ASSERT_EQ(ui.Messages().size(), 1u);
  EXPECT_EQ(ui.Messages()[0].text, (dir.path() / "other/existing.bkm").string() +
                                       " already exists. Replace it?");
  EXPECT_FALSE(fs::exists(dir.path() / "missing"));
}

TEST(ExportTarget, ANoLeavesAnExistingFileAlone) {
  test::TempDir dir;
  const fs::path file = dir.Write("existing.bkm", "old");
  RecordingUiPort ui(false);
  ScopedUiPort scope(ui);
  EXPECT_EQ(ExportTargetProblem(file, "Tips", dir.path() / "data"),
            file.string() + " already exists and was left as it was.");
}

}  // namespace
}  // namespace varnel
