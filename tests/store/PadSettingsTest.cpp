// The pad lighting rules on a record: what a change commits, and a record whose current effect
// names no effect (a damaged or foreign profile) left as it is.
#include <gtest/gtest.h>

#include <variant>

#include "config/AppConfig.h"
#include "settings/PadSettings.h"
#include "store/ProfileDefaults.h"
#include "store/ProfileRecord.h"

namespace varnel {
namespace {

SettingChange Checked(const SettingResult& r) {
  EXPECT_TRUE(std::holds_alternative<SettingChange>(r)) << std::get<std::string>(r);
  return std::get<SettingChange>(r);
}

TEST(PadSettings, ChangesCommitToTheCurrentEffect) {
  gVar = GVar{};
  auto rec = MakeZeroProfile();
  LoadPadRecordDefault(*rec);
  Checked(PadSettings(*rec).Effect("3")).commit(*rec);
  EXPECT_EQ(rec->Pad.dwCurEffect, 2u);
  const PadSettings s(*rec);
  Checked(s.Speed("15")).commit(*rec);
  Checked(s.Brightness("3")).commit(*rec);
  Checked(s.Direction("reverse")).commit(*rec);
  Checked(s.EffectColour("7", "off")).commit(*rec);
  Checked(s.EffectColour("2", "#A0B0C0")).commit(*rec);
  const PadLedRec& e = rec->Pad.Eft[2];
  EXPECT_EQ(e.dwParam[0], 15u);
  EXPECT_EQ(e.dwParam[1], 112u);
  EXPECT_EQ(e.dwParam[2], 6u);
  EXPECT_EQ(e.dwColorMask, 0xFFBFu);
  EXPECT_EQ(e.clr[1], 0xC0B0A0u);  // 0x00BBGGRR
  EXPECT_EQ(rec->Pad.Eft[3].dwParam[0], 2u);  // other effects untouched
  Checked(s.Effect("OFF")).commit(*rec);
  EXPECT_EQ(rec->Pad.dwCurEffect, 10u);
}

TEST(PadSettings, ARecordNamingNoEffectIsNotEdited) {
  auto rec = MakeZeroProfile();
  rec->Pad.dwCurEffect = 40;
  const PadSettings s(*rec);
  for (const SettingResult& r : {s.Speed("1"), s.Brightness("1"), s.Direction("forward"),
                                 s.EffectColour("1", "ff0000")})
    EXPECT_EQ(std::get<std::string>(r),
              "the profile's pad effect 41 is not one of the pad's 11: choose an effect first");
  EXPECT_TRUE(std::holds_alternative<SettingChange>(s.Effect("1")));
}

TEST(PadSettings, BrightnessLevelsAndValues) {
  for (uint32_t level = 1; level <= 4; ++level)
    EXPECT_EQ(PadBrightnessLevel(PadBrightnessValue(level)), level);
  EXPECT_EQ(PadBrightnessLevel(300), 4u);  // any other value shows as the brightest
}

}  // namespace
}  // namespace varnel
