// Decoding of hidraw uevents into arrival and removal events, as udevd and the kernel send them.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "hid/HotplugSource.h"

namespace varnel {
namespace {

using Props = std::map<std::string, std::string>;

// A USB hidraw device path; its hid device component "0003:258A:1007.0003" gives vendor 0x258A and
// product 0x1007 when the properties carry no HID_ID.
constexpr const char* kUsbPath =
    "/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.1/0003:258A:1007.0003/hidraw/hidraw2";

// Each case pairs uevent properties with the event DecodeHotplugEvent must return, or nullopt when
// they describe no hidraw arrival or removal.
TEST(HidrawHotplug, DecodesArrivalsAndRemovals) {
  struct Case {
    const char* what;
    Props props;
    std::optional<HotplugEvent> want;
  };
  // Traced through the wants: a bare DEVNAME "hidraw2" becomes "/dev/hidraw2"; without DEVNAME the
  // node comes from DEVPATH's last component; HID_ID "0005:0000046D:0000B01A" overrides the path's
  // 258A:1007; change, bind, subsystem "hid" and a DEVPATH with no bus:vendor:product.instance
  // component all give nullopt.
  const Case cases[] = {
      {"udev add",
       {{"ACTION", "add"}, {"SUBSYSTEM", "hidraw"}, {"DEVPATH", kUsbPath},
        {"DEVNAME", "/dev/hidraw2"}, {"MAJOR", "241"}, {"MINOR", "2"}, {"SEQNUM", "4012"}},
       HotplugEvent{HotplugAction::Arrival, 0x258A, 0x1007, "/dev/hidraw2"}},
      {"kernel remove: DEVNAME without /dev",
       {{"ACTION", "remove"}, {"SUBSYSTEM", "hidraw"}, {"DEVPATH", kUsbPath},
        {"DEVNAME", "hidraw2"}},
       HotplugEvent{HotplugAction::Removal, 0x258A, 0x1007, "/dev/hidraw2"}},
      {"uhid device, no DEVNAME",
       {{"ACTION", "add"}, {"SUBSYSTEM", "hidraw"},
        {"DEVPATH", "/devices/virtual/misc/uhid/0003:24AE:1234.0001/hidraw/hidraw0"}},
       HotplugEvent{HotplugAction::Arrival, 0x24AE, 0x1234, "/dev/hidraw0"}},
      {"HID_ID wins over the path",
       {{"ACTION", "add"}, {"SUBSYSTEM", "hidraw"}, {"DEVPATH", kUsbPath},
        {"DEVNAME", "/dev/hidraw2"}, {"HID_ID", "0005:0000046D:0000B01A"}},
       HotplugEvent{HotplugAction::Arrival, 0x046D, 0xB01A, "/dev/hidraw2"}},
      {"change is no arrival",
       {{"ACTION", "change"}, {"SUBSYSTEM", "hidraw"}, {"DEVPATH", kUsbPath}}, std::nullopt},
      {"bind is no arrival",
       {{"ACTION", "bind"}, {"SUBSYSTEM", "hidraw"}, {"DEVPATH", kUsbPath}}, std::nullopt},
      {"the hid device itself",
       {{"ACTION", "add"}, {"SUBSYSTEM", "hid"},
        {"DEVPATH", "/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.1/0003:258A:1007.0003"}},
       std::nullopt},
      {"no hid device in the path",
       {{"ACTION", "add"}, {"SUBSYSTEM", "hidraw"}, {"DEVPATH", "/devices/virtual/hidraw/hidraw9"}},
       std::nullopt},
      {"nothing", {}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeHotplugEvent(c.props), c.want) << c.what;
}

// Fd() is -1 before Start and again after Stop, and SourceName is non-empty only while started.
TEST(HidrawHotplug, DrainNeverBlocks) {
  HotplugSource source;
  EXPECT_EQ(source.Fd(), -1);
  EXPECT_TRUE(source.Drain().empty());  // not started
  // Where no netlink uevent socket can be opened, Start fails and the remaining checks are
  // skipped.
  if (!source.Start()) GTEST_SKIP() << "no netlink uevent socket here";
  EXPECT_GE(source.Fd(), 0);
  EXPECT_NE(std::string(source.SourceName()), "");
  (void)source.Drain();  // returns at once whether or not anything came in
  source.Stop();
  EXPECT_EQ(source.Fd(), -1);
  EXPECT_STREQ(source.SourceName(), "");
}

}  // namespace
}  // namespace varnel
