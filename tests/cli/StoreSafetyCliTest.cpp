// What the command line promises about the data folder: simultaneous commands keep every change,
// failed saves are errors, unusable files are kept, bad usage exits 2, nothing blocks on a FIFO.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Cli.h"
#include "CliTestSupport.h"
#include "TestSupport.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::HasSubstr;

// Tests about the data folder: commands run at the same time, saves that fail, damaged or special
// store files, replacing files on export, and bad command-line values.
class StoreSafetyCli : public test::CliTest {
 protected:
  // Runs each command line as its own varnelctl process, all at once, and waits for them.
  int RunTogether(const std::vector<std::string>& commands) {
    // Builds one shell line: each command follows the binary and the quoted globals, runs in the
    // background with its stdout dropped and its stderr appended to dir/err, and a final wait
    // holds until all of them end.
    std::string script;
    for (const std::string& c : commands) {
      script.append("'").append(VARNEL_BUILD_DIR).append("/varnelctl' ");
      for (const std::string& g : Globals()) script.append("'").append(g).append("' ");
      // The command text itself is not quoted, so the shell splits it into words; "profiles new
      // P1" becomes three arguments.
      script.append(c).append(" >/dev/null 2>>'").append((dir.path() / "err").string()).append("' & ");
    }
    script.append("wait");
    return std::system(script.c_str());
  }
  // The current profile's first mode.
  json Mode() {
    // Finds the current profile by id, shows it, and takes mode 0 of Pro8948. If no profile has
    // the current id, it returns null.
    const json list = Json({"profiles", "list"});
    for (const json& p : list["profiles"])
      if (p["id"] == list["current"])
        return Json({"profiles", "show", p["name"]})["Ms"]["Pro8948"]["Mode"][0];
    return json();
  }
};

// Eight creates at the same time must all survive: the 3 defaults plus 8 new ones make 11. On
// failure the collected stderr is printed.
TEST_F(StoreSafetyCli, CommandsRunAtTheSameTimeKeepEveryChange) {
  std::vector<std::string> creates;
  for (int i = 1; i <= 8; ++i) creates.push_back("profiles new P" + std::to_string(i));
  ASSERT_EQ(RunTogether(creates), 0);
  const json list = Json({"profiles", "list"});
  EXPECT_EQ(list["profiles"].size(), 11u) << test::ReadFile(dir.path() / "err");

  // Each round sets dpi and rate at the same time, and both must be kept. Even rounds use 800,3200
  // and 500; odd rounds use 400,1600 and 250.
  for (int round = 0; round < 3; ++round) {
    const std::string dpi = round % 2 ? "400,1600" : "800,3200";
    const std::string rate = round % 2 ? "250" : "500";
    ASSERT_EQ(RunTogether({"set dpi " + dpi, "set rate " + rate}), 0);
    const json mode = Mode();
    // The rate is stored as hex text, so the expected value is the rate's digits with a 0x prefix,
    // such as "0x500".
    EXPECT_EQ(mode["dwReportRate"], "0x" + rate) << round;
    EXPECT_EQ(mode["Dpi"][0]["dwX"], round % 2 ? 400 : 800) << round;
  }
}

TEST_F(StoreSafetyCli, AFailedSaveIsAnError) {
  // A folder in the store's place means every save fails.
  fs::create_directories(data / "pro.dct");  // no store file can be written
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"profiles", "new", "Game"},
        std::vector<std::string>{"profiles", "rename", "Profile name 1", "Work"},
        std::vector<std::string>{"set", "rate", "250"}}) {
    EXPECT_EQ(Run(args), 1) << args[1];
    // profiles commands put the cause into the JSON messages. set reports it on stderr and answers
    // ok false.
    if (args[0] == "profiles") {
      const json j = json::parse(out.str());
      EXPECT_EQ(j["ok"], false);
      EXPECT_THAT(j["messages"].dump(), HasSubstr("is a folder, not a file"));
    } else {
      EXPECT_THAT(err.str(), HasSubstr("the change was not saved"));
      EXPECT_EQ(json::parse(out.str())["ok"], false);
    }
  }
}

// A store one byte short must be kept unchanged under a pro.dct.damaged- name, and the next
// command's messages must give that path.
TEST_F(StoreSafetyCli, AStoreOneByteShortIsKeptAndNamed) {
  ASSERT_EQ(Json({"profiles", "new", "Mine"})["ok"], true);
  const std::string whole = test::ReadFile(data / "pro.dct");
  dir.Write("data/pro.dct", whole.substr(0, whole.size() - 1));
  const json j = Json({"profiles", "new", "Next"});
  const std::string messages = j["messages"].dump();
  fs::path kept;
  for (const auto& e : fs::directory_iterator(data))
    if (e.path().filename().string().starts_with("pro.dct.damaged-")) kept = e.path();
  ASSERT_FALSE(kept.empty());
  EXPECT_THAT(messages, HasSubstr(kept.string()));
  EXPECT_EQ(test::ReadFile(kept), whole.substr(0, whole.size() - 1));
}

// A FIFO at the store's path: list still succeeds, new fails with exit 1 and a message, and the
// FIFO is left in place.
TEST_F(StoreSafetyCli, AFifoIsRefusedAtOnce) {
  fs::create_directories(data);
  ASSERT_EQ(::mkfifo((data / "pro.dct").c_str(), 0600), 0);
  EXPECT_EQ(Run({"profiles", "list"}), 0);  // would hang on a blocking read
  EXPECT_EQ(Run({"profiles", "new", "Game"}), 1);
  EXPECT_THAT(json::parse(out.str())["messages"].dump(), HasSubstr("is a FIFO, not a file"));
  EXPECT_TRUE(fs::is_fifo(data / "pro.dct"));
}

// Replacing a file needs --yes; --no and no answer both leave it as it was. Exports onto the
// store's own files are refused even with --yes, and a missing folder is not created.
TEST_F(StoreSafetyCli, ExportsAskBeforeReplacingAndNeverCreateFolders) {
  const fs::path file = dir.Write("out/Game.bkm", "mine");
  EXPECT_EQ(Run({"--no", "profiles", "export", "Profile name 1", file.string()}), 1);
  EXPECT_EQ(test::ReadFile(file), "mine");
  EXPECT_EQ(Run({"profiles", "export", "Profile name 1", file.string()}), 1);  // no --yes: no
  EXPECT_EQ(test::ReadFile(file), "mine");
  EXPECT_EQ(Run({"--yes", "profiles", "export", "Profile name 1", file.string()}), 0);
  EXPECT_NE(test::ReadFile(file), "mine");

  Json({"profiles", "new", "Game"});
  const std::string store = test::ReadFile(data / "pro.dct");
  EXPECT_EQ(Run({"--yes", "profiles", "export", "Game", (data / "pro.dct").string()}), 1);
  EXPECT_EQ(Run({"--yes", "keycfg", "export", (data / "curid.dct").string()}), 1);
  EXPECT_EQ(test::ReadFile(data / "pro.dct"), store);
  EXPECT_EQ(Run({"profiles", "export", "Game", (dir.path() / "a/b/c.bkm").string()}), 1);
  EXPECT_FALSE(fs::exists(dir.path() / "a"));
}

// Each bad usage exits 2 and names the offending word on stderr.
TEST_F(StoreSafetyCli, BadUsageExitsTwoAndNamesTheWord) {
  struct Case {
    std::vector<std::string> args;
    const char* named;
  } cases[] = {
      {{"bogus"}, "\"bogus\""},
      {{"profiles", "bogus"}, "\"bogus\" after \"profiles\""},
      {{"profiles", "list", "extra"}, "extra"},
      {{"--device", "bogus", "profiles", "list"}, "bogus"},
      {{"profiles", "new"}, "NAME is required"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.args), 2) << c.args[0];
    EXPECT_THAT(err.str(), HasSubstr(c.named));
  }
  std::ostringstream o, e;
  // RunCli is called directly so that the arguments are exactly these, with no fixture globals to
  // supply a data folder.
  EXPECT_EQ(cli::RunCli({"--data-dir", "", "profiles", "list"}, o, e), 2);
  EXPECT_THAT(e.str(), HasSubstr("--data-dir: the folder must not be empty"));
  EXPECT_EQ(cli::RunCli({"--app-dir", "", "profiles", "list"}, o, e), 2);
}

TEST_F(StoreSafetyCli, AnInvalidNameSaysSo) {
  // Both an empty name and one holding a control byte give the Invalid name message.
  for (const char* name : {"", "a\x01z"}) {
    EXPECT_EQ(Run({"profiles", "new", name}), 1);
    EXPECT_EQ(json::parse(out.str())["messages"][0]["text"], "Invalid name");
  }
}

// Bytes that are not UTF-8 give an error exit of 1 instead of ending the program.
TEST_F(StoreSafetyCli, NamesThatAreNotUtf8NeverEndTheProgram) {
  const std::string bad = "M\xff\xfe";
  EXPECT_EQ(Run({"macro", "new", bad}), 1);
  EXPECT_THAT(err.str() + out.str(), HasSubstr("not valid UTF-8"));
  EXPECT_EQ(Run({"recoil", "generate", bad}), 1);
  // A file of such a name put into the folder by hand is listed, its bad bytes replaced.
  Json({"macro", "new", "Good"});
  fs::copy_file(data / "Mac" / "Good.mcf", data / "Mac" / (bad + ".mcf"));
  const json list = Json({"macro", "list"});
  EXPECT_EQ(list["macros"].size(), 2u);
  // EF BF BD is U+FFFD, the UTF-8 replacement character, which takes the place of the bad bytes in
  // the listed name.
  EXPECT_THAT(list.dump(), HasSubstr("M\xEF\xBF\xBD"));
  // Paths that are not UTF-8 in the output.
  const fs::path odd = dir.path() / "ex\xff";
  fs::create_directories(odd);
  // An export to a folder whose path is not UTF-8 still succeeds and prints its JSON answer.
  EXPECT_EQ(Json({"profiles", "export", "Profile name 1", (odd / "P.bkm").string()})["ok"], true);
}

// Out-of-range values are bad usage, exit 2. For example, 57 shots is refused without
// --continuous, while 85 passes with it and 86 does not.
TEST_F(StoreSafetyCli, CommandLineValuesOutsideTheLimitsAreBadUsage) {
  struct Case {
    std::vector<std::string> args;
    const char* named;
  } cases[] = {
      {{"recoil", "generate", "G", "--shots", "0"}, "--shots"},
      {{"recoil", "generate", "G", "--shots", "57"}, "--shots"},
      {{"recoil", "generate", "G", "--shots", "86", "--continuous"}, "--shots"},
      {{"recoil", "generate", "G", "--step", "128"}, "--step"},
      {{"recoil", "generate", "G", "--hold", "0"}, "--hold"},
      {{"--data-dir=", "profiles", "list"}, "--data-dir: the folder must not be empty"},
      {{"--app-dir=", "profiles", "list"}, "--app-dir: the folder must not be empty"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.args), 2) << c.named;
    EXPECT_THAT(err.str(), HasSubstr(c.named));
  }
  // The refused recoil runs created no BMac folder.
  EXPECT_FALSE(fs::exists(data / "BMac"));
  // 85 shots with --continuous is accepted and produces the macro G.
  EXPECT_EQ(Json({"recoil", "generate", "G", "--shots", "85", "--continuous"})["name"], "G");
}

// macro encode replaces an existing file only with --yes; without it the old contents stay.
TEST_F(StoreSafetyCli, EncodeReplacesAFileOnlyWithYes) {
  const fs::path file = dir.Write("m.mcf", "old");
  EXPECT_EQ(Run({"macro", "encode", R"({"szName":"x"})", file.string()}), 1);
  EXPECT_EQ(test::ReadFile(file), "old");
  EXPECT_EQ(Run({"--yes", "macro", "encode", R"({"szName":"x"})", file.string()}), 0) << err.str();
  EXPECT_NE(test::ReadFile(file), "old");
}

}  // namespace
}  // namespace varnel
