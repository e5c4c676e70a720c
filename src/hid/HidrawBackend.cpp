/*
 * Implements HidBackend on Linux hidraw: libudev and sysfs for enumeration, the hidraw character
 * devices for transfers. Enumerate scans the hidraw subsystem, and DescribeNode turns each node
 * into interfaces through SplitCollections, filling in ids, names, interface number and a version
 * from uevent, USB parents, input devices or sibling hid devices. Open takes an optional "#n"
 * collection suffix, reads the node's report descriptor and builds a report filter for that
 * collection. Handles map to shared OpenNode objects, so Close can drop a node while a transfer
 * still holds it. Read polls the node, a per-node close eventfd and an optional stop eventfd.
 */
#include "hid/HidrawBackend.h"

#include <fcntl.h>
#include <libudev.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "hid/HidPath.h"
#include "hid/HidrawSysfs.h"

namespace varnel {

namespace {

// The largest transfer the hidraw ioctls can express (14 bits of length).
constexpr size_t kMaxIoctlLen = (1u << _IOC_SIZEBITS) - 1;

// Owns a file descriptor.
class UniqueFd {
 public:
  // Minus one means nothing is owned.
  explicit UniqueFd(int fd = -1) : m_fd(fd) {}
  ~UniqueFd() {
    if (m_fd >= 0) ::close(m_fd);
  }
  UniqueFd(UniqueFd&& o) noexcept : m_fd(std::exchange(o.m_fd, -1)) {}
  // Swapping hands the old descriptor to o, which closes it when it is destroyed.
  UniqueFd& operator=(UniqueFd&& o) noexcept {
    std::swap(m_fd, o.m_fd);
    return *this;
  }
  int get() const { return m_fd; }

 private:
  int m_fd;
};

void SignalEventFd(int fd) {
  const uint64_t one = 1;
  // Adding 1 to the eventfd counter makes it readable and wakes every poll on it. With
  // EFD_NONBLOCK a full counter gives EAGAIN instead of blocking.
  const ssize_t n = ::write(fd, &one, sizeof one);
  (void)n;  // the counter is already non-zero when it cannot be increased
}

// hidraw raises POLLHUP/POLLERR on an open node once its device is gone.
bool HungUp(int fd) {
  pollfd p{fd, 0, 0};
  // A zero event mask with zero timeout only collects the hang-up bits, which poll always reports,
  // without waiting.
  return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// A small sysfs file; nullopt when it cannot be read.
std::optional<std::string> ReadSysfsFile(const std::string& path, size_t maxBytes) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::nullopt;
  // A file longer than maxBytes is cut at maxBytes.
  std::string data(maxBytes, '\0');
  size_t done = 0;
  while (done < maxBytes) {
    const ssize_t n = ::read(fd.get(), data.data() + done, maxBytes - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    // A zero-byte read is end of file; the buffer is shrunk to what was read.
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  data.resize(done);
  return data;
}

struct UdevDeleter {
  // The overloads let one deleter serve all three udev pointer types, each dropping one reference.
  void operator()(udev* u) const { udev_unref(u); }
  void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
  void operator()(udev_device* d) const { udev_device_unref(d); }
};
using UdevPtr = std::unique_ptr<udev, UdevDeleter>;
using UdevEnumeratePtr = std::unique_ptr<udev_enumerate, UdevDeleter>;
using UdevDevicePtr = std::unique_ptr<udev_device, UdevDeleter>;

std::optional<uint32_t> HexSysattr(udev_device* dev, const char* name) {
  const char* v = udev_device_get_sysattr_value(dev, name);
  return v ? ParseHexAttribute(v) : std::nullopt;
}

// id/version of an input device that hid-input made for the hid device, when there is one.
std::optional<uint32_t> InputVersion(const std::string& hidSyspath) {
  std::error_code ec;
  // The error_code overload turns a missing input directory into an empty loop instead of an
  // exception. The first readable id/version of at most 0xFFFF wins.
  for (const auto& entry : std::filesystem::directory_iterator(hidSyspath + "/input", ec)) {
    if (auto text = ReadSysfsFile((entry.path() / "id" / "version").string(), 64))
      if (auto v = ParseHexAttribute(*text); v && *v <= 0xFFFF) return v;
  }
  return std::nullopt;
}

// The version of another interface of the same physical device (VersionFromSiblings), from the
// hid devices of the hid bus.
std::optional<uint16_t> SiblingVersion(const std::string& hidId, const std::string& phys) {
  std::vector<HidSiblingInfo> siblings;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/sys/bus/hid/devices", ec)) {
    const std::string dir = entry.path().string();
    // An unreadable uevent is parsed as empty text.
    const auto uevent = ParseUevent(ReadSysfsFile(dir + "/uevent", 16384).value_or(""));
    HidSiblingInfo s;
    if (auto it = uevent.find("HID_ID"); it != uevent.end()) s.hidId = it->second;
    if (auto it = uevent.find("HID_PHYS"); it != uevent.end()) s.phys = it->second;
    // Only devices with the same HID_ID get the costlier scan of their input directories.
    if (s.hidId != hidId) continue;  // cheap test first: only these can count
    s.inputVersion = InputVersion(dir);
    siblings.push_back(std::move(s));
  }
  return VersionFromSiblings(hidId, phys, siblings);
}

// The interfaces of one hidraw device of the enumeration; empty when it has no hid parent.
std::vector<HidInterfaceInfo> DescribeNode(udev_device* raw) {
  // A null devtype accepts a parent of any devtype in the hid subsystem.
  udev_device* hid = udev_device_get_parent_with_subsystem_devtype(raw, "hid", nullptr);
  if (!hid) return {};
  const char* hidSyspathC = udev_device_get_syspath(hid);
  if (!hidSyspathC) return {};
  const std::string hidSyspath = hidSyspathC;

  HidrawNodeInfo node;
  if (const char* devnode = udev_device_get_devnode(raw)) {
    node.devnode = devnode;
  } else if (const char* name = udev_device_get_sysname(raw)) {
    node.devnode = std::string("/dev/") + name;
  } else {
    return {};
  }

  const auto uevent = ParseUevent(ReadSysfsFile(hidSyspath + "/uevent", 16384).value_or(""));
  auto find = [&uevent](const char* key) -> std::string {
    const auto it = uevent.find(key);
    return it == uevent.end() ? std::string() : it->second;
  };
  // HID_ID from uevent is tried first; when it does not parse, the hid device's own name is parsed
  // instead.
  std::optional<HidBusIds> ids = ParseHidId(find("HID_ID"));
  if (!ids) {
    const char* name = udev_device_get_sysname(hid);
    if (name) ids = ParseHidDeviceName(name);
  }
  if (ids) {
    node.vendorId = ids->vendorId;
    node.productId = ids->productId;
  }
  node.productString = find("HID_NAME");
  // For USB devices, bInterfaceNumber below overrides this value when it is readable and at most
  // 0xFF.
  node.interfaceNumber = InterfaceNumberFromPhys(find("HID_PHYS"));

  std::optional<uint32_t> version;
  if (ids && ids->bus == kHidBusUsb) {
    if (udev_device* intf = udev_device_get_parent_with_subsystem_devtype(hid, "usb", "usb_interface")) {
      if (auto n = HexSysattr(intf, "bInterfaceNumber"); n && *n <= 0xFF)
        node.interfaceNumber = static_cast<int>(*n);
    }
    if (udev_device* usb = udev_device_get_parent_with_subsystem_devtype(hid, "usb", "usb_device")) {
      // A non-empty USB product string replaces HID_NAME.
      if (const char* product = udev_device_get_sysattr_value(usb, "product"); product && *product)
        node.productString = product;
      if (auto bcd = HexSysattr(usb, "bcdDevice"); bcd && *bcd <= 0xFFFF) version = bcd;
    }
  }
  // The version comes from bcdDevice, then the input device, then a sibling, in that order. Each
  // source is limited to 16 bits, so the cast below loses nothing, and 0 means none was found.
  if (!version) version = InputVersion(hidSyspath);
  if (!version) version = SiblingVersion(find("HID_ID"), find("HID_PHYS"));
  node.versionNumber = static_cast<uint16_t>(version.value_or(0));

  // HID_MAX_DESCRIPTOR_SIZE is 4096; sysfs gives the whole descriptor to anybody.
  const std::string descriptor =
      ReadSysfsFile(hidSyspath + "/report_descriptor", HID_MAX_DESCRIPTOR_SIZE).value_or("");
  // An unreadable descriptor is passed on as empty.
  return SplitCollections(node, std::span(reinterpret_cast<const uint8_t*>(descriptor.data()),
                                          descriptor.size()));
}

// An OpenNode is shared by m_nodes and every transfer in progress; its descriptors close when the
// last holder lets go.
struct OpenNode {
  UniqueFd fd;
  UniqueFd closed;  // eventfd, signalled by Close to end blocked reads
  HidOpenAccess access = HidOpenAccess::None;
  HidrawReportFilter filter;
};

class HidrawBackend final : public HidBackend {
 public:
  std::vector<HidInterfaceInfo> Enumerate() override {
    std::vector<HidInterfaceInfo> out;
    // Each enumeration creates and releases its own udev context.
    UdevPtr u(udev_new());
    if (!u) return out;
    UdevEnumeratePtr e(udev_enumerate_new(u.get()));
    // Sysfs only: no match on "initialized", which needs udevd's database.
    if (!e || udev_enumerate_add_match_subsystem(e.get(), "hidraw") < 0 ||
        udev_enumerate_scan_devices(e.get()) < 0)
      return out;
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(e.get())) {
      // Each list entry's name is a syspath.
      UdevDevicePtr raw(udev_device_new_from_syspath(u.get(), udev_list_entry_get_name(entry)));
      if (!raw) continue;  // gone since the scan
      for (HidInterfaceInfo& info : DescribeNode(raw.get())) out.push_back(std::move(info));
    }
    return out;
  }

  HidResult<HidHandle> Open(const std::string& path, HidOpenAccess access) override {
    const HidCollectionPath where = ParseCollectionPath(path);
    // Only an empty path yields an empty node name.
    if (where.node.empty()) return {HidStatus::Gone, kNullHidHandle};
    int err = 0;
    auto open = [&](int mode) {
      // O_NONBLOCK lets Read wait in poll and retry when a report is taken first.
      const int fd = ::open(where.node.c_str(), mode | O_CLOEXEC | O_NONBLOCK);
      // errno is saved at once, because later calls may overwrite it.
      err = fd < 0 ? errno : 0;
      return UniqueFd(fd);
    };
    UniqueFd fd;
    switch (access) {
      case HidOpenAccess::ReadWrite: fd = open(O_RDWR); break;
      case HidOpenAccess::Read: fd = open(O_RDONLY); break;
      case HidOpenAccess::Write: fd = open(O_WRONLY); break;
      case HidOpenAccess::None:
        // Feature requests work on any open mode; take what the node's permissions allow.
        fd = open(O_RDWR);
        // Read-only is tried only when read-write was refused for permission; other errors are
        // returned as they are.
        if (fd.get() < 0 && StatusFromOpenErrno(err) == HidStatus::AccessDenied) fd = open(O_RDONLY);
        break;
    }
    if (fd.get() < 0) return {StatusFromOpenErrno(err), kNullHidHandle};

    // Only a hidraw node answers the descriptor requests; anything else is no interface.
    struct stat st{};
    int size = 0;
    // The size is checked against HID_MAX_DESCRIPTOR_SIZE, the capacity of the value array in
    // hidraw_report_descriptor, before it is written there.
    if (::fstat(fd.get(), &st) != 0 || !S_ISCHR(st.st_mode) ||
        ::ioctl(fd.get(), HIDIOCGRDESCSIZE, &size) < 0 || size < 0 ||
        size > HID_MAX_DESCRIPTOR_SIZE)
      return {HidStatus::Gone, kNullHidHandle};
    // The struct holds a descriptor-sized array, so it goes on the heap.
    auto desc = std::make_unique<hidraw_report_descriptor>();
    desc->size = static_cast<uint32_t>(size);
    if (::ioctl(fd.get(), HIDIOCGRDESC, desc.get()) < 0)
      return {StatusFromIoErrno(errno, HungUp(fd.get())), kNullHidHandle};
    auto filter = HidrawReportFilter::ForCollection(std::span(desc->value, desc->size), where.index);
    // A node whose descriptor yields no filter for this index is reported as gone.
    if (!filter) return {HidStatus::Gone, kNullHidHandle};

    auto node = std::make_shared<OpenNode>();
    node->closed = UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    // On failure fd is still a local UniqueFd and closes on return.
    if (node->closed.get() < 0) return {HidStatus::IoError, kNullHidHandle};
    node->fd = std::move(fd);
    node->access = access;
    node->filter = std::move(*filter);
    std::lock_guard<std::mutex> lock(m_mutex);
    // Handles count up from one past kNullHidHandle and are not reused while the backend lives.
    const HidHandle handle = ++m_lastHandle;
    m_nodes.emplace(handle, std::move(node));
    return {HidStatus::Ok, handle};
  }

  HidStatus SetFeature(HidHandle handle, std::span<const uint8_t> report) override {
    const auto node = Find(handle);
    if (!node) return HidStatus::Gone;
    // The ioctl length field has 14 bits, so at most 16383 bytes can go; larger reports are
    // refused before any call.
    if (report.empty() || report.size() > kMaxIoctlLen) return HidStatus::IoError;
    const int fd = node->fd.get();
    if (::ioctl(fd, HIDIOCSFEATURE(report.size()), report.data()) < 0)
      return StatusFromIoErrno(errno, HungUp(fd));
    return HidStatus::Ok;
  }

  HidResult<size_t> GetFeature(HidHandle handle, std::span<uint8_t> report) override {
    const auto node = Find(handle);
    if (!node) return {HidStatus::Gone, 0};
    if (report.empty() || report.size() > kMaxIoctlLen) return {HidStatus::IoError, 0};
    const int fd = node->fd.get();
    // A non-negative return is the byte count received, report id byte included.
    const int n = ::ioctl(fd, HIDIOCGFEATURE(report.size()), report.data());
    if (n < 0) return {StatusFromIoErrno(errno, HungUp(fd)), 0};
    return {HidStatus::Ok, static_cast<size_t>(n)};
  }

  HidResult<size_t> Read(HidHandle handle, std::span<uint8_t> buffer, uint32_t timeoutMs,
                         HidStopSignal* stop) override {
    const auto node = Find(handle);
    if (!node) return {HidStatus::Gone, 0};
    if (!HasAccess(node->access, HidOpenAccess::Read)) return {HidStatus::AccessDenied, 0};
    // Reports of a node without report ids come without the id byte; it goes in front.
    const size_t skip = node->filter.nodeUsesIds ? 0 : 1;
    // At least one byte must remain after the skipped id byte.
    if (buffer.size() <= skip) return {HidStatus::IoError, 0};

    UniqueFd stopEvent;
    std::optional<HidStopSignal::Subscription> subscription;
    if (stop) {
      stopEvent = UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
      if (stopEvent.get() < 0) return {HidStatus::IoError, 0};
      const int efd = stopEvent.get();
      // The subscription is declared after stopEvent, so it is destroyed first and unsubscribes
      // before the eventfd its callback writes to is closed.
      subscription.emplace(stop, [efd] { SignalEventFd(efd); });
    }

    using Clock = std::chrono::steady_clock;
    const bool forever = timeoutMs == kHidWaitForever;
    // The deadline is fixed once, so reports rejected by the filter do not extend the total wait
    // beyond timeoutMs.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const int fd = node->fd.get();
    for (;;) {
      int wait = -1;
      if (!forever) {
        // Rounding up keeps 0.4 ms left from becoming a 0 ms poll that would return Timeout early;
        // a passed deadline clamps to 0.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        wait = static_cast<int>(std::clamp<int64_t>(left.count(), 0, INT_MAX));
      }
      pollfd fds[3] = {{fd, POLLIN, 0}, {node->closed.get(), POLLIN, 0}, {stopEvent.get(), POLLIN, 0}};
      // The stop entry is polled only when there is a stop signal; otherwise only the node and its
      // close event are.
      const int r = ::poll(fds, stop ? 3 : 2, wait);
      if (r < 0) {
        if (errno == EINTR) continue;
        return {HidStatus::IoError, 0};
      }
      // Checks run in order: stop, then close, then timeout, then data. Stop therefore wins even
      // when a report is ready.
      if (stop && fds[2].revents != 0) return {HidStatus::Stopped, 0};
      if (fds[1].revents != 0) return {HidStatus::Gone, 0};  // closed under the read
      if (r == 0) return {HidStatus::Timeout, 0};
      // Revents without POLLIN here can only be a hang-up or error, with nothing left to read.
      if ((fds[0].revents & POLLIN) == 0) return {HidStatus::Gone, 0};  // hung up, nothing left
      const ssize_t n = ::read(fd, buffer.data() + skip, buffer.size() - skip);
      if (n < 0) {
        // The descriptor is non-blocking, so EAGAIN means the report was gone by the time of the
        // read.
        if (errno == EAGAIN || errno == EINTR) continue;  // taken by another reader
        return {StatusFromIoErrno(errno, HungUp(fd)), 0};
      }
      // A zero-byte read is treated as an I/O error rather than an empty report.
      if (n == 0) return {HidStatus::IoError, 0};
      if (skip) buffer[0] = 0;
      const size_t len = static_cast<size_t>(n) + skip;
      if (node->filter.Accepts(buffer.first(len))) return {HidStatus::Ok, len};
      // A report of another collection of the node: not ours, wait on.
    }
  }

  HidResult<size_t> Write(HidHandle handle, std::span<const uint8_t> report) override {
    const auto node = Find(handle);
    if (!node) return {HidStatus::Gone, 0};
    if (!HasAccess(node->access, HidOpenAccess::Write)) return {HidStatus::AccessDenied, 0};
    if (report.empty()) return {HidStatus::IoError, 0};
    const int fd = node->fd.get();
    ssize_t n;
    do {
      n = ::write(fd, report.data(), report.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0) return {StatusFromIoErrno(errno, HungUp(fd)), 0};
    // A short write is returned as a success with the smaller count.
    return {HidStatus::Ok, static_cast<size_t>(n)};
  }

  void Close(HidHandle handle) override {
    std::shared_ptr<OpenNode> node;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      const auto it = m_nodes.find(handle);
      if (it == m_nodes.end()) return;
      // The node is taken out under the lock and signalled after releasing it; a reader holding
      // its own shared_ptr keeps the descriptors open until it returns.
      node = std::move(it->second);
      m_nodes.erase(it);
    }
    // A read still blocked on the node ends now; the descriptor closes with its last user.
    SignalEventFd(node->closed.get());
  }

 private:
  std::shared_ptr<OpenNode> Find(HidHandle handle) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_nodes.find(handle);
    // The returned copy keeps the node alive for the whole call, even if Close runs meanwhile.
    return it == m_nodes.end() ? nullptr : it->second;
  }

  std::mutex m_mutex;
  HidHandle m_lastHandle = kNullHidHandle;
  std::map<HidHandle, std::shared_ptr<OpenNode>> m_nodes;
};

}  // namespace

std::unique_ptr<HidBackend> CreateHidrawBackend() { return std::make_unique<HidrawBackend>(); }

}  // namespace varnel
