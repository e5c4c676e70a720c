/*
 * Turns the texts and bytes read from sysfs, uevents and report descriptors into the values the
 * hidraw backend uses, without touching any file. Small parsers (Hex, Trim) feed the id, phys and
 * attribute readers. VersionFromSiblings strips the "/inputN" suffix through PhysDevice and
 * compares HID_IDs. SplitCollections and HidrawReportFilter::ForCollection parse the same
 * descriptor: one lists an interface per top-level collection, the other picks the input reports
 * that a handle of one collection keeps. The errno mappings turn failed system calls into
 * HidStatus values.
 */
#include "hid/HidrawSysfs.h"

#include <algorithm>
#include <cerrno>

#include "hid/HidDescriptor.h"
#include "hid/HidPath.h"

namespace varnel {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A field of 1 to 8 hex digits.
std::optional<uint32_t> Hex(std::string_view s) {
  // At most 8 digits, so the four-bit shifts below never overflow 32 bits: "FFFFFFFF" gives
  // 0xFFFFFFFF, and a ninth digit gives nullopt.
  if (s.empty() || s.size() > 8) return std::nullopt;
  uint32_t v = 0;
  for (char c : s) {
    const int d = HexDigit(c);
    if (d < 0) return std::nullopt;
    v = (v << 4) | static_cast<uint32_t>(d);
  }
  return v;
}

std::string_view Trim(std::string_view s) {
  constexpr std::string_view kBlanks = " \t\r\n";
  const size_t b = s.find_first_not_of(kBlanks);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(kBlanks) - b + 1);
}

}  // namespace

std::map<std::string, std::string> ParseUevent(std::string_view text) {
  std::map<std::string, std::string> out;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t eq = line.find('=');
    // An empty key ("=x") is skipped like a line without '='. The value is everything after the
    // first '=', so "A=b=c" maps A to "b=c".
    if (eq == std::string_view::npos || eq == 0) continue;
    out[std::string(line.substr(0, eq))] = std::string(line.substr(eq + 1));
  }
  return out;
}

std::optional<HidBusIds> ParseHidId(std::string_view value) {
  value = Trim(value);
  const size_t c1 = value.find(':');
  if (c1 == std::string_view::npos) return std::nullopt;
  const size_t c2 = value.find(':', c1 + 1);
  if (c2 == std::string_view::npos) return std::nullopt;
  const auto bus = Hex(value.substr(0, c1));
  const auto vid = Hex(value.substr(c1 + 1, c2 - c1 - 1));
  const auto pid = Hex(value.substr(c2 + 1));
  // Fields may hold up to 8 digits, so the 16-bit range is checked here. "0003:000024AE:00001234"
  // gives bus 3, vendor 0x24AE and product 0x1234, while a vendor of "00010000" is refused.
  if (!bus || !vid || !pid || *bus > 0xFFFF || *vid > 0xFFFF || *pid > 0xFFFF)
    return std::nullopt;
  return HidBusIds{static_cast<uint16_t>(*bus), static_cast<uint16_t>(*vid),
                   static_cast<uint16_t>(*pid)};
}

std::optional<HidBusIds> ParseHidDeviceName(std::string_view name) {
  // BBBB:VVVV:PPPP.NNNN, exactly 4 hex digits per field.
  if (name.size() != 19 || name[4] != ':' || name[9] != ':' || name[14] != '.')
    return std::nullopt;
  const auto bus = Hex(name.substr(0, 4));
  const auto vid = Hex(name.substr(5, 4));
  const auto pid = Hex(name.substr(10, 4));
  const auto seq = Hex(name.substr(15, 4));
  if (!bus || !vid || !pid || !seq) return std::nullopt;
  return HidBusIds{static_cast<uint16_t>(*bus), static_cast<uint16_t>(*vid),
                   static_cast<uint16_t>(*pid)};
}

std::optional<HidBusIds> HidIdsFromDevPath(std::string_view devpath) {
  std::optional<HidBusIds> found;
  while (!devpath.empty()) {
    const size_t slash = devpath.find('/');
    const std::string_view part = devpath.substr(0, slash);
    // A later match replaces an earlier one, so the component nearest the end of the path wins.
    if (auto ids = ParseHidDeviceName(part)) found = ids;
    devpath = slash == std::string_view::npos ? std::string_view{} : devpath.substr(slash + 1);
  }
  return found;
}

int InterfaceNumberFromPhys(std::string_view phys) {
  phys = Trim(phys);
  constexpr std::string_view kInput = "/input";
  const size_t at = phys.rfind(kInput);
  if (at == std::string_view::npos) return -1;
  const std::string_view digits = phys.substr(at + kInput.size());
  // One to three digits only: "usb-0000:00:14.0-2/input12" gives 12, while "/input", "/input1a" or
  // "/input1234" give -1. rfind takes the last "/input", so an earlier one in the text does not
  // matter.
  if (digits.empty() || digits.size() > 3) return -1;
  int n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

namespace {

// HID_PHYS without its "/inputN" suffix; empty when it has none.
std::string_view PhysDevice(std::string_view phys) {
  phys = Trim(phys);
  if (InterfaceNumberFromPhys(phys) < 0) return {};
  return phys.substr(0, phys.rfind("/input"));
}

}  // namespace

std::optional<uint16_t> VersionFromSiblings(std::string_view hidId, std::string_view phys,
                                            const std::vector<HidSiblingInfo>& siblings) {
  const std::string_view device = PhysDevice(phys);
  const std::optional<HidBusIds> ids = ParseHidId(hidId);
  if (device.empty() || !ids) return std::nullopt;
  for (const HidSiblingInfo& s : siblings) {
    if (!s.inputVersion || *s.inputVersion > 0xFFFF) continue;
    // The device's own entry is skipped by its identical HID_PHYS. For phys
    // "usb-0000:00:14.0-2/input1", a sibling "usb-0000:00:14.0-2/input0" with the same HID_ID and
    // inputVersion 0x0111 yields 0x0111. The first match in vector order wins.
    if (Trim(s.phys) == Trim(phys) || PhysDevice(s.phys) != device) continue;
    if (ParseHidId(s.hidId) != ids) continue;
    return static_cast<uint16_t>(*s.inputVersion);
  }
  return std::nullopt;
}

std::optional<uint32_t> ParseHexAttribute(std::string_view text) {
  text = Trim(text);
  // A bare "0x" is left in place and is then rejected by Hex, since 'x' is no hex digit.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
  return Hex(text);
}

std::vector<HidInterfaceInfo> SplitCollections(const HidrawNodeInfo& node,
                                               std::span<const uint8_t> descriptor) {
  const HidDescriptorResult parsed = ParseReportDescriptor(descriptor);
  HidInterfaceInfo base;
  base.path = node.devnode;
  base.vendorId = node.vendorId;
  base.productId = node.productId;
  base.versionNumber = node.versionNumber;
  base.productString = node.productString;
  base.interfaceNumber = node.interfaceNumber;
  if (parsed.collections.empty()) return {base};

  std::vector<HidInterfaceInfo> out;
  const size_t count = parsed.collections.size();
  for (size_t i = 0; i < count; ++i) {
    const HidCollectionCaps& caps = parsed.collections[i];
    HidInterfaceInfo info = base;
    // Both i and count go to MakeCollectionPath, so each interface's path depends on how many
    // collections the node has.
    info.path = MakeCollectionPath(node.devnode, i, count);
    ApplyCollectionCaps(caps, info);
    out.push_back(std::move(info));
  }
  return out;
}

std::optional<HidrawReportFilter> HidrawReportFilter::ForCollection(
    std::span<const uint8_t> descriptor, size_t index) {
  const HidDescriptorResult parsed = ParseReportDescriptor(descriptor);
  HidrawReportFilter f;
  f.collectionCount = parsed.collections.size();
  for (const HidCollectionCaps& caps : parsed.collections)
    if (!caps.reportIds.empty()) f.nodeUsesIds = true;
  if (f.collectionCount == 0) {
    if (index != 0) return std::nullopt;
    // Counting a collectionless node as one collection makes Accepts take every report.
    f.collectionCount = 1;
    return f;
  }
  if (index >= f.collectionCount) return std::nullopt;
  // Only input reports reach a reader: filter by the collection's input report ids.
  f.reportIds = parsed.collections[index].inputIds;
  return f;
}

bool HidrawReportFilter::Accepts(std::span<const uint8_t> report) const {
  // Without report ids there is nothing to filter by, and with a single collection there is
  // nothing to filter out.
  if (collectionCount <= 1 || !nodeUsesIds) return true;
  if (report.empty()) return false;
  return std::binary_search(reportIds.begin(), reportIds.end(), report[0]);
}

HidStatus StatusFromOpenErrno(int err) {
  switch (err) {
    case EACCES:
    case EPERM:
    // Permission and read-only errors become AccessDenied, errors meaning the path or device is
    // not there become Gone, and anything else is an IoError.
    case EROFS: return HidStatus::AccessDenied;
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ENOTDIR:
    case EISDIR:
    case ENAMETOOLONG: return HidStatus::Gone;
    default: return HidStatus::IoError;
  }
}

HidStatus StatusFromIoErrno(int err, bool hungUp) {
  // A hung-up node counts as gone whatever errno says, EIO included.
  if (hungUp) return HidStatus::Gone;
  switch (err) {
    case ENODEV:
    case ENXIO:
    case ESHUTDOWN:
    case EBADF: return HidStatus::Gone;
    default: return HidStatus::IoError;
  }
}

}  // namespace varnel
