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

class MusicCli : public test::CliTest {};

TEST_F(MusicCli, BandsArePrintedAsJsonLines) {
  test::PulseServer pulse;
  ASSERT_TRUE(pulse.Ok()) << pulse.error;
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
  test::ScopedEnv server("PULSE_SERVER", ("unix:" + (dir.path() / "none").string()).c_str());
  EXPECT_EQ(Run({"music", "bands", "--seconds", "1"}), 1);
  EXPECT_THAT(err.str(), HasSubstr("no system sound to follow"));
  EXPECT_EQ(Run({"music", "bands", "--sensitivity", "16"}), 2);
}

}  // namespace
}  // namespace varnel
