// varnelctl on the lit mouse pad of the shipped model folder (build/models/Pad) and its emulated
// pad: devices, read, set with --apply and apply, bad input refused with nothing saved, and a pad
// of another code reported for what it is.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "CliTestSupport.h"

namespace varnel {
namespace {

using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Copies the shipped Pad emulator description to bus.json. Globals reads description at every run,
// so a test that rewrites it changes what the following runs see.
class PadCli : public test::CliTest {
 protected:
  PadCli() {
    appDir = std::filesystem::path(VARNEL_BUILD_DIR) / "models/Pad";
    description = dir.Write("bus.json", Shipped().dump());
  }
  std::vector<std::string> Globals() const override {
    auto g = CliTest::Globals();
    g.insert(g.end(), {"--emulate", description.string()});
    return g;
  }
  static json Shipped() {
    return json::parse(
        test::ReadFile(std::string(VARNEL_SOURCE_DIR) + "/data/models/Pad/emulator.json"));
  }
  // With rc 0 the parsed answer is returned; otherwise the run must exit with rc, stdout is shown
  // on failure, and a null json is returned.
  json Set(std::vector<std::string> args, int rc = 0) {
    args.insert(args.begin(), {"--device", "pad", "set"});
    if (rc == 0) return Json(args);
    EXPECT_EQ(Run(args), rc) << out.str();
    return json();
  }
  // The Pad part of the first default profile, used to prove that refused input saved nothing.
  json Pad() { return Json({"profiles", "show", "Profile name 1"})["Pad"]; }

  std::filesystem::path description;
  test::ScopedEnv trace{"VARNEL_TRACE", nullptr};
};

TEST_F(PadCli, SettingsReachThePad) {
  const json slots = Json({"devices"});
  ASSERT_EQ(slots.size(), 1u);
  EXPECT_EQ(slots[0]["family"], "Pad");
  EXPECT_EQ(slots[0]["status"], "found");

  // An effect change asks for flags 0x2.
  EXPECT_EQ(Set({"effect", "4"})["flags"], "0x2");
  Set({"speed", "9"});
  Set({"brightness", "2"});
  Set({"effect-color", "2", "off"});
  const json applied = Set({"effect-color", "1", "102030", "--apply"});
  EXPECT_EQ(applied["applied"], true);
  // The pad's progress goes 20, 80, 100, not the 20, 40, 100 of the keyboard.
  EXPECT_THAT(applied["progress"], ElementsAre(20, 80, 100));

  const json general = Json({"--device", "pad", "read"})["general"];
  // 1834 is the code the shipped emulated pad answers with; the last test replaces it to make the
  // pad unusable.
  EXPECT_EQ(general["code"], "1834");
  EXPECT_EQ(general["effect"], 4);
  EXPECT_EQ(general["speed"], 9);
  EXPECT_EQ(general["brightnessCode"], 2);
  EXPECT_EQ(general["option"], 6);  // six colours: the second one left out
  EXPECT_EQ(general["colors"][0], "102030");
  EXPECT_EQ(general["colors"][1], "00ff00");

  // Lighting off, then back through the default flags of the slot.
  Set({"effect", "off"});
  // With no --flags, apply uses the slot's default flags 0x8007 and writes the effect-off change
  // made just before.
  EXPECT_EQ(Json({"--device", "pad", "apply"})["flags"], "0x8007");
  EXPECT_EQ(Json({"--device", "pad", "read"})["general"]["effectCode"], 0);
}

TEST_F(PadCli, BadInputIsRefusedAndNothingSaved) {
  const json before = Pad();
  const std::vector<std::vector<std::string>> bad = {
      {"effect", "0"},        {"effect", "12"},         {"speed", "16"},
      {"brightness", "5"},    {"direction", "up"},      {"effect-color", "8", "ff0000"},
      {"effect-color", "1", "red"},
  };
  // Every range or format error must exit 2 and say "must be". SCOPED_TRACE names the failing
  // case.
  for (const auto& args : bad) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    Set(args, 2);
    EXPECT_THAT(err.str(), HasSubstr("must be"));
  }
  // Keyboard and mouse settings are refused under --device pad, and the message names the device
  // they belong to.
  Set({"key", "a", "mute"}, 2);
  EXPECT_THAT(err.str(), HasSubstr("changes keyboard settings (--device keyboard)"));
  Set({"dpi", "400"}, 2);
  EXPECT_THAT(err.str(), HasSubstr("changes mouse settings"));
  // The whole Pad part is compared, so no refused case may have changed any field.
  EXPECT_EQ(Pad(), before);
}

TEST_F(PadCli, APadOfAnotherCodeIsNamedForWhatItIs) {
  json d = Shipped();
  // Only the pad's code is changed, so the reason for "not found" must name that code.
  d["devices"][0]["state"]["code"] = "0102";
  description = dir.Write("other.json", d.dump());
  const json slots = Json({"devices"});
  EXPECT_EQ(slots[0]["status"], "not found");
  EXPECT_THAT(slots[0]["notFoundBecause"].get<std::string>(),
              HasSubstr("identification code 0102 is not the configured one"));
  // An apply to the unusable pad exits 1.
  EXPECT_EQ(Run({"--device", "pad", "apply"}), 1);
}

}  // namespace
}  // namespace varnel
