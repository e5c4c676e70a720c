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

INSTANTIATE_TEST_SUITE_P(Families, ModeMouseCli,
                         ::testing::Values("8948", "Four"),
                         [](const auto& p) { return "F" + p.param; });

}  // namespace
}  // namespace varnel
