/*
 * Tests DpiPageModel against a fake host and a fake mouse. The fixture fills mode index 1 of a
 * zeroed profile with six levels and points the global sensor config at one sensor. Each test
 * opens the page with SetUpForSensor and then RefreshFromProfile, drives events, and checks both
 * the page's cells and sliders and the profile record. The host records partial-apply flags and
 * holds the mouse's current level per mode; the mouse records SetSensorDefault calls. The global
 * gVar is reset in the fixture's constructor and destructor, so flags one test sets do not reach
 * the next.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "config/AppConfig.h"
#include "config/SensorTable.h"
#include "device/HidDev.h"
#include "pages/DpiPage.h"
#include "settings/MouseSettings.h"
#include "store/ProfileRecord.h"

namespace varnel {
namespace {

using ::testing::ElementsAre;

constexpr uint32_t kXySensor = 0x3360;     // steps 500, 800, 1000, 1200, 1600, 2000, 2500, …
constexpr uint32_t kPlainSensor = 0x3050;  // steps 500, 750, 1000, …, 4000; no X/Y apart

// A mouse object whose sensor defaults are one known level table.
class FakeMouse : public CHidDev {
 public:
  // Fills each mode whose bit is set in modeMask with three levels of 1000/1000 in blue, X and Y
  // together, over all kMsDpiLevels entries. It writes dwOff 0 everywhere, so any off flag seen
  // after OnReset was set by the page.
  void SetSensorDefault(ProfileRecord& record, uint32_t sensorId, uint32_t modeMask) override {
    calls.push_back({sensorId, modeMask});
    for (size_t m = 0; m < kMsModeCount; ++m) {
      if ((modeMask & (1u << m)) == 0) continue;
      ModeRec& mode = record.Ms.Pro8948.Mode[m];
      mode.nDpiLevels = 3;
      mode.bXYSeparate = 0;
      for (size_t i = 0; i < kMsDpiLevels; ++i) mode.Dpi[i] = {1000, 1000, MakeRgb(0, 0, 255), 0};
    }
  }
  // The defaulted equality lets ElementsAre compare recorded calls directly.
  struct Call {
    uint32_t sensor, mask;
    bool operator==(const Call&) const = default;
  };
  std::vector<Call> calls;
};

// hasProfile switches CurrentProfile to null while the record stays alive, so the no-profile test
// can still compare it byte for byte.
class FakeHost : public DpiPageHost {
 public:
  ProfileRecord* CurrentProfile() override { return hasProfile ? profile.get() : nullptr; }
  CHidDev* MouseDevice() override { return &mouse; }
  uint32_t SensorId() override { return sensor; }
  // Indexed by mode, with -1 meaning no current level; the tests use index 1, the edited mode.
  std::array<int, 3>& CurDpiLevels() override { return curLevels; }
  // Each request is kept, so the tests can count one partial apply per change.
  void RequestPartialApply(uint32_t flags) override { applies.push_back(flags); }

  std::unique_ptr<ProfileRecord> profile = MakeZeroProfile();
  bool hasProfile = true;
  FakeMouse mouse;
  uint32_t sensor = kXySensor;
  std::array<int, 3> curLevels{-1, -1, -1};
  std::vector<uint32_t> applies;
};

// Mode 2 of the profile (the edited one) holds six levels 500, 800, 1000, 1200, 1600, 2000 with
// colours 1 … 6; X and Y the same.
class DpiPageTest : public ::testing::Test {
 protected:
  // gVar is reset before the sensor tables are built and slot 0 is selected. nMode 1 makes Mode()
  // the edited mode. Colours 1 to 6 are plain numbers, so the colour of level i is i + 1.
  DpiPageTest() {
    gVar = GVar{};
    BuildSensorTables();
    UseSensor(kXySensor, 6);
    host.profile->Ms.Pro8948.nMode = 1;
    ModeRec& m = Mode();
    const uint32_t dpis[] = {500, 800, 1000, 1200, 1600, 2000};
    for (size_t i = 0; i < 6; ++i) m.Dpi[i] = {dpis[i], dpis[i], static_cast<COLORREF>(i + 1), 0};
    m.nDpiLevels = 6;
    // changes counts how often the page reports a change; the tests only compare it before and
    // after an event.
    page.onChanged = [this] { ++changes; };
  }
  ~DpiPageTest() override { gVar = GVar{}; }

  // DM is the number of levels the page reads for the sensor. Every call reuses gVar.Sensors[0]
  // and points pSensorCfg back at it, which undoes a case that set it to null.
  void UseSensor(uint32_t sensor, int levels) {
    host.sensor = sensor;
    gVar.Sensors[0].Sensor = sensor;
    gVar.Sensors[0].DM = levels;
    gVar.pSensorCfg = &gVar.Sensors[0];
  }
  // Same order as opening the page: the set-up for the sensor (steps, shown cells), then the
  // values from the profile.
  void Open() {
    page.SetUpForSensor();
    page.RefreshFromProfile();
  }
  ModeRec& Mode() { return host.profile->Ms.Pro8948.Mode[1]; }

  FakeHost host;
  DpiPageModel page{host};
  int changes = 0;
};

TEST_F(DpiPageTest, SetUpFollowsTheSensorAndTheModel) {
  struct Case {
    uint32_t sensor;
    int showXy;
    bool sensorCfg;
    int dm;
    bool xy;
    int levels;
  };
  // Columns are sensor, nShowXY, whether pSensorCfg is set, DM, expected X/Y, and expected levels.
  // X/Y needs both a sensor that has it and nShowXY. For example, 0x3360 with nShowXY 0 gives
  // false, and the plain sensor with DM 14 is capped at 10 levels. With no config there are 0
  // levels.
  const Case cases[] = {
      {0x9800, 1, true, 6, true, 6},          {0x3360, 1, true, 8, true, 8},
      {0x3360, 0, true, 6, false, 6},         {kPlainSensor, 1, true, 4, false, 4},
      {kPlainSensor, 1, true, 14, false, 10}, {kPlainSensor, 1, false, 6, false, 0},
  };
  for (const Case& c : cases) {
    UseSensor(c.sensor, c.dm);
    if (!c.sensorCfg) gVar.pSensorCfg = nullptr;
    gVar.Ms.nShowXY = c.showXy;
    page.SetUpForSensor();
    EXPECT_EQ(page.XyAvailable(), c.xy) << std::hex << c.sensor;
    EXPECT_EQ(page.SensorLevels(), c.levels) << std::hex << c.sensor;
    EXPECT_EQ(page.LevelCount(), c.levels);
    for (size_t i = 0; i < kDpiCells; ++i)
      EXPECT_EQ(page.Cells()[i].shown, static_cast<int>(i) < c.levels);
  }
  // The last case leaves the plain sensor, so the steps checked are its table from 500 to 4000.
  EXPECT_TRUE(std::is_sorted(page.Steps().begin(), page.Steps().end()));
  EXPECT_EQ(page.Steps().front(), 500);
  EXPECT_EQ(page.Steps().back(), 4000);
}

TEST_F(DpiPageTest, RefreshShowsTheEditedModeAndTheMouseCurrentLevel) {
  Mode().nDpiLevels = 4;
  Mode().bXYSeparate = 1;
  Mode().Dpi[2].dwY = 2500;
  // Level 2 of mode 1 becomes both current and selected, so the sliders show its X of 1000 and its
  // Y of 2500.
  host.curLevels[1] = 2;
  Open();
  EXPECT_EQ(page.LevelCount(), 4);
  EXPECT_TRUE(page.XyChecked());
  EXPECT_TRUE(page.Cells()[3].shown);
  EXPECT_FALSE(page.Cells()[4].shown);
  EXPECT_EQ(page.Cells()[4].x, 1600u);  // hidden levels keep their values
  EXPECT_EQ(page.Cells()[1].colour, 2u);
  EXPECT_EQ(page.Current(), 2);
  EXPECT_EQ(page.Selected(), 2);
  EXPECT_EQ(page.SliderX(), 1000);
  EXPECT_EQ(page.SliderY(), 2500);

  // A current level the mouse no longer cycles through marks nothing and selects the first.
  host.curLevels[1] = 5;
  // Level 5 lies past the count of 4.
  page.RefreshFromProfile();
  EXPECT_EQ(page.Current(), -1);
  EXPECT_EQ(page.Selected(), 0);

  // A profile marked X/Y apart on a sensor without it edits both together.
  UseSensor(kPlainSensor, 6);
  // The record still has bXYSeparate 1, but the page shows it unchecked because the plain sensor
  // has no X/Y apart.
  Open();
  EXPECT_FALSE(page.XyChecked());
}

TEST_F(DpiPageTest, CommittedSliderValueIsStoredOnOneOrBothAxes) {
  struct Case {
    uint32_t sensor;
    bool xyApart;
    int slider;
    uint32_t x, y;  // the selected level afterwards
    int sliderX, sliderY;
  };
  // Level 1 is reset to 800/800 each round and then 3000 is committed. Only the X/Y sensor with
  // the profile marked apart writes a single axis; in every other row both axes and both sliders
  // take 3000.
  const Case cases[] = {
      {kPlainSensor, true, kDpiSliderX, 3000, 3000, 3000, 3000},  // no X/Y apart: both axes
      {kXySensor, false, kDpiSliderX, 3000, 3000, 3000, 3000},
      {kXySensor, false, kDpiSliderY, 3000, 3000, 3000, 3000},
      {kXySensor, true, kDpiSliderX, 3000, 800, 3000, 800},
      {kXySensor, true, kDpiSliderY, 800, 3000, 800, 3000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.sensor << " apart " << c.xyApart << " slider "
                                    << std::dec << c.slider);
    UseSensor(c.sensor, 6);
    Mode().bXYSeparate = c.xyApart;
    Mode().Dpi[1] = {800, 800, 2, 0};
    Open();
    page.OnCellClicked(1);
    page.OnSliderCommitted(3000, c.slider);
    EXPECT_EQ(Mode().Dpi[1].dwX, c.x);
    EXPECT_EQ(Mode().Dpi[1].dwY, c.y);
    EXPECT_EQ(page.SliderX(), c.sliderX);
    EXPECT_EQ(page.SliderY(), c.sliderY);
    EXPECT_EQ(Mode().Dpi[0].dwX, 500u);  // other levels untouched
  }

  // A value the sensor has no step for is refused.
  page.OnSliderCommitted(3001, kDpiSliderX);
  // The last case committed on Y, so X is still 800, which shows that 3001 was not written.
  EXPECT_EQ(Mode().Dpi[1].dwX, 800u);
}

TEST_F(DpiPageTest, MovingSliderShowsTheValueWithoutStoringIt) {
  Open();
  const int before = changes;
  // X and Y are not apart here, so level 0's cell shows 1600 on both axes while the record keeps
  // 500, and onChanged still fires.
  page.OnSliderMoving(1600, kDpiSliderX);
  EXPECT_EQ(page.Cells()[0].x, 1600u);
  EXPECT_EQ(page.Cells()[0].y, 1600u);
  EXPECT_EQ(Mode().Dpi[0].dwX, 500u);
  EXPECT_GT(changes, before);
  // Clicking a level with "apply on click" sets the mouse's level but still stores nothing.
  gVar.Ms.nApplyDpiForClick = 1;
  gVar.nApplyNow = 1;
  // With both apply flags set, the click moves the mouse's level for mode 1 to 3 and asks for
  // exactly one kApplyBlock.
  page.OnCellClicked(3);
  EXPECT_EQ(Mode().Dpi[0].dwX, 500u);
  EXPECT_EQ(host.curLevels[1], 3);
  EXPECT_EQ(page.Current(), 3);
  EXPECT_EQ(page.Selected(), 3);
  EXPECT_THAT(host.applies, ElementsAre(kApplyBlock));
}

TEST_F(DpiPageTest, LoweringTheCountTurnsLevelsOffButKeepsTheirValues) {
  // Level 5 is current before the count drops to 4, which makes it fall outside.
  host.curLevels[1] = 5;
  Open();
  ASSERT_EQ(page.Current(), 5);
  page.OnLevelCountChanged(4);
  EXPECT_EQ(Mode().nDpiLevels, 4u);
  EXPECT_EQ(page.Selected(), 0);
  EXPECT_EQ(page.Current(), -1);
  for (size_t i = 0; i < 6; ++i) {
    // Levels 4 and 5 get dwOff 1, while their X and colour stay as they were.
    EXPECT_EQ(Mode().Dpi[i].dwOff, i >= 4 ? 1u : 0u) << i;
    EXPECT_EQ(page.Cells()[i].shown, i < 4) << i;
  }
  EXPECT_EQ(Mode().Dpi[5].dwX, 2000u);
  EXPECT_EQ(Mode().Dpi[5].clr, 6u);
  // Entries past the sensor's six levels are not the page's.
  Mode().Dpi[7] = {123, 456, 7, 0};
  // Raising the count back to 6 clears the off flag on index 5 only. Index 7 lies past the
  // sensor's DM of 6 and keeps its values and off flag as written.
  page.OnLevelCountChanged(6);
  EXPECT_EQ(Mode().Dpi[7].dwX, 123u);
  EXPECT_EQ(Mode().Dpi[7].dwOff, 0u);
  EXPECT_EQ(Mode().Dpi[5].dwOff, 0u);
  // Counts the box does not offer change nothing.
  page.OnLevelCountChanged(0);
  page.OnLevelCountChanged(7);
  EXPECT_EQ(Mode().nDpiLevels, 6u);
}

TEST_F(DpiPageTest, SelectionAndCurrentMarkMoveApart) {
  // With no step matching 1601, selecting level 4 cannot place the X slider.
  Mode().Dpi[4].dwX = 1601;  // no such step
  Open();
  page.SelectLevel(2);
  page.SetCurrentLevel(3);
  EXPECT_EQ(page.Selected(), 2);
  EXPECT_EQ(page.Current(), 3);
  EXPECT_EQ(page.SliderX(), 1000);
  page.SelectLevel(4);  // X has no step: the X slider stays, Y follows
  EXPECT_EQ(page.SliderX(), 1000);
  EXPECT_EQ(page.SliderY(), 1600);
  // 10 is past the six levels, so both calls are ignored and 4 and 3 stay.
  page.SelectLevel(10);
  page.SetCurrentLevel(10);
  EXPECT_EQ(page.Selected(), 4);
  EXPECT_EQ(page.Current(), 3);

  // Clicking the selected level does nothing at all.
  gVar.Ms.nApplyDpiForClick = 1;
  gVar.nApplyNow = 1;
  const int before = changes;
  // Level 4 is already selected and 12 is out of range; neither click changes anything, moves the
  // mouse's level or asks for an apply.
  page.OnCellClicked(4);
  page.OnCellClicked(12);
  EXPECT_EQ(changes, before);
  EXPECT_EQ(host.curLevels[1], -1);
  EXPECT_TRUE(host.applies.empty());
}

TEST_F(DpiPageTest, ApplyNowAsksOnePartialApplyPerChange) {
  // Each pass reopens the page, so level 0 is selected and edited again. Values are stored either
  // way, but only applyNow 1 sends one kApplyBlock for the colour and one for the slider.
  for (int applyNow : {1, 0}) {
    gVar.nApplyNow = applyNow;
    host.applies.clear();
    Open();
    page.OnColourChosen(MakeRgb(1, 2, 3));
    page.OnSliderCommitted(2500, kDpiSliderX);
    EXPECT_EQ(Mode().Dpi[0].clr, MakeRgb(1, 2, 3));
    EXPECT_EQ(Mode().Dpi[0].dwX, 2500u);
    if (applyNow != 0) {
      EXPECT_THAT(host.applies, ElementsAre(kApplyBlock, kApplyBlock));
    } else {
      EXPECT_TRUE(host.applies.empty());
    }
  }
}

TEST_F(DpiPageTest, TurningXyOffCopiesXToY) {
  Mode().bXYSeparate = 1;
  for (size_t i = 0; i < 6; ++i) Mode().Dpi[i].dwY = 2500;
  Open();
  ASSERT_EQ(page.SliderY(), 2500);
  // Each level's Y takes its X, so the Y slider drops from 2500 to level 0's X of 500.
  page.OnXyToggled(false);
  EXPECT_EQ(Mode().bXYSeparate, 0u);
  EXPECT_EQ(page.SliderY(), 500);
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(Mode().Dpi[i].dwY, Mode().Dpi[i].dwX) << i;
}

TEST_F(DpiPageTest, ResetTakesTheSensorDefaultsOfTheEditedMode) {
  Open();
  // The mask carries only bit 1 for the edited mode. The fake then sets 3 levels, so the page
  // shows 3 cells of 1000 in blue and marks level 4 off.
  page.OnReset();
  EXPECT_THAT(host.mouse.calls, ElementsAre(FakeMouse::Call{kXySensor, 1u << 1}));
  EXPECT_EQ(page.LevelCount(), 3);
  EXPECT_EQ(page.Cells()[0].x, 1000u);
  EXPECT_EQ(page.Cells()[0].colour, MakeRgb(0, 0, 255));
  EXPECT_EQ(Mode().Dpi[4].dwOff, 1u);

  // Single-mode models edit and reset the first mode whatever the profile's mode.
  gVar.Ms.nSingleMode = 1;
  host.mouse.calls.clear();
  page.OnReset();
  // In single-mode models mode 0 is used, so the mask is 1u.
  EXPECT_THAT(host.mouse.calls, ElementsAre(FakeMouse::Call{kXySensor, 1u}));
}

TEST_F(DpiPageTest, WithoutProfileEveryEventIsIgnored) {
  Open();
  host.hasProfile = false;
  gVar.nApplyNow = 1;
  gVar.Ms.nApplyDpiForClick = 1;
  const auto before = *host.profile;
  page.RefreshFromProfile();
  page.OnSliderCommitted(1000, kDpiSliderX);
  page.OnSliderMoving(1000, kDpiSliderX);
  page.OnColourChosen(5);
  page.OnCellClicked(2);
  page.OnXyToggled(false);
  page.OnLevelCountChanged(2);
  page.OnReset();
  page.StoreToProfile();
  // The whole record is compared byte for byte after every event has been fed with no profile.
  // Selected 0 and LevelCount 6 are what Open left.
  EXPECT_EQ(std::memcmp(&before, host.profile.get(), sizeof before), 0);
  EXPECT_TRUE(host.applies.empty());
  EXPECT_TRUE(host.mouse.calls.empty());
  EXPECT_EQ(page.Selected(), 0);
  EXPECT_EQ(page.LevelCount(), 6);
}

}  // namespace
}  // namespace varnel
