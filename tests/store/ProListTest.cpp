// The profile store on a temporary data folder, a virtual clock and a recording UI port.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "config/AppConfig.h"
#include "config/KbKeys.h"
#include "config/LangText.h"
#include "device/DeviceObjectParts.h"
#include "device/HidDev.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/UiPort.h"
#include "store/ProList.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A profile as the file holds it.
ProfilePtr Rec(uint32_t id, const char* name) {
  // Starts from an all-zero record and sets the magic and ID, which the loader checks: the
  // damaged-store test shows that a slot with magic 0 or ID 0 is dropped, while valid slots keep
  // their order.
  ProfilePtr rec = MakeZeroProfile();
  rec->dwMagic = kProfileMagic;
  rec->dwID = id;
  SetProfileName(*rec, name);
  return rec;
}

// Builds a store file of exactly kProStoreSize bytes, with slot i copied to offset i *
// kProfileRecordSize and null or missing slots left as zero bytes. For example, five slots fill
// records 0 to 4 and leave the rest of the store zero.
std::string Image(const std::vector<ProfilePtr>& slots) {
  std::string bytes(kProStoreSize, '\0');
  for (size_t i = 0; i < slots.size(); ++i)
    if (slots[i]) std::memcpy(bytes.data() + i * kProfileRecordSize, slots[i].get(), kProfileRecordSize);
  return bytes;
}

std::string IdBytes(uint32_t id) { return std::string(reinterpret_cast<const char*>(&id), 4); }

class ProStore : public ::testing::Test {
 protected:
  // The clock and UI scopes take members declared before them, so clock and ui are built first.
  // The data folder is made fresh inside the temporary directory for each test.
  ProStore() : clockScope(clock), uiScope(ui) {
    gVar = GVar{};
    // With three as the profile count, InitProfiles without a usable store yields exactly "Profile
    // 1" to "Profile 3".
    gVar.nProfileNum = 3;
    gVar.dataDir = dir.path() / "data";
    fs::create_directories(gVar.dataDir);
    // The language texts are reset and then set to short markers so that recorded UI messages can
    // be matched exactly; the delete prompt, last-profile and name-exists texts appear below as
    // "delete?", "last" and "exists".
    ResetLangText();
    tc_proname = "Profile";
    tc_tips3 = "full";
    tc_tips3_invalid = "invalid";
    tc_msg[5] = "delete?";
    tc_msg[7] = "last";
    tc_msg[19] = "exists";
    // Log lines are gathered under logMutex because Logged reads the same vector.
    SetDebuggerOutput([this](std::string_view text) {
      std::lock_guard lock(logMutex);
      log.emplace_back(text);
    });
    // Installs the log backend so that messages reach the debugger output collected above; the
    // destructor installs 0 again.
    InstallLogBackend(1, {});
  }
  // Undoes the constructor: the log backend and the callback that captures this are removed first,
  // then the texts and gVar are reset so the next test starts from defaults.
  ~ProStore() override {
    InstallLogBackend(0, {});
    SetDebuggerOutput(nullptr);
    ResetLangText();
    gVar = GVar{};
  }

  fs::path Data(const char* name) const { return gVar.dataDir / name; }
  std::vector<std::string> Names(const CProList& list) const {
    std::vector<std::string> names;
    // Names follow the list's own record order, so a comparison also checks order.
    for (const ProfilePtr& rec : list.Records()) names.push_back(ProfileName(*rec));
    return names;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    // Message texts in the order the UI port received them; ui.Clear empties this between steps.
    for (const UiMessage& m : ui.Messages()) texts.push_back(m.text);
    return texts;
  }
  bool Logged(const std::string& text) {
    std::lock_guard lock(logMutex);
    for (const std::string& line : log)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  // dir is declared first, so it is destroyed last and outlives every list that writes into it.
  test::TempDir dir;
  // The profile IDs and the time suffix in the names of kept-aside files are both built from this
  // clock's local time.
  VirtualClock clock{{2026, 3, 4, 17, 25, 42, 300}};
  ScopedClock clockScope;
  RecordingUiPort ui;
  ScopedUiPort uiScope;
  std::mutex logMutex;
  std::vector<std::string> log;
};

// On a first start no files exist: InitProfiles builds the numbered defaults, makes the first
// current, and writes nothing until Save.
TEST_F(ProStore, FirstStartCreatesNumberedDefaultsAndWritesOnlyAtTheFirstSave) {
  CProList list;
  ProfileRecord* cur = list.InitProfiles();
  EXPECT_THAT(Names(list), ElementsAre("Profile 1", "Profile 2", "Profile 3"));
  ASSERT_NE(cur, nullptr);
  EXPECT_EQ(cur, list.At(0));
  EXPECT_FALSE(fs::exists(Data("pro.dct")));
  EXPECT_FALSE(fs::exists(Data("curid.dct")));

  list.Save();
  // Save writes a full-size store and puts the current profile's ID into curid.dct.
  EXPECT_EQ(fs::file_size(Data("pro.dct")), kProStoreSize);
  EXPECT_EQ(test::ReadFile(Data("curid.dct")), IdBytes(cur->dwID));

  CProList again;
  again.InitProfiles();
  EXPECT_THAT(Names(again), ElementsAre("Profile 1", "Profile 2", "Profile 3"));
  EXPECT_EQ(again.Current()->dwID, cur->dwID);
  // The whole record is compared byte for byte, so the save and load round trip keeps every field.
  EXPECT_EQ(std::memcmp(again.At(1), list.At(1), kProfileRecordSize), 0);
}

// Slot 2 has magic 0 and slot 4 has ID 0, so only three of the five slots are valid.
TEST_F(ProStore, DamagedStoresLoseOnlyWhatIsDamaged) {
  std::vector<ProfilePtr> slots;
  slots.push_back(Rec(0x11, "one"));
  slots.push_back(Rec(0x22, "two"));
  slots.push_back(Rec(0x33, "bad magic"));
  slots.back()->dwMagic = 0;
  slots.push_back(Rec(0x44, "four"));
  slots.push_back(Rec(0, "zero id"));
  const std::string image = Image(slots);

  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> names;
  };
  // Any file size other than kProStoreSize, including one byte more or less or an empty file,
  // loads no profile at all.
  const std::vector<Case> cases = {
      {"valid slots around a gap", image, {"one", "two", "four"}},
      {"one byte short", image.substr(0, kProStoreSize - 1), {}},
      {"one byte long", image + '\0', {}},
      {"empty file", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Write("data/pro.dct", c.bytes);
    CProList list;
    // LoadProfiles returns the number of valid records it kept.
    EXPECT_EQ(list.LoadProfiles(), static_cast<int>(c.names.size()));
    EXPECT_EQ(Names(list), c.names);
  }
  EXPECT_TRUE(Logged("Profile has wrong size"));

  // A wrong size gives the defaults; the gap is closed when the list is saved back.
  dir.Write("data/pro.dct", image.substr(1));
  // When the store has the wrong size, InitProfiles falls back to the numbered defaults.
  CProList defaults;
  defaults.InitProfiles();
  EXPECT_THAT(Names(defaults), ElementsAre("Profile 1", "Profile 2", "Profile 3"));

  dir.Write("data/pro.dct", image);
  CProList list;
  list.LoadProfiles();
  // Saving packs the valid records together: "four", taken from image slot 3, is written to slot
  // 2, and the nine slots after it are zero, which makes twelve slots in all.
  ASSERT_TRUE(list.SaveProfiles());
  const std::string saved = test::ReadFile(Data("pro.dct"));
  ASSERT_EQ(saved.size(), kProStoreSize);
  EXPECT_EQ(saved.substr(2 * kProfileRecordSize, kProfileRecordSize),
            image.substr(3 * kProfileRecordSize, kProfileRecordSize));
  EXPECT_EQ(saved.substr(3 * kProfileRecordSize), std::string(9 * kProfileRecordSize, '\0'));
}

TEST_F(ProStore, MissingStoreLogsTheOpenError) {
  CProList list;
  EXPECT_EQ(list.LoadProfiles(), 0);
  // The error code of the failed open is logged; 2 is the POSIX value for a file that does not
  // exist.
  EXPECT_TRUE(Logged("Open pro file err=2"));
  // When curid.dct is missing, LoadCurId gives 0.
  EXPECT_EQ(list.LoadCurId(), 0u);
}

// Each out-of-range field below is written to the file as it stands, and every one must come back
// within range after loading.
TEST_F(ProStore, RecordsFromTheFileAreMadeSafeToIndex) {
  std::vector<ProfilePtr> slots;
  slots.push_back(Rec(0x11, "x"));
  ProfileRecord& r = *slots.back();
  // The name and sound arrays are filled with no terminator; after loading they read back one unit
  // shorter, with 19 and 259 characters.
  std::fill(r.szName.begin(), r.szName.end(), u'A');  // no terminator
  std::fill(r.szSound.begin(), r.szSound.end(), u'B');
  // A mode of 7 and a current layer of 5 are out of range and are reset to 0; layer 4 stays, so 4
  // is the highest layer kept.
  r.Ms.Pro8948.nMode = 7;
  r.Ms.Pro8948.Mode[1].nCurLayer = 5;
  r.Ms.Pro8948.Mode[2].nCurLayer = 4;
  r.Kb.nCurLayer = 3;
  // Effect 11 is past the last pad effect (OFF is 10), so it is reset to 0.
  r.Pad.dwCurEffect = 11;
  r.Kb.Keys[5].dwFunc = 0x02000041;  // other bytes stay
  // This profile repeats ID 0x11; loading gives it 0x12, and Find(0x11) still reaches the first
  // one.
  slots.push_back(Rec(0x11, "same id"));
  dir.Write("data/pro.dct", Image(slots));

  CProList list;
  ASSERT_EQ(list.LoadProfiles(), 2);
  const ProfileRecord& a = *list.At(0);
  EXPECT_EQ(ProfileName(a), std::string(19, 'A'));
  EXPECT_EQ(ProfileSound(a), std::string(259, 'B'));
  EXPECT_EQ(a.Ms.Pro8948.nMode, 0u);
  EXPECT_EQ(a.Ms.Pro8948.Mode[1].nCurLayer, 0u);
  EXPECT_EQ(a.Ms.Pro8948.Mode[2].nCurLayer, 4u);
  EXPECT_EQ(a.Kb.nCurLayer, 0u);
  EXPECT_EQ(a.Pad.dwCurEffect, 0u);
  EXPECT_EQ(a.Kb.Keys[5].dwFunc, 0x02000041u);
  // A repeated ID is replaced, so both profiles can be told apart.
  EXPECT_EQ(list.At(1)->dwID, 0x12u);
  EXPECT_EQ(list.Find(0x11), list.At(0));
}

// Every case stores the same two profiles; only curid.dct varies between them.
TEST_F(ProStore, CurrentProfileComesFromCurIdOrIsTheFirst) {
  std::vector<ProfilePtr> slots;
  slots.push_back(Rec(0x11, "one"));
  slots.push_back(Rec(0x22, "two"));
  dir.Write("data/pro.dct", Image(slots));
  struct Case {
    const char* what;
    std::optional<std::string> curid;
    uint32_t current;
  };
  const Case cases[] = {
      {"known id", IdBytes(0x22), 0x22},
      {"unknown id", IdBytes(0x99), 0x11},
      {"short file", std::string("\x22", 1), 0x11},
      {"no curid.dct: the stored profiles stay", std::nullopt, 0x11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The file is removed first so that a case without curid.dct does not see the previous case's
    // file.
    fs::remove(Data("curid.dct"));
    if (c.curid) dir.Write("data/curid.dct", *c.curid);
    CProList list;
    ASSERT_NE(list.InitProfiles(), nullptr);
    EXPECT_THAT(Names(list), ElementsAre("one", "two"));
    EXPECT_EQ(list.Current()->dwID, c.current);
  }
}

TEST_F(ProStore, ProfilesOfAnotherKeyboardLayoutAreReplaced) {
  // The default key table is set up so that five keys carry kFuncLayoutKey, matching nUIKeyNum; a
  // stored profile that copies this table matches the layout.
  gVar.nKbFw = 22;
  g_defKEY = {};
  for (size_t i = 0; i < 5; ++i) g_defKEY[i].dwFunc = kFuncLayoutKey;
  gVar.Kb.nUIKeyNum = 5;

  std::vector<ProfilePtr> slots;
  slots.push_back(Rec(0x11, "mine"));
  slots.back()->Kb.Keys = g_defKEY;
  dir.Write("data/pro.dct", Image(slots));
  dir.Write("data/curid.dct", IdBytes(0x11));
  {
    CProList list;
    list.InitProfiles();
    EXPECT_THAT(Names(list), ElementsAre("mine"));
  }
  // The configuration gained a key since the profiles were saved.
  g_defKEY[5].dwFunc = kFuncLayoutKey;
  gVar.Kb.nUIKeyNum = 6;
  CProList list;
  list.InitProfiles();
  EXPECT_THAT(Names(list), ElementsAre("Profile 1", "Profile 2", "Profile 3"));
  EXPECT_EQ(CountKbKeysWithFunc(*list.At(0)), 6);
  EXPECT_TRUE(Logged("Ref diff layout: nKeyNum=5, gVar.Kb.nUIKeyNum=6"));
  // g_defKEY is global and the fixture does not reset it, so the test clears it itself.
  g_defKEY = {};
}

TEST_F(ProStore, IdsFollowTheClockAndAreNeverZeroOrRepeated) {
  // 17:25:42.300 + the 20 ms pause: (17 mod 16) << 20 | 25 << 14 | 42 << 8 | (320 mod 256).
  EXPECT_EQ(MakeProfileId(clock), (1u << 20) | (25u << 14) | (42u << 8) | 64u);
  // There is exactly one 20 ms pause, and the time read after it gives the 320 ms used above.
  EXPECT_THAT(clock.Sleeps(), ElementsAre(20u));

  CProList list;
  // Each draw pauses 20 ms first, which moves the virtual clock, so two draws in a row differ.
  const uint32_t a = list.NewProfileId();
  const uint32_t b = list.NewProfileId();
  EXPECT_NE(a, b);

  // At 16:00:00 less the pause the first ID would be 0; it is drawn again 20 ms later.
  clock.SetLocal({2026, 3, 4, 15, 59, 59, 980});
  // The second draw, at 16:00:00.020, gives 0 << 20 | 0 << 14 | 0 << 8 | 20, which is 20.
  EXPECT_EQ(list.NewProfileId(), 20u);

  // An ID already in the list is drawn again.
  clock.SetLocal({2026, 3, 4, 12, 0, 0, 0});
  // At 12:00:00.000 plus the pause this ID is 12 << 20 | 20; the clock is then set back so that
  // NewProfileId's first draw equals this used ID and has to be drawn again.
  const uint32_t taken = MakeProfileId(clock);
  ASSERT_NE(list.AddProfile(*Rec(taken, "taken")), nullptr);
  clock.SetLocal({2026, 3, 4, 12, 0, 0, 0});
  const uint32_t next = list.NewProfileId();
  EXPECT_NE(next, taken);
  EXPECT_NE(next, 0u);

  // A copy with ID 0 or a used ID is added under a new one.
  ProfileRecord* zero = list.AddProfile(*Rec(0, "zero"));
  ProfileRecord* twin = list.AddProfile(*Rec(taken, "twin"));
  ASSERT_NE(zero, nullptr);
  ASSERT_NE(twin, nullptr);
  // A set shows that the IDs are unique: its size matches Count only if no ID repeats, and 0 is
  // never among them.
  std::set<uint32_t> ids;
  for (const ProfilePtr& rec : list.Records()) ids.insert(rec->dwID);
  EXPECT_EQ(ids.size(), list.Count());
  EXPECT_EQ(ids.count(0), 0u);
}

TEST_F(ProStore, NewDeleteAndTheirLimits) {
  CProList list;
  list.InitProfiles();
  for (int i = 4; i <= 12; ++i)
    ASSERT_NE(list.CreateProfile("P" + std::to_string(i)), nullptr) << i;
  EXPECT_EQ(list.Count(), 12u);
  EXPECT_EQ(ProfileName(*list.Current()), "P12");
  EXPECT_EQ(test::ReadFile(Data("curid.dct")), IdBytes(list.Current()->dwID));

  // Both ways of adding a thirteenth profile are refused, and a single "full" text is recorded.
  EXPECT_EQ(list.CreateProfile("P13"), nullptr);
  EXPECT_EQ(list.AddProfile(*Rec(0x77, "thirteenth")), nullptr);
  EXPECT_THAT(Texts(), ElementsAre("full"));
  EXPECT_EQ(list.Count(), 12u);

  // Delete asks; "no" keeps the profile.
  const uint32_t current = list.Current()->dwID;
  ui.Clear();
  // DeleteProfile asks through the UI port and takes the next queued answer; "no" leaves the
  // profile and returns false.
  ui.QueueAnswer(false);
  EXPECT_FALSE(list.DeleteProfile(current));
  EXPECT_EQ(list.Count(), 12u);
  ui.QueueAnswer(true);
  EXPECT_TRUE(list.DeleteProfile(current));
  EXPECT_EQ(list.Count(), 11u);
  // Deleting the current profile makes the first one current.
  EXPECT_EQ(list.Current(), list.At(0));
  EXPECT_THAT(Texts(), ElementsAre("delete?", "delete?"));

  // Deleting another profile keeps the current one.
  ui.QueueAnswer(true);
  ASSERT_TRUE(list.SetAsCurProfile(list.At(3)->dwID));
  const uint32_t keep = list.Current()->dwID;
  EXPECT_TRUE(list.DeleteProfile(list.At(1)->dwID));
  EXPECT_EQ(list.Current()->dwID, keep);

  // Every delete needs its own queued answer.
  while (list.Count() > 1) {
    ui.QueueAnswer(true);
    ASSERT_TRUE(list.DeleteProfile(list.At(0)->dwID));
  }
  ui.Clear();
  // The last profile cannot be deleted: no question is asked, and only the "last" text appears.
  EXPECT_FALSE(list.DeleteProfile(list.At(0)->dwID));
  EXPECT_THAT(Texts(), ElementsAre("last"));

  CProList reloaded;
  // Each delete was saved, so a fresh list finds one profile on disk.
  EXPECT_EQ(reloaded.LoadProfiles(), 1);
}

TEST_F(ProStore, NameRulesOfNewAndRename) {
  CProList list;
  list.InitProfiles();
  const uint32_t id = list.At(0)->dwID;
  struct Case {
    const char* name;
    const char* message;  // nullptr: accepted
    const char* stored;
  };
  // The cases run in order on one profile, so each rename starts from the name the previous
  // accepted case stored. A trailing ".bkm" is dropped, ".bkm" alone is refused, names are
  // compared without regard to case against other profiles only, and names are cut to 19
  // characters: "A name of more than" is 19 long.
  const Case renames[] = {
      {"", "invalid", nullptr},
      {"a/b", "invalid", nullptr},
      {"a\\b", "invalid", nullptr},
      {"a-b", "invalid", nullptr},
      {"what?", "invalid", nullptr},
      {"x#", "invalid", nullptr},
      {"tab\there", "invalid", nullptr},
      {".bkm", "invalid", nullptr},
      {"PROFILE 2", "exists", nullptr},
      {"PROFILE 1", nullptr, "PROFILE 1"},  // its own name in other letters
      {"Game.v2.bkm", nullptr, "Game.v2"},
      {"\xc3\xa9t\xc3\xa9", nullptr, "\xc3\xa9t\xc3\xa9"},
      {"A name of more than nineteen", nullptr, "A name of more than"},
  };
  for (const Case& c : renames) {
    SCOPED_TRACE(c.name);
    ui.Clear();
    // The name is kept so that a refused rename can be shown to leave it unchanged.
    const std::string before = ProfileName(*list.Find(id));
    const bool ok = list.RenameProfile(id, c.name);
    EXPECT_EQ(ok, c.message == nullptr);
    if (c.message) {
      EXPECT_THAT(Texts(), ElementsAre(c.message));
      EXPECT_EQ(ProfileName(*list.Find(id)), before);
    } else {
      EXPECT_THAT(Texts(), ElementsAre());
      EXPECT_EQ(ProfileName(*list.Find(id)), c.stored);
    }
  }

  // "A name of more than twenty" is cut to the same 19 characters that the last rename stored, so
  // it counts as existing; a control character is refused; an accepted name becomes current.
  const Case creates[] = {
      {"", "invalid", nullptr},
      {"bell\a", "invalid", nullptr},
      {"PROFILE 3", "exists", nullptr},
      {"A name of more than twenty", "exists", nullptr},  // the same 19 characters
      {"Fast-Mode", nullptr, "Fast-Mode"},
  };
  for (const Case& c : creates) {
    SCOPED_TRACE(c.name);
    ui.Clear();
    const size_t count = list.Count();
    const ProfileRecord* rec = list.CreateProfile(c.name);
    EXPECT_EQ(rec != nullptr, c.message == nullptr);
    if (c.message) {
      EXPECT_THAT(Texts(), ElementsAre(c.message));
      EXPECT_EQ(list.Count(), count);
    } else {
      EXPECT_EQ(ProfileName(*rec), c.stored);
      EXPECT_EQ(list.Current(), rec);
    }
  }
}

// A device seam that reports a mouse and a pad but no keyboard. LoadMsDefault leaves a marker
// report rate, LoadPadDefault records the call and then uses the base defaults, and the wireless
// answer is set by each case.
class FakeDevices : public ProfileDevices {
 public:
  bool HasMouse() const override { return true; }
  bool HasKeyboard() const override { return false; }
  bool HasPad() const override { return true; }
  void LoadMsDefault(ProfileRecord& rec) override {
    calls.push_back("ms");
    rec.Ms.Pro8948.Mode[0].dwReportRate = 0x1000;
  }
  void LoadPadDefault(ProfileRecord& rec) override {
    calls.push_back("pad");
    ProfileDevices::LoadPadDefault(rec);
  }
  std::optional<bool> MouseWireless() const override { return wireless; }
  std::vector<std::string> calls;
  std::optional<bool> wireless;
};

TEST_F(ProStore, DevicePartsComeFromTheDeviceSeam) {
  FakeDevices devices;
  CProList list({}, &devices);
  // NewProfile calls the mouse and pad defaults in that order and skips the keyboard, which the
  // seam reports absent.
  ProfilePtr rec = list.NewProfile("x");
  EXPECT_THAT(devices.calls, ElementsAre("ms", "pad"));
  EXPECT_EQ(rec->dwMagic, kProfileMagic);
  EXPECT_EQ(rec->Ms.Pro8948.Mode[0].dwReportRate, 0x1000u);
  // Effect 10 holds the base pad defaults' colour mask, which shows that the base loader ran.
  EXPECT_EQ(rec->Pad.Eft[10].dwColorMask, 0xFFFFu);

  // Reset keeps name, ID and sound, and refills only the part asked for.
  ProfileRecord* added = list.AddProfile(*rec);
  SetProfileSound(*added, "/a/DrvSound.wav");
  added->Ms.Pro8948.Mode[0].dwReportRate = 0x125;
  added->Pad.Eft[0].dwParam[0] = 9;
  // Only the pad part is refilled: the pad parameter returns to its default of 2, while the
  // changed report rate stays.
  EXPECT_TRUE(list.ResetProfilePart(added->dwID, ProfilePart::Pad));
  EXPECT_EQ(added->Pad.Eft[0].dwParam[0], 2u);
  EXPECT_EQ(added->Ms.Pro8948.Mode[0].dwReportRate, 0x125u);
  // A part the seam reports absent cannot be reset, and false is returned.
  EXPECT_FALSE(list.ResetProfilePart(added->dwID, ProfilePart::Keyboard));
  EXPECT_EQ(ProfileName(*added), "x");
  EXPECT_EQ(ProfileSound(*added), "/a/DrvSound.wav");
  EXPECT_EQ(list.Find(rec->dwID), added);
}

TEST_F(ProStore, SetAsCurProfileSetsTheModeOfTheConnectedMouse) {
  FakeDevices devices;
  CProList list({}, &devices);
  ProfileRecord* a = list.AddProfile(*Rec(0x11, "a"));
  a->Ms.Pro8948.nMode = 2;
  // AddProfile does not make a profile current, and an unknown ID leaves the list with no current
  // profile.
  EXPECT_FALSE(list.SetAsCurProfile(0x99));
  EXPECT_EQ(list.Current(), nullptr);
  EXPECT_TRUE(Logged("SetAsCurProfile(0x99), pFile=0"));

  struct Case {
    std::optional<bool> wireless;
    int32_t singleMode;
    uint32_t mode;
  };
  // With no wireless answer the stored mode stays 2; wireless gives 1 and cable gives 0; with
  // nSingleMode set to 1, mode 0 is used even when wireless.
  const Case cases[] = {{std::nullopt, 0, 2}, {true, 0, 1}, {false, 0, 0}, {true, 1, 0}};
  for (const Case& c : cases) {
    a->Ms.Pro8948.nMode = 2;
    devices.wireless = c.wireless;
    gVar.Ms.nSingleMode = c.singleMode;
    EXPECT_TRUE(list.SetAsCurProfile(0x11));
    EXPECT_EQ(a->Ms.Pro8948.nMode, c.mode);
    EXPECT_EQ(list.Current(), a);
  }
  EXPECT_TRUE(Logged("SetAsCurProfile(0x11), pFile->Ms.Pro8948.nMode=0"));
}

// A device object of one slot: writes its mark into the record and reports its connection.
class FakeDevObject final : public CHidDev {
 public:
  FakeDevObject(std::vector<std::string>& calls, std::string name, size_t offset)
      : m_calls(calls), m_name(std::move(name)), m_offset(offset) {}
  void LoadDefault(ProfileRecord& record) override {
    m_calls.push_back(m_name);
    // Writes 0xA5 at a chosen byte offset of the record, so a test can see which part each object
    // filled.
    reinterpret_cast<uint8_t*>(&record)[m_offset] = 0xA5;
  }
  HidHandle GetHandle() const override { return handle; }
  int IsWireless() const override { return wireless; }

  HidHandle handle = kNullHidHandle;
  int wireless = 0;

 private:
  std::vector<std::string>& m_calls;
  std::string m_name;
  size_t m_offset;
};

TEST_F(ProStore, DeviceObjectsFillTheirPartsAndTellTheMouseConnection) {
  std::vector<std::string> calls;
  // Each offset lies a few bytes inside the part that the named object owns.
  FakeDevObject mouse(calls, "mouse", kMsOffset + 8), keyboard(calls, "keyboard", kKbOffset + 4),
      pad(calls, "pad", kPadOffset + 4);
  // DeviceObjectParts takes the mouse, keyboard and pad objects in that order; a null stands for
  // an absent device.
  DeviceObjectParts parts(&mouse, &keyboard, &pad);
  CProList list({}, &parts);
  ProfilePtr rec = list.NewProfile("x");
  EXPECT_THAT(calls, ElementsAre("mouse", "keyboard", "pad"));
  const auto* bytes = reinterpret_cast<const uint8_t*>(rec.get());
  EXPECT_EQ(bytes[kMsOffset + 8], 0xA5);
  EXPECT_EQ(bytes[kKbOffset + 4], 0xA5);
  EXPECT_EQ(bytes[kPadOffset + 4], 0xA5);

  calls.clear();
  DeviceObjectParts mouseOnly(&mouse, nullptr, nullptr);
  CProList onlyMouse({}, &mouseOnly);
  onlyMouse.NewProfile("y");
  EXPECT_THAT(calls, ElementsAre("mouse"));
  ProfileRecord* a = onlyMouse.AddProfile(*Rec(0x11, "a"));
  // With no pad object the pad part cannot be reset.
  EXPECT_FALSE(onlyMouse.ResetProfilePart(0x11, ProfilePart::Pad));

  // Not connected: the mode stays; connected: wireless gives mode 2 (nMode 1), cable mode 1.
  a->Ms.Pro8948.nMode = 2;
  onlyMouse.SetAsCurProfile(0x11);
  EXPECT_EQ(a->Ms.Pro8948.nMode, 2u);
  // A handle other than kNullHidHandle counts as connected.
  mouse.handle = 0x100;
  mouse.wireless = 1;
  onlyMouse.SetAsCurProfile(0x11);
  EXPECT_EQ(a->Ms.Pro8948.nMode, 1u);
  mouse.wireless = 0;
  onlyMouse.SetAsCurProfile(0x11);
  EXPECT_EQ(a->Ms.Pro8948.nMode, 0u);
}

TEST_F(ProStore, NewProfilesTakeTheApplicationsSoundFile) {
  gVar.appDir = dir.path() / "app";
  // The file name's case is kept as found: the stored sound path ends in "drvsound.WAV".
  dir.Write("app/drvsound.WAV", "RIFF");
  CProList list;
  ProfilePtr rec = list.NewProfile("x");
  EXPECT_EQ(ProfileSound(*rec), (gVar.appDir / "drvsound.WAV").string());
  fs::remove(gVar.appDir / "drvsound.WAV");
  // Once the file is gone, new profiles get an empty sound path.
  EXPECT_EQ(ProfileSound(*list.NewProfile("y")), "");
}

}  // namespace
}  // namespace varnel

namespace varnel {
namespace {

// Files beside a path whose name starts with the path's name and ".damaged-".
std::vector<fs::path> KeptAside(const fs::path& path) {
  // Only the folder that holds the path is searched, and only names beginning with the path's own
  // name followed by ".damaged-" count.
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(path.parent_path()))
    if (e.path().filename().string().starts_with(path.filename().string() + ".damaged-"))
      out.push_back(e.path());
  return out;
}

TEST_F(ProStore, AnUnusableStoreIsKeptAsideBeforeTheFirstSaveReplacesIt) {
  std::vector<ProfilePtr> slots;
  slots.push_back(Rec(0x11, "mine"));
  const std::string image = Image(slots);
  struct Case {
    const char* what;
    std::string bytes;
    const char* problem;
  };
  // A store of the right size filled with 0x5A bytes has no valid magic, so it is as unusable as
  // one of the wrong size.
  const Case cases[] = {
      {"one byte short", image.substr(1), "bytes instead of"},
      {"no valid profile", std::string(kProStoreSize, '\x5A'), "it holds no valid profile"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The data folder is cleared so that a kept file from the previous case is not counted.
    fs::remove_all(gVar.dataDir);
    dir.Write("data/pro.dct", c.bytes);
    ui.Clear();
    CProList list;
    list.InitProfiles();
    EXPECT_THAT(Names(list), ElementsAre("Profile 1", "Profile 2", "Profile 3"));
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_THAT(Texts()[0], HasSubstr(c.problem));
    // The user is told once, while loading, but the damaged file stays in place until the first
    // Save.
    EXPECT_EQ(test::ReadFile(Data("pro.dct")), c.bytes);  // loading alone changes nothing

    ASSERT_TRUE(list.Save());
    const auto kept = KeptAside(Data("pro.dct"));
    ASSERT_EQ(kept.size(), 1u);
    // The suffix is the clock's local time to the second, without milliseconds.
    EXPECT_EQ(kept[0].filename(), "pro.dct.damaged-20260304-172542");
    EXPECT_EQ(test::ReadFile(kept[0]), c.bytes);
    EXPECT_THAT(Texts().back(), HasSubstr("it was kept as " + kept[0].string()));
    EXPECT_EQ(fs::file_size(Data("pro.dct")), kProStoreSize);
    // Later saves replace the new store as usual.
    ASSERT_NE(list.CreateProfile("next"), nullptr);
    // Only the first save keeps the old file; later saves replace the store without making a
    // second copy.
    EXPECT_EQ(KeptAside(Data("pro.dct")).size(), 1u);
  }
}

TEST_F(ProStore, ProfilesOfAnotherLayoutAreKeptAsideWhenReplaced) {
  gVar.nKbFw = 22;
  g_defKEY = {};
  // Rec's profile has no key with the layout function, so its count of 0 does not match 6 and the
  // store is replaced.
  for (size_t i = 0; i < 6; ++i) g_defKEY[i].dwFunc = kFuncLayoutKey;
  gVar.Kb.nUIKeyNum = 6;
  std::vector<ProfilePtr> slots;
  slots.push_back(Rec(0x11, "five keys"));
  const std::string image = Image(slots);
  dir.Write("data/pro.dct", image);
  CProList list;
  list.InitProfiles();
  ASSERT_TRUE(list.Save());
  const auto kept = KeptAside(Data("pro.dct"));
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(test::ReadFile(kept[0]), image);
  EXPECT_THAT(Texts().back(), HasSubstr("another keyboard layout"));
  g_defKEY = {};
}

TEST_F(ProStore, FailedSavesAreErrorsAndLeaveTheListAsItWas) {
  CProList list;
  list.InitProfiles();
  ASSERT_TRUE(list.Save());
  const std::string before = test::ReadFile(Data("pro.dct"));
  const uint32_t current = list.Current()->dwID;
  // A folder where the new store would go: every write fails.
  const fs::path blocked = gVar.dataDir / "blocked";
  fs::create_directories(blocked / "pro.dct");
  CProList other(blocked);
  other.InitProfiles();
  ui.Clear();
  EXPECT_EQ(other.CreateProfile("new"), nullptr);
  // Each refused change leaves the list as it was: the count stays 3, the name is unchanged and no
  // profile is removed.
  EXPECT_EQ(other.Count(), 3u);
  EXPECT_FALSE(other.RenameProfile(other.At(0)->dwID, "renamed"));
  EXPECT_EQ(ProfileName(*other.At(0)), "Profile 1");
  ui.QueueAnswer(true);
  EXPECT_FALSE(other.DeleteProfile(other.At(0)->dwID));
  EXPECT_EQ(other.Count(), 3u);
  ASSERT_NE(other.Current(), nullptr);
  // Every text except the delete prompt names the folder problem.
  for (const std::string& text : Texts())
    if (text != "delete?") {
      EXPECT_THAT(text, HasSubstr("is a folder, not a file"));
    }

  // A read-only data folder: the cause is named.
  if (::geteuid() != 0) {
    fs::permissions(gVar.dataDir, fs::perms::owner_read | fs::perms::owner_exec);
    ui.Clear();
    EXPECT_EQ(list.CreateProfile("new"), nullptr);
    EXPECT_EQ(list.Count(), 3u);
    EXPECT_EQ(list.Current()->dwID, current);
    EXPECT_THAT(Texts(), ElementsAre(HasSubstr("Permission denied")));
    // Write access is given back so that the store can be read below and the temporary folder can
    // be removed.
    fs::permissions(gVar.dataDir, fs::perms::owner_all);
  }
  // Neither failure touched the first list's store.
  EXPECT_EQ(test::ReadFile(Data("pro.dct")), before);
}

TEST_F(ProStore, ACurIdOfAnotherSizeIsKeptAsideAndALinkedStoreIsWrittenThrough) {
  const fs::path elsewhere = dir.path() / "elsewhere";
  fs::create_directories(elsewhere);
  {
    CProList other(elsewhere);
    other.InitProfiles();
    ASSERT_TRUE(other.Save());
  }
  // The data folder's pro.dct becomes a link to the store saved elsewhere.
  fs::create_symlink(elsewhere / "pro.dct", Data("pro.dct"));
  // A curid.dct of 1000 bytes is longer than the 4 bytes of an ID.
  dir.Write("data/curid.dct", std::string(1000, '\x11'));
  CProList list;
  list.InitProfiles();
  ASSERT_NE(list.CreateProfile("through the link"), nullptr);
  EXPECT_TRUE(fs::is_symlink(Data("pro.dct")));  // the link stays, its file holds the store
  CProList check(elsewhere);
  // The profile created through the link was written into the linked file: three defaults plus the
  // new one make 4.
  EXPECT_EQ(check.LoadProfiles(), 4);
  ASSERT_EQ(KeptAside(Data("curid.dct")).size(), 1u);
  EXPECT_EQ(fs::file_size(KeptAside(Data("curid.dct"))[0]), 1000u);
  EXPECT_THAT(Texts().back(), HasSubstr("it is longer than 4 bytes"));
}

TEST_F(ProStore, FilesThatAreNoFilesAreNeitherReadNorReplaced) {
  // Named pipes stand in place of both files, so opening them for reading could block.
  ASSERT_EQ(::mkfifo(Data("pro.dct").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(Data("curid.dct").c_str(), 0600), 0);
  CProList list;
  ASSERT_NE(list.InitProfiles(), nullptr);  // returns at once: nothing waits on the FIFO
  // Both pipes are reported, in the order store first, then curid.dct.
  EXPECT_THAT(Texts(), ElementsAre(HasSubstr("is a FIFO, not a file"), HasSubstr("is a FIFO")));
  EXPECT_FALSE(list.Save());
  // The failed save leaves the pipe in place.
  EXPECT_TRUE(fs::is_fifo(Data("pro.dct")));
}

TEST_F(ProStore, AListInMemoryNoticesAnotherWritersSaveAndReloads) {
  CProList window;
  window.InitProfiles();
  ASSERT_TRUE(window.Save());
  EXPECT_FALSE(window.ChangedOnDisk());
  const uint32_t shown = window.Current()->dwID;
  {
    // A second list saves a new profile while the first list still holds the old state in memory.
    CProList other;
    other.InitProfiles();
    ASSERT_NE(other.CreateProfile("from elsewhere"), nullptr);  // also made current there
  }
  EXPECT_TRUE(window.ChangedOnDisk());
  // The reload happens once; after it, the list matches the disk again.
  EXPECT_TRUE(window.ReloadIfChanged());
  EXPECT_FALSE(window.ReloadIfChanged());
  EXPECT_THAT(Names(window), ElementsAre("Profile 1", "Profile 2", "Profile 3", "from elsewhere"));
  // The other list made its new profile current, but the reload keeps the profile this list
  // already had as current.
  EXPECT_EQ(window.Current()->dwID, shown);  // what the window showed stays current
  ASSERT_NE(window.CreateProfile("mine"), nullptr);
  CProList check;
  check.LoadProfiles();
  // Because the list was reloaded before its own save, the other writer's profile is not lost:
  // five profiles are on disk.
  EXPECT_EQ(check.Count(), 5u);
}

}  // namespace
}  // namespace varnel
