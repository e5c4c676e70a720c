#pragma once
// Arrival and removal of hidraw devices, from a libudev monitor.
//
// The source is a pollable file descriptor, not a thread: the owner watches Fd() for
// readability (poll, or a socket notifier in the GUI's event loop) and calls Drain(), which
// returns the events that have come in without ever blocking. Events are decoded from the
// uevent's own properties (DEVPATH names the hid device "BBBB:VVVV:PPPP.NNNN"), so a removal
// carries the vendor and product id although the device has left sysfs by then.
//
// The monitor listens to udevd's "udev" events (sent once the rules have run, so the node's
// permissions are final) when udevd runs, and to the kernel's own "kernel" events otherwise
// (no /run/udev/control: containers, a bare VM), where "udev" events would never come.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace varnel {

enum class HotplugAction { Arrival, Removal };

struct HotplugEvent {
  HotplugAction action = HotplugAction::Arrival;
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  std::string path;  // the hidraw node, "/dev/hidraw3"; interface paths start with it
  bool operator==(const HotplugEvent&) const = default;
};

// The event of one uevent (its properties: ACTION, SUBSYSTEM, DEVPATH, DEVNAME, ...): "add" is
// an arrival and "remove" a removal of a hidraw device; nullopt for other actions, other
// subsystems, and a device path without a hid device in it.
std::optional<HotplugEvent> DecodeHotplugEvent(const std::map<std::string, std::string>& props);

// Where the arrival and removal of HID devices come from: the libudev monitor below, or an
// in-process queue (the emulated bus's plug and unplug). The owner watches Fd() for readability
// (poll, or a socket notifier in the GUI's event loop) and calls Drain(), which never blocks.
class HotplugFeed {
 public:
  virtual ~HotplugFeed() = default;
  virtual int Fd() const = 0;
  virtual std::vector<HotplugEvent> Drain() = 0;
};

// A feed that others push events into, from any thread; its Fd() is readable while events wait.
class HotplugQueue final : public HotplugFeed {
 public:
  HotplugQueue();
  ~HotplugQueue() override;
  HotplugQueue(const HotplugQueue&) = delete;
  HotplugQueue& operator=(const HotplugQueue&) = delete;

  void Push(HotplugEvent event);
  int Fd() const override { return m_fd; }
  std::vector<HotplugEvent> Drain() override;

 private:
  int m_fd = -1;
  std::mutex m_mutex;
  std::vector<HotplugEvent> m_events;
};

enum class HotplugSourceKind { Auto, Udev, Kernel };

class HotplugSource final : public HotplugFeed {
 public:
  HotplugSource();
  ~HotplugSource() override;
  HotplugSource(const HotplugSource&) = delete;
  HotplugSource& operator=(const HotplugSource&) = delete;

  // Starts listening (again, when already started). Auto picks "udev" when udevd runs and
  // "kernel" otherwise. False when no monitor could be made (then Fd() is -1).
  bool Start(HotplugSourceKind kind = HotplugSourceKind::Auto);
  void Stop();

  int Fd() const override;         // readable when events wait; -1 when not started
  const char* SourceName() const;  // "udev", "kernel", or "" when not started

  // Every event received since the last call, in order; never blocks.
  std::vector<HotplugEvent> Drain() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace varnel
