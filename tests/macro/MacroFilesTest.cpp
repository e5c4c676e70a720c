// Macro folders, file writes, copies, folder scans, the start-up scan and the import checks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "TestSupport.h"
#include "config/AppConfig.h"
#include "config/KeyFuncName.h"
#include "config/KeyNames.h"
#include "macro/MacroFiles.h"
#include "macro/MacroFolder.h"
#include "platform/Clock.h"
#include "platform/Log.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using ::testing::HasSubstr;

// Turns the bytes into a string so they compare directly with ReadFile's result.
std::string Bytes(const MacroBytes& b) { return std::string(b.begin(), b.end()); }

// A two-action record: key code 0x41 is pressed, with 20 as its third field, and then released.
// The name and id keep the records apart.
StMacro Macro(const char* name, uint32_t id) {
  StMacro m = MakeEmptyMacro(name, id);
  m.actions[0] = {0x41, 1, 20};
  m.actions[1] = {0x41, 0, 0};
  return m;
}

// A data folder, the configuration values the macro code reads, a virtual clock, and the log
// captured; the lists and gVar are put back afterwards.
class MacroFiles : public ::testing::Test {
 protected:
  // Saves the four gVar fields the macro code reads and points the data folder into the temporary
  // directory. It empties both macro lists and sends debugger output into m_log. The mutex guards
  // m_log between that callback and Log().
  MacroFiles() : m_clockScope(m_clock) {
    m_saved.dataDir = gVar.dataDir;
    m_saved.nMid = gVar.nMid;
    m_saved.nMacroDir = gVar.nMacroDir;
    m_saved.nMacroHasMsKey = gVar.nMacroHasMsKey;
    gVar.dataDir = dir.path() / "data";
    gVar.nMid = 0;
    gVar.nMacroDir = 1;
    gVar.nMacroHasMsKey = 0;
    TheMacroList().Clear();
    TheBulletList().Clear();
    SetDebuggerOutput([this](std::string_view text) {
      std::lock_guard lock(m_mutex);
      m_log.emplace_back(text);
    });
    InstallLogBackend(1, {});
  }
  // Detaches the log backend and debugger output first, then puts the saved gVar fields back and
  // empties the lists again, so no test's macros reach the next test.
  ~MacroFiles() override {
    InstallLogBackend(0, {});
    SetDebuggerOutput(nullptr);
    gVar.dataDir = m_saved.dataDir;
    gVar.nMid = m_saved.nMid;
    gVar.nMacroDir = m_saved.nMacroDir;
    gVar.nMacroHasMsKey = m_saved.nMacroHasMsKey;
    TheMacroList().Clear();
    TheBulletList().Clear();
  }

  fs::path Data(const std::string& rel) const { return gVar.dataDir / rel; }
  // The encoded form the save path writes. WritePlain writes the raw record layout, which only
  // some readers accept.
  fs::path WriteEncoded(const std::string& rel, const StMacro& m) const {
    return dir.Write("data/" + rel, Bytes(encode_stmacro(m)));
  }
  fs::path WritePlain(const std::string& rel, const StMacro& m) const {
    return dir.Write("data/" + rel, Bytes(RecordBytes(m)));
  }
  // The size check is reported as a failure, but decoding still runs so the test can go on.
  StMacro ReadBack(const fs::path& p) const {
    const std::string s = ReadFile(p);
    EXPECT_EQ(s.size(), kMacroRecordSize) << p;
    std::vector<uint8_t> b(s.begin(), s.end());
    return MacroFromFileBytes(b);
  }
  std::string Log() {
    std::lock_guard lock(m_mutex);
    std::string all;
    for (const auto& l : m_log) all += l + "\n";
    return all;
  }
  // KeyFuncName of a key calling a macro, with one language text set.
  static std::string NameOfKey(KeyFunc code, uint32_t id, std::string_view textKey,
                               std::string_view text) {
    // Only textKey has a text, and every other key finds none.
    ScopedTextSource texts([&](std::string_view key) -> std::optional<std::string> {
      if (key == textKey) return std::string(text);
      return std::nullopt;
    });
    KeyItem item{};
    item.dwFunc = code;
    item.dwMacroID = id;
    return KeyFuncName(item);
  }
  // Sorted so that the comparisons do not depend on directory order.
  static std::vector<std::string> FilesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir;
  VirtualClock m_clock{{2026, 5, 6, 10, 20, 30, 0}};
  ScopedClock m_clockScope;
  GVar m_saved;
  std::mutex m_mutex;
  std::vector<std::string> m_log;
};

// A model id of 0 or below uses the bare folder name, a positive id is appended, and recoil macros
// use BMac. A folder whose case differs is returned as it is on disk. OrgMac never takes the id.
TEST_F(MacroFiles, FoldersFollowTheModelId) {
  struct Case {
    int32_t mid;
    MacroKind kind;
    const char* folder;
  };
  const Case cases[] = {
      {0, MacroKind::Macro, "Mac"},   {-3, MacroKind::Macro, "Mac"},
      {7, MacroKind::Macro, "Mac7"},  {0, MacroKind::Recoil, "BMac"},
      {12, MacroKind::Recoil, "BMac12"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MacroFolder(gVar.dataDir, c.mid, c.kind), gVar.dataDir / c.folder) << c.folder;
  }
  // A folder from a Windows data folder whose name differs in case is found.
  fs::create_directories(Data("mac7"));
  EXPECT_EQ(MacroFolder(gVar.dataDir, 7, MacroKind::Macro), Data("mac7"));
  EXPECT_EQ(OrgMacFolder(gVar.dataDir), Data("OrgMac"));
}

// The file holds the encoding of the record with kMacroDirtyBits cleared while the other bit 0x5
// stays. The missing G1/G2 folders are created. Only A.mcf remains afterwards, so whatever the
// write used on the way is gone. A second save replaces the file.
TEST_F(MacroFiles, SaveEncodesClearsDirtyBitsAndCreatesTheFolders) {
  StMacro m = Macro("A", 0x1234);
  m.dwFlags = kMacroDirtyBits | 0x5;
  const fs::path file = Data("Mac/G1/G2/A.mcf");
  ASSERT_TRUE(save_macro_to_file_mcb(file, m));
  const std::string bytes = ReadFile(file);
  StMacro expected = m;
  expected.dwFlags = 0x5;
  EXPECT_EQ(bytes, Bytes(encode_stmacro(expected)));
  EXPECT_EQ(m.dwFlags & kMacroDirtyBits, kMacroDirtyBits);  // the caller's record is untouched
  EXPECT_EQ(FilesIn(Data("Mac/G1/G2")), std::vector<std::string>{"A.mcf"});  // no temporary left

  // Replacing the file.
  m.wLoopCount = 4;
  ASSERT_TRUE(save_macro_to_file_mcb(file, m));
  EXPECT_EQ(ReadBack(file).wLoopCount, 4);
}

// RLIMIT_FSIZE drops to 100 bytes, below a whole record, and SIGXFSZ is ignored so that the
// oversized write fails with an error instead of ending the process. The limit and the handler are
// put back before any check, so a failed check cannot leave them in place.
TEST_F(MacroFiles, AFailedWriteKeepsTheOldFileAndIsLogged) {
  const fs::path file = Data("Mac/A.mcf");
  ASSERT_TRUE(save_macro_to_file_mcb(file, Macro("A", 1)));
  const std::string before = ReadFile(file);

  // Files may not grow beyond 100 bytes: the write of the new record fails half way.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit oldLimit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &oldLimit), 0);
  rlimit small = oldLimit;
  small.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool ok = save_macro_to_file_mcb(file, Macro("B", 2));
  setrlimit(RLIMIT_FSIZE, &oldLimit);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(ok);
  EXPECT_EQ(ReadFile(file), before);
  EXPECT_EQ(FilesIn(Data("Mac")), std::vector<std::string>{"A.mcf"});
  EXPECT_THAT(Log(), HasSubstr("save_macro_to_file_mcb: WriteFile err=0x1b"));  // EFBIG
}

// The link points into a missing folder, so Mac/Sub cannot be made (ENOENT, 0x2), and both the
// folder and the file failures are logged. A plain file in the path gives ENOTDIR.
// MakeSureFolderExist treats the last component as a file name, so it creates x/y/z but not
// file.mcf.
TEST_F(MacroFiles, FolderThatCannotBeCreatedFailsTheWrite) {
  // The macro folder is a link to a folder that does not exist: its sub-folder cannot be made.
  fs::create_directories(gVar.dataDir);
  fs::create_directory_symlink(dir.path() / "gone" / "Mac", Data("Mac"));
  EXPECT_FALSE(save_macro_to_file_mcb(Data("Mac/Sub/A.mcf"), Macro("A", 1)));
  const std::string log = Log();
  EXPECT_THAT(log, HasSubstr("MakeSureFolderExist: create dir " + Data("Mac/Sub").string() +
                             ", err=0x2"));
  EXPECT_THAT(log, HasSubstr("save_macro_to_file_mcb: CreateFile err=0x2, " +
                             Data("Mac/Sub/A.mcf").string()));

  dir.Write("data/File", "a file where a folder should be");
  EXPECT_FALSE(MakeSureFolderExist(Data("File/Sub/A.mcf")));
  EXPECT_THAT(Log(), HasSubstr("MakeSureFolderExist: create dir " + Data("File/Sub").string() +
                               ", err=0x14"));  // ENOTDIR

  EXPECT_TRUE(MakeSureFolderExist(Data("x/y/z/file.mcf")));
  EXPECT_TRUE(fs::is_directory(Data("x/y/z")));
  EXPECT_FALSE(fs::exists(Data("x/y/z/file.mcf")));
}

// With nMid 3, copying a record whose byMid is 5 without the model flag skips it and still returns
// true. With the flag the record is copied, its byMid is rewritten to 3, and dst/deep is created.
// A plain source is written out encoded. A file that cannot be read as a record is refused, and a
// missing source fails with 0x2 in the log.
TEST_F(MacroFiles, CopyFollowsTheModelRules) {
  gVar.nMid = 3;
  StMacro other = Macro("Other", 1);
  other.byMid = 5;
  const fs::path src = WriteEncoded("src/other.mcf", other);
  const fs::path plainSrc = WritePlain("src/plain.mcf", Macro("Plain", 2));

  // Without the model flag a macro of another model is left out, and that is no failure.
  EXPECT_TRUE(MyCopyFile(Data("dst/other.mcf"), src, false));
  EXPECT_FALSE(fs::exists(Data("dst/other.mcf")));
  // With it the copy is made for this model (and the missing folder created).
  ASSERT_TRUE(MyCopyFile(Data("dst/deep/other.mcf"), src, true));
  EXPECT_EQ(ReadBack(Data("dst/deep/other.mcf")).byMid, 3);
  // A plain file is copied encoded.
  ASSERT_TRUE(MyCopyFile(Data("dst/plain.mcf"), plainSrc, false));
  EXPECT_EQ(ReadFile(Data("dst/plain.mcf")), Bytes(encode_stmacro(Macro("Plain", 2))));

  // Something that is no macro is not copied: re-encoding would destroy it.
  const fs::path picture = dir.Write("data/src/pic.png", std::string(2000, '\x89'));
  EXPECT_FALSE(MyCopyFile(Data("dst/pic.png"), picture, true));
  EXPECT_FALSE(fs::exists(Data("dst/pic.png")));
  EXPECT_FALSE(MyCopyFile(Data("dst/missing.mcf"), Data("src/missing.mcf"), true));
  EXPECT_THAT(Log(), HasSubstr("MyCopyFile: " + Data("src/missing.mcf").string() + ", error=0x2"));
}

// nMacroHasMsKey 0x01 allows only the left button, so right.mcf is left out while left.mcf loads.
// The upper-case .MCF, the .bak and .tmp names, the garbage contents and the folders starting with
// '.' or '$' are skipped. The truncated plain record short.mcf is still read. That leaves six
// macros.
TEST_F(MacroFiles, FolderScanRules) {
  gVar.nMacroHasMsKey = 0x01;  // left button only
  StMacro right = Macro("right", 30);
  right.actions[0] = {kMacroRightButton, 1, 10};
  StMacro left = Macro("left", 31);
  left.actions[0] = {kMacroLeftButton, 1, 10};
  WriteEncoded("Mac/b encoded.mcf", Macro("x", 11));
  WritePlain("Mac/a plain.mcf", Macro("y", 12));
  dir.Write("data/Mac/short.mcf", Bytes(RecordBytes(Macro("s", 13))).substr(0, 120));
  WriteEncoded("Mac/upper.MCF", Macro("u", 14));
  WriteEncoded("Mac/backup.mcf.bak", Macro("k", 15));
  WriteEncoded("Mac/.x.mcf.1-0.tmp", Macro("t", 16));
  dir.Write("data/Mac/garbage.mcf", std::string(1480, 'g'));
  WriteEncoded("Mac/right.mcf", right);
  WriteEncoded("Mac/left.mcf", left);
  WriteEncoded("Mac/Group/in group.mcf", Macro("g", 20));
  dir.Write("data/Mac/Group/group.png", "png");
  WriteEncoded("Mac/Group/Inner/deep.mcf", Macro("d", 21));
  WriteEncoded("Mac/.hidden/h.mcf", Macro("h", 22));
  WriteEncoded("Mac/$sys/s.mcf", Macro("s", 23));

  MacroTreeModel tree;
  const int n = load_macro_folder(Data("Mac"), &tree, MacroTreeModel::kRoot, true, true, false);
  EXPECT_EQ(n, 6);
  std::vector<std::string> seen;
  for (auto item : tree.Macros()) {
    seen.push_back(tree.GroupPath(item, '/') + tree.Get(item)->name + "=" +
                   std::to_string(tree.Get(item)->id));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"a plain=12", "b encoded=11", "Group/in group=20",
                                            "Group/Inner/deep=21", "left=31", "short=13"}));
  // Children are sorted without regard to case, so Group comes after "a plain" and "b encoded" at
  // index 2, and its picture is the png inside its folder.
  const auto group = tree.Children(MacroTreeModel::kRoot)[2];
  ASSERT_TRUE(tree.Get(group)->isGroup);
  EXPECT_EQ(tree.Get(group)->picture, Data("Mac/Group/group.png"));
  EXPECT_EQ(TheMacroList().Size(), 6u);
  EXPECT_EQ(MacroName(*get_macro_by_id(21)), "d");
  // In the order above, Macros()[3] is deep. A macro maps to its .mcf file and a group to its
  // folder.
  EXPECT_EQ(TreeItem_To_FilePath(tree, tree.Macros()[3], Data("Mac")),
            Data("Mac/Group/Inner/deep.mcf"));
  EXPECT_EQ(TreeItem_To_FilePath(tree, group, Data("Mac")), Data("Mac/Group"));
}

// Groups appear only when nMacroDir is 1. Recursion decides whether the macros inside G are
// loaded, but the group node is added either way. With nMacroDir 0 the subfolder is neither a
// group nor scanned.
TEST_F(MacroFiles, GroupsNeedMacroDirAndRecursion) {
  WriteEncoded("Mac/top.mcf", Macro("t", 1));
  WriteEncoded("Mac/G/in.mcf", Macro("i", 2));

  struct Case {
    int32_t macroDir;
    bool recurse;
    size_t groups;
    int macros;
  };
  const Case cases[] = {{1, true, 1, 2}, {1, false, 1, 1}, {0, true, 0, 1}};
  for (const Case& c : cases) {
    gVar.nMacroDir = c.macroDir;
    MacroTreeModel tree;
    EXPECT_EQ(load_macro_folder(Data("Mac"), &tree, MacroTreeModel::kRoot, c.recurse, false,
                                false),
              c.macros);
    // Tree nodes that are not macros are groups.
    EXPECT_EQ(tree.Size() - tree.Macros().size(), c.groups);
  }
  EXPECT_EQ(TheMacroList().Size(), 0u);  // not asked to add them
}

// Both files carry id 77. With new ids asked for, each loaded record gets a distinct id other than
// 77 and is flagged kMacroSettingsChanged. The tree may be null.
TEST_F(MacroFiles, ScanWithNewIdsMarksTheRecords) {
  WriteEncoded("Mac/a.mcf", Macro("a", 77));
  WriteEncoded("Mac/b.mcf", Macro("b", 77));
  ASSERT_EQ(load_macro_folder(Data("Mac"), nullptr, MacroTreeModel::kRoot, true, true, true), 2);
  const auto all = TheMacroList().Snapshot();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_NE(all[0].dwID, 77u);
  EXPECT_NE(all[0].dwID, all[1].dwID);
  EXPECT_EQ(all[0].dwFlags & kMacroSettingsChanged, kMacroSettingsChanged);
}

// Two 140-character parts make the folder path longer than 256 characters, and the scan returns 0
// although a macro is inside.
TEST_F(MacroFiles, LongFolderPathsAreNotScanned) {
  // data/<long>/<long>: more than 256 characters in all.
  const std::string part(140, 'p');
  const fs::path longFolder = Data(part + "/" + part);
  ASSERT_GT(longFolder.string().size(), 256u);
  WriteEncoded(part + "/" + part + "/a.mcf", Macro("a", 1));
  EXPECT_EQ(load_macro_folder(longFolder, nullptr, MacroTreeModel::kRoot, true, true, false), 0);
}

// Flush writes a macro only when its flags show a change, to the file its tree item maps to, and
// clears the flags once written. A group item succeeds without writing anything. Item 99 is
// unknown: the call fails and logs the item as 0x63.
TEST_F(MacroFiles, FlushWritesOnlyChangedMacros) {
  MacroTreeModel tree;
  const auto group = tree.AddGroup(MacroTreeModel::kRoot, "G", {});
  const auto item = tree.AddMacro(group, "m", 5);
  StMacro m = Macro("m", 5);
  add_macro(m);
  const fs::path file = Data("Mac/G/m.mcf");

  EXPECT_TRUE(Flush_Dirty_Macro(tree, item, Data("Mac")));
  EXPECT_FALSE(fs::exists(file));  // nothing changed

  TheMacroList().Modify(5, [](StMacro& r) { r.dwFlags |= kMacroActionsChanged; });
  EXPECT_TRUE(Flush_Dirty_Macro(tree, item, Data("Mac")));
  EXPECT_TRUE(ReadBack(file) == m);
  EXPECT_EQ(get_macro_by_id(5)->dwFlags, 0u);

  EXPECT_TRUE(Flush_Dirty_Macro(tree, group, Data("Mac")));  // groups are not written
  EXPECT_FALSE(Flush_Dirty_Macro(tree, 99, Data("Mac")));
  EXPECT_THAT(Log(), HasSubstr("Flush_Dirty_Macro: pItem=0x63() error"));
}

TEST_F(MacroFiles, StartupScansPresetsThenTheMacroFolder) {
  ScopedKeyFuncNameSources restore(GetKeyFuncNameSources());
  gVar.nMid = 2;
  WriteEncoded("OrgMac/preset.mcf", Macro("Preset", 100));
  WriteEncoded("OrgMac/recoil.mcb", Macro("Recoil", 101));
  WritePlain("OrgMac/plain.mcf", Macro("Plain", 102));  // presets are always encoded
  WriteEncoded("Mac2/mine.mcf", Macro("Mine", 103));
  WriteEncoded("Mac/other model.mcf", Macro("Other", 104));
  add_macro(Macro("stale", 999));

  EXPECT_EQ(LoadMacrosAtStartup(), 2);
  EXPECT_EQ(TheMacroList().Size(), 2u);
  EXPECT_TRUE(get_macro_by_id(100));
  EXPECT_TRUE(get_macro_by_id(103));
  EXPECT_FALSE(get_macro_by_id(999));
  EXPECT_TRUE(get_macro_by_id_mcb(101));
  EXPECT_EQ(TheBulletList().Size(), 1u);

  // The key's name joins the text for tc_mac_def to the loaded macro's name with " - ".
  EXPECT_EQ(NameOfKey(kFuncMacro, 103, "tc_mac_def", "Macro"), "Macro - Mine");
}

// Startup also fills the bullet list from BMac2, including plain files and grouped ones. A fire
// button is kept there even though the mouse keys are not allowed. The .mcf file, the other
// model's folder and the junk file are skipped, and 0 ordinary macros are counted.
TEST_F(MacroFiles, StartupLoadsTheRecoilFolderSoItsKeysKeepTheirNames) {
  ScopedKeyFuncNameSources restore(GetKeyFuncNameSources());
  gVar.nMid = 2;
  gVar.nMacroHasMsKey = 0;  // the fire button of recoil macros is no "unsupported key"
  StMacro fired = Macro("Fired", 201);
  fired.actions[0] = {kMacroLeftButton, 10, 10};
  WriteEncoded("BMac2/fired.mcb", fired);
  WritePlain("BMac2/plain.mcb", Macro("Plain", 202));  // recoil files may be plain
  WriteEncoded("BMac2/Guns/grouped.mcb", Macro("Grouped", 203));
  WriteEncoded("BMac2/ordinary.mcf", Macro("Ordinary", 204));
  WriteEncoded("BMac/other model.mcb", Macro("Other", 205));
  dir.Write("data/BMac2/junk.mcb", std::string(1480, 'j'));

  EXPECT_EQ(LoadMacrosAtStartup(), 0);
  std::vector<uint32_t> ids;
  for (const StMacro& m : TheBulletList().Snapshot()) ids.push_back(m.dwID);
  // In name order, the group "Guns" among the files.
  EXPECT_EQ(ids, (std::vector<uint32_t>{201, 203, 202}));
  EXPECT_EQ(TheMacroList().Size(), 0u);

  EXPECT_EQ(NameOfKey(kFuncRecoilMacro, 203, "tc_bullet14", "Recoil"), "Recoil - Grouped");
}

TEST_F(MacroFiles, NewMacrosAreCheckedInTheEditorsOrder) {
  using Result = MacroChange::Result;
  for (const MacroKind kind : {MacroKind::Macro, MacroKind::Recoil}) {
    const std::string folder = kind == MacroKind::Macro ? "Mac/" : "BMac/";
    const std::string ext = MacroExtension(kind);
    WriteEncoded(folder + "Taken" + ext, Macro("Taken", 1));
    WriteEncoded(folder + "a-b" + ext, Macro("made by hand", 2));
    const std::string full = kind == MacroKind::Macro
                                 ? "The number of macro is up to the maximum"
                                 : "The number of bullet is up to the maximum";
    struct Case {
      bool fullList;
      std::string typed;
      std::string text;  // empty: refused silently
    };
    const Case cases[] = {
        {true, "x-y", full},  // the count comes before the name rules
        {true, "", full},
        {true, "Taken", full},
        {false, "", ""},
        {false, ".mcf", ""},  // nothing is left once the extension is cut
        {false, "a-b", "Invalid name"},  // the name rules come before the sibling check
        {false, "taken.v2", "This name already exists"},
    };
    const bool recoil = kind == MacroKind::Recoil;
    for (const bool generate : {false, true}) {
      // Generate is checked for recoil folders only. The macro pass covers CreateEmpty alone.
      if (generate && !recoil) continue;
      for (const Case& c : cases) {
        MacroFolderView view = MacroFolderView::Scan(kind);
        // Adds fillers with fresh ids until the list reports Full, so the count check is the first
        // to refuse.
        for (uint32_t id = 1000; c.fullList && !view.List().Full(); ++id)
          view.List().Add(Macro("filler", id));
        const MacroChange change =
            generate ? view.Generate(c.typed, RecoilShots{5}) : view.CreateEmpty(c.typed);
        EXPECT_EQ(change.result, Result::Refused) << folder << c.typed;
        EXPECT_EQ(change.text, c.text) << folder << c.typed << " full=" << c.fullList;
      }
    }
    EXPECT_EQ(FilesIn(Data(folder)), (std::vector<std::string>{"Taken" + ext, "a-b" + ext}));
    MacroFolderView view = MacroFolderView::Scan(kind);
    const MacroChange made = view.CreateEmpty("Fresh.v2");
    ASSERT_TRUE(made.ok()) << made.text;
    EXPECT_EQ(made.file, Data(folder + "Fresh" + ext));
    EXPECT_EQ(made.macro.dwRecDelay, recoil ? 240u : 1u);
  }
  // Generating is for recoil macros only.
  EXPECT_FALSE(MacroFolderView::Scan(MacroKind::Macro).Generate("G", RecoilShots{1}).ok());
}

// Delete finds "used" without regard to case and passes the ids it would remove to the callback. A
// returned text refuses the delete with that text and keeps both the file and the bullet record. A
// callback returning no text lets the file and the record go.
TEST_F(MacroFiles, AVetoedDeleteKeepsTheFileAndTheRecord) {
  const fs::path file = WriteEncoded("BMac/Used.mcb", Macro("Used", 7));
  MacroFolderView view = MacroFolderView::Scan(MacroKind::Recoil);
  std::vector<uint32_t> asked;
  const MacroChange refused =
      view.Delete("used", [&asked](std::span<const uint32_t> ids) -> std::optional<std::string> {
        asked.assign(ids.begin(), ids.end());
        return "In use";
      });
  EXPECT_EQ(refused.result, MacroChange::Result::Refused);
  EXPECT_EQ(refused.text, "In use");
  EXPECT_EQ(asked, std::vector<uint32_t>{7});
  EXPECT_TRUE(fs::exists(file));
  EXPECT_TRUE(TheBulletList().Contains(7));

  const auto allow = [](std::span<const uint32_t>) -> std::optional<std::string> { return {}; };
  EXPECT_TRUE(view.Delete("Used", allow).ok());
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(TheBulletList().Contains(7));
}

// Import checks run in this order: the file must open (0x2 when missing), the read must succeed (a
// 1479-byte file fails it), an ordinary macro must be encoded, its keys must be supported, and its
// byMid must match nMid. A record with both a middle button and another model reports the key.
// Recoil imports skip the key check and accept plain files.
TEST_F(MacroFiles, ImportChecksInOrder) {
  gVar.nMid = 4;
  gVar.nMacroHasMsKey = 0;
  StMacro button = Macro("b", 1);
  button.actions[0] = {kMacroMiddleButton, 1, 5};
  StMacro model = Macro("m", 2);
  model.byMid = 9;
  StMacro both = button;  // unsupported key is reported before the model
  both.byMid = 9;
  StMacro ours = Macro("o", 3);
  ours.byMid = 4;

  struct Case {
    fs::path file;
    MacroKind kind;
    std::string message;  // empty: accepted
  };
  const Case cases[] = {
      {Data("none.mcf"), MacroKind::Macro, "Open macro file failed. error=0x2"},
      {dir.Write("data/short.mcf", std::string(1479, '\0')), MacroKind::Macro,
       "Read macro file failed. error=0x0"},
      {WritePlain("plain.mcf", Macro("p", 4)), MacroKind::Macro, "This is not a valid macro file."},
      {WriteEncoded("button.mcf", button), MacroKind::Macro, "This macro contains unsupported key."},
      {WriteEncoded("both.mcf", both), MacroKind::Macro, "This macro contains unsupported key."},
      {WriteEncoded("model.mcf", model), MacroKind::Macro, "This macro is unsupported."},
      {WriteEncoded("ours.mcf", ours), MacroKind::Macro, ""},
      {WriteEncoded("button.mcb", button), MacroKind::Recoil, ""},   // recoil codes are free
      {WritePlain("plain.mcb", Macro("p", 5)), MacroKind::Recoil, ""},  // and may be plain
  };
  for (const Case& c : cases) {
    const auto r = ReadMacroForImport(c.file, c.kind);
    if (c.message.empty()) {
      EXPECT_TRUE(std::holds_alternative<StMacro>(r)) << c.file;
    } else {
      ASSERT_TRUE(std::holds_alternative<std::string>(r)) << c.file;
      EXPECT_EQ(std::get<std::string>(r), c.message) << c.file;
    }
  }
}

// MacroNameProblem refuses names that could leave the folder or that hold control characters,
// including C1 ones, but not U+00A0. NeutraliseMacroName turns each offending character, or the
// whole of "", "." or "..", into '_'. For "../evil" only the slash changes, and the leading ".."
// that remains is accepted, as "..hidden" is. Every case checks that the neutral name passes.
TEST(MacroNames, NamesThatWouldLeaveTheFolder) {
  struct Case {
    std::string name;
    bool refused;
    std::string neutral;
  };
  const Case cases[] = {
      {"Reload", false, "Reload"},
      {"..", true, "_"},
      {".", true, "_"},
      {"", true, "_"},
      {"../evil", true, ".._evil"},
      {"a/b", true, "a_b"},
      {"a\\b", true, "a_b"},
      {"tab\there", true, "tab_here"},
      {std::string("nul\0x", 5), true, "nul_x"},
      {"..hidden", false, "..hidden"},
      {"c1\xC2\x85line", true, "c1_line"},  // U+0085, a C1 control character
      {"\xC2\xA0nbsp", false, "\xC2\xA0nbsp"},  // U+00A0 is no control character
      {"宏", false, "宏"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MacroNameProblem(c.name).has_value(), c.refused) << c.name;
    EXPECT_EQ(NeutraliseMacroName(c.name), c.neutral) << c.name;
    EXPECT_FALSE(MacroNameProblem(NeutraliseMacroName(c.name))) << c.name;
  }
  // The message quotes the name with each control character shown as '?'.
  EXPECT_THAT(*MacroNameProblem("a/b"), HasSubstr("path separator"));
  EXPECT_THAT(*MacroNameProblem("a\nb"), HasSubstr("\"a?b\""));
  EXPECT_THAT(*MacroNameProblem("a\xC2\x9F" "b"), HasSubstr("\"a?b\" cannot be used for a macro"));
  EXPECT_THAT(*FolderEntryNameProblem("..", "profile"), HasSubstr("for a profile"));
}

// ValidateMacroName cuts the text at its last dot: Reload.mcf gives Reload and a.b.c gives a.b. A
// result that is empty is refused without a message. '-', '/', '#' and control characters are
// refused with a message, and so is the single dot left from "..".
TEST(MacroNames, EditorNameRules) {
  struct Case {
    std::string typed;
    std::optional<std::string> name;
    bool silent;
  };
  const Case cases[] = {
      {"Reload", "Reload", false},
      {"Reload.mcf", "Reload", false},
      {"a.b.c", "a.b", false},
      {"", std::nullopt, true},
      {".mcf", std::nullopt, true},
      {"a-b", std::nullopt, false},
      {"a/b", std::nullopt, false},
      {"x#1", std::nullopt, false},
      {"..", std::nullopt, false},  // cut to ".", which names no file
      {"bell\a", std::nullopt, false},
  };
  for (const Case& c : cases) {
    const MacroNameCheck r = ValidateMacroName(c.typed);
    EXPECT_EQ(r.name, c.name) << c.typed;
    if (!c.name) {
      EXPECT_EQ(r.message.empty(), c.silent) << c.typed;
    }
  }
  EXPECT_EQ(ValidateMacroName("a*b").message, "Invalid name");
}

}  // namespace
}  // namespace varnel
