/*
 * Checks the interface metrics for several screen heights and how Skin looks up pictures. Picture
 * names match whatever their case, a missing picture comes back null, and a large interface scales
 * both pictures and rectangles.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "controls/UiScale.h"
#include "controls/qt/Skin.h"
#include "TestSupport.h"

namespace varnel::ui {
namespace {

TEST(UiMetricsTest, ScaleFontAndLargeFlagFollowTheScreenHeight) {
  struct Case {
    int height;
    float scale;
    bool large;
    int font;
    int weight;
  };
  const Case cases[] = {{1080, 0.9f, false, 14, 600},
                        {1320, 1.1f, true, 20, 600},
                        {1800, 1.5f, true, 20, 600},
                        {2160, 1.8f, true, 24, 700}};
  for (const Case& c : cases) {
    const UiMetrics m = ComputeUiMetrics(c.height, {0, 0, 0});
    EXPECT_FLOAT_EQ(m.uiScale, c.scale) << c.height;
    EXPECT_EQ(m.largeUi, c.large) << c.height;
    EXPECT_EQ(m.fontPixels, c.font) << c.height;
    EXPECT_EQ(m.fontWeight, c.weight) << c.height;
  }
  EXPECT_EQ(ComputeUiMetrics(2160, {10, 12, 30}).fontPixels, 30);
  // Px scales 100 by 1.8 to 180 at 2160, but leaves 100 unchanged at 1080, where largeUi is false
  // even though uiScale is 0.9.
  EXPECT_EQ(ComputeUiMetrics(2160, {}).Px(100), 180);
  EXPECT_EQ(ComputeUiMetrics(1080, {}).Px(100), 100);
}

TEST(SkinTest, ImagesResolveCaseInsensitivelyAndMissingOnesAreNull) {
  test::TempDir dir;
  std::filesystem::create_directories(dir.path() / "skins" / "dark");
  QPixmap px(4, 3);
  px.fill(Qt::red);
  ASSERT_TRUE(px.save(QString::fromStdString((dir.path() / "skins" / "dark" / "Check_nr.png").string())));
  Skin skin;
  skin.Configure(dir.path() / "skins" / "dark", dir.path() / "skins", UiMetrics{});
  EXPECT_EQ(skin.Image("check_NR.png").size(), QSize(4, 3));
  EXPECT_TRUE(skin.Image("missing.png").isNull());
  UiMetrics large;
  large.uiScale = 2.0f;
  large.largeUi = true;
  skin.Configure(dir.path() / "skins" / "dark", dir.path() / "skins", large);
  // Configuring again with uiScale 2 doubles the 4×3 picture to 8×6.
  EXPECT_EQ(skin.Image("Check_nr.png").size(), QSize(8, 6));
  // Rect takes left, top, right and bottom and scales them by 2. The width is (11 − 1) × 2 = 20
  // and the height is (12 − 2) × 2 = 20.
  EXPECT_EQ(skin.Rect(1, 2, 11, 12), QRect(2, 4, 20, 20));
}

}  // namespace
}  // namespace varnel::ui
