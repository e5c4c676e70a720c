// Pictures of the controls as a user sees them: each message box mode, buttons, sliders and a menu
// with a sub-menu, once without any skin picture (the painted fallbacks) and once with a small
// skin (VARNEL_LOOK_SKIN=DIR: the skin folder DIR with DIR/.. as the default skins folder instead
// of the one drawn here). Set VARNEL_GRAB_DIR to keep the PNGs.
#include <gtest/gtest.h>

#include <QPainter>
#include <QPainterPath>

#include <cstdlib>
#include <memory>
#include <string>

#include "GuiTestSupport.h"
#include "controls/qt/MenuDlg.h"
#include "controls/qt/MsgDlg.h"
#include "controls/qt/PngBtn.h"
#include "controls/qt/PngSlider.h"
#include "platform/UiPort.h"

namespace varnel::ui {
namespace {

// Saves the grab as NAME.png in VARNEL_GRAB_DIR when that variable is set. Otherwise it only
// checks that the grab is not null. The ASSERT in this void helper ends only Keep, not the calling
// test.
void Keep(const QPixmap& shot, const std::string& name) {
  ASSERT_FALSE(shot.isNull()) << name;
  if (const char* dir = std::getenv("VARNEL_GRAB_DIR")) {
    shot.save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
  }
}

// A small skin drawn in code: rounded panels and buttons, a groove and a round thumb.
void DrawSkin(test::SkinFixture& skin) {
  // Writes into the skin folder, or into the default skins folder when inDefault is true. The two
  // menu pictures below go to the default folder.
  auto save = [&](const std::string& name, const QPixmap& px, bool inDefault = false) {
    px.save(QString::fromStdString(((inDefault ? skin.DefaultDir() : skin.SkinDir()) / name).string()));
  };
  // The half-pixel offset and the w − 1 by h − 1 size keep the antialiased one-pixel edge inside
  // the transparent w×h pixmap.
  auto rounded = [](int w, int h, QColor fill, QColor edge, qreal radius) {
    QPixmap px(w, h);
    px.fill(Qt::transparent);
    QPainter p(&px);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(edge);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), radius, radius);
    return px;
  };
  // The 460×240 message panel gets a 34-pixel title band, with an accent line under it at y 35.
  QPixmap msg = rounded(460, 240, QColor(22, 25, 30), QColor(60, 66, 78), 8);
  {
    QPainter p(&msg);
    p.fillRect(QRect(1, 1, 458, 34), QColor(30, 34, 41));
    p.setPen(QColor(4, 199, 255));
    p.drawLine(1, 35, 458, 35);
  }
  save("msg_nr.png", msg);
  save("button_nr.png", rounded(124, 22, QColor(40, 45, 54), QColor(80, 88, 102), 4));
  save("button_ov.png", rounded(124, 22, QColor(52, 60, 72), QColor(4, 199, 255), 4));
  QPixmap exitNr(20, 15);
  exitNr.fill(Qt::transparent);
  {
    QPainter p(&exitNr);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(170, 170, 170), 1.6));
    p.drawLine(QPointF(6, 3), QPointF(14, 11));
    p.drawLine(QPointF(14, 3), QPointF(6, 11));
  }
  save("exit_nr.png", exitNr);
  save("exit_ov.png", rounded(20, 15, QColor(200, 50, 50), QColor(200, 50, 50), 3));
  save("Check_nr.png", rounded(17, 17, QColor(30, 34, 41), QColor(110, 118, 132), 3));
  QPixmap checkDn = rounded(17, 17, QColor(4, 150, 200), QColor(4, 199, 255), 3);
  {
    QPainter p(&checkDn);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 2));
    p.drawPolyline(QPolygonF({QPointF(4, 9), QPointF(7.5, 12.5), QPointF(13, 5)}));
  }
  save("Check_dn.png", checkDn);
  save("slider_bar.png", rounded(260, 6, QColor(98, 98, 98), QColor(98, 98, 98), 3));
  QPixmap thumb(16, 16);
  thumb.fill(Qt::transparent);
  {
    QPainter p(&thumb);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(4, 199, 255), 2));
    p.setBrush(QColor(235, 235, 235));
    p.drawEllipse(QRectF(1, 1, 14, 14));
  }
  save("slider.png", thumb);
  save("bar_dot.png", rounded(4, 4, QColor(20, 20, 20), QColor(20, 20, 20), 2));
  save("menu_nr.png", rounded(160, 26, QColor(28, 31, 37), QColor(28, 31, 37), 0), true);
  save("menu_ov.png", rounded(160, 26, QColor(45, 55, 70), QColor(4, 199, 255), 0), true);
  // Apply comes last, after every picture file has been written.
  skin.Apply();
}

// Runs each test twice. With false the controls have no skin picture. With true they use the drawn
// skin or the VARNEL_LOOK_SKIN folder.
class ControlsLookTest : public ::testing::TestWithParam<bool> {
 protected:
  // m_font keeps the font that was in use before the fixed 14-pixel DejaVu Sans DemiBold is set.
  // The destructor restores it, so both runs draw text alike and later tests see the old font
  // again.
  ControlsLookTest() : m_font(Skin::Get().Font()) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(14);
    f.setWeight(QFont::DemiBold);
    Skin::Get().SetFont(f);
    // The bare run configures no skin at all.
    if (!GetParam()) return;
    if (const char* dir = std::getenv("VARNEL_LOOK_SKIN")) {
      const std::filesystem::path path(dir);
      // The parent of DIR serves as the default skins folder, where the menu pictures are looked
      // up.
      Skin::Get().Configure(path, path.parent_path(), UiMetrics{});
    } else {
      DrawSkin(skin);
    }
  }
  ~ControlsLookTest() override { Skin::Get().SetFont(m_font); }
  // Picture names end in -skin or -bare, so the two runs can be kept side by side.
  std::string Name(const std::string& what) const {
    return what + (GetParam() ? "-skin" : "-bare");
  }

  test::SkinFixture skin;
  test::ScopedLook look;
  QFont m_font;
};

TEST_P(ControlsLookTest, MessageBoxOfEachMode) {
  struct Case {
    MsgMode mode;
    const char* text;
    const char* caption;
  };
  const Case cases[] = {
      {MsgMode::Tell, "The profile was written to the mouse.", "Tips"},
      {MsgMode::Text, "Name of the new profile:", "Info"},
      {MsgMode::Number, "Number of repetitions:", "Info"},
      {MsgMode::Key, "Press the key combination for this button.", "Info"},
      {MsgMode::YesNo,
       "The macro is used by 3 buttons of the current profile. Delete it anyway and give "
       "those buttons their default function?",
       "Warning"},
  };
  for (const Case& c : cases) {
    CMsgDlg box(nullptr, c.mode, QString::fromUtf8(c.text), QString::fromUtf8(c.caption));
    // Each input mode gets sample content so that its entry shows text in the picture.
    if (c.mode == MsgMode::Text) box.SetText(QStringLiteral("Game 1"));
    if (c.mode == MsgMode::Number) box.SetText(QStringLiteral("12"));
    if (c.mode == MsgMode::Key) {
      box.SetShowModifierBoxes(true);
      box.ModifierBox(0)->setChecked(true);
      box.ModifierBox(2)->setChecked(true);
      box.SetText(QStringLiteral("L-Ctrl + R-Alt + F5"));
    }
    // Only the Tell box shows the log button in these pictures.
    if (c.mode == MsgMode::Tell) box.SetLogButton(true);
    box.OkButton()->SetPressedLook(false);
    // The file name carries the numeric value of the mode.
    Keep(box.grab(), Name("msg-" + std::to_string(static_cast<int>(c.mode))));
  }
}

TEST_P(ControlsLookTest, ButtonsSlidersAndAMenu) {
  QWidget page;
  page.resize(420, 200);
  page.setAutoFillBackground(true);
  QPalette pal;
  pal.setColor(QPalette::Window, QColor(18, 20, 24));
  page.setPalette(pal);
  CPngBtn ok(&page, QRect(10, 10, 124, 22), "button_nr.png", "button_ov.png", {}, false, "Apply");
  CPngBtn checked(&page, QRect(144, 10, 124, 22), "button_nr.png", "button_ov.png", {}, true,
                  "Checked");
  checked.setChecked(true);
  // This button has no hover picture and is disabled.
  CPngBtn off(&page, QRect(278, 10, 124, 22), "button_nr.png", {}, {}, false, "Disabled");
  off.setEnabled(false);
  CComboBtn combo(&page, QRect(10, 44, 124, 22), "button_nr.png", "button_ov.png");
  combo.SetItems({"125 Hz", "500 Hz", "1000 Hz"});
  combo.SetCurrent(2);
  // This is a check box made from Check_nr.png and Check_dn.png, shown checked.
  CPngBtn box(&page, QRect(144, 46, 17, 17), "Check_nr.png", {}, "Check_dn.png", true);
  box.setChecked(true);
  std::unique_ptr<CMSliderBar> dpi;
  std::unique_ptr<CPngSliderBar> bar;
  {
    RecordingUiPort port;  // a bare skin has no slider pictures: the messages go here
    ScopedUiPort scoped(port);
    dpi = std::make_unique<CMSliderBar>(&page, QRect(10, 80, 270, 40));
    bar = std::make_unique<CPngSliderBar>(&page, QRect(10, 130, 270, 20), "slider_bar.png",
                                          "slider.png", 0, 10);
    // The DPI slider is created only when its pictures exist, so it reports created in the skinned
    // run alone.
    EXPECT_EQ(dpi->IsCreated(), GetParam());
  }
  // The DPI slider gets seven steps with 3200 chosen. The plain bar spans 0 to 10 and is set to 7.
  dpi->SetValues({400, 800, 1600, 3200, 6400, 12000, 26000});
  dpi->SetValue(3200);
  bar->SetValue(7);
  Keep(page.grab(), Name("controls"));

  std::vector<MenuItem> items;
  items.push_back({"Left click", 1});
  items.push_back({"Right click", 2});
  // Row 2 is a separator, Multimedia carries a three-item sub-menu, and the last item is disabled.
  items.push_back({"", 0, {}, true});
  items.push_back({"Multimedia", 0, {{"Play / Pause", 10}, {"Next track", 11}, {"Volume up", 12}}});
  items.push_back({"Disabled", 3, {}, false, false});
  // A fresh port catches what the menu sends, such as the missing-picture warning in the bare run.
  RecordingUiPort port;
  ScopedUiPort scoped(port);
  CMenuDlg* menu = CMenuDlg::Open(nullptr, items, QPoint(100, 100), 0, [](int, int) {});
  ASSERT_NE(menu, nullptr);
  // Hovering row 3, Multimedia, opens its sub-menu. Hovering row 1 there highlights Next track for
  // the picture.
  menu->HoverOn(3);
  ASSERT_NE(menu->SubMenu(), nullptr);
  menu->SubMenu()->HoverOn(1);
  Keep(menu->grab(), Name("menu"));
  Keep(menu->SubMenu()->grab(), Name("menu-sub"));
  // Closes the menu and its sub-menu so that no popup outlives the test.
  CMenuDlg::CloseOpen();
}

// Bool() yields false and then true, which gives the -bare and -skin runs.
INSTANTIATE_TEST_SUITE_P(BareAndSkinned, ControlsLookTest, ::testing::Bool());

}  // namespace
}  // namespace varnel::ui
