// varnelctl apply and set … on the shipped application folder against the emulated wireless
// mouse of data/models/24G/emulator.json, with the trace of every report and the virtual clock.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "Cli.h"
#include "TestSupport.h"
#include "emulator/EmuDescription.h"
#include "config/ValueFormats.h"
#include "platform/IniFile.h"
#include "platform/NumberText.h"
#include "platform/Clock.h"

namespace varnel {
namespace {

using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Each test gets a temporary home, data-home and data folder, a virtual clock and a trace file. It
// drives the command-line entry point with the shipped application folder and an emulator
// description.
class ApplyCli : public ::testing::Test {
 protected:
  // Each call adds the folders, the emulator description and the trace file to the arguments. It
  // also clears the captured output and the recorded sleeps, so results reflect this call only.
  int Run(std::vector<std::string> args, const std::filesystem::path& description = kDefault()) {
    std::vector<std::string> all = {"--app-dir",  appDir.string(),
                                    "--data-dir", data.string(),
                                    "--emulate",  description.string(),
                                    "--trace",    trace.string()};
    all.insert(all.end(), args.begin(), args.end());
    out.str("");
    err.str("");
    clock.ClearSleeps();
    return cli::RunCli(all, out, err);
  }
  // Fails the test on a nonzero exit code, showing stderr, and then parses stdout as JSON.
  json Json(std::vector<std::string> args) {
    EXPECT_EQ(Run(std::move(args)), 0) << err.str();
    return json::parse(out.str());
  }
  static std::filesystem::path kDefault() {
    return std::filesystem::path(VARNEL_SOURCE_DIR) / "data/models/24G/emulator.json";
  }
  // Data reports written to the mouse (report id 8), in order, since the trace was last cleared.
  std::vector<std::vector<uint8_t>> DataWrites() const {
    std::vector<std::vector<uint8_t>> outv;
    // No trace file yet means no reports were sent.
    if (!std::filesystem::exists(trace)) return outv;
    std::istringstream lines(test::ReadFile(trace));
    for (std::string line; std::getline(lines, line);) {
      const json j = json::parse(line);
      // Only successful set-feature operations count; failed ones are skipped.
      if (j["op"] != "set_feature" || j["ok"] != true) continue;
      auto b = ParseHexBytes(j["data"].get<std::string>()).value_or(std::vector<uint8_t>{});
      // Data that does not parse as hex becomes empty and drops out at the 520-byte length test.
      if (b.size() == 520) outv.push_back(std::move(b));
    }
    return outv;
  }
  uint32_t SleptMs() const {
    const auto s = clock.Sleeps();
    // Sums every sleep recorded since the last Run, in milliseconds.
    return std::accumulate(s.begin(), s.end(), 0u);
  }
  // Finds the current profile's name in the profile list, then reads the first mode of that
  // profile's saved settings.
  json CurrentMode() {
    const json list = Json({"profiles", "list"});
    std::string name;
    for (const auto& p : list["profiles"])
      if (p["id"] == list["current"]) name = p["name"];
    return Json({"profiles", "show", name})["Ms"]["Pro8948"]["Mode"][0];
  }

  // The shipped folder from the build. Some tests point this at a copy they change.
  std::filesystem::path appDir = std::filesystem::path(VARNEL_BUILD_DIR) / "app";
  VirtualClock clock;
  ScopedClock clockScope{clock};
  test::TempDir dir;
  // HOME and XDG_DATA_HOME point into the temporary folder, so the commands read and write their
  // per-user files there.
  test::ScopedEnv home{"HOME", dir.path().c_str()};
  test::ScopedEnv dataHome{"XDG_DATA_HOME", (dir.path() / "share").c_str()};
  std::filesystem::path data = dir.path() / "data";
  std::filesystem::path trace = dir.path() / "trace.jsonl";
  std::ostringstream out, err;
};

// apply alone writes the current profile: two data reports, progress in steps, and the delays on
// the clock.
TEST_F(ApplyCli, ApplyWritesTheCurrentProfileWithProgress) {
  const json j = Json({"apply"});
  EXPECT_EQ(j["ok"], true);
  EXPECT_EQ(j["applied"], true);
  EXPECT_EQ(j["flags"], "0x802f");
  EXPECT_THAT(j["progress"], ElementsAre(40, 60, 80, 100));
  EXPECT_THAT(err.str(), HasSubstr("varnelctl: apply 100%"));
  const auto writes = DataWrites();
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0][1], 0x11);  // profile block of the cable connection
  EXPECT_EQ(writes[0][8], 0x64);
  EXPECT_EQ(writes[1][1], 0x12);  // key matrix
  // The default buttons: left click at matrix position 1.
  EXPECT_THAT(std::vector<uint8_t>(writes[1].begin() + 8, writes[1].begin() + 12),
              ElementsAre(0x11, 0x01, 0, 0));
  // The virtual clock must have been asked for at least 30 + 50 + 50 + 1500 = 1630 ms of sleep.
  EXPECT_GE(SleptMs(), 30u + 50 + 50 + 1500);

  // Only the lift-off flag: this model has no lift-off setting, nothing is written.
  std::filesystem::remove(trace);
  // Removing the trace first means DataWrites sees only this apply.
  EXPECT_EQ(Json({"apply", "--flags", "20"})["applied"], true);
  EXPECT_TRUE(DataWrites().empty());
  // A flags value that is not hexadecimal is a usage error, exit code 2.
  EXPECT_EQ(Run({"apply", "--flags", "zz"}), 2);
}

// set dpi with --apply saves the levels and writes only the profile block.
TEST_F(ApplyCli, SetDpiWithApplyChangesProfileAndMouse) {
  const json j = Json({"set", "dpi", "400,800,1600", "--apply"});
  EXPECT_THAT(j["dpi"], ElementsAre(400, 800, 1600));
  EXPECT_EQ(j["flags"], "0x2");
  EXPECT_EQ(j["applied"], true);
  const auto writes = DataWrites();
  ASSERT_EQ(writes.size(), 1u);  // the block only
  const std::vector<uint8_t>& block = writes[0];
  EXPECT_EQ(block[8 + 3], 0x13);  // three levels, the mouse's level 1 current
  // The three levels are checked as byte pairs at offsets 13 to 18 of the block.
  EXPECT_THAT(std::vector<uint8_t>(block.begin() + 13, block.begin() + 19),
              ElementsAre(3, 0, 7, 0, 15, 0));

  const json mode = CurrentMode();
  EXPECT_EQ(mode["nDpiLevels"], 3);
  EXPECT_EQ(mode["Dpi"][2]["dwX"], 1600);
  // Dpi[3], the first level past the three given, must be switched off.
  EXPECT_EQ(mode["Dpi"][3]["dwOff"], 1);

  // The current level lives in the mouse.
  std::filesystem::remove(trace);
  // dpi-level needs --apply because the current level is stored in the mouse; level 3 answers with
  // its DPI, 1600.
  EXPECT_EQ(Json({"set", "dpi-level", "3", "--apply"})["dpi"], 1600);
  EXPECT_EQ(DataWrites().at(0)[8 + 3], 0x33);
  // Without --apply the command is refused with a hint.
  EXPECT_EQ(Run({"set", "dpi-level", "3"}), 2);
  EXPECT_THAT(err.str(), HasSubstr("add --apply"));
  // Level 5 is past the three enabled levels, and the error lists the valid ones.
  EXPECT_EQ(Run({"set", "dpi-level", "5", "--apply"}), 2);
  EXPECT_THAT(err.str(), HasSubstr("enabled: 1, 2, 3"));
}

// The set commands run without --apply, so they only save the profile; the checks read the saved
// mode back.
TEST_F(ApplyCli, SetCommandsSaveTheProfile) {
  Json({"set", "rate", "250"});
  Json({"set", "color", "2", "ff8000"});
  Json({"set", "effect", "3"});
  const json button = Json({"set", "button", "3", "key:Ctrl+Shift+A"});
  EXPECT_EQ(button["function"], "Ctrl + Shift + A");
  Json({"set", "button", "4", "dpi-cycle"});
  Json({"set", "button", "5", "dpi-lock:800"});
  const json mode = CurrentMode();
  // The rate is kept as hex text of the number given: "0x250" for 250.
  EXPECT_EQ(mode["dwReportRate"], "0x250");
  EXPECT_EQ(mode["Dpi"][1]["clr"], json::parse("[255,128,0]"));
  EXPECT_EQ(mode["dwCurEffect"], 2);
  // Button numbers count from 1 while Keys[0] counts from 0, so button 3 is index 2.
  const json key = mode["Keys"][0][2];
  EXPECT_EQ(key["byModifier"], 3);
  EXPECT_EQ(key["byKey"], 0x41);
  EXPECT_EQ(key["byUserSet"], 1);
  const json lock = mode["Keys"][0][4];
  EXPECT_EQ(lock["dwFunc"], "0x080000A6");
  EXPECT_EQ(lock["dwExtra"], 8);  // 800 DPI: the eighth step of the sensor's table
  EXPECT_TRUE(DataWrites().empty());  // without --apply nothing goes to the mouse
}

// A button can name a macro only once it exists; macro:burst finds the macro made as "Burst".
TEST_F(ApplyCli, MacroButtonWritesTheMacroBufferAndTheMatrix) {
  ASSERT_EQ(Run({"macro", "new", "Burst"}), 0) << err.str();
  const json j = Json({"set", "button", "2", "macro:burst", "--apply"});
  EXPECT_EQ(j["flags"], "0x1");
  const auto writes = DataWrites();
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0][1], 0x30);  // buffer 1, then the matrix that points at it
  EXPECT_EQ(writes[0][8], 1);
  EXPECT_EQ(writes[1][1], 0x12);
  EXPECT_THAT(std::vector<uint8_t>(writes[1].begin() + 12, writes[1].begin() + 14),
              ElementsAre(0x70, 0x01));
  // The last recorded sleep must be exactly 3000 ms.
  EXPECT_EQ(clock.Sleeps().back(), 3000u);  // after a macro buffer was written
}

TEST_F(ApplyCli, ButtonChoicesFollowTheMenuRules) {
  // The shipped folder with the key snipe and two extra keys in the menu, the first with a value.
  appDir = dir.path() / "app";
  std::filesystem::copy(std::filesystem::path(VARNEL_BUILD_DIR) / "app", appDir,
                        std::filesystem::copy_options::recursive);
  // Writes both keys into the MS section of the copied cfg.ini.
  for (const auto& [key, value] : {std::pair{"ShowKeySnip", "1"}, std::pair{"ExKey1", "4660"}})
    ASSERT_TRUE(WriteProfileString(appDir / "cfg.ini", "MS", key, value));
  const std::filesystem::path texts = appDir / "Text/English/text.xml";
  std::string xml = test::ReadFile(texts);
  // The two extra key texts go in just before the closing config tag of the copied English text
  // file.
  xml.insert(xml.rfind("</config>"), "<tc_ex1>Extra 1</tc_ex1><tc_ex2>Extra 2</tc_ex2>");
  dir.Write("app/Text/English/text.xml", xml);

  // The snipe colour and the first extra key both give their function codes in the answer.
  EXPECT_EQ(Json({"set", "button", "3", "snipe:00ff00"})["dwFunc"], "0x80000af");
  EXPECT_EQ(Json({"set", "button", "5", "ex:1"})["dwFunc"], "0xb000000");
  struct Refusal {
    std::vector<std::string> args;
    std::string text;
  };
  const Refusal refusals[] = {
      {{"set", "button", "4", "snipe"}, "tc_keysnipe2"},  // button 3 has it; no text: the key
      {{"set", "button", "5", "ex:2"}, "Wrong Ex Key Index"},  // ExKey2 has no value
      {{"set", "button", "5", "ex:3"}, "is not offered"},
      {{"set", "button", "5", "gun:m4"}, "is not offered"},  // no PUBG menu on this mouse
      {{"set", "button", "5", "gun:m5"}, "unknown gun \"m5\" (guns: m4, akm, m16"},
  };
  // The refusals run against the same data, so the accepted snipe and extra key stay in place.
  for (const Refusal& r : refusals) {
    EXPECT_EQ(Run(r.args), 2) << r.args[3];
    EXPECT_THAT(err.str(), HasSubstr(r.text)) << r.args[3];
  }
  // The button that holds the key snipe may take it again with another colour.
  Json({"set", "button", "3", "snipe:#ff8000"});

  const json keys = CurrentMode()["Keys"][0];
  EXPECT_EQ(keys[2]["dwExtra"], MakeRgb(255, 128, 0));
  EXPECT_EQ(keys[3]["dwFunc"], "0x01000014");  // unchanged by the refusal
  EXPECT_EQ(keys[4]["dwExtra"], 4660);
}

// Every refused set must leave no pro.dct behind, so nothing is saved before the input is
// accepted.
TEST_F(ApplyCli, BadInputIsRefusedAndNothingIsSaved) {
  struct Case {
    std::vector<std::string> args;
    std::string text;
  };
  const Case cases[] = {
      {{"set", "dpi", "450"}, "450 DPI is not a step of sensor 0x3335"},
      {{"set", "dpi", "400,,800"}, "not a DPI value"},
      {{"set", "dpi", "100,200,300,400,500,600,700,800,900"}, "give 1 to 8 DPI levels"},
      {{"set", "rate", "333"}, "is not one of 125 Hz, 250 Hz, 500 Hz, 1000 Hz"},
      {{"set", "button", "9", "click"}, "buttons 1 to 7"},
      {{"set", "button", "2", "frobnicate"},
       "unknown function \"frobnicate\"; this mouse offers: click"},
      {{"set", "button", "2", "key:Ctrl+Nokey"}, "unknown key name \"Nokey\""},
      {{"set", "button", "2", "macro:none"}, "no macro named \"none\""},
      {{"set", "button", "2", "volume-up"}, ""},  // offered: accepted (checked below)
      {{"set", "effect", "15"}, "is not configured"},
      {{"set", "color", "9", "ffffff"}, "must be 1 to 8"},
      {{"set", "color", "1", "fff"}, "RRGGBB"},
      {{"set", "lod", "1"}, "no lift-off setting"},
      {{"set", "debounce", "4"}, "no debounce setting"},
  };
  for (const Case& c : cases) {
    const int rc = Run(c.args);
    if (c.text.empty()) {
      EXPECT_EQ(rc, 0) << err.str();
      // The one accepted case removes pro.dct, so the later cases can still check that nothing was
      // saved.
      std::filesystem::remove(data / "pro.dct");
      continue;
    }
    EXPECT_EQ(rc, 2) << c.args[1];
    EXPECT_THAT(err.str(), HasSubstr(c.text)) << c.args[1];
    EXPECT_FALSE(std::filesystem::exists(data / "pro.dct")) << c.args[1];
  }
}

TEST_F(ApplyCli, WithoutAMouseTheApplyFailsClearly) {
  // An emulator description with a single unrelated device, so no mouse can be found.
  const std::filesystem::path none =
      dir.Write("none.json", R"({"devices":[{"name":"other","family":"scripted","vid":1,"pid":2,
        "interfaces":[{"interface":0,"collections":[{"reportId":2,"featureLen":8}]}]}]})");
  // A missing mouse gives exit code 1, not the usage code 2.
  EXPECT_EQ(Run({"apply"}, none), 1);
  EXPECT_THAT(err.str(), HasSubstr("no mouse found"));
  EXPECT_EQ(Run({"set", "rate", "500", "--apply"}, none), 1);
  // The failed set with --apply saved nothing either.
  EXPECT_FALSE(std::filesystem::exists(data / "pro.dct"));
}

TEST_F(ApplyCli, FailedWriteReportsTheApplyFailure) {
  // The mouse's vendor interface fails every transfer after the connection's identification
  // query and profile read: the apply cannot read the block it writes.
  json d = json::parse(test::ReadFile(kDefault()));
  d["faults"] = json::array();
  // Transfers 4 to 12 on interface 2 of the mouse are made to fail.
  for (int t = 4; t <= 12; ++t)
    d["faults"].push_back(
        {{"type", "fail"}, {"transfer", t}, {"device", "mouse"}, {"interface", 2}});
  const auto failing = dir.Write("failing.json", d.dump());
  EXPECT_EQ(Run({"apply"}, failing), 1);
  const json j = json::parse(out.str());
  EXPECT_EQ(j["ok"], false);
  EXPECT_EQ(j["applied"], false);
  ASSERT_FALSE(j["messages"].empty());
  // The failure reaches the JSON answer as its last message, with the padded text and the Error
  // caption.
  EXPECT_EQ(j["messages"].back()["text"], "   Update settings failed!      ");
  EXPECT_EQ(j["messages"].back()["caption"], "Error");
}

TEST_F(ApplyCli, AnImportedProfileIsWrittenToTheMouseAtOnce) {
  const auto file = dir.path() / "Imported.bkm";
  // Exports the first profile, then imports that file. The import takes its name from the file
  // name and is applied at once.
  Json({"profiles", "export", "Profile name 1", file.string()});
  std::filesystem::remove(trace);
  const json j = Json({"profiles", "import", file.string()});
  EXPECT_EQ(j["name"], "Imported");
  EXPECT_EQ(j["applied"], true);
  EXPECT_THAT(j["progress"], ElementsAre(40, 60, 80, 100));
  EXPECT_EQ(DataWrites().size(), 2u);  // profile block and key matrix
}

TEST_F(ApplyCli, ARejectedMouseIsCalledRejectedAndUnknownFlagsAreRefused) {
  // The configuration names an identification code the emulated mouse does not answer with.
  appDir = dir.path() / "app";
  std::filesystem::copy(std::filesystem::path(VARNEL_BUILD_DIR) / "app", appDir,
                        std::filesystem::copy_options::recursive);
  // The configured code is replaced with one the emulated mouse does not answer with.
  ASSERT_TRUE(WriteProfileString(appDir / "cfg.ini", "MS", "PSD", "11,22,33,44"));
  EXPECT_EQ(Run({"apply"}), 1);
  EXPECT_THAT(err.str(), HasSubstr("it was rejected"));
  // The message must say the mouse was rejected, not that none was found.
  EXPECT_THAT(err.str(), ::testing::Not(HasSubstr("no mouse found")));

  // Back to the shipped folder for the flag check.
  appDir = std::filesystem::path(VARNEL_BUILD_DIR) / "app";
  std::filesystem::remove(trace);
  // An unknown flag bit is refused before anything is written to the mouse.
  EXPECT_EQ(Run({"apply", "--flags", "0x10000"}), 2);
  EXPECT_THAT(err.str(), HasSubstr("has bits no mouse apply knows (0x10000)"));
  EXPECT_TRUE(DataWrites().empty());
}

}  // namespace
}  // namespace varnel
