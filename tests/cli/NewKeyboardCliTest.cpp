// varnelctl on the "New" keyboard of the shipped model folder (build/models/New) and its emulated
// keyboard: devices, read, apply and set reach the keyboard.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "CliTestSupport.h"
#include "DeviceTestSupport.h"
#include "device/DevMatch.h"

namespace varnel {
namespace {

using nlohmann::json;
using ::testing::ElementsAre;

// The pairing's probe window passes in no time on the virtual clock, before the match thread has
// seen the keyboard's answer: after it this clock waits (bounded, not a pause) for the answer.
class ProbeWindowClock final : public Clock {
 public:
  explicit ProbeWindowClock(VirtualClock& inner) : m_inner(inner) {}
  LocalTime Local() override { return m_inner.Local(); }
  uint64_t TickMs() override { return m_inner.TickMs(); }
  void SleepMs(uint32_t ms) override {
    m_inner.SleepMs(ms);
    if (ms == kProbeWindowMs) test::WaitUntil([] { return AnsweringHandle() != kNullHidHandle; });
  }

 private:
  static constexpr uint32_t kProbeWindowMs = 100;
  VirtualClock& m_inner;
};

class NewKeyboardCli : public test::CliTest {
 protected:
  NewKeyboardCli() {
    appDir = std::filesystem::path(VARNEL_BUILD_DIR) / "models/New";
    description = dir.Write(
        "bus.json",
        test::ReadFile(std::string(VARNEL_SOURCE_DIR) + "/data/models/New/emulator.json"));
  }
  std::vector<std::string> Globals() const override {
    auto g = CliTest::Globals();
    g.insert(g.end(), {"--emulate", description.string()});
    return g;
  }

  std::filesystem::path description;
  test::ScopedEnv trace{"VARNEL_TRACE", nullptr};
  ProbeWindowClock probeClock{clock};
  ScopedClock probeClockScope{probeClock};
};

TEST_F(NewKeyboardCli, DevicesReadAndApply) {
  const json slots = Json({"devices"});
  ASSERT_EQ(slots.size(), 1u);
  EXPECT_EQ(slots[0]["family"], "New");
  EXPECT_EQ(slots[0]["status"], "found");
  EXPECT_EQ(slots[0]["pid"], 0x0120);
  EXPECT_EQ(slots[0]["devices"].size(), 1u);

  const json before = Json({"--device", "keyboard", "read"});
  EXPECT_EQ(before["family"], "New");
  ASSERT_TRUE(before["cfg"].is_object());
  ASSERT_TRUE(before["matrix"].is_object());

  const json applied = Json({"--device", "keyboard", "apply", "--flags", "0x8007"});
  EXPECT_EQ(applied["applied"], true);
  EXPECT_THAT(applied["progress"], ElementsAre(20, 40, 100));

  // The keyboard holds what was written and gives it back in the next run.
  const json after = Json({"--device", "keyboard", "read"});
  json esc;
  for (const json& k : after["matrix"]["keys"])
    if (k.value("position", -1) == 0) esc = k;
  EXPECT_EQ(esc["kind"], "key");
  EXPECT_EQ(esc["usage"], "0x29");
  EXPECT_EQ(after["cfg"]["effect"], 1);
  const json state = Json({"emu", "state"});
  EXPECT_NE(state["devices"][0]["state"]["rgbTab"], "");
}

TEST_F(NewKeyboardCli, SetWithApplyReachesTheKeyboard) {
  const json set = Json({"--device", "keyboard", "set", "key", "a", "mute", "--apply"});
  EXPECT_EQ(set["applied"], true);
  const json read = Json({"--device", "keyboard", "read"});
  json a;
  for (const json& k : read["matrix"]["keys"])
    if (k.value("name", "") == "A") a = k;
  EXPECT_EQ(a["kind"], "consumer");
  EXPECT_EQ(a["usage"], "0xe2");
}

}  // namespace
}  // namespace varnel
