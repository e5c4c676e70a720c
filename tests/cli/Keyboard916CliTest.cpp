// varnelctl on the 916 keyboard of the shipped model folder (build/models/916) and its emulated
// keyboard: devices, read, apply, a key set and applied, and a keyboard with another code.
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

class Keyboard916Cli : public test::CliTest {
 protected:
  Keyboard916Cli() {
    appDir = std::filesystem::path(VARNEL_BUILD_DIR) / "models/916";
    description = dir.Write("bus.json", Shipped().dump());
  }
  std::vector<std::string> Globals() const override {
    auto g = CliTest::Globals();
    g.insert(g.end(), {"--emulate", description.string()});
    return g;
  }
  static json Shipped() {
    return json::parse(
        test::ReadFile(std::string(VARNEL_SOURCE_DIR) + "/data/models/916/emulator.json"));
  }
  static json KeyNamed(const json& read, const std::string& name) {
    for (const json& k : read["matrix"]["keys"])
      if (k.value("name", "") == name) return k;
    return {};
  }

  std::filesystem::path description;
  test::ScopedEnv trace{"VARNEL_TRACE", nullptr};
};

// The folder's keyboard fits this family: every key within the 126-value matrix and with a blue
// byte in the colour report, macros of 192 bytes in 10 buffers.
TEST_F(Keyboard916Cli, FolderLoadsWithoutMessagesAndFitsTheKeyboard) {
  const json j = Json({"config"});
  EXPECT_EQ(j["messages"], json::array());
  EXPECT_EQ(j["opt"]["KbFw"], 21);
  EXPECT_EQ(j["kb"]["K916RGB"], 0);
  EXPECT_EQ(j["hwParam"]["nMacroBufferSize"], 192);
  EXPECT_EQ(j["hwParam"]["nMacroBufferNum"], 10);
  ASSERT_EQ(j["defKEY"].size(), 108u);
  for (const json& key : j["defKEY"]) {
    EXPECT_LT(key["dwMatrixInx"].get<int>(), 126) << key.dump();
    EXPECT_LT(key["dwLedInx"].get<int>(), 125) << key.dump();
  }
}

TEST_F(Keyboard916Cli, DevicesReadAndApply) {
  const json slots = Json({"devices"});
  ASSERT_EQ(slots.size(), 1u);
  EXPECT_EQ(slots[0]["family"], "916");
  EXPECT_EQ(slots[0]["status"], "found");
  EXPECT_EQ(slots[0]["pid"], 0x0191);

  const json before = Json({"--device", "keyboard", "read"});
  EXPECT_EQ(before["family"], "916");
  EXPECT_EQ(before["led"]["psd"], "3a915c072116");
  EXPECT_EQ(KeyNamed(before, "A")["kind"], "none");  // the keyboard's matrix is still empty

  const json applied = Json({"--device", "keyboard", "apply", "--flags", "0x8007"});
  EXPECT_EQ(applied["applied"], true);
  EXPECT_THAT(applied["progress"], ElementsAre(20, 70, 100));

  const json after = Json({"--device", "keyboard", "read"});
  EXPECT_EQ(KeyNamed(after, "A")["usage"], "0x4");
  // A new profile lights effect 1 in red: colour number 1 of the seven.
  EXPECT_EQ(after["led"]["colourNumber"], 1);
  EXPECT_EQ(after["led"]["colour"], "ff0000");
  EXPECT_EQ(after["colourGroup"]["group"], 1);
  EXPECT_FALSE(after["colourGroup"]["leds"].empty());
  EXPECT_EQ(err.str().find("[Error]"), std::string::npos) << err.str();
}

TEST_F(Keyboard916Cli, SetWithApplyReachesTheKeyboard) {
  const json set = Json({"--device", "keyboard", "set", "key", "a", "mute", "--apply"});
  EXPECT_EQ(set["applied"], true);
  EXPECT_EQ(set["flags"], "0x1");
  const json a = KeyNamed(Json({"--device", "keyboard", "read"}), "A");
  EXPECT_EQ(a["kind"], "consumer");
  EXPECT_EQ(a["usage"], "0xe2");
}

TEST_F(Keyboard916Cli, AKeyboardWithAnotherCodeIsNamedForWhatItIs) {
  json d = Shipped();
  d["devices"][0]["state"]["psd"] = "010203040506";
  description = dir.Write("wrong.json", d.dump());
  EXPECT_EQ(Run({"--device", "keyboard", "apply", "--flags", "0x8007"}), 1);
  EXPECT_THAT(err.str(), HasSubstr("identification code is not the configured one"));
  const json slots = Json({"devices"});
  EXPECT_EQ(slots[0]["status"], "not found");
}

}  // namespace
}  // namespace varnel
