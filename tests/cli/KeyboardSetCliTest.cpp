// varnelctl --device keyboard set …: the keyboard settings of the current profile changed in the
// store of an RGB keyboard model without a device, and bad input refused with nothing saved.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "CliTestSupport.h"
#include "TestSupport.h"

namespace varnel {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;

// An RGB keyboard alone: Esc, F1 (with an Fn layer), A and Fn; three effects, the third the
// game-group effect, three game groups.
constexpr const char* kCfg =
    "[OPT]\r\nappdir=Varnel\r\nMacProtocol=1\r\nMsFw=0\r\nKbFw=22\r\nProfileNum=1\r\n"
    "[KB]\r\nVID=9610\r\nPID=288\r\nGaoshouIndex=2\r\nGaoshouGroupNum=3\r\n"
    "[KBKEY]\r\nK1=0,0,10,10,2,1B,0,0\r\nK2=10,0,20,10,2,70,0,1\r\nK3=20,0,30,10,2,41,0,2\r\n"
    "K4=30,0,40,10,2,FA,0,3\r\n"
    "[FN]\r\nK2=4,22,0\r\n";
// These are the texts the set command answers with: a key's function field is the text of the
// matching tag, so play-pause answers "Play/Pause" and mute answers "Mute".
constexpr const char* kTexts =
    "<config><tc_proname>Profile</tc_proname><tc_PL>Play/Pause</tc_PL><tc_mute>Mute</tc_mute>"
    "<tc_kb_led1>Wave</tc_kb_led1><tc_kb_led2>Breath</tc_kb_led2>"
    "<tc_kb_led3>Game groups</tc_kb_led3></config>";

// Builds its own application folder under the temporary directory from kCfg and kTexts. The set
// commands here only change the store, and the --apply case below shows that no keyboard is
// present.
class KeyboardSetCli : public test::CliTest {
 protected:
  KeyboardSetCli() {
    appDir = dir.path() / "app";
    dir.Write("app/cfg.ini", kCfg);
    dir.Write("app/text.xml", kTexts);
  }
  json Set(std::vector<std::string> args) {
    // The command words are put in front, so each caller passes only what follows set.
    args.insert(args.begin(), {"--device", "keyboard", "set"});
    return Json(args);
  }
  // Reads back the Kb part of the first profile. Its name "Profile 1" follows from the tc_proname
  // text in kTexts.
  json Keyboard() { return Json({"profiles", "show", "Profile 1"})["Kb"]; }
};

TEST_F(KeyboardSetCli, KeysEffectsAndKeyColoursAreSaved) {
  // Key names are matched without regard to case: "f1" here and "F1" below reach the same key.
  const json key = Set({"key", "f1", "play-pause"});
  EXPECT_EQ(key["function"], "Play/Pause");
  EXPECT_EQ(key["flags"], "0x1");
  EXPECT_FALSE(key.contains("mode"));  // the mouse's
  // fn:mute is allowed because kCfg gives K2 (F1) an entry under [FN]; it goes to dwFnFunc and
  // leaves dwFunc alone.
  EXPECT_EQ(Set({"key", "F1", "fn:mute"})["function"], "Mute");
  Set({"key", "esc", "key:Ctrl+B"});
  EXPECT_EQ(Set({"effect", "3"})["flags"], "0x6");
  Set({"key-color", "2", "a", "ff8000"});

  const json kb = Keyboard();
  // Keys keep the K order of kCfg, so index 1 is F1 (K2) and index 0 is Esc (K1).
  EXPECT_EQ(kb["Keys"][1]["dwFunc"], "0x04000022");
  EXPECT_EQ(kb["Keys"][1]["dwFnFunc"], "0x04000028");
  EXPECT_EQ(kb["Keys"][0]["dwFunc"], "0x02000000");
  EXPECT_EQ(kb["Keys"][0]["byModifier"], 1);
  EXPECT_EQ(kb["Keys"][0]["byKey"], 0x42);
  // Effect numbers count from 1 on the command line but are stored from 0: effect 3 is stored as
  // 2.
  EXPECT_EQ(kb["dwCurEffect"], 2);
  // Game group 2 is index 1 and key A is index 2 (K3). The colour ff8000 splits into the bytes
  // 255, 128 and 0.
  EXPECT_EQ(kb["GameColors"][1]["2"], json::parse("[255,128,0]"));
}

TEST_F(KeyboardSetCli, BadInputExitsTwoAndSavesNothing) {
  // One good change first, so that pro.dct exists and each refused case can be compared with it
  // byte for byte.
  Set({"key", "a", "mute"});
  const std::string saved = test::ReadFile(data / "pro.dct");
  struct Case {
    std::vector<std::string> args;
    std::string text;
  };
  const Case cases[] = {
      {{"--device", "keyboard", "set", "key", "z", "mute"}, "this keyboard has no key \"z\""},
      {{"--device", "keyboard", "set", "key", "f1", "frob"}, "unknown function \"frob\""},
      {{"--device", "keyboard", "set", "key", "a", "fn:mute"}, "has no Fn layer"},
      {{"--device", "keyboard", "set", "effect", "4"}, "(1, 2, 3)"},
      {{"--device", "keyboard", "set", "key-color", "4", "a", "ff0000"}, "must be 1 to 3"},
      {{"--device", "keyboard", "set", "key-color", "1", "a", "fff"}, "must be RRGGBB"},
      {{"--device", "keyboard", "set", "debounce", "4"}, "this keyboard has no debounce setting"},
      {{"--device", "keyboard", "set", "dpi", "800"}, "set dpi changes mouse settings"},
      {{"set", "key", "a", "mute"}, "set key changes keyboard settings (--device keyboard)"},
      // Without the keyboard, --apply cannot write it: nothing is changed.
      {{"--device", "keyboard", "set", "key", "a", "stop", "--apply"},
       "The device is not connected (no keyboard found)"},
  };
  for (const Case& c : cases) {
    const int rc = Run(c.args);
    // Bad usage exits 2. Only the --apply case gets past the checks and then fails for lack of a
    // keyboard, which exits 1.
    EXPECT_EQ(rc, c.args.back() == "--apply" ? 1 : 2) << c.text;
    EXPECT_THAT(err.str(), HasSubstr(c.text));
    // The store must be unchanged after each case, including the --apply one, whose change is
    // dropped because the write fails.
    EXPECT_EQ(test::ReadFile(data / "pro.dct"), saved) << c.text;
  }
}

}  // namespace
}  // namespace varnel
