// The skin the build renders from data/skin/ (tools/varnel-svg2png): every image the window uses is
// in each assembled application folder, at the size the layout of cfg.ini is made for.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QImageReader>
#include <QSize>
#include <QString>

#include <filesystem>
#include <string>
#include <vector>

namespace varnel::ui {
namespace {

// One image the window needs and the exact pixel size the layout expects for it.
struct SkinImage {
  const char* path;  // in the application folder
  int width;
  int height;
};

// The chosen skin (skins/dark, [OPT] Skins1), the default skin (skins) and the icon.
const SkinImage kImages[] = {
    {"skins/dark/main_nr.png", 1063, 800},
    {"skins/dark/btn_tip.png", 140, 26},
    {"skins/dark/min_nr.png", 13, 16},
    {"skins/dark/min_ov.png", 13, 16},
    {"skins/dark/exit_nr.png", 13, 16},
    {"skins/dark/exit_ov.png", 13, 16},
    {"skins/dark/cfg_nr.png", 13, 16},
    {"skins/dark/cfg_ov.png", 13, 16},
    {"skins/dark/apply_nr.png", 110, 27},
    {"skins/dark/apply_ov.png", 110, 27},
    {"skins/dark/apply_dn.png", 110, 27},
    {"skins/dark/restore_nr.png", 116, 27},
    {"skins/dark/restore_ov.png", 116, 27},
    {"skins/dark/restore_dn.png", 116, 27},
    {"skins/dark/light_nr.png", 65, 55},
    {"skins/dark/light_ov.png", 65, 55},
    {"skins/dark/light_dn.png", 65, 55},
    {"skins/dark/DPI_nr.png", 65, 55},
    {"skins/dark/DPI_ov.png", 65, 55},
    {"skins/dark/DPI_dn.png", 65, 55},
    {"skins/dark/setting_nr.png", 65, 55},
    {"skins/dark/setting_ov.png", 65, 55},
    {"skins/dark/setting_dn.png", 65, 55},
    {"skins/dark/LOD_nr.png", 65, 55},
    {"skins/dark/LOD_ov.png", 65, 55},
    {"skins/dark/LOD_dn.png", 65, 55},
    {"skins/dark/mac_nr.png", 65, 55},
    {"skins/dark/mac_ov.png", 65, 55},
    {"skins/dark/mac_dn.png", 65, 55},
    {"skins/dark/trajectory_nr.png", 65, 55},
    {"skins/dark/trajectory_ov.png", 65, 55},
    {"skins/dark/trajectory_dn.png", 65, 55},
    {"skins/dark/navi_support_nr.png", 65, 55},
    {"skins/dark/navi_support_ov.png", 65, 55},
    {"skins/dark/navi_support_dn.png", 65, 55},
    {"skins/dark/navi_music_nr.png", 65, 55},
    {"skins/dark/navi_music_ov.png", 65, 55},
    {"skins/dark/navi_music_dn.png", 65, 55},
    {"skins/dark/dev_ms_nr.png", 61, 26},
    {"skins/dark/dev_ms_ov.png", 61, 26},
    {"skins/dark/dev_ms_dn.png", 61, 26},
    {"skins/dark/dev_kb_nr.png", 61, 26},
    {"skins/dark/dev_kb_ov.png", 61, 26},
    {"skins/dark/dev_kb_dn.png", 61, 26},
    {"skins/dark/dev_pad_nr.png", 61, 26},
    {"skins/dark/dev_pad_ov.png", 61, 26},
    {"skins/dark/dev_pad_dn.png", 61, 26},
    {"skins/dark/radio_nr.png", 17, 17},
    {"skins/dark/radio_ov.png", 17, 17},
    {"skins/dark/radio_dn.png", 17, 17},
    {"skins/dark/Check_nr.png", 17, 17},
    {"skins/dark/Check_ov.png", 17, 17},
    {"skins/dark/Check_dn.png", 17, 17},
    {"skins/dark/add_nr.png", 22, 22},
    {"skins/dark/add_ov.png", 22, 22},
    {"skins/dark/add_dn.png", 22, 22},
    {"skins/dark/del_nr.png", 22, 22},
    {"skins/dark/del_ov.png", 22, 22},
    {"skins/dark/del_dn.png", 22, 22},
    {"skins/dark/edit_nr.png", 22, 22},
    {"skins/dark/edit_ov.png", 22, 22},
    {"skins/dark/edit_dn.png", 22, 22},
    {"skins/dark/proico.png", 16, 16},
    {"skins/dark/lang_nr.png", 115, 20},
    {"skins/dark/lang_ov.png", 115, 20},
    {"skins/dark/button_nr.png", 124, 22},
    {"skins/dark/button_ov.png", 124, 22},
    {"skins/dark/button_dn.png", 124, 22},
    {"skins/dark/msg_nr.png", 460, 260},
    {"skins/dark/slider.png", 14, 14},
    {"skins/dark/bar_dot.png", 4, 4},
    {"skins/dark/slider_bar.png", 320, 14},
    {"skins/dark/levels_nr.png", 60, 22},
    {"skins/dark/levels_ov.png", 60, 22},
    {"skins/dark/reset_nr.png", 18, 19},
    {"skins/dark/reset_ov.png", 18, 19},
    {"skins/dark/dpicell_nr.png", 58, 36},
    {"skins/dark/dpicell_dn.png", 58, 36},
    {"skins/dark/Colorwheel.png", 100, 100},
    {"skins/dark/ColorRing.png", 130, 130},
    {"skins/dark/ms_pic.png", 380, 400},
    {"skins/dark/mark_nr.png", 20, 20},
    {"skins/dark/mark_dn.png", 20, 20},
    {"skins/progress_nr.png", 500, 64},
    {"skins/progress_ov.png", 500, 64},
    {"skins/notify.png", 180, 180},
    {"skins/menu_nr.png", 160, 22},
    {"skins/menu_ov.png", 160, 22},
    {"skins/menusub_nr.png", 160, 22},
    {"skins/menusub_ov.png", 160, 22},
    {"appico.png", 256, 256},
};

// VARNEL_BUILD_DIR is the build folder, compiled into the test.
std::filesystem::path BuildDir() { return std::filesystem::path(VARNEL_BUILD_DIR); }

// Converting to ARGB32 makes image equality and pixel reads independent of the format each PNG was
// stored in.
QImage Load(const std::filesystem::path& path) {
  return QImage(QString::fromStdString(path.string())).convertToFormat(QImage::Format_ARGB32);
}

// The application folders the build assembles: the default one and one per shipped model.
std::vector<std::filesystem::path> AppFolders() {
  // The default application folder first, then every subfolder of models. A file in models is
  // skipped, but a folder there that is not a complete application folder fails the tests.
  std::vector<std::filesystem::path> dirs = {BuildDir() / "app"};
  for (const auto& e : std::filesystem::directory_iterator(BuildDir() / "models")) {
    if (e.is_directory()) dirs.push_back(e.path());
  }
  return dirs;
}

// For each application folder, every listed image must be a readable PNG of exactly the listed
// size, and appfont.ttf must be larger than 100000 bytes.
TEST(SkinFilesTest, EveryImageIsInEachApplicationFolderAtItsSize) {
  for (const auto& dir : AppFolders()) {
    for (const SkinImage& image : kImages) {
      const auto path = dir / image.path;
      QImageReader reader(QString::fromStdString(path.string()));
      // ASSERT stops the test at the first missing image instead of also failing its format and
      // size checks.
      ASSERT_TRUE(reader.canRead()) << path;
      EXPECT_EQ(reader.format(), "png") << path;
      EXPECT_EQ(reader.size(), QSize(image.width, image.height)) << path;
    }
    EXPECT_GT(std::filesystem::file_size(dir / "appfont.ttf"), 100000u) << dir;
  }
}

// Only images named with _nr.png are compared, and only in the default folder. Their _ov and _dn
// siblings must not equal them pixel for pixel. A sibling that does not exist is skipped, because
// some controls, such as slider or proico, have fewer states.
TEST(SkinFilesTest, EveryStateOfAControlLooksDifferent) {
  const auto dir = BuildDir() / "app";
  for (const SkinImage& image : kImages) {
    const std::string path = image.path;
    // rfind finds the suffix at the end of the name, so substr(0, at) keeps the folder and the
    // control's name.
    const auto at = path.rfind("_nr.png");
    if (at == std::string::npos) continue;
    const QImage normal = Load(dir / path);
    for (const char* state : {"_ov.png", "_dn.png"}) {
      const auto other = dir / (path.substr(0, at) + state);
      if (!std::filesystem::exists(other)) continue;
      EXPECT_NE(Load(other), normal) << other;
    }
  }
}

// Nothing is left blank or a single flat box (a popup menu row without an arrow is flat on purpose).
TEST(SkinFilesTest, ImagesAreDrawn) {
  // Every image must have at least one pixel that is not fully transparent and at least one pixel
  // that differs from the top-left one. Only skins/menu_nr.png may be a single colour.
  const auto dir = BuildDir() / "app";
  for (const SkinImage& image : kImages) {
    const QImage img = Load(dir / image.path);
    bool visible = false;
    bool varied = false;
    // The top-left pixel is the reference for "varied", so an image is flat when every pixel
    // equals it.
    const QRgb first = img.pixel(0, 0);
    for (int y = 0; y < img.height(); ++y) {
      for (int x = 0; x < img.width(); ++x) {
        const QRgb p = img.pixel(x, y);
        visible = visible || qAlpha(p) != 0;
        varied = varied || p != first;
      }
    }
    EXPECT_TRUE(visible) << image.path;
    EXPECT_TRUE(varied || std::string(image.path) == "skins/menu_nr.png") << image.path;
  }
}

TEST(SkinFilesTest, PopupOutsideItsShapeIsTheCutColourAndProgressBarGrowsRightOfItsStart) {
  // The notify and progress pictures of the default skin are checked against the rules NotifyDlg
  // and ProgressDlg apply to them.
  const auto dir = BuildDir() / "app" / "skins";
  // The popup cuts #202022 away: everything outside its shape (x, y 11..168) is exactly that colour.
  const QImage notify = Load(dir / "notify.png");
  ASSERT_EQ(notify.size(), QSize(180, 180));
  for (int y = 0; y < 180; ++y) {
    for (int x = 0; x < 180; ++x) {
      // The square 11 to 168 is skipped. Every pixel around it must be exactly #202022, so the
      // whole border is cut away.
      if (x >= 11 && x < 169 && y >= 11 && y < 169) continue;
      ASSERT_EQ(notify.pixel(x, y), qRgb(0x20, 0x20, 0x22)) << x << "," << y;
    }
  }
  // The progress window shows progress_ov from x 0 to 45 + position × 441 / 100 over progress_nr:
  // at position 0 nothing may change.
  const QImage empty = Load(dir / "progress_nr.png");
  const QImage full = Load(dir / "progress_ov.png");
  // At position 0 the fill ends at x 45, so the first 45 columns of both pictures must be
  // identical. The remaining 455 must differ, so that any growth of the fill shows.
  EXPECT_EQ(empty.copy(0, 0, 45, 64), full.copy(0, 0, 45, 64));
  EXPECT_NE(empty.copy(45, 0, 455, 64), full.copy(45, 0, 455, 64));
}

}  // namespace
}  // namespace varnel::ui
