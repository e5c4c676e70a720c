// The pure parts of the hidraw backend: uevent texts, ids, interface numbers, collection
// splitting and the per-collection read filter, on texts and descriptors as a kernel gives them.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hid/HidrawSysfs.h"

namespace varnel {
namespace {

using Bytes = std::vector<uint8_t>;

// One top-level collection with one report of `count` bytes of the given main item
// (0x81 input, 0x91 output, 0xB1 feature); id 0 leaves the Report ID item out.
Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes Collection(uint16_t page, uint8_t usage, uint8_t id, uint8_t main, uint16_t count) {
  const uint8_t lo = static_cast<uint8_t>(count & 0xFF), hi = static_cast<uint8_t>(count >> 8);
  const Bytes head = {0x06, static_cast<uint8_t>(page & 0xFF), static_cast<uint8_t>(page >> 8),
                      0x09, usage, 0xA1, 0x01};
  const Bytes withId = {0x85, id};
  const Bytes body = {0x09, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08,
                      0x96, lo,   hi,   main, 0x02, 0xC0};
  return id != 0 ? Concat({head, withId, body}) : Concat({head, body});
}

// A wired mouse's vendor node: command (feature 5), data (feature 8), notification (input 7)
// and a consumer collection (input 3).
const Bytes kMouseNode = Concat({Collection(0xFF00, 1, 5, 0xB1, 7), Collection(0xFF00, 1, 8, 0xB1, 519),
                                 Collection(0xFF00, 1, 7, 0x81, 7), Collection(0x000C, 1, 3, 0x81, 2)});

TEST(HidrawUevent, LinesBecomeProperties) {
  const auto p = ParseUevent(
      "DRIVER=hid-generic\nHID_ID=0003:0000258A:00001007\nHID_NAME=SINOWEALTH Game Mouse\n"
      "HID_PHYS=usb-0000:00:14.0-2/input1\nHID_UNIQ=\nMODALIAS=hid:b0003g0001v0000258Ap00001007\r\n"
      "no equals sign\n=value without key\nHID_NAME=second wins");
  EXPECT_EQ(p.size(), 6u);
  EXPECT_EQ(p.at("HID_ID"), "0003:0000258A:00001007");
  EXPECT_EQ(p.at("HID_NAME"), "second wins");
  EXPECT_EQ(p.at("HID_UNIQ"), "");
  EXPECT_EQ(p.at("MODALIAS"), "hid:b0003g0001v0000258Ap00001007");
  EXPECT_EQ(p.at("HID_PHYS"), "usb-0000:00:14.0-2/input1");
  EXPECT_TRUE(ParseUevent("").empty());
}

TEST(HidrawIds, HidIdAndDeviceNames) {
  struct Case {
    const char* text;
    bool hidId;  // HID_ID value, else a hid device name
    std::optional<HidBusIds> want;
  };
  const Case cases[] = {
      {"0003:000024AE:00001234", true, HidBusIds{3, 0x24AE, 0x1234}},
      {"0005:0000046d:0000b01a\n", true, HidBusIds{5, 0x046D, 0xB01A}},  // Bluetooth, lower case
      {"0003:24AE:1234", true, HidBusIds{3, 0x24AE, 0x1234}},            // short fields
      {"0003:000124AE:00001234", true, std::nullopt},  // vendor beyond 16 bits
      {"0003:000024AE", true, std::nullopt},
      {"0003:0000G4AE:00001234", true, std::nullopt},
      {"", true, std::nullopt},
      {"0003:258A:1007.0003", false, HidBusIds{3, 0x258A, 0x1007}},
      {"0005:046D:B01A.000F", false, HidBusIds{5, 0x046D, 0xB01A}},
      {"0003:258A:1007", false, std::nullopt},
      {"0003:258A:1007.00031", false, std::nullopt},
      {"hidraw3", false, std::nullopt},
      {"1-2:1.1", false, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = c.hidId ? ParseHidId(c.text) : ParseHidDeviceName(c.text);
    EXPECT_EQ(got, c.want) << c.text;
  }
}

TEST(HidrawIds, DevPathNamesTheHidDevice) {
  struct Case {
    const char* devpath;
    std::optional<HidBusIds> want;
  };
  const Case cases[] = {
      {"/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.1/0003:258A:1007.0003/hidraw/hidraw2",
       HidBusIds{3, 0x258A, 0x1007}},
      {"/devices/virtual/misc/uhid/0003:24AE:1234.0001/hidraw/hidraw0",
       HidBusIds{3, 0x24AE, 0x1234}},
      {"/devices/pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0/bluetooth/hci0/hci0:256/"
       "0005:046D:B01A.000F/hidraw/hidraw5",
       HidBusIds{5, 0x046D, 0xB01A}},
      {"/devices/virtual/misc/uhid/hidraw/hidraw0", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(HidIdsFromDevPath(c.devpath), c.want) << c.devpath;
}

TEST(HidrawIds, InterfaceNumbersAndHexAttributes) {
  struct PhysCase {
    const char* phys;
    int want;
  };
  const PhysCase phys[] = {
      {"usb-0000:00:14.0-2/input1", 1},
      {"usb-0000:00:14.0-2.4/input0", 0},
      {"usb-0000:00:14.0-2/input12\n", 12},
      {"usb-0000:00:14.0-2/input", -1},
      {"usb-0000:00:14.0-2/input1a", -1},
      {"dc:a6:32:00:11:22", -1},  // Bluetooth: the adapter's address
      {"", -1},
  };
  for (const PhysCase& c : phys) EXPECT_EQ(InterfaceNumberFromPhys(c.phys), c.want) << c.phys;

  struct HexCase {
    const char* text;
    std::optional<uint32_t> want;
  };
  const HexCase hex[] = {
      {"01\n", 1u}, {"0a", 10u}, {"0102\n", 0x102u}, {" 2407 ", 0x2407u}, {"0x0003", 3u},
      {"", std::nullopt}, {"\n", std::nullopt}, {"12g4", std::nullopt}, {"123456789", std::nullopt},
  };
  for (const HexCase& c : hex) EXPECT_EQ(ParseHexAttribute(c.text), c.want) << c.text;
}

// A vendor-only interface (no input device, and no USB parent under uhid) takes the version of
// another interface of the same device; nothing else may lend it one.
TEST(HidrawIds, VersionOfAnInterfaceWithoutInputDevice) {
  const char* kId = "0003:0000258A:00000120";
  const std::vector<HidSiblingInfo> board = {
      {kId, "varnel-uhid/kb2/input0", 0x0999u},              // same ids, another device
      {"0003:0000258A:00000121", "varnel-uhid/kb1/input0", 0x0888u},  // same device path, other ids
      {kId, "varnel-uhid/kb1/input1", std::nullopt},         // a sibling without input device
      {kId, "varnel-uhid/kb1/input0", 0x0105u},              // the keyboard interface
  };
  struct Case {
    const char* phys;
    std::vector<HidSiblingInfo> siblings;
    std::optional<uint16_t> want;
  };
  const Case cases[] = {
      {"varnel-uhid/kb1/input2", board, 0x0105},
      {"usb-0000:00:14.0-2/input2", {{kId, "usb-0000:00:14.0-2/input0\n", 0x0203u}}, 0x0203},
      {"varnel-uhid/kb3/input2", board, std::nullopt},       // no interface of its own device
      {"varnel-uhid/kb1/input0", {{kId, "varnel-uhid/kb1/input0", 0x0105u}}, std::nullopt},  // itself
      {"dc:a6:32:00:11:22", {{kId, "dc:a6:32:00:11:22", 0x0105u}}, std::nullopt},  // no /inputN
      {"varnel-uhid/kb1/input2", {{kId, "varnel-uhid/kb1/input0", 0x10000u}}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(VersionFromSiblings(kId, c.phys, c.siblings), c.want) << c.phys;
  EXPECT_EQ(VersionFromSiblings("garbage", "varnel-uhid/kb1/input2", board), std::nullopt);
}

HidrawNodeInfo Node() {
  HidrawNodeInfo n;
  n.devnode = "/dev/hidraw3";
  n.vendorId = 0x258A;
  n.productId = 0x1007;
  n.versionNumber = 0x0102;
  n.productString = "Game Mouse";
  n.interfaceNumber = 1;
  return n;
}

TEST(HidrawCollections, EveryTopLevelCollectionIsAnInterface) {
  const auto list = SplitCollections(Node(), kMouseNode);
  ASSERT_EQ(list.size(), 4u);
  struct Want {
    const char* path;
    uint16_t page;
    uint8_t id;
    uint16_t in, feature;
  };
  const Want want[] = {
      {"/dev/hidraw3#1", 0xFF00, 5, 0, 8},
      {"/dev/hidraw3#2", 0xFF00, 8, 0, 520},
      {"/dev/hidraw3#3", 0xFF00, 7, 8, 0},
      {"/dev/hidraw3#4", 0x000C, 3, 3, 0},
  };
  for (size_t i = 0; i < list.size(); ++i) {
    const HidInterfaceInfo& info = list[i];
    SCOPED_TRACE(want[i].path);
    EXPECT_EQ(info.path, want[i].path);
    EXPECT_EQ(info.usagePage, want[i].page);
    EXPECT_EQ(info.usage, 1);
    EXPECT_EQ(info.reportIds, std::vector<uint8_t>{want[i].id});
    EXPECT_EQ(info.inputLen, want[i].in);
    EXPECT_EQ(info.outputLen, 0);
    EXPECT_EQ(info.featureLen, want[i].feature);
    EXPECT_EQ(info.vendorId, 0x258A);
    EXPECT_EQ(info.productId, 0x1007);
    EXPECT_EQ(info.versionNumber, 0x0102);
    EXPECT_EQ(info.productString, "Game Mouse");
    EXPECT_EQ(info.interfaceNumber, 1);
  }
}

TEST(HidrawCollections, SingleCollectionAndMissingDescriptorKeepThePlainPath) {
  // A keyboard's boot interface without report ids: the id byte (0) still counts.
  const auto single = SplitCollections(Node(), Collection(0x0001, 6, 0, 0x81, 8));
  ASSERT_EQ(single.size(), 1u);
  EXPECT_EQ(single[0].path, "/dev/hidraw3");
  EXPECT_EQ(single[0].inputLen, 9);
  EXPECT_TRUE(single[0].reportIds.empty());

  // An unreadable descriptor: the node is still listed, with nothing known of its reports.
  const auto none = SplitCollections(Node(), {});
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0].path, "/dev/hidraw3");
  EXPECT_EQ(none[0].vendorId, 0x258A);
  EXPECT_EQ(none[0].featureLen, 0);
}

TEST(HidrawReadFilter, ReportsOfOtherCollectionsAreSkipped) {
  struct Case {
    const char* what;
    Bytes descriptor;
    size_t index;
    Bytes report;
    bool accepted;
  };
  const Bytes noIds = Collection(0x0001, 6, 0, 0x81, 8);
  const Bytes twoNoIds = Concat({noIds, Collection(0xFF00, 1, 0, 0xB1, 7)});
  const Case cases[] = {
      {"notification of the notification collection", kMouseNode, 2, {7, 0x10, 2, 1}, true},
      {"consumer report on the notification handle", kMouseNode, 2, {3, 0xE9, 0}, false},
      {"notification on the consumer handle", kMouseNode, 3, {7, 0x10, 2, 1}, false},
      {"an id no collection has", kMouseNode, 2, {9, 0}, false},
      {"empty report", kMouseNode, 2, {}, false},
      {"feature-only collection sees no input ids", kMouseNode, 0, {7, 0x10}, false},
      {"single collection takes everything", Collection(0xFF00, 1, 7, 0x81, 7), 0, {4, 1}, true},
      {"node without ids takes everything", noIds, 0, {0, 0, 4, 0, 0, 0, 0, 0, 0}, true},
      {"several collections without ids", twoNoIds, 0, {0, 1}, true},
  };
  for (const Case& c : cases) {
    const auto f = HidrawReportFilter::ForCollection(c.descriptor, c.index);
    ASSERT_TRUE(f) << c.what;
    EXPECT_EQ(f->Accepts(c.report), c.accepted) << c.what;
  }
}

TEST(HidrawReadFilter, CollectionsOfTheNode) {
  EXPECT_FALSE(HidrawReportFilter::ForCollection(kMouseNode, 4));  // only 4 collections
  const auto last = HidrawReportFilter::ForCollection(kMouseNode, 3);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->collectionCount, 4u);
  EXPECT_TRUE(last->nodeUsesIds);
  EXPECT_FALSE(HidrawReportFilter::ForCollection(Collection(0x0001, 6, 0, 0x81, 8), 0)->nodeUsesIds);
  // A node whose descriptor gives no collection is opened as its only interface.
  EXPECT_TRUE(HidrawReportFilter::ForCollection({}, 0));
  EXPECT_FALSE(HidrawReportFilter::ForCollection({}, 1));
}

TEST(HidrawErrors, ErrnoBecomesStatus) {
  struct Case {
    int err;
    HidStatus open, io, ioHungUp;
  };
  const Case cases[] = {
      {EACCES, HidStatus::AccessDenied, HidStatus::IoError, HidStatus::Gone},
      {EPERM, HidStatus::AccessDenied, HidStatus::IoError, HidStatus::Gone},
      {ENOENT, HidStatus::Gone, HidStatus::IoError, HidStatus::Gone},
      {ENODEV, HidStatus::Gone, HidStatus::Gone, HidStatus::Gone},
      {ENXIO, HidStatus::Gone, HidStatus::Gone, HidStatus::Gone},
      // A device that refuses a request (uhid says EIO to every refusal) is still there;
      // after an unplug hidraw answers EIO and has hung up.
      {EIO, HidStatus::IoError, HidStatus::IoError, HidStatus::Gone},
      {EPIPE, HidStatus::IoError, HidStatus::IoError, HidStatus::Gone},  // USB stall
      {EBUSY, HidStatus::IoError, HidStatus::IoError, HidStatus::Gone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    EXPECT_EQ(StatusFromOpenErrno(c.err), c.open);
    EXPECT_EQ(StatusFromIoErrno(c.err, false), c.io);
    EXPECT_EQ(StatusFromIoErrno(c.err, true), c.ioHungUp);
  }
}

}  // namespace
}  // namespace varnel
