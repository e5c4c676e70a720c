/*
 * Tests that turn key assignments into 32-bit hardware key codes with keyinfo_to_hardware_code,
 * and macros into device images. StMacro_To_HdMacro builds ordinary images in the 24G or 8948Four
 * layout, and StMacro_To_HdBullet builds recoil images. An image is a two-byte record count, high
 * byte first, followed by three-byte records. In each record the first byte holds the kind, bit 7
 * for a release and the top four bits of a 12-bit delay; the second holds the delay's low byte,
 * and the third a usage or amount. The fixture clears the global macro and recoil lists, rebuilds
 * the sensor tables and gives kTestSensor a two-step table in gVar, because the encoders read that
 * process state; TearDown restores it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "DeviceTestSupport.h"
#include "MacroTestSupport.h"
#include "config/AppConfig.h"
#include "config/KeyItem.h"
#include "config/SensorTable.h"
#include "device/mouse/MouseHwCodes.h"
#include "device/VkHidUsage.h"
#include "macro/MacroList.h"
#include "macro/StMacro.h"

namespace varnel {
namespace {

using Bytes = std::vector<uint8_t>;

// The value only has to name a sensor for which BuildSensorTables makes a step table, which SetUp
// asserts.
constexpr uint32_t kTestSensor = 0x3050;

// The macro lists and the current sensor are process state: every test starts from empty lists
// and a sensor with a step table of its own.
class MouseHwCodes : public testing::Test {
 protected:
  void SetUp() override {
    TheMacroList().Clear();
    TheBulletList().Clear();
    // The tables are rebuilt before this step table is replaced, so edits made by an earlier test
    // are gone.
    BuildSensorTables();
    gVar.dwCurSensor = kTestSensor;
    SensorSteps* steps = FindSensorStepsMutable(kTestSensor);
    ASSERT_NE(steps, nullptr);
    steps->Clear();
    steps->Add(400, 0x0107);  // only the low byte goes into the key code
    // Step 1 is 400 DPI and step 2 is 800 DPI; DPI lock numbers steps from 1.
    steps->Add(800, 0x0022);
  }
  void TearDown() override {
    TheMacroList().Clear();
    TheBulletList().Clear();
    // Rebuilding again undoes the cleared and refilled step table, and dwCurSensor 0 leaves no
    // test sensor current.
    BuildSensorTables();
    gVar.dwCurSensor = 0;
  }
  // Collects log lines so tests can look for a message with Has and count messages with Count.
  test::LogCapture log;
};

KeyItem Item(KeyFunc func, uint32_t extra = 0) {
  KeyItem item;
  item.dwFunc = func;
  item.dwExtra = extra;
  return item;
}

KeyItem KeyCombo(uint8_t modifier, uint8_t key, uint8_t key2) {
  KeyItem item = Item(kFuncComboKey);
  item.byModifier = modifier;
  item.byKey = key;
  item.byKey2 = key2;
  return item;
}

KeyItem MacroItem(KeyFunc func, uint32_t id) {
  KeyItem item = Item(func);
  item.dwMacroID = id;
  return item;
}

std::array<uint8_t, 4> CodeBytes(uint32_t code) {
  std::array<uint8_t, 4> b{};
  std::memcpy(b.data(), &code, 4);  // the key matrix holds codes little-endian
  return b;
}

using test::Act;
using test::MacroOf;

// Only the returned length of the buffer is kept, so the zero bytes the encoder leaves after the
// image take no part in comparisons.
Bytes Image(const StMacro& m, HdMacroVariant variant = HdMacroVariant::k24G) {
  std::array<uint8_t, kHdMacroImageLen> out{};
  const int len = StMacro_To_HdMacro(&m, out, variant);
  EXPECT_GE(len, 0);
  return Bytes(out.begin(), out.begin() + len);
}

Bytes Bullet(const StMacro& m) {
  std::array<uint8_t, kHdMacroImageLen> out{};
  const int len = StMacro_To_HdBullet(&m, out);
  EXPECT_GE(len, 0);
  return Bytes(out.begin(), out.begin() + len);
}

// Header + records.
Bytes Img(const std::vector<std::array<uint8_t, 3>>& records) {
  // The record count goes high byte first, as the encoders write it.
  Bytes b{static_cast<uint8_t>(records.size() >> 8), static_cast<uint8_t>(records.size())};
  for (const auto& r : records) b.insert(b.end(), r.begin(), r.end());
  return b;
}

// ---- Virtual key -> HID usage ------------------------------------------------------------------

TEST_F(MouseHwCodes, UsageTableHoldsExactlyTheListedPairs) {
  // There are 113 pairs and exactly 113 non-zero lookups over all byte-sized codes. Together with
  // each pair's check below, this shows the lookup answers only for listed keys, and 0 means no
  // usage.
  ASSERT_EQ(VkHidPairs().size(), 113u);
  size_t mapped = 0;
  for (uint32_t vk = 0; vk < 256; ++vk) mapped += VkToHidUsage(vk) != 0;
  EXPECT_EQ(mapped, 113u);
  for (const VkHidPair& p : VkHidPairs()) EXPECT_EQ(VkToHidUsage(p.vk), p.usage) << p.vk;

  struct Case {
    uint32_t vk;
    uint8_t usage;
  };
  // 0x141 and 0xFFFFFFFF give 0 even though 0x141's low byte is the code for A, so codes above 255
  // are not cut down to a byte.
  const Case cases[] = {
      {0x41, 0x04}, {0x5A, 0x1D}, {0x31, 0x1E}, {0x39, 0x26}, {0x30, 0x27}, {0x70, 0x3A},
      {0x7B, 0x45}, {0x7C, 0x68}, {0x0D, 0x28}, {0x20, 0x2C}, {0xBD, 0x2D}, {0xBA, 0x33},
      {0xBF, 0x38}, {0x14, 0x39}, {0x13, 0x48}, {0x22, 0x4E}, {0x26, 0x52}, {0x6B, 0x57},
      {0xFD, 0x58}, {0x61, 0x59}, {0x69, 0x61}, {0x60, 0x62}, {0x6E, 0x63}, {0xE2, 0x64},
      {0x5D, 0x65}, {0xA2, 0xE0}, {0x5B, 0xE3}, {0xA3, 0xE4}, {0x5C, 0xE7}, {0xC2, 0x85},
      {0xC1, 0x87}, {0xC3, 0x89}, {0xD8, 0x32}, {0xDA, 0x8A}, {0xD7, 0x88}, {0xEB, 0x8B},
      // not in the table
      {0x5F, 0x00}, {0x00, 0x00}, {0x7D, 0x00}, {0xF0, 0x00}, {0x141, 0x00}, {0xFFFFFFFF, 0x00},
  };
  for (const Case& c : cases) EXPECT_EQ(VkToHidUsage(c.vk), c.usage) << std::hex << c.vk;
}

// ---- Key codes -------------------------------------------------------------------------------

TEST_F(MouseHwCodes, KeyCodesOfEveryFunctionKind) {
  struct Case {
    const char* what;
    KeyItem item;
    uint32_t code;
  };
  // The low byte gives the kind of code. For Shift+A the kind is 0x21, then modifier bits 0x02,
  // usage 0x04 of A and no second key, giving 0x00040221. A key without a usage still yields its
  // kind byte alone.
  const Case cases[] = {
      // type 1
      {"left click", Item(kFuncLeftClick), 0x111},
      {"middle click", Item(kFuncMiddleClick), 0x411},
      {"right click", Item(kFuncRightClick), 0x211},
      {"forward", Item(kFuncForward), 0x1011},
      {"back", Item(kFuncBack), 0x811},
      {"double click", Item(kFuncDoubleClick), 0x2320131},
      {"triple click", Item(kFuncTripleClick), 0x3320131},
      {"wheel up", Item(kFuncWheelUp), 0x112},
      {"wheel down", Item(kFuncWheelDown), 0xFF12},
      {"mouse other", Item(MakeKeyFunc(1, 0x1A)), kHwCodeNone},
      // type 2
      {"Shift+A", KeyCombo(kModLShift, 0x41, 0), 0x00040221},
      {"RCtrl+LAlt+1+F13", KeyCombo(kModRCtrl | kModLAlt, 0x31, 0x7C), 0x681E1421},
      {"key not in table", KeyCombo(0, 0x5F, 0), 0x21},
      // types 3 and 4
      {"media player", Item(kFuncMediaSelect), 0x10022},
      {"play/pause", Item(kFuncMediaPlayPause), 0x822},
      {"stop", Item(kFuncMediaStop), 0x422},
      {"previous", Item(kFuncMediaPrevious), 0x222},
      {"next", Item(kFuncMediaNext), 0x122},
      {"volume up", Item(kFuncMediaVolumeUp), 0x4022},
      {"volume down", Item(kFuncMediaVolumeDown), 0x8022},
      {"mute", Item(kFuncMediaMute), 0x1022},
      {"mail", Item(kFuncAppMail), 0x100022},
      {"calculator", Item(kFuncAppCalculator), 0x200022},
      {"my computer", Item(kFuncAppMyComputer), 0x20022},
      {"search (type 4)", Item(MakeKeyFunc(4, kDataSearch)), 0x1000022},
      {"home", Item(kFuncAppBrowserHome), 0x2000022},
      {"browser back", Item(MakeKeyFunc(3, kDataBrowserBack)), 0x4000022},
      {"browser forward", Item(MakeKeyFunc(3, kDataBrowserForward)), 0x8000022},
      {"browser stop", Item(MakeKeyFunc(4, kDataBrowserStop)), 0x10000022},
      {"refresh", Item(MakeKeyFunc(3, kDataRefresh)), 0x20000022},
      {"bookmarks", Item(MakeKeyFunc(4, kDataFavourites)), 0x40000022},
      {"brightness up", Item(MakeKeyFunc(3, kDataBrightnessUp)), kHwCodeNone},
      {"media menu header", Item(kFuncMediaMenu), kHwCodeNone},
      // type 8
      {"key off", Item(kFuncKeyOff), kHwKeyDisabled},
      {"lighting on/off", Item(kFuncLightOnOff), 0x250},
      {"DPI up", Item(kFuncDpiUp), 0x141},
      {"DPI down", Item(kFuncDpiDown), 0x241},
      {"DPI cycle", Item(kFuncDpiCycle), 0x041},
      {"mode switch", Item(kFuncModeSwitch), 0x650},
      {"report-rate switch", Item(kFuncReportRateSwitch), 0x450},
      {"custom key", Item(kFuncCustomKey, 0x12345678), 0x12345678},
      {"lighting-effect switch", Item(kFuncLightEffectSwitch), 0x750},
      {"key snipe", Item(kFuncKeySnipe, 0xFF), 0x950},
      {"PUBG option", Item(kFuncPubgOption), 0x850},
      {"report rate up", Item(kFuncReportRateUp), 0x10450},
      {"report rate down", Item(kFuncReportRateDown), 0x20450},
      {"shift (display only)", Item(kFuncShift), kHwCodeNone},
      {"speed up", Item(kFuncSpeedUp), kHwCodeNone},
      // repeated input: extra = A | B << 8 | key << 16
      {"fire left Shift", Item(kFuncFire, 0x00A00705), 0x05070233},
      {"fire right Shift", Item(kFuncFire, 0x00A10705), 0x05072033},
      {"fire left Ctrl", Item(kFuncFire, 0x00A20705), 0x05070133},
      {"fire right Ctrl", Item(kFuncFire, 0x00A30705), 0x05071033},
      {"fire left Alt", Item(kFuncFire, 0x00A40705), 0x05070433},
      {"fire right Alt", Item(kFuncFire, 0x00A50705), 0x05074033},
      {"fire left Win", Item(kFuncFire, 0x005B0705), 0x05070833},
      {"fire right Win", Item(kFuncFire, 0x005C0705), 0x05078033},
      {"fire left button", Item(kFuncFire, 0x00F00A03), 0x030A0131},
      {"fire right button", Item(kFuncFire, 0x00F10A03), 0x030A0231},
      {"fire middle button", Item(kFuncFire, 0x00F20A03), 0x030A0431},
      {"fire forward", Item(kFuncFire, 0x00F30A03), 0x030A1031},
      {"fire back", Item(kFuncFire, 0x00F40A03), 0x030A0831},
      {"fire key A", Item(kFuncFire, 0x00410201), 0x01020432},
      {"fire wheel (no usage)", Item(kFuncFire, 0x00F50201), 0x01020032},
      // DPI lock: steps of the fixture's sensor
      {"DPI lock step 1", Item(kFuncDpiLock, 1), 0x0742},
      {"DPI lock step 2", Item(kFuncDpiLock, 2), 0x2242},
      {"DPI lock step 0", Item(kFuncDpiLock, 0), kHwCodeNone},
      {"DPI lock past the table", Item(kFuncDpiLock, 3), kHwCodeNone},
      {"DPI lock far past the table", Item(kFuncDpiLock, 0xFFFFFFFF), kHwCodeNone},
      // gun preset: gun 2, scope 1, value 0x40, rate 0x90
      {"gun preset", Item(kFuncPubgGun, 0x90400012), 0x40901360},
      {"gun preset scope 2", Item(kFuncPubgGun, 0x01020026), 0x02012760},
      {"gun preset unknown scope", Item(kFuncPubgGun, 0x01020036), 0x02010760},
      {"gun preset gun 15", Item(kFuncPubgGun, 0x0102000F), kHwCodeNone},
      // fixed hardware codes
      {"FUN_HW", Item(MakeKeyFunc(kFuncTypeHw, 2), 0x00C0FFEE), 0x00C0FFEE},
      {"extra key", Item(MakeKeyFunc(kFuncTypeExKey, 1), 0x1234), 0x1234},
      // no hardware code
      {"empty", Item(0), kHwCodeNone},
      {"PUBG menu entry", Item(kFuncPubgMenuGun), kHwCodeNone},
      {"type 6", Item(MakeKeyFunc(6, 1)), kHwCodeNone},
      {"type 0x0D", Item(MakeKeyFunc(0x0D, 0)), kHwCodeNone},
  };
  // Fire codes put A in the top byte and B in the next, then a modifier, button or usage byte,
  // with kind 0x33, 0x31 or 0x32; extra 0x00A00705 gives 0x05070233. A gun preset with extra
  // 0x90400012 gets 0x40 and 0x90 in the top two bytes in swapped order, scope 1 and gun 2 + 1 in
  // byte 1, and kind 0x60. An unknown scope leaves that nibble 0, and gun 15 gives no code.
  for (const Case& c : cases) {
    EXPECT_EQ(keyinfo_to_hardware_code(c.item), c.code) << c.what << std::hex << " got 0x"
                                                         << keyinfo_to_hardware_code(c.item);
  }
  // This checks the byte order the key matrix gets: the kind 0x21 comes first.
  EXPECT_EQ(CodeBytes(keyinfo_to_hardware_code(KeyCombo(kModLShift, 0x41, 0))),
            (std::array<uint8_t, 4>{0x21, 0x02, 0x04, 0x00}));
  // FUN_HW and extra-key items pass dwExtra through unchanged and log it in lowercase hex.
  EXPECT_TRUE(log.Has("FUN_HW dwHdCode=0xc0ffee"));
  EXPECT_TRUE(log.Has("FUN_HW dwHdCode=0x1234"));
}

TEST_F(MouseHwCodes, DpiLockWithoutAStepTableHasNoCode) {
  // A sensor with no step table, and then an empty table, both give DPI lock no code rather than a
  // step.
  gVar.dwCurSensor = 0x1234;  // no such sensor
  EXPECT_EQ(keyinfo_to_hardware_code(Item(kFuncDpiLock, 1)), kHwCodeNone);
  gVar.dwCurSensor = kTestSensor;
  FindSensorStepsMutable(kTestSensor)->Clear();
  EXPECT_EQ(keyinfo_to_hardware_code(Item(kFuncDpiLock, 1)), kHwCodeNone);
}

TEST_F(MouseHwCodes, MacroKeysCarryPlayModeAndCount) {
  struct Case {
    uint32_t loopMode;
    uint16_t loopCount;
    std::array<uint8_t, 4> bytes;  // byte 0 first; the recoil kind has 0x60 in byte 0
  };
  // Byte 2 holds the play mode as bit 0, 1 or 2 for modes 0 to 2, and 0 for any other mode. Byte 3
  // holds the count, with 0 raised to 1 and anything above 255 held at 255.
  const Case cases[] = {
      {0, 3, {0x70, 0x00, 0x01, 0x03}},
      {1, 0, {0x70, 0x00, 0x02, 0x01}},  // count 0 plays once
      {2, 255, {0x70, 0x00, 0x04, 0xFF}},
      {3, 1, {0x70, 0x00, 0x00, 0x01}},  // unknown mode
      {0, 256, {0x70, 0x00, 0x01, 0xFF}},  // a count above one byte saturates
      {0, 65535, {0x70, 0x00, 0x01, 0xFF}},
  };
  uint32_t id = 0x100;
  for (const Case& c : cases) {
    // Each case uses a fresh id, so the lookup finds this case's macro and not one added by an
    // earlier case.
    StMacro m = MacroOf({Act(0x41, 1, 10)}, ++id);
    m.dwLoopMode = c.loopMode;
    m.wLoopCount = c.loopCount;
    // The same macro goes into both lists because kFuncMacro and kFuncRecoilMacro each look only
    // in their own list, as the next test shows.
    ASSERT_TRUE(add_macro(m));
    ASSERT_TRUE(add_bullet(m));
    EXPECT_EQ(CodeBytes(keyinfo_to_hardware_code(MacroItem(kFuncMacro, id))), c.bytes)
        << c.loopMode << "/" << c.loopCount;
    std::array<uint8_t, 4> recoil = c.bytes;
    recoil[0] = 0x60;
    EXPECT_EQ(CodeBytes(keyinfo_to_hardware_code(MacroItem(kFuncRecoilMacro, id))), recoil);
  }
}

TEST_F(MouseHwCodes, MacroKeysLookInTheirOwnListOnly) {
  ASSERT_TRUE(add_macro(MacroOf({Act(0x41, 1, 10)}, 0xA1)));
  ASSERT_TRUE(add_bullet(MacroOf({Act(0x41, 1, 10)}, 0xB2)));

  EXPECT_EQ(keyinfo_to_hardware_code(MacroItem(kFuncMacro, 0xB2)), kHwCodeNone);
  // The two lookups log under different names, with the missing id in lowercase hex.
  EXPECT_TRUE(log.Has("keyinfo_to_hardware_code can't find macro id 0xb2"));
  EXPECT_EQ(keyinfo_to_hardware_code(MacroItem(kFuncRecoilMacro, 0xA1)), kHwCodeNone);
  EXPECT_TRUE(log.Has("get_macro_by_id_mcb can't find macro id 0xa1"));

  EXPECT_NE(keyinfo_to_hardware_code(MacroItem(kFuncMacro, 0xA1)), kHwCodeNone);
  EXPECT_NE(keyinfo_to_hardware_code(MacroItem(kFuncRecoilMacro, 0xB2)), kHwCodeNone);
}

// ---- Ordinary macro images -------------------------------------------------------------------

TEST_F(MouseHwCodes, MacroImagePressAndRelease) {
  const StMacro m = MacroOf({Act(0x41, 1, 20), Act(0x41, 0, 300)});
  // A release sets bit 7. 300 ms is 0x12C, so its high nibble 1 joins kind 0xD0 and 0x2C goes to
  // byte 1; both layouts agree for plain keys.
  EXPECT_EQ(Image(m), Img({{0x50, 0x14, 0x04}, {0xD1, 0x2C, 0x04}}));
  EXPECT_EQ(Image(m, HdMacroVariant::k8948Four), Image(m));
}

TEST_F(MouseHwCodes, MacroImageDelays) {
  struct Case {
    uint32_t delay;
    uint8_t b0, b1;  // of a key press
  };
  const Case cases[] = {
      {0, 0x50, 0x01},      // 0 is never sent
      {1, 0x50, 0x01},
      {255, 0x50, 0xFF},
      {256, 0x51, 0x01},    // low byte 0 goes out as 1: the device waits 257 ms
      {0x12C, 0x51, 0x2C},
      {4095, 0x5F, 0xFF},
      {4096, 0x5F, 0xFF},   // longer delays saturate instead of wrapping to 1 ms
      {25627, 0x5F, 0xFF},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Image(MacroOf({Act(0x41, 1, c.delay)})), Img({{c.b0, c.b1, 0x04}})) << c.delay;
  }
}

TEST_F(MouseHwCodes, MacroImageRecordKinds) {
  struct Case {
    const char* what;
    uint16_t code;
    uint16_t state;
    std::array<uint8_t, 3> k24g;
    std::array<uint8_t, 3> k8948;
    // Set where the 24G layout logs a wrong-hid message.
    bool wrongHid;
  };
  // Delay 10 (0x0A) in every case.
  const Case cases[] = {
      {"Shift press", 16, 1, {0x60, 0x0A, 0x02}, {0x60, 0x0A, 0x02}, false},
      {"left Shift release", 160, 0, {0xE0, 0x0A, 0x02}, {0xE0, 0x0A, 0x02}, false},
      {"right Shift", 161, 1, {0x60, 0x0A, 0x02}, {0x60, 0x0A, 0x02}, false},
      {"Ctrl", 17, 1, {0x60, 0x0A, 0x01}, {0x60, 0x0A, 0x01}, false},
      {"right Ctrl release", 163, 0, {0xE0, 0x0A, 0x01}, {0xE0, 0x0A, 0x01}, false},
      {"Alt", 18, 1, {0x60, 0x0A, 0x04}, {0x60, 0x0A, 0x04}, false},
      {"left Alt", 164, 1, {0x60, 0x0A, 0x04}, {0x60, 0x0A, 0x04}, false},
      {"right Alt", 165, 1, {0x60, 0x0A, 0x04}, {0x60, 0x0A, 0x04}, false},
      {"left Win", 91, 1, {0x60, 0x0A, 0x08}, {0x60, 0x0A, 0x08}, false},
      {"right Win release", 92, 0, {0xE0, 0x0A, 0x08}, {0xE0, 0x0A, 0x08}, false},
      {"left button", 240, 1, {0x10, 0x0A, 0x01}, {0x10, 0x0A, 0x01}, false},
      {"right button release", 241, 0, {0x90, 0x0A, 0x02}, {0x90, 0x0A, 0x02}, false},
      {"middle button", 242, 1, {0x10, 0x0A, 0x04}, {0x10, 0x0A, 0x04}, false},
      {"fourth button", 243, 1, {0x10, 0x0A, 0x08}, {0x10, 0x0A, 0x08}, false},
      {"fifth button", 244, 1, {0x10, 0x0A, 0x10}, {0x10, 0x0A, 0x10}, false},
      {"wheel up 3", 0x3F5, 0, {0x40, 0x0A, 0x03}, {0x40, 0x0A, 0x03}, false},
      {"wheel down 3", 0x3F6, 0, {0x40, 0x0A, 0xFD}, {0x40, 0x0A, 0xFD}, false},
      {"move up 5", 0x5F7, 0, {0x30, 0x0A, 0xFB}, {0x30, 0x0A, 0xFB}, false},
      {"move down 5", 0x5F8, 0, {0x30, 0x0A, 0x05}, {0x30, 0x0A, 0x05}, false},
      {"move left 5", 0x5F9, 0, {0x20, 0x0A, 0xFB}, {0x20, 0x0A, 0xFB}, false},
      {"move right 127", 0x7FFA, 0, {0x20, 0x0A, 0x7F}, {0x20, 0x0A, 0x7F}, false},
      // amount 0: a usage-0 key on the 24G family, the action's own kind elsewhere
      {"wheel up 0", 0xF5, 0, {0xD0, 0x0A, 0x00}, {0x40, 0x0A, 0x00}, true},
      {"wheel down 0", 0xF6, 0, {0xD0, 0x0A, 0x00}, {0x40, 0x0A, 0x00}, true},
      {"move up 0", 0xF7, 0, {0xD0, 0x0A, 0x00}, {0x30, 0x0A, 0x00}, true},
      {"move right 0", 0xFA, 0, {0xD0, 0x0A, 0x00}, {0x20, 0x0A, 0x00}, true},
      {"key F1", 0x70, 1, {0x50, 0x0A, 0x3A}, {0x50, 0x0A, 0x3A}, false},
      {"key not in table", 0x5F, 1, {0x50, 0x0A, 0x00}, {0x50, 0x0A, 0x00}, true},
      {"recoil step code", 252, 0, {0xD0, 0x0A, 0x00}, {0xD0, 0x0A, 0x00}, true},
  };
  // Left and right versions of a modifier give the same bit, and buttons 240 to 244 give bits 0x01
  // to 0x10. Wheel and move codes carry their amount in the high byte: 0x3F5 is wheel up 3, wheel
  // down goes out negated as 0xFD, and moves up and left are negative while down and right are
  // positive.
  for (const Case& c : cases) {
    const StMacro m = MacroOf({Act(c.code, c.state, 10)});
    // Counted around the 24G call alone, so messages from the 8948Four encode that follows do not
    // affect this case.
    const size_t before = log.Count("StMacro_To_HdMacro: get wrong hid");
    EXPECT_EQ(Image(m, HdMacroVariant::k24G), Img({c.k24g})) << c.what;
    EXPECT_EQ(log.Count("StMacro_To_HdMacro: get wrong hid"), before + c.wrongHid) << c.what;
    EXPECT_EQ(Image(m, HdMacroVariant::k8948Four), Img({c.k8948})) << c.what;
  }
}

TEST_F(MouseHwCodes, MacroImageEndsAtTheEndMarker) {
  // An action with code 0 and delay 0 ends the macro, so the B press after it is not written.
  StMacro m = MacroOf({Act(0x41, 1, 5), Act(0, 0, 0), Act(0x42, 1, 5)});
  EXPECT_EQ(Image(m), Img({{0x50, 0x05, 0x04}}));
  // A pause without a key is not the end.
  m = MacroOf({Act(0, 0, 40), Act(0x42, 1, 5)});
  // With a delay, the same empty action becomes a release of usage 0 that only waits 40 ms.
  EXPECT_EQ(Image(m), Img({{0xD0, 0x28, 0x00}, {0x50, 0x05, 0x05}}));
  EXPECT_EQ(Image(MacroOf({})), Img({}));
}

TEST_F(MouseHwCodes, MacroImageStopsAt168Records) {
  // The actions alternate A press and release with delays 1, 2, 3 and so on, and none of them is
  // an end marker.
  std::vector<MacroAction> full(kMacroActionNum);
  for (size_t i = 0; i < full.size(); ++i) full[i] = Act(0x41, i % 2 ? 0 : 1, i + 1);
  const StMacro m = MacroOf(full);  // no end marker at all
  for (HdMacroVariant v : {HdMacroVariant::k24G, HdMacroVariant::k8948Four}) {
    const Bytes img = Image(m, v);
    // The image stops at 168 records, 2 + 168 × 3 bytes. Record 168 is action index 167, a release
    // with delay 168, hence 0xD0, 168, 0x04.
    ASSERT_EQ(img.size(), kHdMacroMaxLen);
    EXPECT_EQ(img[0], 0x00);
    EXPECT_EQ(img[1], 168);
    EXPECT_EQ(Bytes(img.end() - 3, img.end()), (Bytes{0xD0, 168, 0x04}));
  }
}

TEST_F(MouseHwCodes, MacroImageFitsTheBufferItIsGiven) {
  const StMacro m = MacroOf({Act(0x41, 1, 1), Act(0x41, 0, 2), Act(0x42, 1, 3), Act(0x42, 0, 4)});
  std::array<uint8_t, 12> small;
  small.fill(0xEE);
  // 12 bytes hold the header and three records, 11 bytes. The fourth record is dropped, the header
  // says 3 and the last byte is cleared to 0.
  EXPECT_EQ(StMacro_To_HdMacro(&m, small, HdMacroVariant::k24G), 11);
  EXPECT_EQ(Bytes(small.begin(), small.end()),
            (Bytes{0x00, 0x03, 0x50, 0x01, 0x04, 0xD0, 0x02, 0x04, 0x50, 0x03, 0x05, 0x00}));

  std::array<uint8_t, 2> header{};
  // A buffer that fits only the header gets a count of 0.
  EXPECT_EQ(StMacro_To_HdMacro(&m, header, HdMacroVariant::k24G), 2);
  EXPECT_EQ(header, (std::array<uint8_t, 2>{0, 0}));

  std::array<uint8_t, 1> tiny{0xEE};
  // A buffer smaller than a header, or no macro, writes nothing and returns 0.
  EXPECT_EQ(StMacro_To_HdMacro(&m, tiny, HdMacroVariant::k24G), 0);
  EXPECT_EQ(StMacro_To_HdMacro(nullptr, small, HdMacroVariant::k24G), 0);
  EXPECT_EQ(StMacro_To_HdBullet(&m, tiny), 0);
  EXPECT_EQ(StMacro_To_HdBullet(nullptr, small), 0);

  // Bytes of an earlier image do not survive behind a shorter one.
  std::array<uint8_t, kHdMacroImageLen> out;
  out.fill(0xEE);
  // Four records make 14 bytes, and every later byte is zeroed rather than left as 0xEE.
  EXPECT_EQ(StMacro_To_HdMacro(&m, out, HdMacroVariant::k8948Four), 14);
  EXPECT_TRUE(std::all_of(out.begin() + 14, out.end(), [](uint8_t b) { return b == 0; }));
  out.fill(0xEE);
  // In a recoil image each press with state 1 becomes a press and a release, so four actions give
  // six records, 2 + 18 = 20 bytes.
  EXPECT_EQ(StMacro_To_HdBullet(&m, out), 20);  // the presses carry a hold time of 1 ms
  EXPECT_TRUE(std::all_of(out.begin() + 20, out.end(), [](uint8_t b) { return b == 0; }));
}

// ---- Recoil images ---------------------------------------------------------------------------

uint16_t Step(int8_t h, int8_t v) {
  // The horizontal amount goes in the low byte and the vertical amount in the high byte, each a
  // signed byte: Step(-5, 3) is 0x03FB.
  return static_cast<uint16_t>(static_cast<uint8_t>(h) | static_cast<uint8_t>(v) << 8);
}

TEST_F(MouseHwCodes, RecoilSteps) {
  struct Case {
    const char* what;
    int8_t h, v;
    uint32_t delay;
    std::vector<std::array<uint8_t, 3>> records;  // followed by a key press, delay 7
  };
  // With both axes set, the horizontal record takes delay 0 and the vertical one takes the
  // action's delay. A zero move still writes a pause record, unless its delay is 0 as well.
  const Case cases[] = {
      {"both axes", -5, 3, 10, {{0x20, 0x00, 0xFB}, {0x30, 0x0A, 0x03}}},
      {"horizontal", 4, 0, 0x123, {{0x21, 0x23, 0x04}}},
      {"vertical", 0, -1, 30, {{0x30, 0x1E, 0xFF}}},
      {"pause", 0, 0, 30, {{0x20, 0x1E, 0x00}}},
      {"nothing", 0, 0, 0, {}},
      {"zero delay stays inside", 2, 0, 0, {{0x20, 0x00, 0x02}}},
      {"long pause saturates", 0, 2, 5000, {{0x3F, 0xFF, 0x02}}},
  };
  for (const Case& c : cases) {
    // The key press after the step keeps the step from being the last record, which has a delay
    // rule of its own.
    const StMacro m = MacroOf({Act(kMacroRecoilMove, Step(c.h, c.v), c.delay), Act(0x141, 1, 7)});
    auto records = c.records;
    records.push_back({0x50, 0x07, 0x04});
    EXPECT_EQ(Bullet(m), Img(records)) << c.what;
  }
}

TEST_F(MouseHwCodes, RecoilButtonsAndKeys) {
  struct Case {
    const char* what;
    uint16_t code, state;
    std::vector<std::array<uint8_t, 3>> records;  // delay 10 (0x0A)
  };
  // For buttons and plain keys the state is a hold time: a non-zero one gives a press record
  // delayed by it, then a release delayed by the action's delay. Unlike ordinary images, a hold of
  // 256 keeps low byte 0 (0x11, 0x00). Codes with 0x100 set write a single press or release. Wheel
  // codes send the state as the step count and skip releases.
  const Case cases[] = {
      {"fire held 20 ms", 240, 20, {{0x10, 0x14, 0x01}, {0x90, 0x0A, 0x01}}},
      {"fire held 0x123 ms", 240, 0x123, {{0x11, 0x23, 0x01}, {0x90, 0x0A, 0x01}}},
      {"fire held 256 ms", 240, 256, {{0x11, 0x00, 0x01}, {0x90, 0x0A, 0x01}}},
      {"fire held too long", 240, 5000, {{0x1F, 0xFF, 0x01}, {0x90, 0x0A, 0x01}}},
      {"button without hold time", 243, 0, {{0x10, 0x0A, 0x08}}},
      {"key held", 0x41, 50, {{0x50, 0x32, 0x04}, {0xD0, 0x0A, 0x04}}},
      {"modifier held", 162, 50, {{0x60, 0x32, 0x01}, {0xE0, 0x0A, 0x01}}},
      {"key press", 0x141, 1, {{0x50, 0x0A, 0x04}}},
      {"key release", 0x141, 0, {{0xD0, 0x0A, 0x04}}},
      {"button release", 0x1F1, 0, {{0x90, 0x0A, 0x02}}},
      {"wheel up", 245, 2, {{0x40, 0x0A, 0x02}}},
      {"wheel up press", 0x1F5, 1, {{0x40, 0x0A, 0x01}}},
      // Wheel-down scrolls down: its stored step count goes out negative.
      {"wheel down press", 0x1F6, 1, {{0x40, 0x0A, 0xFF}}},
      {"wheel down 3", 246, 3, {{0x40, 0x0A, 0xFD}}},
      {"wheel down release skipped", 0x1F6, 0, {}},
      {"wheel release skipped", 0x1F5, 0, {}},
  };
  for (const Case& c : cases) {
    // The trailing vertical step keeps each case's records away from the last-record rule.
    const StMacro m = MacroOf({Act(c.code, c.state, 10), Act(kMacroRecoilMove, Step(0, 1), 9)});
    auto records = c.records;
    records.push_back({0x30, 0x09, 0x01});
    EXPECT_EQ(Bullet(m), Img(records)) << c.what;
  }
}

TEST_F(MouseHwCodes, RecoilGeneratedMacro) {
  // Five shots: fire held 10 ms, then a vertical step of 10 after 10 ms.
  std::vector<MacroAction> actions;
  std::vector<std::array<uint8_t, 3>> records;
  // Each shot gives three records: the press held 10 ms, the release after 10 ms, and the vertical
  // step of 10.
  for (int i = 0; i < 5; ++i) {
    actions.push_back(Act(kMacroLeftButton, 10, 10));
    actions.push_back(Act(kMacroRecoilMove, Step(0, 10), 10));
    records.push_back({0x10, 0x0A, 0x01});
    records.push_back({0x90, 0x0A, 0x01});
    records.push_back({0x30, 0x0A, 0x0A});
  }
  EXPECT_EQ(Bullet(MacroOf(actions)), Img(records));
}

TEST_F(MouseHwCodes, RecoilLastRecordNeverEndsWithoutAPause) {
  // A last record never carries delay 0. A lone step's 0 goes out as 1, and with both axes only
  // the final vertical record is raised. Delay 256 likewise becomes 0x31, 0x01.
  EXPECT_EQ(Bullet(MacroOf({Act(kMacroRecoilMove, Step(3, 0), 0)})), Img({{0x20, 0x01, 0x03}}));
  EXPECT_EQ(Bullet(MacroOf({Act(kMacroRecoilMove, Step(3, 4), 0)})),
            Img({{0x20, 0x00, 0x03}, {0x30, 0x01, 0x04}}));
  EXPECT_EQ(Bullet(MacroOf({Act(kMacroRecoilMove, Step(3, 4), 256)})),
            Img({{0x20, 0x00, 0x03}, {0x31, 0x01, 0x04}}));
  EXPECT_EQ(Bullet(MacroOf({Act(kMacroRecoilMove, Step(3, 4), 5)})),
            Img({{0x20, 0x00, 0x03}, {0x30, 0x05, 0x04}}));
  EXPECT_EQ(Bullet(MacroOf({})), Img({}));
}

TEST_F(MouseHwCodes, RecoilDropsActionsWithoutACode) {
  const StMacro m = MacroOf({Act(0, 0, 40), Act(0x100, 1, 0), Act(kMacroRecoilMove, Step(1, 0), 8),
                             Act(0, 0, 0), Act(kMacroRecoilMove, Step(2, 0), 8)});
  // The leading pause and code 0x100 with state 1 give no record, and each logs wrong hid. The
  // empty action with delay 0 then ends the walk before the second step.
  EXPECT_EQ(Bullet(m), Img({{0x20, 0x08, 0x01}}));
  EXPECT_EQ(log.Count("StMacro_To_HdMacro: get wrong hid"), 2u);
}

TEST_F(MouseHwCodes, RecoilWalkStaysInsideTheActionArray) {
  // 171 actions that give no record and no end marker: the walk stops at the last action.
  std::vector<MacroAction> actions(kMacroActionNum, Act(0x1F5, 0, 1));
  // The 170 wheel releases are skipped, and the walk still reads the last action without going
  // past the array.
  actions.back() = Act(kMacroRecoilMove, Step(0, 6), 4);
  EXPECT_EQ(Bullet(MacroOf(actions)), Img({{0x30, 0x04, 0x06}}));
}

TEST_F(MouseHwCodes, RecoilImageLimits) {
  const MacroAction single = Act(kMacroRecoilMove, Step(0, 1), 5);
  const MacroAction pair = Act(kMacroLeftButton, 20, 5);
  // Reads the record count from the high-byte-first header.
  const auto records = [](const Bytes& img) { return img[0] << 8 | img[1]; };

  // Singles: the last one starts at byte 503.
  Bytes img = Bullet(MacroOf(std::vector<MacroAction>(kMacroActionNum, single)));
  // 168 singles fill 2 + 504 bytes, so the remaining actions are dropped.
  EXPECT_EQ(img.size(), kHdMacroMaxLen);
  EXPECT_EQ(records(img), 168);

  // 166 singles end at byte 500: a pair still fits.
  std::vector<MacroAction> actions(166, single);
  actions.push_back(pair);
  img = Bullet(MacroOf(actions));
  // 2 + 166 × 3 = 500 bytes, and the pair's two records take the last six bytes up to the end.
  EXPECT_EQ(img.size(), kHdMacroMaxLen);
  EXPECT_EQ(Bytes(img.end() - 6, img.end()), (Bytes{0x10, 0x14, 0x01, 0x90, 0x05, 0x01}));

  // 167 singles end at byte 503: the pair ends the image, a later single is not added.
  actions.assign(167, single);
  actions.push_back(pair);
  actions.push_back(single);
  img = Bullet(MacroOf(actions));
  // The pair would need the six bytes from 503 on, so the image ends after 167 records at byte
  // 503. The walk stops there, which drops the later single too.
  EXPECT_EQ(img.size(), kHdBulletLastRecordStart);
  EXPECT_EQ(records(img), 167);

  // A diagonal step whose second record has no room: the image ends with a pause of 1 ms.
  actions.assign(167, single);
  actions.push_back(Act(kMacroRecoilMove, Step(2, 2), 5));
  img = Bullet(MacroOf(actions));
  // The horizontal half fits at byte 503 and becomes the last record, so its delay 0 is raised to
  // 1; the vertical half is dropped.
  EXPECT_EQ(img.size(), kHdMacroMaxLen);
  EXPECT_EQ(Bytes(img.end() - 3, img.end()), (Bytes{0x20, 0x01, 0x02}));
}

}  // namespace
}  // namespace varnel
