// varnelctl on the RGB keyboard of the shipped model folder (build/models/916RGB) and its emulated
// keyboard: devices, read and apply, and what a keyboard that cannot be used is reported as.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

#include "ShippedModelCli.h"

namespace varnel {
namespace {

using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Ties the shipped-model fixture to the 916RGB folder through the base constructor; RunJson only
// forwards to the base's Json, so each test works on the command's JSON answer.
class KeyboardCli : public test::ShippedModelCli {
 protected:
  KeyboardCli() : ShippedModelCli("916RGB") {}
  json RunJson(const std::vector<std::string>& args) { return Json(args); }
};

// One run each of devices, read and apply, followed by the emulator's state, so the test checks
// both what the command answers and what the emulated keyboard now holds.
TEST_F(KeyboardCli, DevicesReadAndApply) {
  const json slots = RunJson({"devices"});
  ASSERT_EQ(slots.size(), 1u);
  EXPECT_EQ(slots[0]["family"], "916RGB");
  EXPECT_EQ(slots[0]["status"], "found");
  EXPECT_EQ(slots[0]["pid"], 0x0186);

  const json before = RunJson({"--device", "keyboard", "read"});
  EXPECT_EQ(before["family"], "916RGB");
  // A keyboard read carries no curDpiLevel, the field a mouse read has, so a keyboard answer
  // cannot pass for a mouse's.
  EXPECT_FALSE(before.contains("curDpiLevel"));
  EXPECT_EQ(before["profile"], 1);
  ASSERT_TRUE(before["cfg"].is_object());
  ASSERT_TRUE(before["matrix"].is_object());
  ASSERT_TRUE(before["rgbTab"].is_object());

  const json applied = RunJson({"--device", "keyboard", "apply", "--flags", "0x8007"});
  EXPECT_EQ(applied["applied"], true);
  // ElementsAre checks both the count and the order: exactly three progress reports, in the order
  // 20, 40, 100.
  EXPECT_THAT(applied["progress"], ElementsAre(20, 40, 100));

  // The keyboard now holds what was written: its key matrix and colour table.
  const json state = RunJson({"emu", "state"});
  // Index 0 is the keyboard because the devices run above found exactly one slot.
  const json& kb = state["devices"][0]["state"];
  // The matrices object is keyed by strings, so matrix 0 is looked up as "0".
  EXPECT_TRUE(kb["matrices"].contains("0"));
  EXPECT_FALSE(kb["rgbTab"].is_null());
}

TEST_F(KeyboardCli, SetWithApplyReachesTheKeyboard) {
  // A single key change asks for flags 0x1. The mouse-only mode field is left out of the answer.
  const json set = RunJson({"--device", "keyboard", "set", "key", "a", "mute", "--apply"});
  EXPECT_EQ(set["applied"], true);
  EXPECT_EQ(set["flags"], "0x1");
  EXPECT_FALSE(set.contains("mode"));
  const json read = RunJson({"--device", "keyboard", "read"});
  json a;
  // The matrix keys are a list, so A is found by its name. If no key is named A, a stays null and
  // both checks below fail.
  for (const json& k : read["matrix"]["keys"])
    if (k.value("name", "") == "A") a = k;
  // Mute reads back as consumer usage 0xe2, the HID consumer-page code for mute, and not as a
  // plain key usage.
  EXPECT_EQ(a["kind"], "consumer");
  EXPECT_EQ(a["usage"], "0xe2");

  // The default flags of the slot: the keyboard's full apply.
  const json applied = RunJson({"--device", "keyboard", "apply"});
  EXPECT_EQ(applied["flags"], "0x8007");
}

TEST_F(KeyboardCli, AKeyboardThatCannotBeUsedIsNamedForWhatItIs) {
  // Shipped() gives the emulator description; changing its psd and rewriting description makes the
  // emulated keyboard answer with an identification code other than the configured one.
  json d = Shipped();
  d["devices"][0]["state"]["psd"] = "01020304";
  description = dir.Write("wrong.json", d.dump());
  // The three commands fail in different ways: apply exits 1 and names the cause on stderr, read
  // exits 3, and devices still succeeds but lists the slot as not found with the reason.
  EXPECT_EQ(Run({"--device", "keyboard", "apply", "--flags", "0x8007"}), 1);
  EXPECT_THAT(err.str(), HasSubstr("identification code is not the configured one"));
  EXPECT_EQ(Run({"--device", "keyboard", "read"}), 3);
  const json slots = RunJson({"devices"});
  EXPECT_EQ(slots[0]["status"], "not found");
  EXPECT_THAT(slots[0]["notFoundBecause"].get<std::string>(), HasSubstr("identification code"));
}

TEST_F(KeyboardCli, WirelessKeyboardIsToldToSwitchToItsCable) {
  json d = Shipped();
  // Only the wireless flag changes, so the apply still succeeds, and exactly one message, asking
  // for wired mode, must come back with it.
  d["devices"][0]["state"]["wireless"] = true;
  description = dir.Write("wireless.json", d.dump());
  const json applied = RunJson({"--device", "keyboard", "apply", "--flags", "0x8007"});
  EXPECT_EQ(applied["applied"], true);
  ASSERT_EQ(applied["messages"].size(), 1u);
  EXPECT_THAT(applied["messages"][0].dump(), HasSubstr("wired mode"));
}

}  // namespace
}  // namespace varnel
