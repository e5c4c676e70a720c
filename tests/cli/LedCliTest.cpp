/*
 * Runs led frames against the built 916RGB model folder and parses each line printed on stdout as
 * one JSON frame. The tests cover the timing and brightness of a breathing effect, fixed colours
 * taken from the shipped unit file, seeded random colours that come out the same on every run, and
 * the refusal of an unknown effect, a colour that is not hex and a speed that is too high.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "CliTestSupport.h"

namespace varnel::test {
namespace {

using nlohmann::json;

class LedCli : public CliTest {
 protected:
  // Only appDir is set, pointing at the built 916RGB folder; no emulator description is added
  // here.
  void SetUp() override { appDir = std::filesystem::path(VARNEL_BUILD_DIR) / "models" / "916RGB"; }
  // The JSON lines the command printed.
  std::vector<json> Frames(const std::vector<std::string>& args) {
    // On a failed run the stderr text is printed. The frames are still parsed from whatever stdout
    // holds.
    EXPECT_EQ(Run(args), 0) << err.str();
    std::vector<json> frames;
    std::istringstream lines(out.str());
    // Each line must be a complete JSON document; json::parse throws on anything else, and the
    // test fails.
    for (std::string line; std::getline(lines, line);) frames.push_back(json::parse(line));
    return frames;
  }
};

TEST_F(LedCli, BreathingFrames) {
  const auto frames =
      Frames({"led", "frames", "3", "--frames", "3", "--brightness", "1", "--color", "00ff80"});
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0]["kind"], 3);
  EXPECT_EQ(frames[0]["size"], 68);
  EXPECT_EQ(frames[0]["interval"], 120);
  // Frames are spaced one interval apart, so frame 2 falls at 2 × 120 = 240 ms.
  EXPECT_EQ(frames[2]["ms"], 240);
  const json& esc = frames[0]["keys"]["Esc"];
  EXPECT_EQ(esc["color"], "00ff80");
  EXPECT_EQ(esc["brightness"], 102);
  // Brightness falls from 102 in frame 0 to 96 in frame 1, which shows the breathing effect
  // changing it from frame to frame.
  EXPECT_EQ(frames[1]["keys"]["Esc"]["brightness"], 96);
  EXPECT_EQ(frames[0]["keys"].size(), 108u);  // every key of the shipped keyboard
  EXPECT_TRUE(frames[0]["keys"].contains("L_Shift"));
  EXPECT_TRUE(frames[0]["keys"].contains("R_Shift"));
}

TEST_F(LedCli, FixedColumnsFromTheShippedUnitFile) {
  const auto frames = Frames({"led", "frames", "23", "--frames", "2"});
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0]["keys"]["Esc"]["color"], "ff0000");
  EXPECT_EQ(frames[0]["keys"]["Space"]["color"], "ffff00");
  // Effect 23 does not move, so the second frame's keys equal the first's.
  EXPECT_EQ(frames[1]["keys"], frames[0]["keys"]);
}

TEST_F(LedCli, SeededRandomColoursRepeat) {
  const std::vector<std::string> args = {"led", "frames", "16", "--frames", "4", "--multicolor",
                                         "--seed", "9"};
  const auto first = Frames(args);
  // Running again with the same --seed 9 must print exactly the same frames.
  EXPECT_EQ(Frames(args), first);
}

TEST_F(LedCli, Refusals) {
  // Every refusal is bad usage and exits 2; only the first one's message is checked.
  EXPECT_EQ(Run({"led", "frames", "4"}), 2);
  EXPECT_NE(err.str().find("no lighting effect 4"), std::string::npos) << err.str();
  EXPECT_EQ(Run({"led", "frames", "3", "--color", "red"}), 2);
  EXPECT_EQ(Run({"led", "frames", "3", "--speed", "6"}), 2);
}

}  // namespace
}  // namespace varnel::test
