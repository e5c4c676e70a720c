// Which macros the keys of a profile call, and the veto before a macro is deleted.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "config/KeyNames.h"
#include "store/MacroKeyUse.h"

namespace varnel {
namespace {

KeyItem Calls(KeyFunc code, uint32_t id) {
  KeyItem key;
  key.dwFunc = code;
  key.dwMacroID = id;
  return key;
}

class MacroKeyUse : public ::testing::Test {
 protected:
  MacroKeyUse() {
    rec->Ms.Pro8948.Mode[2].Keys[4][20] = Calls(kFuncMacro, 0x11);  // last layer of the last mode
    rec->Kb.Keys[131] = Calls(kFuncMacro, 0x22);                    // last keyboard key
    rec->Ms.Pro8948.Mode[0].Keys[0][0] = Calls(kFuncRecoilMacro, 0x33);
    rec->Ms.Pro8948.Mode[1].Keys[2][3] = Calls(kFuncKeyOff, 0x44);  // an ID left in another function
  }
  std::unique_ptr<ProfileRecord> rec = MakeZeroProfile();
};

TEST_F(MacroKeyUse, KeysOfEveryModeLayerAndTheKeyboardCount) {
  struct Case {
    MacroKind kind;
    uint32_t id;
    bool used;
  };
  const Case cases[] = {
      {MacroKind::Macro, 0x11, true},   {MacroKind::Macro, 0x22, true},
      {MacroKind::Recoil, 0x33, true},  {MacroKind::Macro, 0x33, false},
      {MacroKind::Recoil, 0x11, false}, {MacroKind::Macro, 0x44, false},
      {MacroKind::Macro, 0x55, false},  {MacroKind::Macro, 0x1000011, false},  // all 32 bits count
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProfileUsesMacro(*rec, c.kind, c.id), c.used)
        << static_cast<int>(c.kind) << " " << std::hex << c.id;
  }
}

TEST_F(MacroKeyUse, TheVetoNamesTheReasonWhenAnyMacroIsUsed) {
  std::optional<std::string> text = "In use";
  ScopedTextSource texts([&text](std::string_view key) -> std::optional<std::string> {
    return key == "tc_macro_msg18" ? text : std::nullopt;
  });
  const std::vector<uint32_t> group = {0x99, 0x22};  // a group: one of its macros is used
  const std::vector<uint32_t> unused = {0x99, 0x33};
  EXPECT_EQ(MacroDeleteVeto(rec.get(), MacroKind::Macro, group), "In use");
  EXPECT_EQ(MacroDeleteVeto(rec.get(), MacroKind::Macro, unused), std::nullopt);
  EXPECT_EQ(MacroDeleteVeto(rec.get(), MacroKind::Recoil, unused), "In use");
  EXPECT_EQ(MacroDeleteVeto(nullptr, MacroKind::Macro, group), std::nullopt);
  text = "";
  EXPECT_EQ(MacroDeleteVeto(rec.get(), MacroKind::Macro, group),
            "This macro is used by a key of the current profile.");
}

}  // namespace
}  // namespace varnel
