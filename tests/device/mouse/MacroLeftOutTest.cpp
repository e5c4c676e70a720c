// A macro longer than a device buffer: written as far as it fits, and the user is told which
// macro lost how many actions.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>

#include "device/mouse/MouseHwCodes.h"
#include "macro/StMacro.h"
#include "platform/UiPort.h"

namespace varnel {
namespace {

using ::testing::ElementsAre;

// n key presses of A (ordinary), or n presses of A held 20 ms (recoil: two records each).
StMacro Long(size_t n, bool held) {
  StMacro m = MakeEmptyMacro("Long one", 0x123);
  for (size_t i = 0; i < n; ++i) m.actions[i] = {0x41, static_cast<uint16_t>(held ? 20 : 1), 10};
  return m;
}

TEST(MacroLeftOut, CountedAndToldOnlyWhenSomethingIsCut) {
  struct Case {
    size_t actions;
    bool recoil;
    size_t leftOut;
  } cases[] = {
      {kHdMacroMaxRecords, false, 0},
      {kMacroActionNum, false, kMacroActionNum - kHdMacroMaxRecords},
      {kHdMacroMaxRecords / 2, true, 0},
      {kHdMacroMaxRecords / 2 + 5, true, 5},
  };
  for (const Case& c : cases) {
    RecordingUiPort ui;
    ScopedUiPort scope(ui);
    const StMacro m = Long(c.actions, c.recoil);
    std::array<uint8_t, kHdMacroImageLen> out{};
    size_t left = 99;
    if (c.recoil)
      StMacro_To_HdBullet(&m, out, &left);
    else
      StMacro_To_HdMacro(&m, out, HdMacroVariant::k24G, &left);
    EXPECT_EQ(left, c.leftOut) << c.actions;
    EXPECT_EQ(out[0] << 8 | out[1], static_cast<int>(std::min(c.recoil ? 2 * c.actions : c.actions,
                                                              kHdMacroMaxRecords)));
    EXPECT_EQ(ReportMacroLeftOut(m, c.recoil, HdMacroVariant::k24G), c.leftOut);
    if (c.leftOut == 0) {
      EXPECT_TRUE(ui.Messages().empty());
    } else {
      ASSERT_EQ(ui.Messages().size(), 1u);
      EXPECT_THAT(ui.Messages()[0].text, ::testing::HasSubstr("\"Long one\" is longer than the mouse can hold"));
      EXPECT_THAT(ui.Messages()[0].text,
                  ::testing::HasSubstr("its last " + std::to_string(c.leftOut) + " actions"));
    }
  }
}

}  // namespace
}  // namespace varnel
