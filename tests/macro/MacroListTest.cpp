// The macro lists, hardware slots and macro IDs.
#include <gtest/gtest.h>

#include "config/KeyFuncName.h"
#include "config/KeyNames.h"
#include "macro/MacroList.h"
#include "platform/Clock.h"

namespace varnel {
namespace {

// Get and Remove match the whole 32-bit ID, so 0x01000005 and 0x00000005 are different macros; Add
// accepts a duplicate ID, and Get then returns the entry that was added first.
TEST(MacroList, LookupsCompareTheFull32BitId) {
  MacroList list;
  EXPECT_TRUE(list.Add(MakeEmptyMacro("high", 0x01000005)));
  EXPECT_TRUE(list.Add(MakeEmptyMacro("low", 0x00000005)));
  EXPECT_TRUE(list.Add(MakeEmptyMacro("again", 0x00000005)));
  EXPECT_EQ(MacroName(*list.Get(0x00000005)), "low");  // the first match
  EXPECT_EQ(MacroName(*list.Get(0x01000005)), "high");
  EXPECT_FALSE(list.Get(0x00000006));

  // Remove drops only the first entry with the ID, so the duplicate "again" is found next and the
  // size goes from 3 to 2.
  EXPECT_TRUE(list.Remove(0x00000005));
  EXPECT_EQ(MacroName(*list.Get(0x00000005)), "again");
  EXPECT_FALSE(list.Remove(0x12345));
  EXPECT_EQ(list.Size(), 2u);

  // Update is given a changed copy, and the stored entry with the same ID then carries the new
  // loop count.
  StMacro changed = *list.Get(0x01000005);
  changed.wLoopCount = 9;
  EXPECT_TRUE(list.Update(changed));
  EXPECT_EQ(list.Get(0x01000005)->wLoopCount, 9);
}

TEST(MacroList, HoldsAtMost2000Macros) {
  MacroList list;
  for (uint32_t i = 1; i <= kMaxMacros; ++i) ASSERT_TRUE(list.Add(MakeEmptyMacro("m", i)));
  EXPECT_TRUE(list.Full());
  EXPECT_FALSE(list.Add(MakeEmptyMacro("one more", 5000)));
  EXPECT_FALSE(list.Contains(5000));
}

TEST(MacroList, FreeSlotIsTheLowestUnusedOf1To15) {
  struct Case {
    std::vector<uint8_t> used;
    int free;
  };
  // FreeSlot gives the lowest of 1 to 15 that no macro holds as Macro_Buffer_ID, or -1 when all
  // fifteen are taken; a repeated slot counts once, so {2, 2, 1, 3} gives 4.
  const Case cases[] = {
      {{}, 1},
      {{0, 33, 200}, 1},  // 0 and values above 15 hold no slot
      {{1, 2, 4}, 3},
      {{2, 2, 1, 3}, 4},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, -1},
      {{15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2}, 1},
  };
  for (const Case& c : cases) {
    MacroList list;
    uint32_t id = 1;
    for (uint8_t slot : c.used) {
      StMacro m = MakeEmptyMacro("m", id++);
      m.Macro_Buffer_ID = slot;
      list.Add(m);
    }
    EXPECT_EQ(list.FreeSlot(), c.free) << ::testing::PrintToString(c.used);
  }
}

TEST(MacroId, MadeFromTheLocalTimeAfter20Ms) {
  VirtualClock clock({2026, 3, 4, 21, 37, 42, 980});
  ScopedClock scope(clock);
  // new_macro_id sleeps 20 ms, then packs hour mod 16 from bit 20, minute from bit 14, second from
  // bit 8 and millisecond mod 256 into the low byte.
  const uint32_t id = new_macro_id();
  // 21:37:43.000 after the wait: hour 21 mod 16 = 5, millisecond 0.
  EXPECT_EQ(id, (5u << 20) | (37u << 14) | (43u << 8) | 0u);
  EXPECT_EQ(clock.Sleeps(), std::vector<uint32_t>{20});

  clock.SetLocal({2026, 3, 4, 9, 5, 6, 280});  // 300 ms after the wait: 300 mod 256 = 44
  EXPECT_EQ(new_macro_id(), (9u << 20) | (5u << 14) | (6u << 8) | 44u);
  EXPECT_NE(new_macro_id(), new_macro_id());
}

TEST(MacroId, ZeroOrUsedIdsAreDrawnAgain) {
  // 16:00:00.000 after the wait gives ID 0.
  VirtualClock clock({2026, 1, 1, 15, 59, 59, 980});
  ScopedClock scope(clock);
  MacroList list;
  // The ID of the second draw (16:00:00.020) is taken already.
  list.Add(MakeEmptyMacro("taken", 20));
  // Each draw sleeps 20 ms first: 16:00:00.000 gives 0, 16:00:00.020 gives 20, which is taken, and
  // 16:00:00.040 gives 40, so three sleeps are recorded.
  const uint32_t id = NewMacroIdFor(list);
  EXPECT_EQ(id, 40u);
  EXPECT_EQ(clock.Sleeps().size(), 3u);
}

TEST(MacroId, AClockThatStandsStillStillGivesAFreeId) {
  class StoppedClock : public Clock {
   public:
    LocalTime Local() override { return {2026, 1, 1, 0, 0, 0, 0}; }
    uint64_t TickMs() override { return 0; }
    void SleepMs(uint32_t) override {}
  } stopped;
  ScopedClock scope(stopped);
  MacroList list;
  list.Add(MakeEmptyMacro("one", 1));
  // With the time standing still every draw packs to 0, yet the result must be neither 0 nor the
  // listed ID 1.
  const uint32_t id = NewMacroIdFor(list);
  EXPECT_NE(id, 0u);
  EXPECT_NE(id, 1u);
}

TEST(MacroNames, KeyFunctionTextsNameMacrosFromTheLists) {
  ScopedKeyFuncNameSources restore(GetKeyFuncNameSources());
  ScopedTextSource texts([](std::string_view key) -> std::optional<std::string> {
    if (key == "tc_mac_def") return "Macro";
    if (key == "tc_bullet14") return "Recoil";
    return std::nullopt;
  });
  // The macro and bullet lists are global, so they are emptied before the test and again after it.
  TheMacroList().Clear();
  TheBulletList().Clear();
  add_macro(MakeEmptyMacro("Reload", 0x123));
  add_bullet(MakeEmptyMacro("Spray", 0x456));
  // From here KeyFuncName looks up dwMacroID in the macro list for function 0x05000000 and in the
  // bullet list for 0x0C000000, joining the text to the macro name with " - ".
  InstallMacroNameSources();

  KeyItem item{};
  item.dwFunc = 0x05000000;
  item.dwMacroID = 0x123;
  EXPECT_EQ(KeyFuncName(item), "Macro - Reload");
  item.dwFunc = 0x0C000000;
  item.dwMacroID = 0x456;
  EXPECT_EQ(KeyFuncName(item), "Recoil - Spray");
  remove_bullet(0x456);
  EXPECT_EQ(KeyFuncName(item), "");  // a deleted macro shows nothing

  TheMacroList().Clear();
  TheBulletList().Clear();
}

}  // namespace
}  // namespace varnel
