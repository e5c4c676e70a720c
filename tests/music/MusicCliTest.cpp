// varnelctl music bands on the test's own sound server, and without one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>
#include <string>

#include "CliTestSupport.h"
#include "PulseServer.h"

namespace varnel {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;

// Adds nothing to CliTest; it gives the bands tests their own suite name.
class MusicCli : public test::CliTest {};

TEST_F(MusicCli, BandsArePrintedAsJsonLines) {
  test::PulseServer pulse;
  ASSERT_TRUE(pulse.Ok()) << pulse.error;
  // --auto off is passed so the printed levels are not adjusted automatically. The status line on
  // stderr names the followed output, its rate and its channel count.
  ASSERT_EQ(Run({"music", "bands", "--seconds", "0.1", "--auto", "off"}), 0) << err.str();
  EXPECT_THAT(err.str(), HasSubstr("following vsink (48000 Hz, 2 channels"));
  std::istringstream lines(out.str());
  std::string line;
  size_t n = 0;
  while (std::getline(lines, line)) {
    const json j = json::parse(line);
    ASSERT_EQ(j["levels"].size(), 23u);
    ++n;
  }
  EXPECT_EQ(n, 4u);  // 30, 60, 90, 120 ms
}

TEST_F(MusicCli, WithoutASoundServerItSaysSo) {
  // The socket path is never created in the test's folder, so connecting fails and the command
  // exits with 1. An out-of-range --sensitivity is a usage error and exits with 2 instead.
  test::ScopedEnv server("PULSE_SERVER", ("unix:" + (dir.path() / "none").string()).c_str());
  EXPECT_EQ(Run({"music", "bands", "--seconds", "1"}), 1);
  EXPECT_THAT(err.str(), HasSubstr("no system sound to follow"));
  EXPECT_EQ(Run({"music", "bands", "--sensitivity", "16"}), 2);
}

// music run on the emulated RGB keyboard of its shipped model folder.
class MusicRunCli : public test::CliTest {
 protected:
  // Globals adds --emulate with the description path as it stands when Run is called, so a test
  // may swap the description first, as WithoutAKeyboardItSaysSo does.
  MusicRunCli() {
    appDir = std::filesystem::path(VARNEL_BUILD_DIR) / "models/916RGB";
    description = std::string(VARNEL_SOURCE_DIR) + "/data/models/916RGB/emulator.json";
  }
  std::vector<std::string> Globals() const override {
    auto g = CliTest::Globals();
    g.insert(g.end(), {"--emulate", description.string()});
    return g;
  }
  std::filesystem::path description;
};

TEST_F(MusicRunCli, RunsOnTheKeyboardAndGivesItsEffectBack) {
  test::PulseServer pulse;
  ASSERT_TRUE(pulse.Ok()) << pulse.error;
  // The JSON result reports the effect that ran, the followed output and whether the keyboard's
  // own effect was restored. Effect 11 and a colour that is not hex are rejected with exit code 2.
  const json j = Json({"music", "run", "--seconds", "2", "--effect", "4", "--colour", "ff8000"});
  EXPECT_EQ(j["effect"], 4);
  EXPECT_EQ(j["output"], "vsink");
  EXPECT_EQ(j["effectRestored"], true);
  EXPECT_EQ(Run({"music", "run", "--effect", "11"}), 2);
  EXPECT_EQ(Run({"music", "run", "--colour", "orange"}), 2);
}

TEST_F(MusicRunCli, WithoutAKeyboardItSaysSo) {
  json d = json::parse(test::ReadFile(description));
  // With the first device's pid changed, the emulated device no longer matches and the run exits
  // with 3.
  d["devices"][0]["pid"] = "0x0187";  // not the configured keyboard
  description = dir.Write("other.json", d.dump());
  EXPECT_EQ(Run({"music", "run", "--seconds", "1"}), 3);
  EXPECT_THAT(err.str(), HasSubstr("no keyboard found"));
}

}  // namespace
}  // namespace varnel
