// Profile files (.bkm) and key-configuration files (.kyg): export images, import checks, new IDs,
// the overwrite question and the re-pointing of keys, on a temporary data folder with a virtual
// clock and a recording UI port.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "config/AppConfig.h"
#include "config/KbKeys.h"
#include "config/LangText.h"
#include "config/SensorKeys.h"
#include "macro/MacroFiles.h"
#include "macro/MacroList.h"
#include "platform/Clock.h"
#include "platform/UiPort.h"
#include "store/ProfileFiles.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Builds a macro of two actions on `key`, {key, 1, 20} then {key, 0, 0}. Using different keys lets
// tests tell macros apart by content as well as name.
StMacro Macro(const std::string& name, uint32_t id, uint16_t key = 0x41) {
  StMacro m = MakeEmptyMacro(name, id);
  m.actions[0] = {key, 1, 20};
  m.actions[1] = {key, 0, 0};
  return m;
}

// Builds a key that calls macro `id`. The type defaults to a plain macro; recoil keys pass
// kFuncTypeRecoil.
KeyItem MacroKey(uint32_t id, uint8_t type = kFuncTypeMacro) {
  KeyItem k;
  k.dwFunc = MakeKeyFunc(type, 0);
  k.dwMacroID = id;
  return k;
}

// Builds a zeroed record with the profile magic, an ID and a name, which is enough to pass the
// import's validity checks.
ProfilePtr Profile(uint32_t id, const char* name) {
  ProfilePtr rec = MakeZeroProfile();
  rec->dwMagic = kProfileMagic;
  rec->dwID = id;
  SetProfileName(*rec, name);
  return rec;
}

// "m0", "m1", … (built without operator+, which trips a false -Wrestrict of GCC 12).
std::string Numbered(const char* prefix, uint32_t i) {
  std::string s(prefix);
  s.append(std::to_string(i));
  return s;
}

template <typename T>
std::string Bytes(const T& image) {
  return std::string(reinterpret_cast<const char*>(&image), sizeof image);
}

StMacro Slot(const MacroSlot& slot) {
  // Decodes one fixed-size macro slot of an export image back into a macro, so slots can be
  // compared field by field.
  return decode_stmacro(std::span<const uint8_t, kMacroRecordSize>(slot.data(), slot.size()));
}

// Each test runs on a temporary data folder, a virtual clock from which new macro IDs are drawn,
// and a UI port that records messages and replays queued yes/no answers. Default mouse keys get
// function kFuncLeftClick + b % 5 and matrix index b + 1, so tests can recognise both default keys
// and kept positions. The real tables are saved here and restored in the destructor.
class ProfileFiles : public ::testing::Test {
 protected:
  // clockScope and uiScope take references to clock and ui, so those members must stay declared
  // before the scopes; members are initialised in declaration order.
  ProfileFiles() : clockScope(clock), uiScope(ui) {
    gVar = GVar{};
    gVar.dataDir = dir.path() / "data";
    gVar.nMacroDir = 1;  // macro groups: an imported profile's macros get their own folder
    fs::create_directories(gVar.dataDir);
    ResetLangText();
    tc_tips3 = "full";
    // Texts the tests match on are placed at the indices the code under test reads.
    tc_msg[19] = "exists";
    tc_macro_msg[7] = "Macro exists";
    tc_macro_msg[34] = "replace?";
    TheMacroList().Clear();
    TheBulletList().Clear();
    savedDefMs = g_defMsKEY;
    savedDefKb = g_defKEY;
    for (size_t m = 0; m < kMsModeCount; ++m)
      for (size_t b = 0; b < kMsKeyCount; ++b) {
        g_defMsKEY[m][b] = KeyItem{};
        g_defMsKEY[m][b].dwFunc = kFuncLeftClick + static_cast<uint32_t>(b % 5);
        g_defMsKEY[m][b].dwMatrixInx = static_cast<uint32_t>(b + 1);
      }
    for (KeyItem& k : g_defKEY) k = KeyItem{}, k.dwFunc = kFuncLayoutKey;
  }
  ~ProfileFiles() override {
    g_defMsKEY = savedDefMs;
    g_defKEY = savedDefKb;
    TheMacroList().Clear();
    TheBulletList().Clear();
    ResetLangText();
    gVar = GVar{};
  }

  fs::path Data(const std::string& rel) const { return gVar.dataDir / rel; }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const UiMessage& m : ui.Messages()) texts.push_back(m.text);
    return texts;
  }
  // A store with one profile, current.
  void OneProfile(CProList& list, const char* name = "GAME") {
    // ID 0x111 differs from the 0x42 used by the source profiles, so an import's new ID can be
    // told from both.
    list.AddProfile(*Profile(0x111, name));
    list.SetAsCurProfile(0x111);
  }
  fs::path WriteBkm(const std::string& name, const BkmFile& image) const {
    return dir.Write(name, Bytes(image));
  }

  test::TempDir dir;
  VirtualClock clock{{2026, 3, 4, 17, 25, 42, 300}};
  ScopedClock clockScope;
  RecordingUiPort ui;
  ScopedUiPort uiScope;
  MsKeyTables savedDefMs;
  std::array<KeyItem, kKbKeyCount> savedDefKb;
};

// ---- .bkm export -----------------------------------------------------------------------------

TEST_F(ProfileFiles, ExportCollectsDistinctMacrosInKeyOrderUpToTwenty) {
  // 25 different macros: 24 on mouse buttons (mode 3 before the keyboard), one recoil macro, and
  // a keyboard key that repeats a mouse macro.
  ProfilePtr rec = Profile(0x42, "Game");
  // Each macro goes to mode i / 10, layer (i / 3) % 5, button i % 21. For example, i = 13 lands on
  // mode 1, layer 4, button 13. Dirty bits and buffer ID 3 are set so the test can check the
  // export strips or overwrites them.
  for (uint32_t i = 0; i < 24; ++i) {
    StMacro m = Macro(Numbered("m", i), 0x1000 + i);
    m.dwFlags = kMacroDirtyBits | 0x5;
    m.Macro_Buffer_ID = 3;
    add_macro(m);
    rec->Ms.Pro8948.Mode[i / 10].Keys[(i / 3) % 5][i % 21] = MacroKey(0x1000 + i);
  }
  // The recoil macro lives in the bullet list rather than the macro list, and its keys use the
  // recoil type.
  add_bullet(Macro("recoil", 0x2000));
  rec->Ms.Pro8948.Mode[0].Keys[0][20] = MacroKey(0x2000, kFuncTypeRecoil);
  rec->Ms.Pro8948.Mode[0].Keys[1][0] = MacroKey(0x1000);       // repeat: one slot
  rec->Ms.Pro8948.Mode[0].Keys[1][1] = MacroKey(0x2000);       // type 5 naming a recoil ID
  rec->Ms.Pro8948.Mode[0].Keys[1][2] = MacroKey(0x9999);       // unknown macro
  rec->Kb.Keys[0] = MacroKey(0x2000, kFuncTypeRecoil);         // keyboard: type 5 only

  std::vector<uint32_t> ids;
  // `ids` receives the collected IDs in slot order. Of 25 distinct macros only the first
  // kBkmMacroSlots are kept, and the repeat and the unknown ID take no slot.
  const auto image = BuildProfileExport(*rec, &ids);
  ASSERT_EQ(ids.size(), kBkmMacroSlots);
  // Mode 1 holds macros 0 … 9 on layers 0 … 3 and the recoil macro on layer 0, button 21.
  EXPECT_EQ(ids[0], 0x1000u);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 0x2000u), 1);
  EXPECT_EQ(std::set<uint32_t>(ids.begin(), ids.end()).size(), ids.size());
  // The profile record is copied into the image unchanged.
  EXPECT_EQ(std::memcmp(&image->rec, rec.get(), sizeof *rec), 0);

  for (size_t i = 0; i < ids.size(); ++i) {
    const StMacro m = Slot(image->macroSlots[i]);
    ASSERT_EQ(m.dwMagic, kMacroMagic) << i;
    EXPECT_EQ(m.dwID, ids[i]);
    EXPECT_EQ(m.Macro_Buffer_ID, ids[i] == 0x2000 ? kSlotKindRecoil : kSlotKindMacro);
    if (ids[i] != 0x2000) {
      // Export removes the dirty bits and keeps the other flag bits, here 0x5.
      EXPECT_EQ(m.dwFlags, 0x5u);
    }
  }

  const fs::path file = dir.path() / "out" / "Game.bkm";
  fs::create_directories(file.parent_path());
  ASSERT_TRUE(ExportProfile(*rec, file));
  EXPECT_EQ(fs::file_size(file), kBkmFileSize);
  EXPECT_EQ(DefaultProfileFileName(*rec), "Game.bkm");

  // No folder is created for an export, and a file that cannot be written is reported.
  EXPECT_FALSE(ExportProfile(*rec, dir.path() / "missing" / "x.bkm"));
  EXPECT_FALSE(fs::exists(dir.path() / "missing"));
  fs::create_directories(dir.path() / "ro");
  fs::permissions(dir.path() / "ro", fs::perms::owner_read | fs::perms::owner_exec);
  // Running as root ignores the read-only permission, so the write succeeds and the second message
  // is not shown.
  const bool asRoot = ::geteuid() == 0;
  EXPECT_EQ(ExportProfile(*rec, dir.path() / "ro" / "x.bkm"), asRoot);
  fs::permissions(dir.path() / "ro", fs::perms::owner_all);
  std::vector<std::string> expected{"The folder " + (dir.path() / "missing").string() +
                                    " does not exist."};
  if (!asRoot) expected.push_back("Create profile failed.");
  EXPECT_EQ(Texts(), expected);
}

// ---- .bkm import -----------------------------------------------------------------------------

TEST_F(ProfileFiles, ImportRoundTripRepointsExportedMacrosAndKeepsTheRest) {
  // 25 macros on 25 buttons: 20 travel, the keys of the last five keep their IDs.
  ProfilePtr rec = Profile(0x42, "Source");
  for (uint32_t i = 0; i < 25; ++i) {
    add_macro(Macro(Numbered("m", i), 0x1000 + i));
    // Buttons are i % 21 in mode i / 21: macros 0 to 20 sit in mode 0, and 21 to 24 on mode 1
    // buttons 0 to 3. Only the first 20 fit in the file.
    rec->Ms.Pro8948.Mode[i / 21].Keys[0][i % 21] = MacroKey(0x1000 + i);
  }
  rec->Kb.Keys[3] = MacroKey(0x1001);
  const fs::path file = dir.path() / "Imported.bkm";
  ASSERT_TRUE(ExportProfile(*rec, file));
  // Clearing the list forces the import to recreate every macro from the file.
  TheMacroList().Clear();

  CProList list(gVar.dataDir);
  OneProfile(list);
  const ProfileImportResult r = ImportProfile(list, file);
  ASSERT_NE(r.profile, nullptr) << testing::PrintToString(Texts());
  EXPECT_TRUE(Texts().empty());
  EXPECT_EQ(r.macrosSaved, 20);
  EXPECT_TRUE(r.keysChanged);
  EXPECT_EQ(list.Current(), r.profile);
  EXPECT_EQ(ProfileName(*r.profile), "Imported");
  EXPECT_NE(r.profile->dwID, 0x42u);
  EXPECT_NE(r.profile->dwID, 0x111u);
  // The store file is written at its fixed size, and the new profile's ID is saved as the current
  // one.
  EXPECT_EQ(fs::file_size(Data("pro.dct")), kProStoreSize);
  EXPECT_EQ(list.LoadCurId(), r.profile->dwID);

  std::set<uint32_t> newIds;
  for (uint32_t i = 0; i < 25; ++i) {
    const KeyItem& key = r.profile->Ms.Pro8948.Mode[i / 21].Keys[0][i % 21];
    // Macros 20 to 24 were not in the file, so their keys keep the old IDs unchanged.
    if (i >= 20) {
      EXPECT_EQ(key.dwMacroID, 0x1000 + i) << i;
      continue;
    }
    const auto m = get_macro_by_id(key.dwMacroID);
    ASSERT_TRUE(m) << i;
    EXPECT_EQ(MacroName(*m), Numbered("m", i));
    // Imported macros get buffer ID 0, whatever slot kind the file held.
    EXPECT_EQ(m->Macro_Buffer_ID, 0);
    // With nMacroDir 1, macro files are written under Mac/<imported profile name>/.
    EXPECT_TRUE(fs::exists(Data("Mac/Imported/" + Numbered("m", i) + ".mcf")));
    newIds.insert(key.dwMacroID);
  }
  EXPECT_EQ(newIds.size(), 20u);
  EXPECT_EQ(newIds.count(0), 0u);
  // The keyboard key that named the same macro as mouse button 1 is re-pointed to the same new ID.
  EXPECT_EQ(r.profile->Kb.Keys[3].dwMacroID, r.profile->Ms.Pro8948.Mode[0].Keys[0][1].dwMacroID);
}

// Each case sets a nMacroDir and a file title. `stored` is where the macro file must land, and
// LoadMacrosAtStartup must find the macro again there.
TEST_F(ProfileFiles, ImportedMacrosAreFoundAgainByTheNextStart) {
  struct Case {
    int macroDir;
    const char* title;
    const char* stored;  // where the macro file goes, below the data folder
  } cases[] = {
      {1, "Play", "Mac/Play/Burst.mcf"},
      {0, "Play", "Mac/Burst.mcf"},
      {2, "Play", "Mac/Burst.mcf"},     // only MacroDir 1 reads groups
      {1, "$Play", "Mac/Burst.mcf"},    // a group name the scan skips
      {1, ".Play", "Mac/Burst.mcf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // A fresh data folder for each case keeps earlier macro files from satisfying the later
    // checks.
    fs::remove_all(gVar.dataDir);
    fs::create_directories(gVar.dataDir);
    gVar.nMacroDir = c.macroDir;
    TheMacroList().Clear();
    ProfilePtr rec = Profile(0x42, "Source");
    add_macro(Macro("Burst", 0x1000));
    rec->Ms.Pro8948.Mode[0].Keys[0][2] = MacroKey(0x1000);
    const fs::path file = dir.path() / (std::string(c.title) + ".bkm");
    ASSERT_TRUE(ExportProfile(*rec, file));
    TheMacroList().Clear();
    CProList list(gVar.dataDir);
    OneProfile(list);
    const ProfileImportResult r = ImportProfile(list, file);
    ASSERT_NE(r.profile, nullptr) << testing::PrintToString(Texts());
    EXPECT_TRUE(fs::exists(Data(c.stored)));
    // The next start: the key's macro is there again.
    const uint32_t id = r.profile->Ms.Pro8948.Mode[0].Keys[0][2].dwMacroID;
    LoadMacrosAtStartup();
    EXPECT_TRUE(get_macro_by_id(id).has_value());
    // The export file is removed so the next case, with the same title, starts without it.
    fs::remove(file);
  }
}

TEST_F(ProfileFiles, ImportRefusalsLeaveTheStoreAndMacroFoldersAlone) {
  auto valid = std::make_unique<BkmFile>();
  // memset zeroes every byte, including padding, so Bytes(*valid) is fully defined.
  std::memset(static_cast<void*>(valid.get()), 0, sizeof *valid);
  valid->rec.dwMagic = kProfileMagic;
  valid->rec.dwID = 0x77;
  StMacro other = Macro("x", 5);
  // byMid 9 does not match gVar.nMid = 3 set below. That makes the case that puts this macro in
  // slot 1 a refusal.
  other.byMid = 9;
  other.Macro_Buffer_ID = kSlotKindMacro;
  valid->rec.Ms.Pro8948.Mode[0].Keys[0][0] = MacroKey(5);

  struct Case {
    const char* what;
    std::string fileName;
    std::function<std::string()> bytes;  // nullptr: no file
    std::string message;
  };
  gVar.nMid = 3;
  // Every case builds its bytes from this one valid image, so each changes only the property under
  // test.
  const std::string whole = Bytes(*valid);
  const std::vector<Case> cases = {
      {"one byte short", "Short.bkm", [&] { return whole.substr(0, kBkmFileSize - 1); },
       "Check profile failed."},
      {"one byte long", "Long.bkm", [&] { return whole + "x"; }, "Check profile failed."},
      {"missing", "Missing.bkm", nullptr, "Open profile failed"},
      {"ID 0",
       "Zero.bkm",
       [&] {
         BkmFile b = *valid;
         b.rec.dwID = 0;
         return Bytes(b);
       },
       "This is not a valid profile"},
      {"no magic",
       "Magic.bkm",
       [&] {
         BkmFile b = *valid;
         b.rec.dwMagic = 0;
         return Bytes(b);
       },
       "This is not a valid profile"},
      {"name clash", "Game.bkm", [&] { return whole; }, "exists"},
      {"macro of another model",
       "Model.bkm",
       [&] {
         BkmFile b = *valid;
         const MacroBytes e = encode_stmacro(other);
         std::copy(e.begin(), e.end(), b.macroSlots[1].begin());
         return Bytes(b);
       },
       "This profile is unsupported."},
      {"control character", "Bad\x01name.bkm", [&] { return whole; }, "control character"},
      {"backslash", "a\\b.bkm", [&] { return whole; }, "path separator"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CProList list(gVar.dataDir);
    // Each case starts with a store holding one profile named "gAmE". Afterwards the store must
    // still hold only it, one message must have been shown, and no store file, macro folder or
    // list entry may exist.
    OneProfile(list, "gAmE");
    ui.Clear();
    const fs::path file =
        c.bytes ? dir.Write("in/" + c.fileName, c.bytes()) : dir.path() / "in" / c.fileName;
    const ProfileImportResult r = ImportProfile(list, file);
    EXPECT_EQ(r.profile, nullptr);
    EXPECT_EQ(list.Count(), 1u);
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_THAT(ui.Messages()[0].text, HasSubstr(c.message));
    EXPECT_FALSE(fs::exists(Data("pro.dct")));
    EXPECT_FALSE(fs::exists(Data("Mac3")));
    EXPECT_EQ(TheMacroList().Size(), 0u);
  }
}

// A store already holding kMaxProfiles profiles refuses any import and shows only the "full" text.
TEST_F(ProfileFiles, ImportRefusedWhenTwelveProfilesExist) {
  CProList list(gVar.dataDir);
  for (uint32_t i = 1; i <= kMaxProfiles; ++i)
    list.AddProfile(*Profile(i, Numbered("P", i).c_str()));
  auto image = BuildProfileExport(*Profile(0x99, "x"));
  EXPECT_EQ(ImportProfile(list, WriteBkm("New.bkm", *image)).profile, nullptr);
  EXPECT_THAT(Texts(), ElementsAre("full"));
}

TEST_F(ProfileFiles, OverwriteQuestionDeclinedGivesTheKeysTheirDefaults) {
  ProfilePtr rec = Profile(0x42, "x");
  add_macro(Macro("Keep", 0x500, 0x41));
  add_macro(Macro("Swap", 0x600, 0x42));
  rec->Ms.Pro8948.Mode[1].Keys[2][4] = MacroKey(0x500);
  rec->Kb.Keys[7] = MacroKey(0x500);
  rec->Ms.Pro8948.Mode[0].Keys[0][3] = MacroKey(0x600);
  const auto image = BuildProfileExport(*rec);
  TheMacroList().Clear();

  // The import will name its folder Work after the file title. The lower-case keep.mcf still
  // raises the question for "Keep", so existing files are matched without regard to case.
  const fs::path keep = dir.Write("data/Mac/Work/keep.mcf", "old bytes");
  const fs::path swap = dir.Write("data/Mac/Work/Swap.mcf", "old bytes");
  ui.QueueAnswer(true);   // Swap (mode 1 comes first): replaced
  ui.QueueAnswer(false);  // Keep: declined
  CProList list(gVar.dataDir);
  OneProfile(list);
  const ProfileImportResult r = ImportProfile(list, WriteBkm("Work.bkm", *image));
  ASSERT_NE(r.profile, nullptr);
  const auto msgs = ui.Messages();
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs[0].kind, UiMessage::Kind::YesNo);
  EXPECT_EQ(msgs[0].text, "Macro exists  Swap,  replace?");
  EXPECT_EQ(msgs[1].text, "Macro exists  Keep,  replace?");

  EXPECT_EQ(test::ReadFile(keep), "old bytes");
  // A declined macro is not imported, and its keys get the defaults for their position: mode 1
  // button 4 takes g_defMsKEY[1][4], and keyboard key 7 takes g_defKEY[7].
  EXPECT_EQ(std::memcmp(&r.profile->Ms.Pro8948.Mode[1].Keys[2][4], &g_defMsKEY[1][4],
                        sizeof(KeyItem)), 0);
  EXPECT_EQ(std::memcmp(&r.profile->Kb.Keys[7], &g_defKEY[7], sizeof(KeyItem)), 0);

  // The replaced file is rewritten as exactly one macro record.
  EXPECT_EQ(fs::file_size(swap), kMacroRecordSize);
  const auto swapped = get_macro_by_id(r.profile->Ms.Pro8948.Mode[0].Keys[0][3].dwMacroID);
  ASSERT_TRUE(swapped);
  EXPECT_EQ(MacroName(*swapped), "Swap");
  EXPECT_EQ(TheMacroList().Size(), 1u);
  EXPECT_EQ(r.macrosSaved, 1);
}

// B's old ID equals the first ID the clock draws, so A, imported first, is given B's old ID.
TEST_F(ProfileFiles, NewIdEqualToALaterSlotsOldIdDoesNotCaptureItsKeys) {
  // The first ID the clock gives: 20 ms after 17:25:42.300.
  const uint32_t firstDrawn = (1u << 20) | (25u << 14) | (42u << 8) | (320u % 256);
  ProfilePtr rec = Profile(0x42, "x");
  add_macro(Macro("A", 0x700, 0x41));
  add_macro(Macro("B", firstDrawn, 0x42));
  rec->Ms.Pro8948.Mode[0].Keys[0][0] = MacroKey(0x700);
  rec->Ms.Pro8948.Mode[0].Keys[0][1] = MacroKey(firstDrawn);
  const auto image = BuildProfileExport(*rec);
  TheMacroList().Clear();

  CProList list(gVar.dataDir);
  OneProfile(list);
  const ProfileImportResult r = ImportProfile(list, WriteBkm("Ids.bkm", *image));
  ASSERT_NE(r.profile, nullptr);
  const auto& keys = r.profile->Ms.Pro8948.Mode[0].Keys[0];
  EXPECT_EQ(keys[0].dwMacroID, firstDrawn);
  // B's key must not follow A onto the new ID. Re-pointing keys one macro after another would have
  // captured B's key under A.
  EXPECT_NE(keys[1].dwMacroID, keys[0].dwMacroID);
  EXPECT_EQ(MacroName(*get_macro_by_id(keys[0].dwMacroID)), "A");
  EXPECT_EQ(MacroName(*get_macro_by_id(keys[1].dwMacroID)), "B");
}

TEST_F(ProfileFiles, MacroNamesThatWouldLeaveTheFolderAreNeutralised) {
  ProfilePtr rec = Profile(0x42, "x");
  add_macro(Macro("../../evil", 0x800));
  rec->Ms.Pro8948.Mode[0].Keys[0][0] = MacroKey(0x800);
  const auto image = BuildProfileExport(*rec);
  TheMacroList().Clear();

  CProList list(gVar.dataDir);
  OneProfile(list);
  ASSERT_NE(ImportProfile(list, WriteBkm("Safe.bkm", *image)).profile, nullptr);
  // Path separators in the name become '_', so the file stays inside Mac/Safe and a warning is
  // shown.
  EXPECT_TRUE(fs::exists(Data("Mac/Safe/.._.._evil.mcf")));
  EXPECT_FALSE(fs::exists(dir.path() / "evil.mcf"));
  EXPECT_THAT(Texts(), ElementsAre(HasSubstr("cannot be used as a file name")));
}

// ---- .kyg ------------------------------------------------------------------------------------

TEST_F(ProfileFiles, KeyCfgExportStoresOneCopyPerKeyUnderNewIds) {
  // The key configuration stores one slot per key in mode, then button, order, with a fresh ID
  // each. Mode 0 buttons 0, 3, 7 and 20 fill slots 0 to 3, and mode 2 button 5 fills slot 4. Only
  // layer 0 of each mode is taken.
  ProfilePtr rec = Profile(0x42, "x");
  StMacro shared = Macro("Shared", 0x900);
  shared.dwFlags = kMacroActionsChanged;
  add_macro(shared);
  add_bullet(Macro("Recoil", 0x901));
  for (size_t b : {0, 3, 7, 20}) rec->Ms.Pro8948.Mode[0].Keys[0][b] = MacroKey(0x900);
  rec->Ms.Pro8948.Mode[2].Keys[0][5] = MacroKey(0x901, kFuncTypeRecoil);
  rec->Ms.Pro8948.Mode[1].Keys[1][0] = MacroKey(0x900);  // layer 2 is not exported

  const auto image = BuildKeyCfgExport(*rec);
  EXPECT_EQ(image->dwMagic, kKeyCfgMagic);
  std::set<uint32_t> ids;
  for (size_t i = 0; i < 5; ++i) {
    const StMacro m = Slot(image->macroSlots[i]);
    ASSERT_EQ(m.dwMagic, kMacroMagic);
    EXPECT_EQ(MacroName(m), i < 4 ? "Shared" : "Recoil");
    EXPECT_EQ(m.Macro_Buffer_ID, i < 4 ? kSlotKindMacro : kSlotKindRecoil);
    if (i < 4) {
      // The kMacroActionsChanged flag survives the key-configuration export.
      EXPECT_EQ(m.dwFlags, kMacroActionsChanged);
    }
    ids.insert(m.dwID);
  }
  EXPECT_TRUE(MacroSlotEmpty(image->macroSlots[5]));
  EXPECT_EQ(ids.size(), 5u);
  EXPECT_EQ(ids.count(0x900), 0u);
  // msKeys is indexed [mode][button], so button 3 of mode 0 points at the ID of slot 1.
  EXPECT_EQ(image->msKeys[0][3].dwMacroID, Slot(image->macroSlots[1]).dwID);
  EXPECT_EQ(image->msKeys[2][5].dwMacroID, Slot(image->macroSlots[4]).dwID);
  EXPECT_EQ(image->msKeys[1][0].dwFunc, 0u);
  EXPECT_EQ(rec->Ms.Pro8948.Mode[0].Keys[0][3].dwMacroID, 0x900u);  // the profile stays
}

TEST_F(ProfileFiles, KeyCfgRoundTripBecomesTheDefaultKeysAndRefillsTheMousePart) {
  ProfilePtr rec = Profile(0x42, "x");
  add_macro(Macro("Shared", 0x900));
  for (size_t b : {0, 3, 7, 20}) rec->Ms.Pro8948.Mode[0].Keys[0][b] = MacroKey(0x900);
  rec->Ms.Pro8948.Mode[1].Keys[0][2].dwFunc = kFuncWheelUp;
  const fs::path file = dir.path() / "mine.kyg";
  ASSERT_TRUE(ExportKeyCfg(*rec, file));
  EXPECT_EQ(fs::file_size(file), kKeyCfgFileSize);
  TheMacroList().Clear();

  // The key configuration it replaces could not be used at the last start: it is kept.
  dir.Write("data/keycfg.kyg", "damaged");
  CProList list(gVar.dataDir);
  OneProfile(list);
  const KeyCfgImportResult r = ImportKeyCfg(list, file);
  ASSERT_TRUE(r.ok) << testing::PrintToString(Texts());
  ASSERT_EQ(Texts().size(), 1u);
  EXPECT_THAT(Texts()[0], HasSubstr("keycfg.kyg could not be used (it has 7 bytes"));
  EXPECT_THAT(Texts()[0], HasSubstr("it was kept as " + Data("keycfg.kyg.damaged-").string()));
  // The four copies are one macro: one file, one list entry, every key on its ID.
  EXPECT_EQ(r.macrosSaved, 1);
  // Key-configuration macros are saved under OrgMac, not under a profile folder.
  EXPECT_TRUE(fs::exists(Data("OrgMac/Shared.mcf")));
  ASSERT_EQ(TheMacroList().Size(), 1u);
  const uint32_t id = TheMacroList().Snapshot()[0].dwID;
  for (size_t b : {0, 3, 7, 20}) {
    EXPECT_EQ(g_defMsKEY[0][b].dwMacroID, id);
    EXPECT_EQ(g_defMsKEY[0][b].dwMatrixInx, b + 1);  // the sensor's positions stay
  }
  EXPECT_EQ(g_defMsKEY[1][2].dwFunc, kFuncWheelUp);

  const ProfileRecord* cur = list.Current();
  // The import also rewrites the current profile's mouse keys, on every layer, from the new
  // defaults.
  for (size_t layer = 0; layer < kMsKeyLayers; ++layer)
    EXPECT_EQ(cur->Ms.Pro8948.Mode[0].Keys[layer][7].dwMacroID, id);
  EXPECT_EQ(fs::file_size(Data("pro.dct")), kProStoreSize);

  // The next start reads keycfg.kyg for its default keys.
  ASSERT_EQ(fs::file_size(Data("keycfg.kyg")), kKeyCfgFileSize);
  const MsKeyTables imported = g_defMsKEY;
  g_defMsKEY = {};
  // BuildDefMsKeys reads keycfg.kyg from the data folder, so the imported keys persist to the next
  // start.
  BuildDefMsKeys(nullptr, 0, gVar.dataDir);
  EXPECT_EQ(g_defMsKEY[0][3].dwMacroID, id);
  EXPECT_EQ(g_defMsKEY[1][2].dwFunc, imported[1][2].dwFunc);
  TheMacroList().Clear();
  LoadMacrosAtStartup();
  EXPECT_TRUE(get_macro_by_id(id));
}

TEST_F(ProfileFiles, KeyCfgIdNamingAnotherMacroIsDrawnAgain) {
  ProfilePtr rec = Profile(0x42, "x");
  add_macro(Macro("Mine", 0x900));
  rec->Ms.Pro8948.Mode[0].Keys[0][0] = MacroKey(0x900);
  auto image = BuildKeyCfgExport(*rec);
  const uint32_t fileId = Slot(image->macroSlots[0]).dwID;
  TheMacroList().Clear();
  // A different macro already uses the file's ID here, so the import must draw a new one and leave
  // "Other" alone.
  add_macro(Macro("Other", fileId, 0x50));  // already used here by a different macro

  CProList list(gVar.dataDir);
  OneProfile(list);
  ASSERT_TRUE(ImportKeyCfg(list, dir.Write("k.kyg", Bytes(*image))).ok);
  EXPECT_NE(g_defMsKEY[0][0].dwMacroID, fileId);
  const auto m = get_macro_by_id(g_defMsKEY[0][0].dwMacroID);
  ASSERT_TRUE(m);
  EXPECT_EQ(MacroName(*m), "Mine");
  EXPECT_EQ(MacroName(*get_macro_by_id(fileId)), "Other");
}

TEST_F(ProfileFiles, KeyCfgImportRefusals) {
  KeyCfgFile bad{};
  bad.dwMagic = 0x12345678;
  KeyCfgFile good{};
  good.dwMagic = kKeyCfgMagic;
  const std::string goodBytes = Bytes(good);
  struct Case {
    const char* what;
    std::string bytes;
    bool exists;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"missing", "", false, "Open keycfg failed"},
      {"short", goodBytes.substr(0, kKeyCfgFileSize - 1), true, "Read keycfg failed."},
      {"no magic", Bytes(bad), true, "This is not a valid keycfg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui.Clear();
    CProList list(gVar.dataDir);
    OneProfile(list);
    const fs::path file = c.exists ? dir.Write("k.kyg", c.bytes) : dir.path() / "none.kyg";
    EXPECT_FALSE(ImportKeyCfg(list, file).ok);
    EXPECT_THAT(Texts(), ElementsAre(c.message));
    // A refused key configuration writes neither keycfg.kyg nor the store.
    EXPECT_FALSE(fs::exists(Data("keycfg.kyg")));
    EXPECT_FALSE(fs::exists(Data("pro.dct")));
  }
  // A macro whose file cannot be written: its keys would call nothing after the next start.
  ProfilePtr rec = Profile(0x42, "x");
  add_macro(Macro("Mine", 0x900));
  rec->Ms.Pro8948.Mode[0].Keys[0][0] = MacroKey(0x900);
  const auto image = BuildKeyCfgExport(*rec);
  // A plain file where the OrgMac folder belongs makes saving the macro fail, and then the whole
  // import is refused.
  dir.Write("data/OrgMac", "a file where the folder belongs");
  ui.Clear();
  CProList list(gVar.dataDir);
  OneProfile(list);
  EXPECT_FALSE(ImportKeyCfg(list, dir.Write("k.kyg", Bytes(*image))).ok);
  EXPECT_THAT(Texts(), ElementsAre(HasSubstr("the key configuration was not imported")));
  EXPECT_FALSE(fs::exists(Data("keycfg.kyg")));
}

// ---- Bytes instead of files -------------------------------------------------------------------

TEST_F(ProfileFiles, ImportOfBytesActsAsTheImportOfAFileHoldingThem) {
  ProfilePtr rec = Profile(0x42, "x");
  add_macro(Macro("Shot", 0x900));
  rec->Ms.Pro8948.Mode[0].Keys[0][1] = MacroKey(0x900);
  const std::string bkm = Bytes(*BuildProfileExport(*rec));
  const std::string kyg = Bytes(*BuildKeyCfgExport(*rec));
  // The default tables are kept so each run can restore them; a taken key configuration replaces
  // them.
  const MsKeyTables defaults = g_defMsKEY;

  struct Case {
    const char* what;
    bool keyCfg;
    std::string bytes;
    bool taken;
    std::vector<std::string> texts;
  };
  const std::vector<Case> cases = {
      {"profile", false, bkm, true, {}},
      {"profile one byte short", false, bkm.substr(1), false, {"Check profile failed."}},
      {"profile one byte long", false, bkm + "x", false, {"Check profile failed."}},
      {"key configuration", true, kyg, true, {}},
      {"key configuration one byte short", true, kyg.substr(1), false, {"Read keycfg failed."}},
      {"key configuration with more after it", true, kyg + "tail", true, {}},
  };
  struct Outcome {
    bool taken = false;
    std::vector<std::string> texts;
    std::vector<std::string> files;  // below the data folder
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = dir.Write(c.keyCfg ? "in/Traveller.kyg" : "in/Traveller.bkm", c.bytes);
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(c.bytes.data()),
                                         c.bytes.size());
    // Each run resets the data folder, macro list, default keys and messages, so the file path and
    // the byte path start from the same state.
    const auto run = [&](bool fromFile) {
      fs::remove_all(gVar.dataDir);
      fs::create_directories(gVar.dataDir);
      TheMacroList().Clear();
      g_defMsKEY = defaults;
      ui.Clear();
      CProList list(gVar.dataDir);
      OneProfile(list);
      Outcome o;
      if (c.keyCfg) {
        o.taken = (fromFile ? ImportKeyCfg(list, file) : ImportKeyCfgBytes(list, bytes)).ok;
      } else {
        const ProfileImportResult r =
            fromFile ? ImportProfile(list, file) : ImportProfileBytes(list, bytes, "Traveller");
        o.taken = r.profile != nullptr;
        if (o.taken) {
          EXPECT_EQ(ProfileName(*r.profile), "Traveller");
        }
      }
      o.texts = Texts();
      // Every file and folder under the data folder is listed relative to it and sorted, so both
      // paths must produce the same tree.
      for (const auto& e : fs::recursive_directory_iterator(gVar.dataDir))
        o.files.push_back(fs::relative(e.path(), gVar.dataDir).string());
      std::sort(o.files.begin(), o.files.end());
      return o;
    };
    const Outcome fromFile = run(true);
    const Outcome fromBytes = run(false);
    EXPECT_EQ(fromBytes.taken, c.taken);
    EXPECT_EQ(fromBytes.texts, c.texts);
    EXPECT_EQ(fromFile.taken, fromBytes.taken);
    EXPECT_EQ(fromFile.texts, fromBytes.texts);
    EXPECT_EQ(fromFile.files, fromBytes.files);
    // A refused import leaves the data folder empty, and a taken one writes at least one file.
    EXPECT_EQ(fromBytes.files.empty(), !c.taken);
  }
}

}  // namespace
}  // namespace varnel
