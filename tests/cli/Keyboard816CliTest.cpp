// varnelctl on the 816 keyboard of the shipped model folder (build/models/816) and its emulated
// keyboard: devices, read, apply and set, and a keyboard whose product text is not the model's.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "ShippedModelCli.h"
#include "platform/NumberText.h"

namespace varnel {
namespace {

using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

class Keyboard816Cli : public test::ShippedModelCli {
 protected:
  Keyboard816Cli() : ShippedModelCli("816") {}
  json Keyboard() { return Json({"emu", "state"})["devices"][0]["state"]; }
};

TEST_F(Keyboard816Cli, DevicesReadAndApplyOnTheShippedModel) {
  const json slots = Json({"devices"});
  ASSERT_EQ(slots.size(), 1u);
  EXPECT_EQ(slots[0]["family"], "816");
  EXPECT_EQ(slots[0]["status"], "found");
  EXPECT_EQ(slots[0]["pid"], 0x0816);
  EXPECT_EQ(err.str(), "");  // the model folder loads without a message

  const json before = Json({"--device", "keyboard", "read"});
  EXPECT_EQ(before["family"], "816");
  EXPECT_EQ(before["profile"], 1);
  EXPECT_EQ(before["cfg"]["marker"], true);
  ASSERT_TRUE(before["matrix"].is_object());

  const json applied = Json({"--device", "keyboard", "apply", "--flags", "0x8007"});
  EXPECT_EQ(applied["applied"], true);
  EXPECT_THAT(applied["progress"], ElementsAre(20, 40, 100));

  // New profiles start with the model's DefLed: effect record 1, brightness 2 (1 on the wire),
  // the other effects with LEDParam's speed 3 and brightness 4.
  const json kb = Keyboard();
  EXPECT_EQ(kb["cfgWrites"], 2);
  const auto cfg = ParseHexBytes(kb["cfg"].get<std::string>()).value();
  EXPECT_EQ(cfg[8 + 5], 2);
  EXPECT_EQ(cfg[8 + 18 + 3], 0x21);
  EXPECT_EQ(cfg[8 + 18 + 1], 0x23);
  EXPECT_FALSE(kb["rgbTab"].is_null());
  EXPECT_FALSE(kb["matrix"].is_null());
}

TEST_F(Keyboard816Cli, SetWithApplyReachesTheKeyboard) {
  const json set = Json({"--device", "keyboard", "set", "key", "a", "mute", "--apply"});
  EXPECT_EQ(set["applied"], true);
  EXPECT_EQ(set["flags"], "0x1");
  const json read = Json({"--device", "keyboard", "read"});
  json a;
  for (const json& k : read["matrix"]["keys"])
    if (k.value("name", "") == "A") a = k;
  EXPECT_EQ(a["kind"], "consumer");
  EXPECT_EQ(a["usage"], "0xe2");
  // Keys the profile leaves alone keep what the keyboard has (SyncKB): F2's Fn redirect.
  json f2;
  for (const json& k : read["matrix"]["keys"])
    if (k["position"] == 2) f2 = k;
  EXPECT_EQ(f2["kind"], "fn");
}

TEST_F(Keyboard816Cli, AKeyboardWithAnotherProductTextIsNotTaken) {
  json d = Shipped();
  d["devices"][0]["product"] = "Office Keyboard";
  description = dir.Write("other.json", d.dump());
  EXPECT_EQ(Run({"--device", "keyboard", "apply", "--flags", "0x8007"}), 1);
  EXPECT_EQ(Run({"--device", "keyboard", "read"}), 3);
  const json slots = Json({"devices"});
  EXPECT_EQ(slots[0]["status"], "not found");
  EXPECT_THAT(slots[0]["notFoundBecause"].get<std::string>(), HasSubstr("Office Keyboard"));
}

}  // namespace
}  // namespace varnel
