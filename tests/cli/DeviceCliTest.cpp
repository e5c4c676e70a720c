// varnelctl devices and read with the shipped application folder, against the shipped default
// description and descriptions written for a case; the emulator's state carries over between
// runs, as a real device's does.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Cli.h"
#include "Emu24G.h"
#include "TestSupport.h"
#include "platform/Clock.h"

namespace varnel {
namespace {

using nlohmann::json;
using test::TempDir;
using ::testing::HasSubstr;

// Description used by every Run and RunJson call that passes none of its own; cases that need
// other devices build one with Description().
const std::filesystem::path kDefaultDescription =
    std::filesystem::path(VARNEL_SOURCE_DIR) / "data/models/24G/emulator.json";

// Each test gets a fresh TempDir, so emulator state written by one Run (an unplug, say) is seen by
// later Runs in the same test but never by another test. Members are initialised in declaration
// order, so dir must stay first because the ScopedEnv members below read dir.path().
class DeviceCli : public ::testing::Test {
 protected:
  // The global options go first and the caller's args follow, so a leading "--trace FILE" in args
  // is still parsed before the subcommand, as TraceCarriesTheReportBytes relies on.
  int Run(std::vector<std::string> args, const std::filesystem::path& description = kDefaultDescription) {
    std::vector<std::string> all = {"--app-dir", appDir.string(),
                                    "--data-dir", (dir.path() / "data").string(),
                                    "--emulate", description.string()};
    all.insert(all.end(), args.begin(), args.end());
    // Clearing both streams keeps each check to the latest run; otherwise output would pile up
    // across calls and json::parse would fail on the concatenation.
    out.str("");
    err.str("");
    return cli::RunCli(all, out, err);
  }
  // On a non-zero exit this records a failure showing stderr and returns a null json rather than
  // parsing, so a failed run does not also throw from json::parse.
  json RunJson(std::vector<std::string> args, const std::filesystem::path& description = kDefaultDescription) {
    const int rc = Run(std::move(args), description);
    EXPECT_EQ(rc, 0) << err.str();
    return rc == 0 ? json::parse(out.str()) : json();
  }
  // A description with the given 24G devices.
  std::filesystem::path Description(std::vector<json> devices) {
    // Every call writes the same bus.json, so a second Description in one test replaces the first;
    // the result has the shape {"devices": [...]}.
    return dir.Write("bus.json", json{{"devices", devices}}.dump());
  }
  // The trace file holds one JSON object per line, in the order the operations happened; any line
  // that is not JSON makes json::parse throw.
  std::vector<json> TraceLines(const std::filesystem::path& file) const {
    std::vector<json> lines;
    std::istringstream in(test::ReadFile(file));
    for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
    return lines;
  }

  TempDir dir;
  // A plain member rather than a constant, so a test can point it elsewhere before its first Run,
  // as DevicesOfOtherFamilies does.
  std::filesystem::path appDir = std::filesystem::path(VARNEL_BUILD_DIR) / "app";
  // HOME and XDG_DATA_HOME point into the temp dir so a run cannot pick up files from the real
  // user's home.
  test::ScopedEnv home{"HOME", dir.path().c_str()};
  test::ScopedEnv dataHome{"XDG_DATA_HOME", (dir.path() / "share").c_str()};
  // VARNEL_TRACE is held empty so that tracing comes only from an explicit --trace.
  test::ScopedEnv trace{"VARNEL_TRACE", nullptr};
  VirtualClock clock;
  ScopedClock clockScope{clock};
  std::ostringstream out, err;
};

// The shipped description has one configured mouse slot, reachable by cable and by receiver, plus
// a keyboard slot with no device behind it; the stderr check shows neither case produces a
// message.
TEST_F(DeviceCli, DevicesOfTheShippedConfiguration) {
  const json slots = RunJson({"devices"});
  ASSERT_EQ(slots.size(), 2u);
  const json& mouse = slots[0];
  EXPECT_EQ(mouse["slot"], "mouse");
  EXPECT_EQ(mouse["MsFw"], 5);
  EXPECT_EQ(mouse["family"], "24G");
  EXPECT_EQ(mouse["status"], "found");
  EXPECT_EQ(mouse["pid"], 0x36);  // the cable wins over the receiver
  EXPECT_EQ(mouse["wireless"], false);
  EXPECT_EQ(mouse["fwVersion"], 0x103);
  EXPECT_EQ(mouse["sensor"], 0x3335);
  // The configured keyboard is not on the bus.
  EXPECT_EQ(slots[1], (json{{"slot", "keyboard"}, {"KbFw", 20}, {"family", "816"},
                            {"status", "not found"}}));
  EXPECT_EQ(err.str(), "");
}

TEST_F(DeviceCli, DevicesOfOtherFamilies) {
  // An 8948 mouse under the ids of the emulated 24G mouse, whose command report it does not
  // have (not found), the New
  // keyboard family (none on the bus; pairing is the probe's, tested with `hid probe`), a pad
  // that is not plugged in.
  appDir = dir.path() / "app";
  // appDir now points inside the temp dir, so this cfg.ini replaces the shipped one; MsFw=2,
  // KbFw=24 and PadFw=40 give the families 8948, New and Pad expected below, and only the New
  // keyboard's entry carries a "devices" array.
  dir.Write("app/cfg.ini",
            "[OPT]\r\nappdir=Varnel\r\nMsFw=2\r\nKbFw=24\r\nPadFw=40\r\n"
            "[MS]\r\nVID=9610\r\nPID=0036\r\n[KB]\r\nVID=9610\r\nPID=288\r\n"
            "[PAD]\r\nVID=9610\r\nPID=4099\r\n");
  const json slots = RunJson({"devices"});
  ASSERT_EQ(slots.size(), 3u);
  EXPECT_EQ(slots[0], (json{{"slot", "mouse"}, {"MsFw", 2}, {"family", "8948"},
                            {"status", "not found"}}));
  EXPECT_EQ(slots[1], (json{{"slot", "keyboard"}, {"KbFw", 24}, {"family", "New"},
                            {"status", "not found"}, {"devices", json::array()}}));
  EXPECT_EQ(slots[2], (json{{"slot", "pad"}, {"PadFw", 40}, {"family", "Pad"},
                            {"status", "not found"}}));
}

// Plug state persists between runs: with the cable unplugged the mouse is still found through the
// receiver (pid 0x37, wireless); with the receiver gone too it is not found and the entry has no
// pid.
TEST_F(DeviceCli, DevicesFollowThePlugState) {
  ASSERT_EQ(Run({"emu", "unplug", "mouse"}), 0);
  json mouse = RunJson({"devices"})[0];
  EXPECT_EQ(mouse["status"], "found");
  EXPECT_EQ(mouse["pid"], 0x37);
  EXPECT_EQ(mouse["wireless"], true);

  ASSERT_EQ(Run({"emu", "unplug", "receiver"}), 0);
  mouse = RunJson({"devices"})[0];
  EXPECT_EQ(mouse["status"], "not found");
  EXPECT_FALSE(mouse.contains("pid"));
}

TEST_F(DeviceCli, RejectedMouseAndItsMessage) {
  std::vector<uint8_t> block = test::Default24GBlock();
  block[1] = 15;  // sensor 0x3389, the configuration wants 0x3335
  // A description holding only the cable mouse, with the altered block as its first profile.
  const auto desc = Description({test::Emu24GDevice(
      "mouse", test::k24GCablePid, {{"profiles", json::array({test::Hex(block)})}})});
  const json mouse = RunJson({"devices"}, desc)[0];
  EXPECT_EQ(mouse["status"], "rejected");
  EXPECT_EQ(mouse["messages"],
            (json{{{"caption", "Info"}, {"text", "Sensor unmatch: dev=0x3389, cfg=0x3335"}}}));

  // A rejected mouse makes read exit 3 with nothing on stdout, the same code ReadWithoutMouse gets
  // when there is no mouse at all.
  EXPECT_EQ(Run({"read"}, desc), 3);
  EXPECT_THAT(err.str(), HasSubstr("rejected"));
  EXPECT_EQ(out.str(), "");
}

TEST_F(DeviceCli, ReadDecodesTheBlockAndTheQueries) {
  const json j = RunJson({"read"});
  EXPECT_EQ(j["family"], "24G");
  EXPECT_EQ(j["pid"], 0x36);
  EXPECT_EQ(j["wireless"], false);
  EXPECT_EQ(j["mode"], 1);
  EXPECT_EQ(j["profile"], 1);
  EXPECT_EQ(j["curDpiLevel"], 0);
  EXPECT_EQ(j["liftOffLevel"], nullptr);  // the shipped model shows no lift-off levels
  EXPECT_EQ(j["power"], (json{{"level", 100}, {"cable", true}, {"raw", 4150}}));
  EXPECT_EQ(j["online"], true);
  const json& b = j["block"];
  EXPECT_EQ(b["sensor"], 0x3335);
  EXPECT_EQ(b["sensorCode"], 17);
  EXPECT_EQ(b["rate"], 1000);
  EXPECT_EQ(b["xySeparate"], false);
  EXPECT_EQ(b["dpiLevels"], (json{{"enabled", 6}, {"current", 1}}));
  // Each value here is (code + 1) × 100, e.g. 3 → 400 and 127 → 12800; levels 7 and 8 lie beyond
  // the six enabled ones, hold 0, and read back as null.
  EXPECT_EQ(b["dpiX"], (json{3, 7, 15, 31, 63, 127, 0, 0}));
  // The enabled levels' codes read back as the DPI values of the sensor's steps.
  EXPECT_EQ(b["dpi"], (json{400, 800, 1600, 3200, 6400, 12800, nullptr, nullptr}));
  EXPECT_EQ(b["dpiColours"][1], "0000ff");
  EXPECT_EQ(b["valid"], true);
  // raw is hex text, two characters per byte, so this checks a 148-byte block.
  EXPECT_EQ(b["raw"].get<std::string>().size(), 2u * 148);
}

// The block's current level is 1-based and curDpiLevel is 0-based: level 3 reads back as 3 and 2,
// just as the default reads 1 and 0.
TEST_F(DeviceCli, ReadSeesTheOnDeviceDpiButton) {
  ASSERT_EQ(Run({"emu", "notify", "mouse", "dpi", "3"}), 0) << err.str();
  const json j = RunJson({"read"});
  EXPECT_EQ(j["block"]["dpiLevels"]["current"], 3);
  EXPECT_EQ(j["curDpiLevel"], 2);
  // Only levels 1 to 6 are accepted; 9 is a usage error, exit 2.
  EXPECT_EQ(Run({"emu", "notify", "mouse", "dpi", "9"}), 2);
  EXPECT_THAT(err.str(), HasSubstr("dpi needs a level 1-6"));
}

// A receiver-only device whose first profile is empty and whose second holds the altered block;
// the read reports mode 2 and profile 2 and decodes that second entry.
TEST_F(DeviceCli, ReadThroughTheReceiverWithTheMouseOff) {
  std::vector<uint8_t> block = test::Default24GBlock();
  block[2] = 0x83;  // 500 Hz, X and Y set separately
  // With X and Y set separately, this byte reads back as dpiY[0], i.e. 15.
  block[21] = 0x0f;
  const auto desc = Description({test::Emu24GDevice(
      "receiver", test::k24GReceiverPid,
      {{"link", "receiver"},
       {"online", false},
       {"power", {{"source", "battery"}, {"level", 12}, {"raw", 3400}}},
       {"profiles", json::array({"", test::Hex(block)})}})});
  const json j = RunJson({"read"}, desc);
  EXPECT_EQ(j["wireless"], true);
  EXPECT_EQ(j["mode"], 2);
  EXPECT_EQ(j["profile"], 2);
  EXPECT_EQ(j["online"], false);
  EXPECT_EQ(j["power"], (json{{"level", 12}, {"cable", false}, {"raw", 3400}}));
  EXPECT_EQ(j["block"]["rate"], 500);
  EXPECT_EQ(j["block"]["xySeparate"], true);
  EXPECT_EQ(j["block"]["dpiY"][0], 15);
  EXPECT_EQ(j["block"]["valid"], false);  // bit 7 of byte 2 makes the block invalid

  // Profile 3 can be read; 4 is out of range and fails as a usage error rather than a device
  // error.
  const json other = RunJson({"read", "--profile", "3"}, desc);
  EXPECT_EQ(other["profile"], 3);
  EXPECT_EQ(Run({"read", "--profile", "4"}, desc), 2);  // bad usage
}

// With both paths unplugged, read exits 3 and prints exactly this one stderr line.
TEST_F(DeviceCli, ReadWithoutMouse) {
  ASSERT_EQ(Run({"emu", "unplug", "mouse"}), 0);
  ASSERT_EQ(Run({"emu", "unplug", "receiver"}), 0);
  EXPECT_EQ(Run({"read"}), 3);
  EXPECT_EQ(err.str(), "varnelctl: no mouse found\n");
  EXPECT_EQ(out.str(), "");
}

TEST_F(DeviceCli, TraceCarriesTheReportBytes) {
  struct Case {
    const char* unplug;  // device to unplug first, "" for none
    const char* profileCmd;
    const char* cmdPath;
  };
  // The cases run in this order on purpose: state carries over, so the cable case must come before
  // the one that unplugs the mouse and then reads through the receiver.
  for (const Case& c : {Case{"", "0511000000000000", "emu:mouse/2#1"},
                        Case{"mouse", "0521000000000000", "emu:receiver/2#1"}}) {
    SCOPED_TRACE(c.profileCmd);
    if (*c.unplug) {
      ASSERT_EQ(Run({"emu", "unplug", c.unplug}), 0);
    }
    // A separate file for each case keeps the first run's lines out of the second's.
    const auto file = dir.path() / (std::string(c.profileCmd) + ".jsonl");
    ASSERT_EQ(Run({"--trace", file.string(), "read"}), 0) << err.str();
    const std::vector<json> lines = TraceLines(file);
    // At least four operations: identification set and get, then the profile command and the block
    // read it selects.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0]["op"], "set_feature");
    EXPECT_EQ(lines[0]["path"], c.cmdPath);
    EXPECT_EQ(lines[0]["data"], "0501000000000000");  // identification
    EXPECT_EQ(lines[1]["op"], "get_feature");
    EXPECT_EQ(lines[1]["data"], "0501244705010000");
    EXPECT_EQ(lines[2]["data"], c.profileCmd);        // the connection's profile
    EXPECT_EQ(lines[3]["op"], "get_feature");
    EXPECT_EQ(lines[3]["len"], 520);
    // The block reply starts with 08, then the profile command's second byte, then fixed bytes;
    // for the cable case that is "08" + "11" + "000000000000641104", 22 characters.
    EXPECT_EQ(lines[3]["data"].get<std::string>().substr(0, 22), std::string("08") +
                                                                     std::string(c.profileCmd).substr(2, 2) +
                                                                     "000000000000641104");
  }
}

}  // namespace
}  // namespace varnel
