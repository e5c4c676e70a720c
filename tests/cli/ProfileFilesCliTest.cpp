// varnelctl profiles export/import and keycfg export/import on the shipped application folder and
// a fresh data folder.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Cli.h"
#include "CliTestSupport.h"
#include "TestSupport.h"
#include "platform/Clock.h"
#include "macro/MacroList.h"
#include "store/ProfileFiles.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using ProfileFilesCli = test::CliTest;

// Exports a profile, checks that importing it under a name already taken is refused, imports a
// copy under a new name, and refuses a file one byte short.
TEST_F(ProfileFilesCli, ExportThenImportUnderTheFileName) {
  const fs::path file = dir.path() / "Profile name 2.bkm";
  const json exported = Json({"profiles", "export", "profile name 2", file.string()});
  EXPECT_EQ(exported["ok"], true);
  EXPECT_EQ(fs::file_size(file), kBkmFileSize);

  // The file's title is the name of a profile: refused, nothing written.
  const json clash = Json({"profiles", "import", file.string()}, 1);
  EXPECT_EQ(clash["messages"][0]["text"], "This name already exists");
  // Neither the export nor the refused import wrote the store.
  EXPECT_FALSE(fs::exists(data / "pro.dct"));

  const fs::path copy = dir.path() / "Copied.bkm";
  fs::copy_file(file, copy);
  const json imported = Json({"profiles", "import", copy.string()});
  // The new profile takes its name from the file's title and becomes current.
  EXPECT_EQ(imported["name"], "Copied");
  EXPECT_EQ(imported["current"], imported["id"]);
  const json list = Json({"profiles", "list"});
  ASSERT_EQ(list["profiles"].size(), 4u);
  EXPECT_EQ(list["profiles"][3]["name"], "Copied");
  EXPECT_EQ(list["current"], imported["id"]);

  fs::resize_file(copy, kBkmFileSize - 1);
  // The short copy is renamed to Short so its title clashes with no profile, which leaves the size
  // as the only cause of the refusal.
  fs::rename(copy, dir.path() / "Short.bkm");
  const json shortFile = Json({"profiles", "import", (dir.path() / "Short.bkm").string()}, 1);
  EXPECT_EQ(shortFile["messages"][0]["text"], "Check profile failed.");
}

// The shipped configuration has no macro groups (MacroDir 0): imported macros go to the macro
// folder itself, where the next run finds them.
TEST_F(ProfileFilesCli, ImportedMacrosAreFoundByTheNextRun) {
  // Builds a profile in memory whose mode 0 key refers to macro 0x900, then exports it with that
  // macro.
  ProfilePtr rec = MakeZeroProfile();
  rec->dwMagic = kProfileMagic;
  rec->dwID = 0x4242;
  // The list is cleared first so that Fire is the only macro the export can carry.
  TheMacroList().Clear();
  add_macro(MakeEmptyMacro("Fire", 0x900));
  rec->Ms.Pro8948.Mode[0].Keys[0][2].dwFunc = MakeKeyFunc(kFuncTypeMacro, 0);
  rec->Ms.Pro8948.Mode[0].Keys[0][2].dwMacroID = 0x900;
  const fs::path file = dir.path() / "Shooter.bkm";
  ASSERT_TRUE(ExportProfile(*rec, file));
  // Cleared again, so the import cannot find Fire in memory and has to save it from the file.
  TheMacroList().Clear();

  const json imported = Json({"profiles", "import", file.string()});
  EXPECT_EQ(imported["macrosSaved"], 1);
  EXPECT_EQ(fs::file_size(data / "Mac" / "Fire.mcf"), kMacroRecordSize);
  // A third clear makes macro list read the folder, not the list left over from the import.
  TheMacroList().Clear();
  const json listed = Json({"macro", "list"});
  EXPECT_NE(listed.dump().find("\"Fire\""), std::string::npos) << listed.dump();
}

TEST_F(ProfileFilesCli, KeyCfgExportAndImport) {
  const fs::path file = dir.path() / "keys.kyg";
  EXPECT_EQ(Json({"keycfg", "export", file.string()})["ok"], true);
  EXPECT_EQ(fs::file_size(file), kKeyCfgFileSize);

  const json imported = Json({"keycfg", "import", file.string()});
  EXPECT_EQ(imported["ok"], true);
  EXPECT_EQ(fs::file_size(data / "keycfg.kyg"), kKeyCfgFileSize);
  // Importing a keycfg also writes the whole store, at kProStoreSize.
  EXPECT_EQ(fs::file_size(data / "pro.dct"), kProStoreSize);

  // A file of the right size made only of zero bytes must be refused as not a valid keycfg.
  const fs::path bad = dir.Write("bad.kyg", std::string(kKeyCfgFileSize, '\0'));
  const json refused = Json({"keycfg", "import", bad.string()}, 1);
  EXPECT_EQ(refused["messages"][0]["text"], "This is not a valid keycfg");
}

}  // namespace
}  // namespace varnel
