// The window's tests run in one process on Qt's offscreen platform, on a 1920×1080 screen.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
    const auto config = std::filesystem::temp_directory_path() / "varnel-gui-test-screen.json";
    std::ofstream(config) << R"({"screens":[{"name":"S","x":0,"y":0,"width":1920,)"
                             R"("height":1080,"logicalDpi":96,"dpr":1}]})";
    const std::string platform = "offscreen:configfile=" + config.string();
    setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
  }
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
