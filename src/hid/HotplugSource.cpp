/*
 * Receives hidraw arrivals and removals and hands them to a poll loop as HotplugEvents.
 * HotplugSource keeps a libudev context and netlink monitor in Impl. Start creates them, Fd
 * exposes the monitor's socket, and Drain copies each received device's properties into a map that
 * DecodeHotplugEvent turns into an event or drops. Until Start succeeds, Fd gives -1 and Drain
 * gives nothing. HotplugQueue keeps pushed events behind a mutex and signals them through an
 * eventfd counter.
 */
#include "hid/HotplugSource.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <libudev.h>
#include <unistd.h>

#include "hid/HidrawSysfs.h"

namespace varnel {

std::optional<HotplugEvent> DecodeHotplugEvent(const std::map<std::string, std::string>& props) {
  auto get = [&props](const char* key) -> std::string_view {
    const auto it = props.find(key);
    return it == props.end() ? std::string_view{} : std::string_view(it->second);
  };
  if (get("SUBSYSTEM") != "hidraw") return std::nullopt;
  HotplugEvent ev;
  const std::string_view action = get("ACTION");
  if (action == "add")
    ev.action = HotplugAction::Arrival;
  else if (action == "remove")
    ev.action = HotplugAction::Removal;
  else
    return std::nullopt;

  const std::string_view devpath = get("DEVPATH");
  std::optional<HidBusIds> ids = ParseHidId(get("HID_ID"));
  // A missing or malformed HID_ID falls back to the hid device name inside DEVPATH.
  if (!ids) ids = HidIdsFromDevPath(devpath);
  if (!ids) return std::nullopt;
  ev.vendorId = ids->vendorId;
  ev.productId = ids->productId;

  // udevd gives "/dev/hidraw3", the kernel "hidraw3"; without DEVNAME the node is named after
  // the device.
  std::string_view name = get("DEVNAME");
  if (name.empty()) {
    const size_t slash = devpath.rfind('/');
    // ".../0003:24AE:1234.0007/hidraw/hidraw3" gives "hidraw3" here, and the path below becomes
    // "/dev/hidraw3".
    name = slash == std::string_view::npos ? devpath : devpath.substr(slash + 1);
  }
  if (name.empty()) return std::nullopt;
  ev.path = name.front() == '/' ? std::string(name) : "/dev/" + std::string(name);
  return ev;
}

struct HotplugSource::Impl {
  udev* u = nullptr;
  udev_monitor* monitor = nullptr;
  const char* source = "";

  ~Impl() { Close(); }
  // Unrefs the monitor before its udev context and clears every field, so a second Close (Stop,
  // then the destructor) does nothing.
  void Close() {
    if (monitor) udev_monitor_unref(monitor);
    if (u) udev_unref(u);
    monitor = nullptr;
    u = nullptr;
    source = "";
  }
};

HotplugSource::HotplugSource() : m_impl(std::make_unique<Impl>()) {}
HotplugSource::~HotplugSource() = default;

bool HotplugSource::Start(HotplugSourceKind kind) {
  // Stopping first releases any earlier monitor, so a restart never keeps two.
  Stop();
  if (kind == HotplugSourceKind::Auto)
    kind = ::access("/run/udev/control", F_OK) == 0 ? HotplugSourceKind::Udev
                                                    : HotplugSourceKind::Kernel;
  Impl& m = *m_impl;
  m.source = kind == HotplugSourceKind::Udev ? "udev" : "kernel";
  m.u = udev_new();
  if (m.u) m.monitor = udev_monitor_new_from_netlink(m.u, m.source);
  // The subsystem filter applies to udevd's messages; kernel messages are checked in Drain.
  if (!m.monitor || udev_monitor_filter_add_match_subsystem_devtype(m.monitor, "hidraw", nullptr) < 0 ||
      udev_monitor_enable_receiving(m.monitor) < 0) {
    // Failure leaves Impl empty, so Fd() is -1 and SourceName() is "" again.
    m.Close();
    return false;
  }
  return true;
}

void HotplugSource::Stop() { m_impl->Close(); }

int HotplugSource::Fd() const {
  return m_impl->monitor ? udev_monitor_get_fd(m_impl->monitor) : -1;
}

const char* HotplugSource::SourceName() const { return m_impl->source; }

std::vector<HotplugEvent> HotplugSource::Drain() {
  std::vector<HotplugEvent> events;
  if (!m_impl->monitor) return events;
  // The monitor's socket does not block: receiving ends when nothing is left.
  while (udev_device* dev = udev_monitor_receive_device(m_impl->monitor)) {
    std::map<std::string, std::string> props;
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_device_get_properties_list_entry(dev)) {
      const char* value = udev_list_entry_get_value(entry);
      props[udev_list_entry_get_name(entry)] = value ? value : "";
    }
    auto put = [&props](const char* key, const char* value) {
      if (value) props[key] = value;
    };
    // Values the device reports directly override the copied properties, but only when they are
    // not null.
    put("ACTION", udev_device_get_action(dev));
    put("SUBSYSTEM", udev_device_get_subsystem(dev));
    put("DEVPATH", udev_device_get_devpath(dev));
    put("DEVNAME", udev_device_get_devnode(dev));
    // The map holds copies of every string, so the device can be released before decoding.
    udev_device_unref(dev);
    if (auto ev = DecodeHotplugEvent(props)) events.push_back(std::move(*ev));
  }
  return events;
}

// When eventfd fails, m_fd stays -1: Push still queues events, but there is nothing to poll.
HotplugQueue::HotplugQueue() : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

HotplugQueue::~HotplugQueue() {
  if (m_fd >= 0) ::close(m_fd);
}

void HotplugQueue::Push(HotplugEvent event) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_events.push_back(std::move(event));
  if (m_fd >= 0) {
    const uint64_t one = 1;
    // Adds one to the eventfd counter, which makes Fd() readable.
    [[maybe_unused]] const ssize_t n = ::write(m_fd, &one, sizeof one);
  }
}

std::vector<HotplugEvent> HotplugQueue::Drain() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_fd >= 0) {
    uint64_t count = 0;
    // Reading resets the counter to zero. Because Push takes the same lock, the fd stays readable
    // while events wait. On an empty queue the nonblocking read simply fails.
    [[maybe_unused]] const ssize_t n = ::read(m_fd, &count, sizeof count);
  }
  std::vector<HotplugEvent> out;
  out.swap(m_events);
  return out;
}

}  // namespace varnel
