// Defaults of the record's device parts from the model configuration.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "config/AppConfig.h"
#include "config/KbKeys.h"
#include "config/LangText.h"
#include "config/SensorKeys.h"
#include "platform/Log.h"
#include "store/ProfileDefaults.h"
#include "store/ProfileRecord.h"

namespace varnel {
namespace {

using ::testing::ElementsAre;

// kRed and kBlue are compared against the default LED colour tables. kGaoshou is a colour no table
// uses, so the tests can count exactly where the model's game-group colour lands.
constexpr COLORREF kRed = MakeRgb(255, 0, 0);
constexpr COLORREF kBlue = MakeRgb(0, 0, 255);
constexpr COLORREF kGaoshou = MakeRgb(1, 2, 3);

// Each test starts from a reset model configuration and default key table. The table holds three
// layout keys with matrix indices 10, 20 and 30; the third is a left-shift modifier rather than a
// key code. There is one game group of three keys, and log output is captured into `log`.
class PartDefaults : public ::testing::Test {
 protected:
  PartDefaults() {
    gVar = GVar{};
    g_defKEY = {};
    // The comma operator chains the assignments, so each default key is set up on one line.
    g_defKEY[0].dwFunc = kFuncLayoutKey, g_defKEY[0].byKey = 0x41, g_defKEY[0].dwMatrixInx = 10;
    g_defKEY[1].dwFunc = kFuncLayoutKey, g_defKEY[1].byKey = 0x42, g_defKEY[1].dwMatrixInx = 20;
    g_defKEY[2].dwFunc = kFuncLayoutKey, g_defKEY[2].byModifier = kModLShift,
    g_defKEY[2].dwMatrixInx = 30;
    KbModel& kb = gVar.Kb;
    kb.byLEDParam[0] = 0x87, kb.byLEDParam[1] = 0x35;
    kb.byLEDParam[2] = 0x17, kb.byLEDParam[3] = 0x42;
    kb.byLEDParam[4] = 0x11, kb.byLEDParam[5] = 0x11;
    kb.nGaoshouGroupNum = 3;
    kb.nGaoshouKeyGroups = 1;
    kb.nGaoshouKeyNum[0] = 3;
    // Key 0x41 matches default key 0, which has matrix index 10. Key 0x10 further down ends up on
    // the left-shift entry (index 30), which is why the 816 case expects colours at 10 and 30.
    kb.byGaoshouKey[0][0] = 0x41, kb.byGaoshouKeyColor[0][0] = 3;
    // The middle group key 0x99 gets no colour, and KeyboardPartPerFamily expects the load to log
    // it as an error value.
    kb.byGaoshouKey[0][1] = 0x99;
    kb.byGaoshouKey[0][2] = 0x10, kb.byGaoshouKeyColor[0][2] = 9;
    kb.clrGaoshou = kGaoshou;
    // dwDefLed[3] stays zero, and nDefLedIndex 5 below is what the later families use in place of
    // dwDefLed.
    kb.dwDefLed[0] = 1, kb.dwDefLed[1] = 9, kb.dwDefLed[2] = 8, kb.dwDefLed[4] = 0xFF;
    kb.nDefLedIndex = 5;
    kb.bySleepTime[0] = 6;
    kb.nDefDebounce = 4;
    kb.nDefGaoshouGroup = 2;
    rec = MakeZeroProfile();
    // The mutex guards `log`, because the callback and the test body's final search both touch it.
    SetDebuggerOutput([this](std::string_view text) {
      std::lock_guard lock(logMutex);
      log.emplace_back(text);
    });
    InstallLogBackend(1, {});
  }
  ~PartDefaults() override {
    // The log backend and output callback are removed before the globals are reset, so later tests
    // capture nothing from this fixture.
    InstallLogBackend(0, {});
    SetDebuggerOutput(nullptr);
    g_defKEY = {};
    gVar = GVar{};
  }

  std::unique_ptr<ProfileRecord> rec;
  std::mutex logMutex;
  std::vector<std::string> log;
};

TEST_F(PartDefaults, KeyboardPartPerFamily) {
  struct Case {
    int32_t kbFw;
    std::array<uint32_t, 4> led0, led1;
    uint32_t curEffect;
    uint16_t sleep, debounce, group;
    size_t colourA, colourShift;  // where the game-group colours land
    COLORREF clrA, clrShift;
  };
  // Case fields: firmware family, the expected words of Led[0] and Led[1], the current effect,
  // sleep, debounce, group, the indices where the two group colours land, and the colours expected
  // there.
  const Case cases[] = {
      // 816: nibbles + 1, DefLed selects effect 1 and sets its words 1 … 4, colours by matrix index.
      {20, {4, 6, 2, 1}, {5, 9, 8, 1}, 1, 0, 0, 0, 10, 30, kGaoshou, kGaoshou},
      // 916: DefLedIndex, colours by table position.
      {21, {3, 5, 2, 1}, {4, 2, 1, 1}, 5, 0, 0, 0, 0, 2, kGaoshou, kGaoshou},
      // 916RGB: colour numbers 1 … 8 (9 is none of them), sleep time, debounce and group.
      {22, {3, 5, 2, 1}, {4, 2, 1, 1}, 5, 6, 4, 2, 0, 2, kBlue, kGaoshou},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kbFw);
    gVar.nKbFw = c.kbFw;
    // Filling the part with 0xEE means any field the load does not write keeps non-zero bytes.
    // Led[2] and byReserved5 must come back zero, which shows the whole part is cleared first.
    std::memset(static_cast<void*>(&rec->Kb), 0xEE, sizeof rec->Kb);
    // The second argument is 2, so only Led[0] and Led[1] are expected to carry effect words.
    LoadKbRecordDefault(*rec, 2);
    const KbPart& kb = rec->Kb;
    EXPECT_EQ(kb.Keys, g_defKEY);
    EXPECT_EQ(kb.nCurLayer, 0u);
    EXPECT_EQ(kb.Led[0].dwParam, c.led0);
    EXPECT_EQ(kb.Led[1].dwParam, c.led1);
    EXPECT_EQ(kb.Led[0].clr[0], kRed);
    EXPECT_EQ(kb.Led[0].clr[1], kBlue);
    EXPECT_EQ(kb.Led[0].clr[6], MakeRgb(255, 255, 255));
    EXPECT_EQ(kb.Led[2].dwParam, (std::array<uint32_t, 4>{}));  // beyond the listed effects
    EXPECT_EQ(kb.dwCurEffect, c.curEffect);
    EXPECT_EQ(kb.wSleepTime, c.sleep);
    EXPECT_EQ(kb.wDebounce, c.debounce);
    EXPECT_EQ(kb.wCurGameGroup, c.group);
    // Exactly three groups are enabled, matching nGaoshouGroupNum = 3.
    EXPECT_THAT(kb.byGameGroupEnable, ElementsAre(1, 1, 1, 0, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(kb.GameColors[0][c.colourA], c.clrA);
    EXPECT_EQ(kb.GameColors[0][c.colourShift], c.clrShift);
    size_t coloured = 0;
    for (const auto& group : kb.GameColors)
      for (COLORREF clr : group) coloured += clr != 0;
    // Only keys 0x41 and 0x10 are coloured: 0x99 is rejected, so exactly two colours are non-zero
    // across all groups.
    EXPECT_EQ(coloured, 2u);
    EXPECT_EQ(kb.byReserved5, (std::array<uint8_t, 616>{}));
  }
  std::lock_guard lock(logMutex);
  // On failure, the first captured log line is printed to help find the mismatch.
  EXPECT_NE(std::find(log.begin(), log.end(), "QX  Error Value: GaoshouKey[0][1]=0x99"), log.end())
      << (log.empty() ? "" : log.front());
}

// dwDefLed[0] = 40 is beyond the 24 effects passed in, so the current effect stays 0 and Led[1]
// keeps its default word 3.
TEST_F(PartDefaults, DefLedOutsideTheEffectRecordsChangesNothing) {
  gVar.nKbFw = 20;
  gVar.Kb.dwDefLed[0] = 40;
  LoadKbRecordDefault(*rec, 24);
  EXPECT_EQ(rec->Kb.dwCurEffect, 0u);
  EXPECT_EQ(rec->Kb.Led[1].dwParam[1], 3u);
}

TEST_F(PartDefaults, PadPart) {
  LoadPadRecordDefault(*rec);
  for (const PadLedRec& e : rec->Pad.Eft) {
    EXPECT_EQ(e.dwParam, (std::array<uint32_t, 4>{2, 256, 5, 0}));
    EXPECT_THAT(e.clr, ElementsAre(kRed, kBlue, MakeRgb(0, 255, 0), MakeRgb(128, 0, 255),
                                   MakeRgb(250, 198, 3), MakeRgb(250, 3, 106),
                                   MakeRgb(255, 255, 255)));
    EXPECT_EQ(e.dwColorMask, 0xFFFFu);
  }
  EXPECT_EQ(rec->Pad.dwCurEffect, 0u);

  // The first word selects effect 3, and the remaining zero words are copied into that record's
  // parameters. Record 2 keeps its default 256.
  gVar.Pad.dwLedParam = {3, 0, 0, 0, 0};
  LoadPadRecordDefault(*rec);
  EXPECT_EQ(rec->Pad.dwCurEffect, 3u);
  EXPECT_EQ(rec->Pad.Eft[3].dwParam, (std::array<uint32_t, 4>{0, 0, 0, 0}));
  EXPECT_EQ(rec->Pad.Eft[2].dwParam[1], 256u);

  // Index 11 falls past the pad's records, so the current effect falls back to 0 and record 10
  // keeps its defaults.
  gVar.Pad.dwLedParam = {11, 1, 1, 1, 1};  // no such record
  LoadPadRecordDefault(*rec);
  EXPECT_EQ(rec->Pad.dwCurEffect, 0u);
  EXPECT_EQ(rec->Pad.Eft[10].dwParam[0], 2u);
}

// The pad's dwCurEffect occupies the same bytes as the last four of mouse mode 3's reserved area.
// Writing 0x04030201 reads back there as bytes 1, 2, 3, 4.
TEST_F(PartDefaults, PadPartSharesItsFirstWordWithTheEndOfMouseMode3) {
  rec->Pad.dwCurEffect = 0x04030201;
  const auto& tail = rec->Ms.Pro8948.Mode[2].byReserved5;
  EXPECT_THAT(std::vector<uint8_t>(tail.end() - 4, tail.end()), ElementsAre(1, 2, 3, 4));
  // The mouse defaults leave the pad's bytes alone.
  LoadMsNeutralDefault(*rec);
  EXPECT_EQ(rec->Pad.dwCurEffect, 0x04030201u);
}

TEST_F(PartDefaults, NeutralMousePart) {
  g_defMsKEY = {};
  g_defMsKEY[1][0].dwFunc = kFuncRightClick;
  SensorCfg& s = gVar.Sensors[0];
  s.Sensor = 0x3389;
  s.DM = 2;
  s.DPI = {800, 1600};
  s.DC = {kRed, kBlue};
  s.DR = {0x1000, 0x500, 0x125};
  gVar.pSensorCfg = &s;
  gVar.Ms.nMsMoveSpeed = 7;

  struct Case {
    int32_t msFw;
    int32_t onlyModeString;
    uint32_t mode;
  };
  // Firmware 1 without the only-mode-string flag gives mode 0. Firmware 0x15, or the flag set,
  // gives mode 2. nMode is set to 2 before each run, so a load that ignored it would fail the
  // first case.
  const Case cases[] = {{1, 0, 0}, {0x15, 0, 2}, {1, 1, 2}};
  for (const Case& c : cases) {
    gVar.nMsFw = c.msFw;
    gVar.Ms.nShowOnlyModeString = c.onlyModeString;
    rec->Ms.Pro8948.nMode = 2;
    // A reserved byte set to 9 must be cleared on every load.
    rec->Ms.Pro8948.Mode[0].byReserved5[0] = 9;
    LoadMsNeutralDefault(*rec);
    EXPECT_EQ(rec->Ms.Pro8948.nMode, c.mode);
    EXPECT_EQ(rec->Ms.Pro8948.Mode[0].byReserved5[0], 0);
  }
  const Pro8948Rec& ms = rec->Ms.Pro8948;
  EXPECT_EQ(ms.dwSensor, 0x3389u);
  // The configured default mouse key is copied onto every layer of its mode.
  for (size_t layer = 0; layer < kMsKeyLayers; ++layer)
    EXPECT_EQ(ms.Mode[1].Keys[layer][0].dwFunc, kFuncRightClick);
  // DR supplies one report rate per mode: 0x1000 for mode 0 and 0x125 for mode 2.
  EXPECT_EQ(ms.Mode[0].dwReportRate, 0x1000u);
  EXPECT_EQ(ms.Mode[2].dwReportRate, 0x125u);
  EXPECT_EQ(ms.Mode[0].nDpiLevels, 2u);
  EXPECT_EQ(ms.Mode[0].Dpi[1].dwX, 1600u);
  EXPECT_EQ(ms.Mode[0].Dpi[1].clr, kBlue);
  // Levels beyond the two configured DPI levels are marked off, while configured ones stay on.
  EXPECT_EQ(ms.Mode[0].Dpi[1].dwOff, 0u);
  EXPECT_EQ(ms.Mode[0].Dpi[2].dwOff, 1u);
  // Windows-side defaults are 3 wheel lines and 550 double-click time. Speed is taken from
  // nMsMoveSpeed, which is 7 here.
  EXPECT_EQ(ms.Mode[1].Win.dwWheelLines, 3u);
  EXPECT_EQ(ms.Mode[1].Win.dwDoubleClickTime, 550u);
  EXPECT_EQ(ms.Mode[1].Win.dwSpeed, 7u);
  EXPECT_EQ(ms.Mode[1].Win.dwEnhancePrecision, 1u);
  EXPECT_EQ(ms.Mode[2].DpiInd[2].dwParam, 3u);
  EXPECT_EQ(ms.Mode[2].DpiInd[2].dwValue2, 4u);
  EXPECT_EQ(ms.Mode[2].DpiInd[2].clr, kRed);
  // The global mouse key table is reset so other tests start from zero.
  g_defMsKEY = {};
}

TEST_F(PartDefaults, KeyboardEffectCountFollowsTheLanguageText) {
  ResetLangText();
  // CountKbEffectNames counts leading non-empty names. With entries 0, 1 and 3 set it stops at
  // empty entry 2 and returns 2; with all set it returns 24.
  EXPECT_EQ(CountKbEffectNames(), 0u);
  const std::string name = "effect";
  tc_kb_led[0] = name, tc_kb_led[1] = name, tc_kb_led[3] = name;
  EXPECT_EQ(CountKbEffectNames(), 2u);
  for (auto& t : tc_kb_led) t = name;
  EXPECT_EQ(CountKbEffectNames(), 24u);
  ResetLangText();
}

}  // namespace
}  // namespace varnel
