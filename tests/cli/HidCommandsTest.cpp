// varnelctl hid list and emu … against descriptions written for each case; the session's backend
// selection with --emulate, the state file and the trace.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

#include "Cli.h"
#include "Session.h"
#include "TestSupport.h"
#include "hid/HidBackend.h"

namespace varnel {
namespace {

using nlohmann::json;
using test::TempDir;

// Only the keyboard slot is configured (MsFw=0 and PadFw=0); VID is decimal, 9610 being kb1's
// 0x258a, and PID 288 matches kb1's pid.
constexpr const char* kCfg =
    "[OPT]\r\nappdir=Varnel\r\nMacProtocol=1\r\nMsFw=0\r\nKbFw=20\r\nPadFw=0\r\n"
    "[KB]\r\nVID=9610\r\nPID=288\r\n";

// A New keyboard with the configured ids (a boot keyboard descriptor, a node with two collections
// and the notify interface) and a device of another vendor.
constexpr const char* kDescription = R"({"devices":[
  {"name":"kb1","family":"New","vid":"0x258a","pid":288,"version":"0x0105","product":"Gaming Keyboard",
   "interfaces":[
     {"interface":0,"descriptor":"05 01 09 06 a1 01 05 07 19 e0 29 e7 15 00 25 01 75 01 95 08 81 02 95 01 75 08 81 01 95 05 75 01 05 08 19 01 29 05 91 02 95 01 75 03 91 01 95 06 75 08 15 00 26 ff 00 05 07 19 00 2a ff 00 81 00 c0"},
     {"interface":1,"collections":[{"usagePage":12,"usage":1,"reportId":3,"inputLen":3},
                                   {"usagePage":"0xff00","usage":1,"reportId":6,"featureLen":520}]},
     {"interface":2,"collections":[{"usagePage":"0xff00","usage":1,"reportId":5,"inputLen":4}]}],
   "state":{"psd":"4e4b310000000001"}},
  {"name":"other","family":"scripted","vid":"0x1234","pid":1,
   "interfaces":[{"interface":0,"collections":[{"reportId":2,"featureLen":8}]}]}]})";

// The constructor writes both cfg.ini and bus.json, so every test starts from this configuration
// and description; desc keeps the description's path.
class HidCommands : public ::testing::Test {
 protected:
  HidCommands() {
    dir.Write("app/cfg.ini", kCfg);
    desc = dir.Write("bus.json", kDescription);
  }
  std::vector<std::string> Global() const {
    return {"--app-dir", (dir.path() / "app").string(), "--data-dir",
            (dir.path() / "data").string()};
  }
  // Passing emulate=false drops --emulate, so the run uses the build's own HID bus.
  int Run(std::vector<std::string> args, bool emulate = true) {
    std::vector<std::string> all = Global();
    if (emulate) all.insert(all.end(), {"--emulate", desc.string()});
    all.insert(all.end(), args.begin(), args.end());
    out.str("");
    err.str("");
    return cli::RunCli(all, out, err);
  }
  // Unlike Run, this always parses, so a failing run also throws from json::parse on empty output.
  json RunJson(std::vector<std::string> args) {
    EXPECT_EQ(Run(std::move(args)), 0) << err.str();
    return json::parse(out.str());
  }
  static std::vector<std::string> Paths(const json& list) {
    std::vector<std::string> paths;
    for (const auto& e : list) paths.push_back(e["path"]);
    return paths;
  }
  // Same globals Run passes with --emulate, for tests that build a cli::Session directly and use
  // the backend it installs.
  cli::GlobalOptions Options() const {
    cli::GlobalOptions g;
    g.appDir = dir.path() / "app";
    g.dataDir = dir.path() / "data";
    g.emulate = desc;
    return g;
  }

  TempDir dir;
  test::ScopedEnv home{"HOME", dir.path().c_str()};
  test::ScopedEnv dataHome{"XDG_DATA_HOME", (dir.path() / "share").c_str()};
  test::ScopedEnv trace{"VARNEL_TRACE", nullptr};
  std::filesystem::path desc;
  std::ostringstream out, err;
};

// An interface with one collection gives the path "emu:name/N" and one with several gives "#1",
// "#2"; the bare descriptor of interface 0 is parsed into usage page 1, usage 6, report id 0 and
// an output length of 2.
TEST_F(HidCommands, ListAllShowsWhatTheDescriptorsImply) {
  const json list = RunJson({"hid", "list", "--all"});
  ASSERT_EQ(Paths(list), (std::vector<std::string>{"emu:kb1/0", "emu:kb1/1#1", "emu:kb1/1#2",
                                                   "emu:kb1/2", "emu:other/0"}));
  const json& boot = list[0];
  EXPECT_EQ(boot["vid"], 0x258A);
  EXPECT_EQ(boot["pid"], 288);
  EXPECT_EQ(boot["version"], 0x0105);
  EXPECT_EQ(boot["product"], "Gaming Keyboard");
  EXPECT_EQ(boot["usagePage"], 1);
  EXPECT_EQ(boot["usage"], 6);
  EXPECT_EQ(boot["reportId"], 0);
  EXPECT_EQ(boot["inputLen"], 9);  // 8 bytes and the report id byte
  EXPECT_EQ(boot["outputLen"], 2);
  EXPECT_EQ(boot["featureLen"], 0);
  EXPECT_EQ(list[2]["reportId"], 6);
  EXPECT_EQ(list[2]["featureLen"], 520);
  EXPECT_EQ(list[2]["usagePage"], 0xFF00);
  EXPECT_EQ(list[3]["inputLen"], 4);
  EXPECT_EQ(list[3]["reportId"], 5);
}

// Without --all only devices matching a configured slot are listed, so "other" is left out.
TEST_F(HidCommands, ListWithoutAllKeepsTheConfiguredDevices) {
  EXPECT_EQ(Paths(RunJson({"hid", "list"})),
            (std::vector<std::string>{"emu:kb1/0", "emu:kb1/1#1", "emu:kb1/1#2", "emu:kb1/2"}));
  // A mouse slot matches by PID or PID2 (hex lists); a slot that is not configured never does.
  dir.Write("app/cfg.ini", "[OPT]\r\nappdir=Varnel\r\nMacProtocol=1\r\nMsFw=5\r\nKbFw=0\r\n"
                           "[MS]\r\nVID=4660\r\nPID=0007\r\nPID2=0009,0001\r\n"
                           "[KB]\r\nVID=9610\r\nPID=288\r\n");
  EXPECT_EQ(Paths(RunJson({"hid", "list"})), (std::vector<std::string>{"emu:other/0"}));
  // Without --emulate this build's bus is empty.
  ASSERT_EQ(Run({"hid", "list", "--all"}, false), 0) << err.str();
  EXPECT_EQ(json::parse(out.str()), json::array());
}

TEST_F(HidCommands, PlugStateOutlivesTheRunUntilReset) {
  ASSERT_EQ(Run({"emu", "unplug", "kb1"}), 0) << err.str();
  // The state file lives next to the data dir, named after it with ".emu-state.json" added.
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "data.emu-state.json"));
  EXPECT_EQ(Paths(RunJson({"hid", "list", "--all"})), (std::vector<std::string>{"emu:other/0"}));
  const json state = RunJson({"emu", "state"});
  EXPECT_EQ(state["devices"][0]["name"], "kb1");
  EXPECT_EQ(state["devices"][0]["present"], false);
  // The state output keeps the description's own psd for the unplugged device.
  EXPECT_EQ(state["devices"][0]["state"]["psd"], "4e4b310000000001");
  EXPECT_EQ(state["devices"][1]["present"], true);

  ASSERT_EQ(Run({"emu", "plug", "kb1"}), 0) << err.str();
  EXPECT_EQ(RunJson({"emu", "state"})["devices"][0]["present"], true);
  ASSERT_EQ(Run({"emu", "unplug", "kb1"}), 0);
  // Reset returns every device to the description's state, so all five paths come back even after
  // the unplug.
  ASSERT_EQ(Run({"emu", "reset"}), 0) << err.str();
  EXPECT_EQ(RunJson({"hid", "list", "--all"}).size(), 5u);
}

// The inner block ends the Session before the CLI run, so the state that run reads is what the
// session left behind.
TEST_F(HidCommands, ModelStateWrittenInOneRunIsReadInTheNext) {
  {
    cli::GlobalOptions g = Options();
    cli::Session s(g);
    ASSERT_TRUE(s.Load(err)) << err.str();
    HidBackend& bus = GetHidBackend();
    const auto h = bus.Open("emu:other/0", HidOpenAccess::None);
    ASSERT_TRUE(h.ok());
    const std::vector<uint8_t> report = {2, 0x10, 0x20, 0, 0, 0, 0, 0x30};
    ASSERT_EQ(bus.SetFeature(h.value, report), HidStatus::Ok);
    bus.Close(h.value);
  }
  const json state = RunJson({"emu", "state"});
  // Recorded under interface "0" and report id "2", as the hex of the eight bytes sent.
  EXPECT_EQ(state["devices"][1]["state"]["lastSet"]["0"]["2"], "0210200000000030");
}

TEST_F(HidCommands, TraceWrapsTheEmulatedBus) {
  struct Case {
    bool option;  // --trace, or else VARNEL_TRACE
  };
  for (const Case c : {Case{true}, Case{false}}) {
    const auto file = dir.path() / (c.option ? "opt.trace" : "env.trace");
    cli::GlobalOptions g = Options();
    if (c.option) g.trace = file;
    // The environment variable is set only in the env case; in the option case it is cleared, so
    // the file can only come from g.trace.
    test::ScopedEnv env{"VARNEL_TRACE", c.option ? nullptr : file.c_str()};
    {
      cli::Session s(g);
      ASSERT_TRUE(s.Load(err)) << err.str();
      HidBackend& bus = GetHidBackend();
      const auto h = bus.Open("emu:kb1/1#2", HidOpenAccess::ReadWrite);
      ASSERT_TRUE(h.ok());
      std::vector<uint8_t> probe(520, 0);
      // The first byte is the report id 6 of the collection opened, and the report is the
      // collection's full feature length of 520.
      probe[0] = 6, probe[1] = 0xAA, probe[2] = 0xC7;
      ASSERT_EQ(bus.SetFeature(h.value, probe), HidStatus::Ok);
      bus.Close(h.value);
    }
    std::istringstream lines(test::ReadFile(file));
    std::string line;
    ASSERT_TRUE(std::getline(lines, line)) << c.option;
    const json j = json::parse(line);
    EXPECT_EQ(j["op"], "set_feature");
    EXPECT_EQ(j["path"], "emu:kb1/1#2");
    EXPECT_EQ(j["len"], 520);
    EXPECT_EQ(j["data"].get<std::string>().substr(0, 8), "06aac700");
    EXPECT_EQ(j["ok"], true);
    // Exactly one line: opening and closing the device leave no trace, only the feature write
    // does.
    EXPECT_FALSE(std::getline(lines, line));
  }
  // The session put the process backend back.
  EXPECT_TRUE(GetHidBackend().Enumerate().empty());
}

// Usage errors exit 2 and an invalid description exits 1; each error text is matched as a
// substring of stderr.
TEST_F(HidCommands, Errors) {
  struct Case {
    std::vector<std::string> args;
    bool emulate;
    int rc;
    const char* err;
  };
  const Case cases[] = {
      {{"emu", "state"}, false, 2, "emu commands need --emulate FILE"},
      {{"emu", "plug", "nobody"}, true, 2, "no emulated device named nobody"},
      {{"emu", "unplug", "nobody"}, true, 2, "no emulated device named nobody"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.args, c.emulate), c.rc) << c.args[1];
    EXPECT_NE(err.str().find(c.err), std::string::npos) << err.str();
  }
  // A New-family device whose only collection is a feature report is refused, and the message
  // names the file and the device.
  dir.Write("bus.json", R"({"devices":[{"name":"kb1","family":"New","vid":1,"pid":1,
      "interfaces":[{"interface":0,"collections":[{"reportId":6,"featureLen":520}]}]}]})");
  EXPECT_EQ(Run({"hid", "list"}), 1);
  EXPECT_NE(err.str().find("bus.json: device \"kb1\": family New needs"), std::string::npos)
      << err.str();
  // A damaged state file is reported, and the description's state is used.
  dir.Write("bus.json", kDescription);
  // A damaged state file is only warned about: the run still succeeds and lists all five paths
  // from the description.
  dir.Write("data.emu-state.json", "not json");
  EXPECT_EQ(RunJson({"hid", "list", "--all"}).size(), 5u);
  EXPECT_NE(err.str().find("is damaged"), std::string::npos) << err.str();
}

}  // namespace
}  // namespace varnel
