// varnelctl with the shipped model folders of the mouse families with on-board modes (8948, Four):
// devices, read, apply and set against their emulated mice, the state kept between runs.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "CliTestSupport.h"

namespace varnel {
namespace {

using nlohmann::json;

class ModeMouseCli : public test::CliTest, public ::testing::WithParamInterface<std::string> {
 protected:
  std::vector<std::string> Globals() const override {
    const std::string family = GetParam();
    return {"--app-dir", (std::filesystem::path(VARNEL_BUILD_DIR) / "models" / family).string(),
            "--data-dir", data.string(), "--emulate",
            (std::filesystem::path(VARNEL_SOURCE_DIR) / "data/models" / family / "emulator.json")
                .string()};
  }
  json MouseState() { return Json({"emu", "state"})["devices"][0]["state"]; }
};

TEST_P(ModeMouseCli, DevicesReadApplyAndSetReachTheMouse) {
  const json devices = Json({"devices"});
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0]["family"], GetParam());
  EXPECT_EQ(devices[0]["status"], "found");

  json read = Json({"read"});
  EXPECT_EQ(read["mode"], 1);
  EXPECT_EQ(read["profile"], 1);
  EXPECT_EQ(read["curDpiLevel"], 0);
  EXPECT_EQ(read["block"]["dpi"][1], 800);

  const json applied = Json({"apply"});
  EXPECT_EQ(applied["ok"], true);
  const json state = MouseState();
  EXPECT_EQ(state["matrices"].size(), 3u);  // every mode's keys

  // A setting changed and applied: the next run reads it back from the mouse.
  Json({"set", "dpi", "400,1600", "--apply"});
  read = Json({"read"});
  EXPECT_EQ(read["block"]["dpiLevels"]["enabled"], 2);
  EXPECT_EQ(read["block"]["dpi"][1], 1600);
}

TEST_P(ModeMouseCli, ModesAreEditedAndSwitchedOneByOne) {
  // A change in mode 2 leaves the profile's current mode and mode 1 as they were.
  json set = Json({"set", "dpi", "400,1600", "--mode", "2", "--apply"});
  EXPECT_EQ(set["mode"], 0);
  EXPECT_EQ(set["editedMode"], 2);
  EXPECT_EQ(Json({"read", "--profile", "2"})["block"]["dpiLevels"]["enabled"], 2);
  EXPECT_NE(Json({"read", "--profile", "1"})["block"]["dpiLevels"]["enabled"], 2);

  // The mouse and the profile switch together.
  set = Json({"set", "mode", "3"});
  EXPECT_EQ(set["mode"], 2);
  EXPECT_EQ(MouseState()["curProfile"], 3);
  EXPECT_EQ(Json({"read"})["mode"], 3);
  // The profile follows the mouse's mode when it connects, and an apply of another mode gives the
  // mouse its mode back.
  set = Json({"set", "rate", "500", "--mode", "1", "--apply"});
  EXPECT_EQ(set["mode"], 2);
  EXPECT_EQ(set["applied"], true);
  EXPECT_EQ(MouseState()["curProfile"], 3);

  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"set", "mode", "4"},
        std::vector<std::string>{"set", "rate", "500", "--mode", "0"},
        std::vector<std::string>{"--device", "keyboard", "set", "effect", "1", "--mode", "1"}}) {
    SCOPED_TRACE(bad[1] + " " + bad[2]);
    EXPECT_EQ(Run(bad), 2);
  }
  EXPECT_EQ(MouseState()["curProfile"], 3);
}

TEST_P(ModeMouseCli, TheModeButtonIsNotified) {
  EXPECT_EQ(Run({"emu", "notify", "mouse", "mode", "2"}), 0) << err.str();
  EXPECT_EQ(MouseState()["curProfile"], 2);
  EXPECT_EQ(Run({"emu", "notify", "mouse", "mode", "4"}), 2);
  EXPECT_EQ(Run({"emu", "notify", "mouse", "rate", "1"}), 2);
}

INSTANTIATE_TEST_SUITE_P(Families, ModeMouseCli,
                         ::testing::Values("8948", "Four"),
                         [](const auto& p) { return "F" + p.param; });

}  // namespace
}  // namespace varnel
