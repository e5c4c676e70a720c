/*
 * Checks HidAccess against a scripted HID bus. OpenMatching walks the enumerated interfaces and
 * opens the first one whose vendor and product ids, vendor usage page, usage and feature length
 * all fit, and then feature transfers and product text go through the handle it returns. The last
 * test covers ResolveModeLayer, which turns a requested mode and layer (-1 meaning the current
 * one) into checked values or nothing.
 */
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "hid/HidAccess.h"
#include "device/HidDev.h"
#include "hid/ScriptedHidBackend.h"

namespace varnel {
namespace {

constexpr uint16_t kVid = 0x1a2c;
constexpr uint16_t kPid = 0x0c31;

// Builds an interface of the test device. The defaults give the vendor usage page and usage 1 that
// OpenMatching accepts, and the product text is derived from the path so each opened interface can
// be told apart.
HidInterfaceInfo Iface(const std::string& path, uint16_t featureLen, uint16_t pid = kPid,
                       uint16_t usagePage = 0xFF00, uint16_t usage = 1) {
  HidInterfaceInfo i;
  i.path = path;
  i.vendorId = kVid;
  i.productId = pid;
  i.usagePage = usagePage;
  i.usage = usage;
  i.featureLen = featureLen;
  i.productString = "Board " + path;
  return i;
}

TEST(HidAccess, OpensTheFirstVendorInterfaceOfTheDeviceWithAFittingFeatureLength) {
  ScriptedHidBackend bus;
  bus.AddInterface(Iface("other-product", 1032, 0x9999));
  bus.AddInterface(Iface("consumer", 1032, kPid, 0x000C));
  bus.AddInterface(Iface("usage2", 1032, kPid, 0xFF00, 2));
  bus.AddInterface(Iface("cmd", 6));
  bus.AddInterface(Iface("denied", 1032));
  bus.AddInterface(Iface("data", 1032));
  bus.AddInterface(Iface("data2", 1032));
  bus.DenyAccess("denied");
  HidAccess access(&bus);

  struct Case {
    int32_t featureLen;
    std::optional<std::string> path;
  };
  // For 1032, the three interfaces before cmd fail on product id, usage page and usage, cmd has
  // length 6 and denied cannot be opened, so data wins over data2 by coming first. No interface
  // has length 27.
  const Case cases[] = {{1032, "data"}, {6, "cmd"}, {27, std::nullopt}};
  for (const Case& c : cases) {
    HidIfEntry entry;
    const HidHandle h =
        access.OpenMatching({kVid, kPid, FeatureLenIs(c.featureLen), HidOpenAccess::ReadWrite, 0},
                            &entry);
    if (!c.path) {
      EXPECT_EQ(h, kNullHidHandle);
      continue;
    }
    ASSERT_NE(h, kNullHidHandle) << *c.path;
    EXPECT_EQ(entry.path, *c.path);
    std::string text;
    EXPECT_TRUE(access.GetProductText(h, text));
    EXPECT_EQ(text, "Board " + *c.path);
    bus.Close(h);
  }
  // Every handle the loop received was closed, so any handle still open would come from interfaces
  // OpenMatching tried and then rejected.
  EXPECT_EQ(bus.OpenHandleCount(), 0u);
}

TEST(HidAccess, FeatureTransfersAndProductTextOfUnknownHandles) {
  ScriptedHidBackend bus;
  bus.AddInterface(Iface("data", 27));
  std::vector<uint8_t> got;
  bus.OnSetFeature("data", 0x09, [&](std::span<const uint8_t> r) {
    got.assign(r.begin(), r.end());
    return HidStatus::Ok;
  });
  bus.OnGetFeature("data", 0x09, [](std::span<uint8_t> r) {
    r[1] = 0x42;
    return HidStatus::Ok;
  });
  HidAccess access(&bus);
  const HidHandle h = access.OpenMatching({kVid, kPid, FeatureLenIs(27), HidOpenAccess::ReadWrite, 0});
  ASSERT_NE(h, kNullHidHandle);
  const std::array<uint8_t, 3> out{0x09, 1, 2};
  EXPECT_TRUE(access.SetFeature(h, out));
  EXPECT_EQ(got, (std::vector<uint8_t>{0x09, 1, 2}));
  std::array<uint8_t, 27> in{0x09};
  EXPECT_TRUE(access.GetFeature(h, in));
  EXPECT_EQ(in[1], 0x42);
  in[0] = 0x0A;  // no answer for this id
  EXPECT_FALSE(access.GetFeature(h, in));
  EXPECT_FALSE(access.SetFeature(kNullHidHandle, out));

  std::string text;
  // h + 1 was never handed out, and after the unplug h no longer names a present interface, so
  // both lookups fail.
  EXPECT_FALSE(access.GetProductText(h + 1, text));
  bus.Unplug("data");
  EXPECT_FALSE(access.GetProductText(h, text));
}

TEST(GetModeRecArguments, ModeAndLayerRule) {
  const std::array<int, kModeCount> curLayers{3, 0, 4};
  struct Case {
    int mode, layer, curMode;
    std::optional<std::pair<int, int>> expected;
  };
  // -1 stands for the current mode, or for that mode's entry in curLayers. For example, {0, -1}
  // with current mode 2 gives curLayers[0] = 3. Modes from 3 up, layer 5 and values below -1 are
  // refused.
  const Case cases[] = {
      {0, 0, 1, std::pair{0, 0}},   {2, 4, 0, std::pair{2, 4}},
      {-1, 2, 1, std::pair{1, 2}},  {-1, -1, 2, std::pair{2, 4}},
      {0, -1, 2, std::pair{0, 3}},  {3, 0, 0, std::nullopt},
      {0, 5, 0, std::nullopt},      {-2, 0, 0, std::nullopt},
      {0, -2, 0, std::nullopt},     {-1, 0, 3, std::nullopt},  // damaged current mode
  };
  for (const Case& c : cases) {
    const auto r = ResolveModeLayer(c.mode, c.layer, c.curMode, curLayers);
    ASSERT_EQ(r.has_value(), c.expected.has_value()) << c.mode << "," << c.layer;
    if (r) {
      EXPECT_EQ(r->mode, c.expected->first) << c.mode << "," << c.layer;
      EXPECT_EQ(r->layer, c.expected->second) << c.mode << "," << c.layer;
    }
  }
  // A stored layer out of range is refused as well, once layer -1 would take it.
  const std::array<int, kModeCount> damaged{7, 0, 0};
  EXPECT_FALSE(ResolveModeLayer(0, -1, 0, damaged).has_value());
}

}  // namespace
}  // namespace varnel
