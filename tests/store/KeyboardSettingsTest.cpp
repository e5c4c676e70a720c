// The rules of the keyboard settings: which inputs each accepts, what the accepted ones change in
// the profile's keyboard part and with which apply mask, and how the refused ones are named.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "config/AppConfig.h"
#include "config/KbKeys.h"
#include "config/LangText.h"
#include "macro/MacroList.h"
#include "settings/KeyboardSettings.h"
#include "store/ProfileDefaults.h"
#include "store/ProfileRecord.h"

namespace varnel {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Checks KeyboardSettings' rules case by case against a small fixture keyboard: a five-key table,
// set debounce, sleep, game-group and macro-buffer values, three macros and a few language texts.
// Rule sends a set command's words to one rule. Run replays each Case on a fresh copy of the
// default record and model. It expects either a refusal containing the given text or a
// SettingChange with the given apply mask, commits that change into the record and hands the after
// and before keyboard parts to the case's check.
constexpr COLORREF kRed = MakeRgb(255, 0, 0);
constexpr COLORREF kOrange = MakeRgb(255, 128, 0);
constexpr COLORREF kTeal = MakeRgb(0, 128, 128);
constexpr size_t kEsc = 0, kF1 = 1, kA = 2, kFn = 3, kShift = 4;  // positions in the key table
// Effects are named 1 to 3 to the rules and stored as 0 to 2, so a current effect of 3 in the
// record is out of range.
constexpr size_t kEffects = 3;

// The rule a command line would call, by the set command's name.
SettingResult Rule(const KeyboardSettings& s, const std::vector<std::string>& a) {
  // a.at throws std::out_of_range when a case gives too few words, so a malformed case fails
  // instead of reading past the vector.
  const std::string& what = a.at(0);
  if (what == "key") return s.Key(a.at(1), a.at(2));
  if (what == "effect") return s.Effect(a.at(1));
  if (what == "speed") return s.Speed(a.at(1));
  if (what == "brightness") return s.Brightness(a.at(1));
  if (what == "direction") return s.Direction(a.at(1));
  if (what == "effect-color") return s.EffectColour(a.at(1), a.at(2));
  if (what == "random") return s.Random(a.at(1));
  if (what == "game-group") return s.GameGroup(a.at(1));
  if (what == "key-color") return s.KeyColour(a.at(1), a.at(2), a.at(3));
  if (what == "debounce") return s.Debounce(a.at(1));
  if (what == "sleep") return s.Sleep(a.at(1));
  ADD_FAILURE() << "no rule " << what;
  return std::string();
}

// One rule call and its expected outcome. Any of the hooks may stay null, and that step is then
// skipped.
struct Case {
  std::vector<std::string> args;
  std::string refusal;  // a part of the refusal; empty: accepted
  uint32_t flags = 0;
  // What the committed change left in the keyboard part (after, before).
  std::function<void(const KbPart&, const KbPart&)> check = nullptr;
  std::function<void(ProfileRecord&)> before = nullptr;  // the profile before the rule runs
  std::function<void(KbModel&)> model = nullptr;         // the model the rule sees
};

// Joins the words with single spaces for SCOPED_TRACE, so a failure names its command.
std::string Trace(const std::vector<std::string>& args) {
  std::string s;
  for (const std::string& a : args) s += (s.empty() ? "" : " ") + a;
  return s;
}

class KeyboardRules : public ::testing::Test {
 protected:
  KeyboardRules() {
    gVar = GVar{};
    gVar.nKbFw = 22;
    g_defKEY = {};
    // Fills the entries from kEsc to kShift; the last has code 0 and is made Left Shift by its
    // modifier bit. Each entry gets matrix index 20 + position.
    const uint8_t keys[] = {0x1B, 0x70, 0x41, 0xFA, 0};
    for (size_t i = 0; i < std::size(keys); ++i) {
      KeyItem& k = g_defKEY[i];
      k.dwFunc = kFuncLayoutKey;
      k.byKey = keys[i];
      k.dwMatrixInx = static_cast<uint32_t>(20 + i);
      // −1 means no Fn slot; only F1 gets one below, so fn: settings on any other key are refused.
      k.nFnInx = -1;
    }
    g_defKEY[kShift].byModifier = kModLShift;
    g_defKEY[kF1].nFnInx = 0;  // F1's Fn layer plays and pauses
    g_defKEY[kF1].dwFnFunc = kFuncMediaPlayPause;

    // Debounce and sleep are non-empty, so their rules are offered. The game-group effect is index
    // 2, which is why effect 3 asks for group colours, and there are 3 game groups. The key at kFn
    // is locked and the key at kA takes no group colour.
    KbModel& kb = gVar.Kb;
    kb.ptDebounce = {10, 20};
    kb.bySleepTime = {5, 10, 30, 255};
    kb.nSleepTimeNum = 4;
    kb.nGaoshouIndex = 2;
    kb.nGaoshouGroupNum = 3;
    kb.m_nKeyNotToSet = kFn;
    kb.byKeyNotToSetColor[0] = kA;
    hwParam = HwParam{};
    // Two macro slots: with One and Two already on keys, a third different macro is refused.
    hwParam.nMacroBufferNum = 2;
    // Macro names are matched regardless of case, as macro:two finding Two shows.
    for (const auto& [name, id] : {std::pair{"One", 0x11u}, std::pair{"Two", 0x22u}, std::pair{"Three", 0x33u}})
      macros.Add(MakeEmptyMacro(name, id));
    ResetLangText();
    // With this media text set, brightness-up resolves to the media code 0x04000029.
    tc_kbmedia_briup = "Brightness +";
    tc_msg[25] = "No room for another macro";
    tc_kb_led[2] = "Game groups";
    LoadKbRecordDefault(*rec, kEffects);
  }
  // Puts back the globals the constructor changed, so other tests start from defaults.
  ~KeyboardRules() override {
    ResetLangText();
    g_defKEY = {};
    hwParam = HwParam{};
    gVar = GVar{};
  }

  void Run(std::span<const Case> cases) {
    // Every case starts from the same model. A case's model hook changes gVar.Kb, which is
    // restored before the next case and after the last.
    const KbModel model = gVar.Kb;
    for (const Case& c : cases) {
      SCOPED_TRACE(Trace(c.args));
      gVar.Kb = model;
      if (c.model) c.model(gVar.Kb);
      auto record = CopyProfile(*rec);
      if (c.before) c.before(*record);
      // Copied after the before hook, so the check compares against the record the rule actually
      // saw.
      const auto was = CopyProfile(*record);
      const KeyboardSettings settings(*record, gVar.Kb, kEffects, macros);
      SettingResult result = Rule(settings, c.args);
      // A refused case checks only the text; no change is looked for or committed.
      if (!c.refusal.empty()) {
        const auto* problem = std::get_if<std::string>(&result);
        ASSERT_NE(problem, nullptr);
        EXPECT_THAT(*problem, HasSubstr(c.refusal));
        continue;
      }
      auto* change = std::get_if<SettingChange>(&result);
      ASSERT_NE(change, nullptr) << std::get<std::string>(result);
      EXPECT_EQ(change->flags, c.flags);
      // A change without a commit function could not alter the record, so it fails here before the
      // call.
      ASSERT_TRUE(change->commit);
      change->commit(*record);
      if (c.check) c.check(record->Kb, was->Kb);
    }
    gVar.Kb = model;
  }

  std::unique_ptr<ProfileRecord> rec = MakeZeroProfile();
  MacroList macros;
};

TEST_F(KeyboardRules, KeyFunctions) {
  // Puts macro One on Esc and Two on F1, filling both macro slots.
  const auto holdsMacros = [](ProfileRecord& r) {
    r.Kb.Keys[kEsc].dwFunc = kFuncMacro, r.Kb.Keys[kEsc].dwMacroID = 0x11;
    r.Kb.Keys[kF1].dwFunc = kFuncMacro, r.Kb.Keys[kF1].dwMacroID = 0x22;
  };
  const Case cases[] = {
      // A listed function: the base half only, its macro ID, key bytes and extra cleared.
      {{"key", "F1", "play-pause"}, "", 0x01,
       [](const KbPart& kb, const KbPart& was) {
         const KeyItem& k = kb.Keys[kF1];
         EXPECT_EQ(k.dwFunc, kFuncMediaPlayPause);
         EXPECT_EQ(k.byKey, 0);
         EXPECT_EQ(k.dwFnFunc, was.Keys[kF1].dwFnFunc);
       },
       [](ProfileRecord& r) { r.Kb.Keys[kF1].dwExtra = 7, r.Kb.Keys[kF1].dwMacroID = 9; }},
      {{"key", "f1", "mail"}, "", 0x01,
       [](const KbPart& kb, const KbPart&) { EXPECT_EQ(kb.Keys[kF1].dwFunc, 0x04000030u); }},
      {{"key", "f1", "brightness-up"}, "", 0x01,
       [](const KbPart& kb, const KbPart&) { EXPECT_EQ(kb.Keys[kF1].dwFunc, 0x04000029u); }},
      {{"key", "f1", "backlight-up"}, "unknown function \"backlight-up\"; this keyboard offers: "
                                      "default, key:Ctrl+A, macro:NAME, media-player"},
      {{"key", "f1", "click"}, "unknown function \"click\""},
      // A combination as the key editor stores it, marked as set by the user.
      {{"key", "esc", "key:Ctrl+Shift+B"}, "", 0x01,
       [](const KbPart& kb, const KbPart&) {
         const KeyItem& k = kb.Keys[kEsc];
         EXPECT_EQ(k.dwFunc, kFuncKey);
         // Modifier 3 for Ctrl+Shift, B's code 0x42 as the first key, no second key, and the
         // user-set mark.
         EXPECT_THAT((std::vector<int>{k.byModifier, k.byKey, k.byKey2, k.byUserSet}),
                     ElementsAre(3, 0x42, 0, 1));
       }},
      {{"key", "esc", "key:alt+a+b"}, "", 0x01,
       [](const KbPart& kb, const KbPart&) { EXPECT_EQ(kb.Keys[kEsc].byKey2, 0x42); }},
      {{"key", "esc", "key:ctrl+nokey"}, "unknown key name \"nokey\""},
      // The Fn layer: only its half, one key at most, no macro, only on keys with an Fn slot.
      {{"key", "F1", "fn:mute"}, "", 0x01,
       [](const KbPart& kb, const KbPart& was) {
         EXPECT_EQ(kb.Keys[kF1].dwFnFunc, kFuncMediaMute);
         EXPECT_EQ(kb.Keys[kF1].dwFunc, was.Keys[kF1].dwFunc);
       }},
      {{"key", "f1", "FN:key:win+x"}, "", 0x01,
       [](const KbPart& kb, const KbPart&) {
         const KeyItem& k = kb.Keys[kF1];
         EXPECT_EQ(k.dwFnFunc, kFuncKey);
         // The fn: prefix is matched regardless of case; win+x gives Left Win and X's code 0x58.
         EXPECT_EQ(k.byFnModifier, kModLWin);
         EXPECT_EQ(k.byFnKey, 0x58);
       }},
      {{"key", "f1", "fn:key:a+b"}, "the Fn layer of a key holds one key besides the modifiers"},
      {{"key", "f1", "fn:macro:One"}, "the Fn layer of a key cannot hold a macro"},
      {{"key", "a", "fn:mute"}, "key \"a\" has no Fn layer on this keyboard"},
      // default: the half that was named comes back from the model's table, the other stays.
      {{"key", "f1", "default"}, "", 0x01,
       [](const KbPart& kb, const KbPart&) {
         // The record had Stop with key byte 0 on the base and Mute on Fn. default brings back the
         // table's layout key with code 0x70 and leaves Mute.
         EXPECT_EQ(kb.Keys[kF1].dwFunc, kFuncLayoutKey);
         EXPECT_EQ(kb.Keys[kF1].byKey, 0x70);
         EXPECT_EQ(kb.Keys[kF1].dwFnFunc, kFuncMediaMute);
       },
       [](ProfileRecord& r) {
         r.Kb.Keys[kF1].dwFunc = kFuncMediaStop, r.Kb.Keys[kF1].byKey = 0;
         r.Kb.Keys[kF1].dwFnFunc = kFuncMediaMute;
       }},
      {{"key", "f1", "fn:default"}, "", 0x01,
       [](const KbPart& kb, const KbPart&) {
         // fn:default brings back the table's play-pause for the Fn half and leaves Stop on the
         // base.
         EXPECT_EQ(kb.Keys[kF1].dwFunc, kFuncMediaStop);
         EXPECT_EQ(kb.Keys[kF1].dwFnFunc, kFuncMediaPlayPause);
       },
       [](ProfileRecord& r) {
         r.Kb.Keys[kF1].dwFunc = kFuncMediaStop;
         r.Kb.Keys[kF1].dwFnFunc = kFuncMediaMute;
       }},
      // Keys by name: a modifier by its bit; names the keyboard lacks and the locked key refused.
      {{"key", "shift", "mute"}, "", 0x01,
       [](const KbPart& kb, const KbPart&) { EXPECT_EQ(kb.Keys[kShift].dwFunc, kFuncMediaMute); }},
      {{"key", "z", "mute"}, "this keyboard has no key \"z\""},
      {{"key", "nokey", "mute"}, "unknown key name \"nokey\""},
      {{"key", "fn", "mute"}, "key \"fn\" may not be reassigned on this keyboard"},
      // Macros: two different ones fit; one already on a key, or the edited key's own, always.
      {{"key", "a", "macro:two"}, "", 0x01,
       [](const KbPart& kb, const KbPart&) {
         // Two is already on F1, so putting it on A takes no new slot.
         EXPECT_EQ(kb.Keys[kA].dwFunc, kFuncMacro);
         EXPECT_EQ(kb.Keys[kA].dwMacroID, 0x22u);
       },
       holdsMacros},
      {{"key", "a", "macro:Three"}, "No room for another macro", 0, nullptr, holdsMacros},
      {{"key", "esc", "macro:Three"}, "", 0x01,
       [](const KbPart& kb, const KbPart&) { EXPECT_EQ(kb.Keys[kEsc].dwMacroID, 0x33u); },
       holdsMacros},
      {{"key", "a", "macro:none"}, "no macro named \"none\""},
      // A keyboard with a wheel mode writes its configuration block with the keys.
      {{"key", "a", "mute"}, "", 0x03, nullptr, nullptr,
       [](KbModel& kb) { kb.nWheelMode = 0x0102; }},
  };
  Run(cases);
}

// The current effect picks which Led entry speed, brightness, direction, colours and random go to:
// Led[1] once effect 1 is current, Led[0] with the default record. Effect 3 is stored as 2, the
// fixture's game-group index, so its mask adds group colours (0x06). An out-of-range current
// group, 3 of 3, leaves only 0x02. Speed and brightness ranges follow the model's packed values:
// 0x040005 allows 0 to 4 and 0x050006 allows 0 to 5.
TEST_F(KeyboardRules, Lighting) {
  // Builds a before hook that sets the record's current effect.
  const auto onEffect = [](uint32_t effect) {
    return [effect](ProfileRecord& r) { r.Kb.dwCurEffect = effect; };
  };
  const Case cases[] = {
      // The game-group effect asks for the group colours while the current group is valid.
      {{"effect", "3"}, "", 0x06,
       [](const KbPart& kb, const KbPart&) { EXPECT_EQ(kb.dwCurEffect, 2u); }},
      {{"effect", "3"}, "", 0x02, nullptr,
       [](ProfileRecord& r) { r.Kb.wCurGameGroup = 3; }},
      {{"effect", "1"}, "", 0x02},
      {{"effect", "4"}, "lighting effect \"4\" is not one of this keyboard's effects (1, 2, 3)"},
      {{"effect", "0"}, "(1, 2, 3)"},
      {{"effect", "2"}, "(1, 3)", 0, nullptr, nullptr, [](KbModel& kb) { kb.dwLedMask = 2; }},
      // Speed and brightness: levels from SpeedNum / BriNum (0x040104: 1 … 4).
      {{"speed", "4"}, "", 0x02,
       [](const KbPart& kb, const KbPart&) { EXPECT_EQ(kb.Led[1].dwParam[0], 4u); },
       onEffect(1)},
      {{"speed", "5"}, "speed \"5\" must be 1 to 4"},
      {{"speed", "0"}, "", 0x02, nullptr, nullptr, [](KbModel& kb) { kb.dwSpeedNum = 0x040005; }},
      {{"brightness", "1"}, "", 0x02,
       [](const KbPart& kb, const KbPart&) { EXPECT_EQ(kb.Led[0].dwParam[1], 1u); }},
      {{"brightness", "5"}, "", 0x02, nullptr, nullptr,
       [](KbModel& kb) { kb.dwBriNum = 0x050006; }},
      {{"brightness", "6"}, "brightness \"6\" must be 0 to 5", 0, nullptr, nullptr,
       [](KbModel& kb) { kb.dwBriNum = 0x050006; }},
      {{"brightness", "2"}, "choose one with set effect", 0, nullptr, onEffect(kEffects)},
      // Direction, colours and random colours of the current effect.
      {{"direction", "reverse"}, "", 0x02,
       [](const KbPart& kb, const KbPart&) { EXPECT_EQ(kb.Led[2].dwParam[2], 2u); },
       onEffect(2)},
      {{"direction", "1"}, "", 0x02,
       [](const KbPart& kb, const KbPart&) { EXPECT_EQ(kb.Led[0].dwParam[2], 1u); }},
      {{"direction", "3"}, "direction \"3\" must be 1 (forward) or 2 (reverse)"},
      {{"effect-color", "7", "#FF8000"}, "", 0x02,
       [](const KbPart& kb, const KbPart& was) {
         // Colour 7 lands in clr[6], a leading # is accepted, and the other colours stay.
         EXPECT_EQ(kb.Led[0].clr[6], kOrange);
         EXPECT_EQ(kb.Led[0].clr[0], was.Led[0].clr[0]);
       }},
      {{"effect-color", "8", "ff0000"}, "effect colour \"8\" must be 1 to 7"},
      {{"effect-color", "1", "ff00"}, "colour \"ff00\" must be RRGGBB"},
      {{"random", "on"}, "", 0x02,
       [](const KbPart& kb, const KbPart&) { EXPECT_EQ(kb.Led[0].dwParam[3], 1u); }},
      {{"random", "OFF"}, "", 0x02,
       [](const KbPart& kb, const KbPart&) { EXPECT_EQ(kb.Led[0].dwParam[3], 0u); },
       [](ProfileRecord& r) { r.Kb.Led[0].dwParam[3] = 1; }},
      {{"random", "yes"}, "random colours \"yes\" must be on or off"},
  };
  Run(cases);
}

// Game group 3 is stored as 2 and applies with 0x06. With the default record, a colour for group 1
// gives mask 0x12, one for group 2 gives 0x06, and off stores 0. Debounce 256 is kept as 255. An
// empty debounce point or an empty sleep list removes that setting altogether.
TEST_F(KeyboardRules, GameGroupsDebounceAndSleep) {
  const Case cases[] = {
      {{"game-group", "3"}, "", 0x06,
       [](const KbPart& kb, const KbPart&) { EXPECT_EQ(kb.wCurGameGroup, 2u); }},
      {{"game-group", "4"}, "game group \"4\" must be 1 to 3"},
      {{"game-group", "1"}, "this keyboard has no game groups", 0, nullptr, nullptr,
       [](KbModel& kb) { kb.nGaoshouGroupNum = 0; }},
      // Key colours at the key's table position; the current group's go on their own.
      {{"key-color", "1", "f1", "ff8000"}, "", 0x12,
       [](const KbPart& kb, const KbPart&) { EXPECT_EQ(kb.GameColors[0][kF1], kOrange); }},
      {{"key-color", "2", "shift", "off"}, "", 0x06,
       [](const KbPart& kb, const KbPart&) { EXPECT_EQ(kb.GameColors[1][kShift], 0u); },
       [](ProfileRecord& r) { r.Kb.GameColors[1][kShift] = kTeal; }},
      {{"key-color", "1", "a", "ff0000"}, "key \"a\" takes no colour of its own on this keyboard"},
      {{"key-color", "4", "f1", "ff0000"}, "game group \"4\" must be 1 to 3"},
      {{"key-color", "1", "z", "ff0000"}, "this keyboard has no key \"z\""},
      {{"key-color", "1", "f1", "red"}, "colour \"red\" must be RRGGBB in hex, e.g. ff8000, or off"},
      // Debounce: ms − 1 kept, where the model places the control.
      {{"debounce", "4"}, "", 0x02,
       [](const KbPart& kb, const KbPart&) { EXPECT_EQ(kb.wDebounce, 3u); }},
      {{"debounce", "256"}, "", 0x02,
       [](const KbPart& kb, const KbPart&) { EXPECT_EQ(kb.wDebounce, 255u); }},
      {{"debounce", "0"}, "debounce \"0\" must be 1 to 256 ms"},
      {{"debounce", "257"}, "must be 1 to 256 ms"},
      {{"debounce", "4"}, "this keyboard has no debounce setting", 0, nullptr, nullptr,
       [](KbModel& kb) { kb.ptDebounce = {}; }},
      // Sleep: one of the model's values.
      {{"sleep", "255"}, "", 0x02,
       [](const KbPart& kb, const KbPart&) { EXPECT_EQ(kb.wSleepTime, 255u); }},
      {{"sleep", "20"}, "sleep time \"20\" is not one of 5, 10, 30, 255"},
      {{"sleep", "5"}, "this keyboard has no sleep setting", 0, nullptr, nullptr,
       [](KbModel& kb) { kb.bySleepTime = {}; }},
  };
  Run(cases);
}

// The 816 family keeps a key's group colour at its matrix index.
TEST_F(KeyboardRules, KeyColourOfThe816FamilyGoesToTheMatrixIndex) {
  // Firmware 20 selects the 816 family for this test only; the fixture sets 22 again for each
  // test.
  gVar.nKbFw = 20;
  const Case cases[] = {
      {{"key-color", "1", "esc", "ff0000"}, "", 0x12,
       [](const KbPart& kb, const KbPart&) {
         // Esc's colour lands at its matrix index 20, not at its table position 0.
         EXPECT_EQ(kb.GameColors[0][20], kRed);
         EXPECT_EQ(kb.GameColors[0][kEsc], 0u);
       }},
  };
  Run(cases);
}

TEST_F(KeyboardRules, TheEditorsListFollowsTheLanguageTexts) {
  // The twelve media functions listed first in both cases, in this order.
  const std::vector<KeyFunc> media = {0x04000021, 0x04000022, 0x04000025, 0x04000024,
                                      0x04000023, 0x04000028, 0x04000026, 0x04000027,
                                      0x04000030, 0x04000031, 0x04000032, 0x04000034};
  auto expected = media;
  // With tc_kbmedia_briup set, the brightness pair uses the media codes 0x04000029 and 0x0400002A.
  expected.insert(expected.end(), {0x04000029, 0x0400002A});
  EXPECT_EQ(KbKeyFunctionList(), expected);
  // With the media text empty and the keyboard-light text set, the pair becomes the keyboard
  // brightness functions instead.
  tc_kbmedia_briup.clear();
  tc_kb_briup = "Keyboard light +";
  expected = media;
  expected.insert(expected.end(), {kFuncKbBrightnessUp, kFuncKbBrightnessDown});
  EXPECT_EQ(KbKeyFunctionList(), expected);
}

}  // namespace
}  // namespace varnel
