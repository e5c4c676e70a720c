// The firmware model of the lit mouse pad: the general block it answers and keeps, the code the
// host cannot change, the effect codes it refuses, and its state as JSON.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "EmuBusSupport.h"
#include "TestSupport.h"
#include "platform/NumberText.h"

namespace varnel {
namespace {

using nlohmann::json;

constexpr const char* kPath = "emu:pad/0";

class PadEmuTest : public ::testing::Test {
 protected:
  void Make(json state) {
    json d = json::parse(
        test::ReadFile(std::string(VARNEL_SOURCE_DIR) + "/data/models/Pad/emulator.json"));
    d["devices"][0]["state"] = std::move(state);
    std::string error;
    m_bus = test::MakeEmuBus(d, &error);
    ASSERT_TRUE(m_bus) << error;
    m_h = m_bus->Open(kPath, HidOpenAccess::None).value;
  }
  std::string Block() {
    std::array<uint8_t, 27> in{0x30};
    EXPECT_TRUE(m_bus->GetFeature(m_h, in).ok());
    return ToHex(std::span<const uint8_t>(in).subspan(1));
  }
  HidStatus Write(const std::string& hex) {
    std::array<uint8_t, 27> out{0x30};
    const auto bytes = ParseHexBytes(hex).value();
    std::copy(bytes.begin(), bytes.end(), out.begin() + 1);
    return m_bus->SetFeature(m_h, out);
  }

  std::unique_ptr<EmuBus> m_bus;
  HidHandle m_h = kNullHidHandle;
};

TEST_F(PadEmuTest, KeepsWhatIsWrittenBehindItsOwnCode) {
  Make({{"code", "1834"}});
  EXPECT_EQ(Block(), "1834014200ff00000000ff00ff008000fffac603fa036affffff");
  // The host's bytes 0-1 do not change the pad's code.
  const std::string block = "ffff0a1b80" + std::string(42, '0');
  ASSERT_EQ(Write(block), HidStatus::Ok);
  EXPECT_EQ(Block(), "18340a1b80" + std::string(42, '0'));
  EXPECT_EQ(m_bus->DumpState()["devices"][0]["state"]["general"], "0a1b80");
  // An effect code the firmware does not know stalls and changes nothing.
  EXPECT_EQ(Write("18340b42" + std::string(44, '0')), HidStatus::IoError);
  EXPECT_EQ(Block(), "18340a1b80" + std::string(42, '0'));
}

TEST_F(PadEmuTest, StateIsCheckedWhole) {
  Make({{"code", "1834"}, {"general", "05"}});
  EXPECT_EQ(Block().substr(0, 6), "183405");
  struct Case {
    json state;
    const char* error;
  };
  const Case cases[] = {
      {json::array(), "state must be a JSON object"},
      {{{"code", "123456"}}, "\"code\" must be"},
      {{{"general", std::string(50, '1')}}, "\"general\" must be"},
      {{{"colour", "00"}}, "unknown key \"colour\""},
  };
  for (const Case& c : cases) {
    const std::string problems = m_bus->RestoreState({{"pad", {{"state", c.state}}}});
    EXPECT_NE(problems.find(c.error), std::string::npos) << problems;
  }
  EXPECT_EQ(Block().substr(0, 6), "183405");  // unchanged
}

}  // namespace
}  // namespace varnel
