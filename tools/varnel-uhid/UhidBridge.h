#pragma once
// Puts the devices of an emulated bus in front of the kernel's HID stack through uhid: one uhid
// device per USB interface of each emulated device, with that interface's report descriptor,
// the device's ids, version and product string, and a "phys" of "varnel-uhid/<device>/inputN"
// (the "/inputN" suffix names the interface, as on a real USB device). The kernel's feature
// requests (UHID_GET_REPORT, UHID_SET_REPORT) and output reports (UHID_OUTPUT) go to the
// device's firmware model; the input reports the models queue go to the kernel as UHID_INPUT2.
//
// The bridge is not a thread: the owner polls Fds() and calls Pump() (see varnel-uhid's main).
// One uhid file descriptor carries one device; the opener is injectable so that tests can put
// a socket in place of /dev/uhid.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hid/HidBackend.h"
#include "emulator/EmuBus.h"

namespace varnel {

struct UhidBridgeOptions {
  // Opens a new uhid channel (default: /dev/uhid, read-write, non-blocking, close-on-exec);
  // returns the descriptor or -1 with errno set.
  std::function<int()> open;
  // When non-zero, the answer to the breakAnswer-th get-report (counted from 1 over all
  // devices) has every bit of its first data byte flipped: a deliberately broken firmware
  // answer for checks that must notice it.
  size_t breakAnswer = 0;
  // Where progress lines go ("created kb1/1 ...", "unplugged kb1"); may be null.
  std::function<void(const std::string&)> log;
};

class UhidBridge {
 public:
  UhidBridge(EmuBus& bus, UhidBridgeOptions options);
  ~UhidBridge();  // destroys every uhid device it made
  UhidBridge(const UhidBridge&) = delete;
  UhidBridge& operator=(const UhidBridge&) = delete;

  // Creates the uhid devices of every device the bus has plugged in. False with *error when a
  // channel cannot be opened or a device not created (the devices made so far stay).
  bool Start(std::string* error);

  // Unplugs a device (its uhid devices are destroyed, the model loses its volatile state) or
  // plugs it in again (created anew). False with *error for an unknown name or a uhid failure.
  bool Unplug(const std::string& name, std::string* error);
  bool Plug(const std::string& name, std::string* error);

  // One line of the control channel: "unplug NAME", "plug NAME", "notify NAME EVENT [ARGS…]"
  // (an event on the device itself, as `varnelctl emu notify`; its input reports go to the
  // kernel with the next Pump) or "quit" (sets *quit). Blank lines do nothing. An error text
  // for a line that fails or is not understood, empty otherwise.
  std::string RunCommand(const std::string& line, bool* quit);

  // The descriptors to wait on for readability (one per uhid device that exists now).
  std::vector<int> Fds() const;

  // Answers every event that waits on the channels and sends the input reports the models
  // have queued. Never blocks. False with *error when a channel failed (read or write error).
  bool Pump(std::string* error);

  // uhid devices that exist now.
  size_t DeviceCount() const;

 private:
  struct Node;
  bool CreateNode(Node& node, std::string* error);
  void DestroyNode(Node& node);
  bool HandleEvent(Node& node, std::string* error);
  bool SendInput(Node& node, std::string* error);
  void Log(const std::string& line) const;

  EmuBus& m_bus;
  UhidBridgeOptions m_options;
  std::vector<std::unique_ptr<Node>> m_nodes;  // description order
  size_t m_answers = 0;                        // get-report answers given so far
};

}  // namespace varnel
