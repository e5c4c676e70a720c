// varnelctl macro …
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Cli.h"
#include "TestSupport.h"
#include "store/StoreLock.h"
#include "macro/MacroList.h"
#include "macro/StMacro.h"
#include "platform/Clock.h"
#include "store/ProList.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::ReadFile;
using test::TempDir;
using ::testing::HasSubstr;

// Copies a byte container into a std::string, so encoded macros can be written with dir.Write or
// compared with what ReadFile returns.
std::string Bytes(const MacroBytes& b) { return std::string(b.begin(), b.end()); }

// Reads a stored macro file and decodes it with MacroFromFileBytes, letting tests inspect exactly
// what the CLI wrote.
StMacro FromFile(const fs::path& p) {
  const std::string s = ReadFile(p);
  std::vector<uint8_t> b(s.begin(), s.end());
  return MacroFromFileBytes(b);
}

class CliMacro : public ::testing::Test {
 protected:
  // Every test starts from this configuration; a test may call WriteApp again with extra [OPT]
  // keys, such as Mid=, before its first run.
  void SetUp() override { WriteApp(""); }
  void WriteApp(const std::string& extraOpt) {
    // extraOpt is spliced into [OPT] before [MS], so it must consist of whole key lines each
    // ending in CRLF.
    dir.Write("app/cfg.ini", "[OPT]\r\nappdir=Varnel\r\nMacProtocol=1\r\nMsFw=21\r\nMacroDir=1\r\n" +
                                 extraOpt +
                                 "[MS]\r\nSensor=13152\r\n[SENSOR_1]\r\nSensor=13152\r\n"
                                 "DPI=800,1600\r\nDM=2\r\n");
    // These two texts are the messages the tests look for when a name is taken and when a macro is
    // still in use.
    dir.Write("app/text.xml",
              "<config><tc_macro_msg8>Name taken</tc_macro_msg8>"
              "<tc_macro_msg18>Used by a key</tc_macro_msg18></config>");
  }
  // Same wrapping as the config fixture: fixed app and data folders in front, both streams
  // cleared, exit code returned.
  int Run(std::vector<std::string> args) {
    std::vector<std::string> all = {"--app-dir", (dir.path() / "app").string(), "--data-dir",
                                    data().string()};
    all.insert(all.end(), args.begin(), args.end());
    out.str("");
    err.str("");
    return cli::RunCli(all, out, err);
  }
  // Runs the command, records a nonzero exit together with stderr, then parses stdout as JSON.
  json Json(std::vector<std::string> args) {
    EXPECT_EQ(Run(args), 0) << err.str();
    return json::parse(out.str());
  }
  fs::path data() const { return dir.path() / "data"; }
  // Every file below the test folder, except the application folder.
  // The files below the test folder, without the application folder and the store lock.
  std::vector<std::string> AllFiles() const {
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
      const std::string rel = fs::relative(e.path(), dir.path()).string();
      // Keeps regular files outside app/ that are not the store lock; folders are not listed, so
      // an empty folder left behind does not show.
      if (e.is_regular_file() && !rel.starts_with("app/") && e.path().filename() != kStoreLockFileName)
        files.push_back(rel);
    }
    // Paths are relative to the temporary folder and sorted, so a test can compare the whole
    // listing with one vector.
    std::sort(files.begin(), files.end());
    return files;
  }

  // What a new varnelctl process starts with: empty macro lists.
  static void NewProcess() {
    // The macro lists live for the whole process; clearing both makes the next Run load from disk
    // the way a new varnelctl would, so tests check what was written rather than what stayed in
    // memory.
    TheMacroList().Clear();
    TheBulletList().Clear();
  }

  VirtualClock clock{{2026, 3, 4, 5, 6, 7, 0}};  // macro IDs wait 20 ms each
  // Installs the virtual clock for the fixture's lifetime; it is declared right after the clock,
  // before any member that runs the CLI.
  ScopedClock clockScope{clock};
  TempDir dir;
  test::ScopedEnv home{"HOME", dir.path().c_str()};
  test::ScopedEnv dataHome{"XDG_DATA_HOME", (dir.path() / "share").c_str()};
  std::ostringstream out, err;
};

TEST_F(CliMacro, NewListShowDelete) {
  // "macro new" writes an empty macro to data/Mac/<name>.mcf with a nonzero ID, and the file must
  // match encoding MakeEmptyMacro with that ID byte for byte.
  const json created = Json({"macro", "new", "Reload"});
  EXPECT_EQ(created["name"], "Reload");
  const fs::path file = data() / "Mac" / "Reload.mcf";
  ASSERT_TRUE(fs::exists(file));
  const StMacro m = FromFile(file);
  EXPECT_EQ(m.dwID, created["dwID"].get<uint32_t>());
  EXPECT_NE(m.dwID, 0u);
  EXPECT_EQ(ReadFile(file), Bytes(encode_stmacro(MakeEmptyMacro("Reload", m.dwID))));

  // A group made by hand holds one more.
  StMacro inGroup = MakeEmptyMacro("Inner", 0x4242);
  // Actions hold wCode, wState and dwDelay, as the JSON below shows: 0x20 is 32, state 1, delay
  // 15.
  inGroup.actions[0] = {0x20, 1, 15};
  dir.Write("data/Mac/Guns/Spray.mcf", Bytes(encode_stmacro(inGroup)));

  // The listing descends into group folders and reports each macro's folder as its group, or an
  // empty string at the top level.
  const json list = Json({"macro", "list"});
  ASSERT_EQ(list["macros"].size(), 2u);
  EXPECT_EQ(list["macros"][0]["name"], "Spray");  // the group sorts before "Reload.mcf"
  EXPECT_EQ(list["macros"][0]["group"], "Guns");
  EXPECT_EQ(list["macros"][1]["name"], "Reload");
  EXPECT_EQ(list["macros"][1]["group"], "");
  const json shown = Json({"macro", "show", "Guns/Spray"});
  EXPECT_EQ(shown["dwID"], 0x4242);
  EXPECT_EQ(shown["szName"], "Inner");
  EXPECT_EQ(shown["group"], "Guns");
  EXPECT_EQ(shown["actions"], json::parse(R"([{"wCode":32,"wState":1,"dwDelay":15}])"));
  // A name given without its group is found case-insensitively in any group when only one macro
  // carries it.
  EXPECT_EQ(Json({"macro", "show", "spray"})["dwID"], 0x4242);  // unique anywhere, any case

  // The same name again, in another case.
  EXPECT_EQ(Run({"macro", "new", "reload"}), 1);
  EXPECT_THAT(err.str(), HasSubstr("Name taken"));

  EXPECT_EQ(Run({"macro", "delete", "Reload"}), 0) << err.str();
  EXPECT_FALSE(fs::exists(file));
  // After the delete, show fails and the list holds only the grouped macro.
  EXPECT_EQ(Run({"macro", "show", "Reload"}), 1);
  EXPECT_EQ(Json({"macro", "list"})["macros"].size(), 1u);
}

TEST_F(CliMacro, NamesThatWouldLeaveTheFolderAreRefused) {
  // Each is refused: a parent reference, either separator, a control character, a hyphen, and the
  // empty name; AllFiles then shows that none of them wrote a file.
  const std::vector<std::string> names = {"../evil", "a/b", "a\\b", "..", "bell\a", "x-y", ""};
  for (const std::string& name : names) {
    EXPECT_EQ(Run({"macro", "new", name}), 1) << name;
  }
  EXPECT_THAT(AllFiles(), ::testing::IsEmpty());

  // A file whose name holds a backslash: refused as it is, accepted under another name.
  StMacro m = MakeEmptyMacro("orig", 0x777);
  // The source file's own name holds backslashes and dots but is a single file inside in/; import
  // takes the macro name from the file title, so it is refused unless --name supplies a valid one.
  const fs::path odd = dir.Write("in/..\\..\\evil.mcf", Bytes(encode_stmacro(m)));
  EXPECT_EQ(Run({"macro", "import", odd.string()}), 1);
  EXPECT_THAT(err.str(), HasSubstr("path separator"));
  EXPECT_EQ(Run({"macro", "import", odd.string(), "--name", "Safe"}), 0) << err.str();
  EXPECT_TRUE(fs::exists(data() / "Mac" / "Safe.mcf"));
  EXPECT_EQ(Run({"macro", "import", odd.string(), "--name", "../../x"}), 1);
  // Only the source and Safe.mcf exist, so the refused ../../x name wrote nothing.
  EXPECT_EQ(AllFiles(), (std::vector<std::string>{"data/Mac/Safe.mcf", "in/..\\..\\evil.mcf"}));
}

TEST_F(CliMacro, ImportTakesTheFileTitleAndANewId) {
  // The source carries another stored name, ID and dirty flags; import must take the file title
  // (only the last extension is cut), give a new ID and clear dwFlags, while keeping the actions.
  StMacro m = MakeEmptyMacro("old name", 0x777);
  m.actions[0] = {0x41, 1, 5};
  m.dwFlags = kMacroDirtyBits;
  const fs::path src = dir.Write("in/Fire.burst.mcf", Bytes(encode_stmacro(m)));
  const json created = Json({"macro", "import", src.string()});
  EXPECT_EQ(created["name"], "Fire.burst");
  const StMacro stored = FromFile(data() / "Mac" / "Fire.burst.mcf");
  EXPECT_EQ(MacroName(stored), "Fire.burst");
  EXPECT_NE(stored.dwID, 0x777u);
  EXPECT_EQ(stored.dwFlags, 0u);
  EXPECT_EQ(stored.actions[0].wCode, 0x41);

  EXPECT_EQ(Run({"macro", "import", src.string()}), 1);  // the name exists now
  EXPECT_THAT(err.str(), HasSubstr("Name taken"));

  struct Case {
    std::string bytes;
    std::string message;
  };
  // Each case breaks one check: an unencoded record, an encoding cut to 1000 bytes, action code
  // 240 in an ordinary macro, and a byMid of 8 for a model that does not match.
  StMacro mouse = m;
  mouse.actions[0] = {240, 1, 5};
  StMacro model = m;
  model.byMid = 8;
  const Case cases[] = {
      {Bytes(RecordBytes(m)), "This is not a valid macro file."},
      {Bytes(encode_stmacro(m)).substr(0, 1000), "Read macro file failed. error=0x0"},
      {Bytes(encode_stmacro(mouse)), "This macro contains unsupported key."},
      {Bytes(encode_stmacro(model)), "This macro is unsupported."},
  };
  for (const Case& c : cases) {
    const fs::path f = dir.Write("in/case.mcf", c.bytes);
    EXPECT_EQ(Run({"macro", "import", f.string()}), 1);
    EXPECT_THAT(err.str(), HasSubstr(c.message));
  }
  // Every case reused the title "case", and none of them stored a file.
  EXPECT_FALSE(fs::exists(data() / "Mac" / "case.mcf"));
}

TEST_F(CliMacro, ExportGivesANewIdAndThisModel) {
  // Mid=3 makes the macro folder data/Mac3 and stamps exported macros with byMid 3.
  WriteApp("Mid=3\r\n");
  StMacro m = MakeEmptyMacro("Mine", 0x123);
  dir.Write("data/Mac3/Mine.mcf", Bytes(encode_stmacro(m)));
  const fs::path target = dir.path() / "out" / "Mine.mcf";
  fs::create_directories(target.parent_path());  // exports never create folders
  ASSERT_EQ(Run({"macro", "export", "Mine", target.string()}), 0) << err.str();
  const StMacro exported = FromFile(target);
  EXPECT_EQ(exported.byMid, 3);
  EXPECT_NE(exported.dwID, 0x123u);
  EXPECT_EQ(MacroName(exported), "Mine");
  EXPECT_EQ(Run({"macro", "export", "Missing", target.string()}), 1);
}

TEST_F(CliMacro, GeneratedAndNewRecoilMacrosAreThereInTheNextRun) {
  // Five shots produce ten actions, as the listing below checks; the last extension of "Spray.v2"
  // is cut, so the file is BMac/Spray.mcb.
  const json generated = Json({"recoil", "generate", "Spray.v2", "--shots", "5", "--hold", "10",
                               "--interval", "10", "--step", "10"});
  EXPECT_EQ(generated["name"], "Spray");  // the extension is cut
  const fs::path file = data() / "BMac" / "Spray.mcb";
  EXPECT_EQ(generated["file"], file.string());
  const json empty = Json({"recoil", "new", "Empty"});
  // Clears the in-memory lists so the listing comes from the BMac files.
  NewProcess();

  const json list = Json({"recoil", "list"});
  EXPECT_EQ(list["folder"], (data() / "BMac").string());
  ASSERT_EQ(list["macros"].size(), 2u);
  // Entries are ordered by name, Empty before Spray; a new recoil macro has no actions.
  EXPECT_EQ(list["macros"][0]["name"], "Empty");
  EXPECT_EQ(list["macros"][0]["actions"], 0);
  EXPECT_EQ(list["macros"][1]["name"], "Spray");
  EXPECT_EQ(list["macros"][1]["dwID"], generated["dwID"]);
  EXPECT_EQ(list["macros"][1]["actions"], 10);
  // Recoil macros live in BMac and are kept out of the ordinary macro list.
  EXPECT_TRUE(Json({"macro", "list"})["macros"].empty());  // not an ordinary macro

  const json shown = Json({"recoil", "show", "spray"});
  EXPECT_EQ(shown["dwRecDelay"], 240);
  EXPECT_EQ(shown["wLoopCount"], 1);
  EXPECT_EQ(shown["actions"][0], json::parse(R"({"wCode":240,"wState":10,"dwDelay":10})"));
  EXPECT_EQ(shown["actions"][1], json::parse(R"({"wCode":252,"wState":2560,"dwDelay":10})"));
  EXPECT_EQ(Json({"recoil", "show", "Empty"})["dwRecDelay"], 240);

  // Continuous fire: more shots allowed, one press.
  const json continuous = Json({"recoil", "generate", "Hose", "--shots", "85", "--continuous"});
  NewProcess();
  const json hose = Json({"recoil", "show", "Hose"});
  ASSERT_EQ(hose["actions"].size(), 86u);
  EXPECT_EQ(hose["actions"][0], json::parse(R"({"wCode":240,"wState":0,"dwDelay":10})"));
  EXPECT_EQ(hose["actions"][85]["wCode"], 252);

  // Refusals, and nothing written for them.
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Name clashes ignore case and the extension, so "Spray.other" clashes with Spray; the empty
  // name's message is not checked, since every text contains "".
  const Case cases[] = {
      {{"recoil", "generate", "spray"}, "Name taken"},
      {{"recoil", "generate", "Spray.other"}, "Name taken"},
      {{"recoil", "new", "SPRAY"}, "Name taken"},
      {{"recoil", "generate", "x-y"}, "Invalid name"},
      {{"recoil", "generate", "../up"}, "Invalid name"},
      {{"recoil", "generate", ""}, ""},
      {{"recoil", "show", "Nothing"}, "no recoil macro named Nothing"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.args), 1) << c.args.back();
    EXPECT_THAT(err.str(), HasSubstr(c.message)) << c.args.back();
  }
  // Only the three recoil files exist, so none of the refused commands wrote anything.
  EXPECT_EQ(AllFiles(), (std::vector<std::string>{"data/BMac/Empty.mcb", "data/BMac/Hose.mcb",
                                                  "data/BMac/Spray.mcb"}));

  EXPECT_EQ(Run({"recoil", "delete", "Empty"}), 0) << err.str();
  NewProcess();
  EXPECT_EQ(Json({"recoil", "list"})["macros"].size(), 2u);
}

TEST_F(CliMacro, RecoilImportTakesPlainOrEncodedFilesAndExportWritesOne) {
  // Mid=5 puts recoil files in data/BMac5 and stamps exports with byMid 5.
  WriteApp("Mid=5\r\n");
  StMacro m = MakeEmptyMacro("old", 0x999);
  m.dwRecDelay = 240;
  m.actions[0] = {240, 20, 10};  // the fire button is no unsupported key here
  // The same macro is written both unencoded and encoded; recoil import must accept either form.
  const fs::path plain = dir.Write("in/Plain.mcb", Bytes(RecordBytes(m)));
  const fs::path encoded = dir.Write("in/Coded.mcb", Bytes(encode_stmacro(m)));
  EXPECT_EQ(Json({"recoil", "import", plain.string()})["name"], "Plain");
  EXPECT_EQ(Json({"recoil", "import", encoded.string(), "--name", "Other"})["name"], "Other");
  EXPECT_EQ(MacroName(FromFile(data() / "BMac5" / "Other.mcb")), "Other");
  StMacro foreign = m;
  foreign.byMid = 6;
  const fs::path foreignFile = dir.Write("in/f.mcb", Bytes(encode_stmacro(foreign)));
  // A byMid of 6 differs from this model's 5, so the import is refused.
  EXPECT_EQ(Run({"recoil", "import", foreignFile.string()}), 1);
  EXPECT_THAT(err.str(), HasSubstr("This macro is unsupported."));

  NewProcess();
  const fs::path target = dir.path() / "out.mcb";
  // The export gets this model's byMid and a new ID, and it keeps the action's state of 20.
  ASSERT_EQ(Run({"recoil", "export", "Plain", target.string()}), 0) << err.str();
  const StMacro exported = FromFile(target);
  EXPECT_EQ(exported.byMid, 5);
  EXPECT_NE(exported.dwID, 0x999u);
  EXPECT_EQ(exported.actions[0].wState, 20);
}

TEST_F(CliMacro, ExportReplacesOnlyWithAYesAndNeverTheDataFolder) {
  dir.Write("data/Mac/Mine.mcf", Bytes(encode_stmacro(MakeEmptyMacro("Mine", 0x123))));
  dir.Write("data/BMac/Mine.mcb", Bytes(encode_stmacro(MakeEmptyMacro("Mine", 0x124))));
  const fs::path store = dir.Write("data/pro.dct", "the profile store");
  const fs::path existing = dir.Write("out/old.bin", "old");
  const fs::path missing = dir.path() / "nowhere" / "Mine.mcf";
  for (const std::string kind : {"macro", "recoil"}) {
    struct Case {
      std::vector<std::string> args;
      int rc;
      std::string message;
    };
    // Without --yes an existing target is left alone, and --no gives the same; even with --yes a
    // target inside the data folder, the store or the macro's own file, is refused; a target whose
    // folder is missing fails without that folder being created.
    const Case cases[] = {
        {{kind, "export", "Mine", existing.string()}, 1, "already exists and was left as it was"},
        {{"--no", kind, "export", "Mine", existing.string()}, 1, "already exists"},
        {{"--yes", kind, "export", "Mine", store.string()}, 1, "own settings"},
        {{"--yes", kind, "export", "Mine", (data() / "Mac" / "Mine.mcf").string()}, 1,
         "own settings"},
        {{kind, "export", "Mine", missing.string()}, 1, "does not exist"},
    };
    for (const Case& c : cases) {
      EXPECT_EQ(Run(c.args), c.rc) << kind << " " << c.args.back();
      EXPECT_THAT(err.str(), HasSubstr(c.message)) << kind << " " << c.args.back();
    }
    // After both kinds have run, the existing file, the store and the missing folder must be as
    // they were.
    EXPECT_EQ(ReadFile(existing), "old");
    EXPECT_EQ(ReadFile(store), "the profile store");
    EXPECT_FALSE(fs::exists(missing.parent_path()));
  }
  EXPECT_EQ(MacroName(FromFile(data() / "Mac" / "Mine.mcf")), "Mine");

  // With --yes, an existing file outside the data folder is replaced by the recoil macro, exported
  // with a new ID.
  ASSERT_EQ(Run({"--yes", "recoil", "export", "Mine", existing.string()}), 0) << err.str();
  const StMacro replaced = FromFile(existing);
  EXPECT_EQ(MacroName(replaced), "Mine");
  EXPECT_NE(replaced.dwID, 0x124u);
}

TEST_F(CliMacro, AMacroAKeyOfTheCurrentProfileCallsIsNotDeleted) {
  dir.Write("data/Mac/Used.mcf", Bytes(encode_stmacro(MakeEmptyMacro("Used", 0x111))));
  dir.Write("data/Mac/Free.mcf", Bytes(encode_stmacro(MakeEmptyMacro("Free", 0x222))));
  dir.Write("data/BMac/Used.mcb", Bytes(encode_stmacro(MakeEmptyMacro("Used", 0x333))));
  dir.Write("data/BMac/Free.mcb", Bytes(encode_stmacro(MakeEmptyMacro("Free", 0x111))));
  // The current profile calls macro 0x111 from a keyboard key and recoil macro 0x333 from the
  // last layer of the last mouse mode; another profile calls macro 0x222.
  std::vector<ProfilePtr> store;
  // Two profile records named Current and Other, with IDs 0xA1 and 0xA2, are packed into pro.dct
  // by BuildProStore.
  for (const uint32_t id : {0xA1u, 0xA2u}) {
    ProfilePtr rec = MakeZeroProfile();
    rec->dwMagic = kProfileMagic;
    rec->dwID = id;
    SetProfileName(*rec, id == 0xA1 ? "Current" : "Other");
    store.push_back(std::move(rec));
  }
  store[0]->Kb.Keys[3].dwFunc = kFuncMacro;
  store[0]->Kb.Keys[3].dwMacroID = 0x111;
  store[0]->Ms.Pro8948.Mode[2].Keys[4][20].dwFunc = kFuncRecoilMacro;
  store[0]->Ms.Pro8948.Mode[2].Keys[4][20].dwMacroID = 0x333;
  store[1]->Ms.Pro8948.Mode[0].Keys[0][1].dwFunc = kFuncMacro;
  store[1]->Ms.Pro8948.Mode[0].Keys[0][1].dwMacroID = 0x222;
  const auto image = BuildProStore(store);
  ASSERT_TRUE(image);
  dir.Write("data/pro.dct", std::string(image->begin(), image->end()));
  // Four bytes naming profile 0xA1, so only its keys count when a delete is checked.
  dir.Write("data/curid.dct", std::string("\xA1\0\0\0", 4));

  // Free.mcb carries ID 0x111, the same as the used ordinary macro, yet deleting it succeeds, so
  // each kind is checked only against keys of its own function; Free.mcf's 0x222 is called only by
  // the other profile, so it may go too.
  for (const std::string kind : {"macro", "recoil"}) {
    EXPECT_EQ(Run({kind, "delete", "Used"}), 1) << kind;
    EXPECT_THAT(err.str(), HasSubstr("Used by a key")) << kind;
    EXPECT_EQ(Run({kind, "delete", "Free"}), 0) << kind << err.str();
  }
  // Only the two used macro files and the two profile files remain.
  EXPECT_EQ(AllFiles(), (std::vector<std::string>{"data/BMac/Used.mcb", "data/Mac/Used.mcf",
                                                  "data/curid.dct", "data/pro.dct"}));
}

TEST_F(CliMacro, EncodeAndDecodeAreInverse) {
  // Sets every field, uses a non-ASCII name, and gives one wCode as a hex string to test that form
  // of input.
  const std::string text = R"({"dwID":1193046,"dwFlags":5,"dwRecDelay":1,"dwLoopMode":2,
    "szName":"Dash 宏","Macro_Buffer_ID":3,"byMid":0,"wLoopCount":7,
    "actions":[{"wCode":65,"wState":1,"dwDelay":30},{"wCode":"0x02F5","wState":0,"dwDelay":10}]})";
  const fs::path file = dir.path() / "dash.mcf";
  // encode takes the JSON text and then the target path.
  ASSERT_EQ(Run({"macro", "encode", text, file.string()}), 0) << err.str();

  StMacro expected = MakeEmptyMacro("Dash 宏", 1193046);
  expected.dwFlags = 5;
  expected.dwLoopMode = 2;
  expected.Macro_Buffer_ID = 3;
  expected.wLoopCount = 7;
  expected.actions[0] = {65, 1, 30};
  expected.actions[1] = {0x02F5, 0, 10};
  // The written file must equal encode_stmacro of the same record byte for byte.
  EXPECT_EQ(ReadFile(file), Bytes(encode_stmacro(expected)));
  // The same record enciphered by a separate TEA implementation (the fuzz seed).
  EXPECT_EQ(ReadFile(file), ReadFile(fs::path(VARNEL_SOURCE_DIR) / "fuzz/corpus/macro/encoded.mcf"));

  // decode prints numbers only, so the expected JSON holds the hex wCode as the number 0x02F5.
  json want = json::parse(text);
  want["actions"][1]["wCode"] = 0x02F5;
  EXPECT_EQ(Json({"macro", "decode", file.string()}), want);

  // From a file, and the legacy form decodes too.
  const fs::path jsonFile = dir.Write("m.json", text);
  const fs::path again = dir.path() / "again.mcf";
  // An argument starting with @ names a file to read the JSON from; the result must equal the
  // first encoding.
  ASSERT_EQ(Run({"macro", "encode", std::string("@").append(jsonFile.string()), again.string()}), 0) << err.str();
  EXPECT_EQ(ReadFile(again), ReadFile(file));
  MacroBytes legacy = RecordBytes(expected);
  // The legacy form rotates each byte of the plain record right by two bits; decode must recognise
  // it and give the same JSON.
  for (uint8_t& b : legacy) b = static_cast<uint8_t>((b >> 2) | (b << 6));
  const fs::path old = dir.Write("old.mcf", Bytes(legacy));
  EXPECT_EQ(Json({"macro", "decode", old.string()}), want);
}

TEST_F(CliMacro, EncodeAndDecodeErrors) {
  const fs::path file = dir.path() / "x.mcf";
  // Each is rejected with exit code 2: broken JSON, a wrong top-level type, values out of range,
  // unknown keys at either level, wrong types, and a hex string that does not parse.
  const std::vector<std::string> bad = {
      "{", "[]", R"({"dwID":-1})", R"({"wLoopCount":65536})", R"({"colour":1})",
      R"({"actions":[{"wCode":1,"bogus":2}]})", R"({"szName":7})", R"({"dwID":"0xZZ"})",
  };
  for (const std::string& text : bad) {
    EXPECT_EQ(Run({"macro", "encode", text, file.string()}), 2) << text;
  }
  json many = {{"actions", json::array()}};
  // 172 actions are refused with exit code 2 as well.
  for (int i = 0; i < 172; ++i) many["actions"].push_back({{"wCode", 65}, {"dwDelay", 1}});
  EXPECT_EQ(Run({"macro", "encode", many.dump(), file.string()}), 2);
  // No failed encode created the target.
  EXPECT_FALSE(fs::exists(file));

  // 1480 bytes of filler are not a valid macro; a file that does not exist also exits with 1.
  EXPECT_EQ(Run({"macro", "decode", dir.Write("junk.mcf", std::string(1480, 'j')).string()}), 1);
  EXPECT_THAT(err.str(), HasSubstr("This is not a valid macro file."));
  EXPECT_EQ(Run({"macro", "decode", (dir.path() / "none.mcf").string()}), 1);
}

}  // namespace
}  // namespace varnel
