#pragma once
// What the hidraw backend and the hot-plug source read out of sysfs and uevents, as pure
// functions on text and bytes (no file access here), so that every rule can be tested with the
// texts a real kernel gives.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hid/HidBackend.h"

namespace varnel {

// "KEY=VALUE" lines of a uevent file or message. Lines without '=' are skipped; a key given
// twice keeps its last value; a trailing "\r" is not part of the value.
std::map<std::string, std::string> ParseUevent(std::string_view text);

// Bus, vendor and product of a HID device.
struct HidBusIds {
  uint16_t bus = 0;  // 0x0003 USB, 0x0005 Bluetooth, ...
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  bool operator==(const HidBusIds&) const = default;
};

inline constexpr uint16_t kHidBusUsb = 0x0003;

// The HID_ID property of a hid device: "0003:000024AE:00001234" (hex bus, vendor, product; the
// kernel writes 4, 8 and 8 digits). nullopt when malformed or when a value does not fit 16 bits.
std::optional<HidBusIds> ParseHidId(std::string_view value);

// The kernel name of a hid device: "0003:24AE:1234.0007" (hex bus:vendor:product.sequence, the
// kernel writes upper-case digits). nullopt for any other name.
std::optional<HidBusIds> ParseHidDeviceName(std::string_view name);

// The ids of the hid device a device path runs through, e.g.
// "/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.1/0003:24AE:1234.0007/hidraw/hidraw3":
// the last path component that is a hid device name. nullopt when there is none.
std::optional<HidBusIds> HidIdsFromDevPath(std::string_view devpath);

// The interface number at the end of HID_PHYS ("usb-0000:00:14.0-2/input1" → 1); -1 when the
// text does not end in "/input" and decimal digits.
int InterfaceNumberFromPhys(std::string_view phys);

// Another hid device of the computer, as far as the version rule below needs it.
struct HidSiblingInfo {
  std::string hidId;  // its HID_ID
  std::string phys;   // its HID_PHYS
  std::optional<uint32_t> inputVersion;  // id/version of its input device, when it has one
};

// The version of a hid device that gives none of its own (no USB parent with bcdDevice, and no
// input device because its collections are all vendor-defined, as with uhid devices): that of
// another interface of the same physical device, i.e. a sibling with the same HID_ID whose
// HID_PHYS differs only in its "/inputN" suffix and that has an input device. nullopt when
// there is no such sibling, or when phys does not end in "/inputN" (nothing ties it to others).
std::optional<uint16_t> VersionFromSiblings(std::string_view hidId, std::string_view phys,
                                            const std::vector<HidSiblingInfo>& siblings);

// A sysfs attribute written in hex ("01\n" for bInterfaceNumber, "0102\n" for bcdDevice), with
// blanks around it ignored. nullopt when empty, not hex, or above 0xFFFFFFFF.
std::optional<uint32_t> ParseHexAttribute(std::string_view text);

// What enumeration knows of one hidraw node apart from its report descriptor.
struct HidrawNodeInfo {
  std::string devnode;  // "/dev/hidraw3"
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  uint16_t versionNumber = 0;
  std::string productString;
  int interfaceNumber = -1;
};

// One interface per top-level collection of the node's report descriptor, in descriptor order,
// each with its collection path (MakeCollectionPath) and that collection's usage, report ids and
// lengths. A descriptor without any collection (unreadable or empty) still lists the node once,
// with its plain path and no reports, so that a present device is never left out.
std::vector<HidInterfaceInfo> SplitCollections(const HidrawNodeInfo& node,
                                               std::span<const uint8_t> descriptor);

// How a handle's reads tell its own input reports from those of the node's other collections.
struct HidrawReportFilter {
  std::vector<uint8_t> reportIds;  // input report ids of the handle's collection
  size_t collectionCount = 1;      // top-level collections of the node
  bool nodeUsesIds = false;        // the node's reports start with a report id

  // The filter of collection index of a node with this descriptor; nullopt when the node has
  // no such collection (index 0 of a node without any collection is accepted).
  static std::optional<HidrawReportFilter> ForCollection(std::span<const uint8_t> descriptor,
                                                         size_t index);

  // Whether an input report as read from the node (report id first when the node uses ids)
  // belongs to the collection. A node with one collection, or a collection without ids, takes
  // every report.
  bool Accepts(std::span<const uint8_t> report) const;
};

// The status of a failed open(2) of a hidraw node.
HidStatus StatusFromOpenErrno(int err);

// The status of a failed transfer on an open node. hungUp: the node reports POLLHUP/POLLERR,
// which hidraw does once its device is gone. ENODEV and friends always mean gone; EIO means gone
// only when the node has hung up (uhid reports every refused request as EIO as well).
HidStatus StatusFromIoErrno(int err, bool hungUp);

}  // namespace varnel
