// varnel-uhid DESCRIPTION [--control FIFO] [--break-answer N]
//
// Exposes the emulated devices of DESCRIPTION (the JSON of `varnelctl --emulate`) to the kernel
// as HID devices through /dev/uhid, until SIGINT or SIGTERM, or "quit" on the control FIFO.
// Commands on the control FIFO, one per line: "unplug NAME", "plug NAME", "notify NAME EVENT
// [ARGS]" (an event on the device, as `varnelctl emu notify`), "quit". Progress goes
// to stdout, one line each ("varnel-uhid: ready, 6 uhid devices", "varnel-uhid: unplugged kb1").
#include <CLI/CLI.hpp>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "UhidBridge.h"
#include "emulator/EmuBus.h"

namespace {

void Say(const std::string& line) { std::cout << "varnel-uhid: " << line << std::endl; }

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"varnel-uhid: emulated devices as kernel HID devices through /dev/uhid", "varnel-uhid"};
  std::string description, control;
  size_t breakAnswer = 0;
  app.add_option("DESCRIPTION", description, "emulator description (JSON, as for varnelctl --emulate)")
      ->required();
  app.add_option("--control", control,
                 "FIFO to read commands from (made when missing): unplug NAME, plug NAME, "
                 "notify NAME EVENT [ARGS], quit");
  app.add_option("--break-answer", breakAnswer,
                 "flip the first data byte of the N-th feature answer (a deliberately broken firmware)");
  CLI11_PARSE(app, argc, argv);

  std::string error;
  const std::unique_ptr<varnel::EmuBus> bus = varnel::EmuBus::CreateFromFile(description, &error);
  if (!bus) {
    std::cerr << "varnel-uhid: " << description << ": " << error << "\n";
    return 2;
  }

  int controlFd = -1;
  if (!control.empty()) {
    if (::mkfifo(control.c_str(), 0600) != 0 && errno != EEXIST) {
      std::cerr << "varnel-uhid: cannot make the FIFO " << control << ": " << std::strerror(errno) << "\n";
      return 2;
    }
    // Read-write, so that the FIFO never reads as closed between two writers.
    controlFd = ::open(control.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (controlFd < 0) {
      std::cerr << "varnel-uhid: cannot open " << control << ": " << std::strerror(errno) << "\n";
      return 2;
    }
  }

  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
  const int signalFd = ::signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);

  varnel::UhidBridgeOptions options;
  options.breakAnswer = breakAnswer;
  options.log = Say;
  varnel::UhidBridge bridge(*bus, options);
  if (!bridge.Start(&error)) {
    std::cerr << "varnel-uhid: " << error << "\n";
    return 1;
  }
  Say("ready, " + std::to_string(bridge.DeviceCount()) + " uhid devices");

  std::string pending;  // a control line not ended yet
  for (;;) {
    std::vector<pollfd> fds;
    for (int fd : bridge.Fds()) fds.push_back({fd, POLLIN, 0});
    if (controlFd >= 0) fds.push_back({controlFd, POLLIN, 0});
    if (signalFd >= 0) fds.push_back({signalFd, POLLIN, 0});
    // Models queue input reports on their own (answers to commands are queued while a request
    // is answered, and sent by the Pump that answers it); a short poll sends the rest soon.
    if (::poll(fds.data(), fds.size(), 10) < 0 && errno != EINTR) break;
    if (signalFd >= 0 && (fds.back().revents & POLLIN)) break;
    if (!bridge.Pump(&error)) {
      std::cerr << "varnel-uhid: " << error << "\n";
      return 1;
    }
    if (controlFd >= 0) {
      char buf[512];
      ssize_t n;
      bool quit = false;
      while (!quit && (n = ::read(controlFd, buf, sizeof buf)) > 0) {
        pending.append(buf, static_cast<size_t>(n));
        for (size_t nl; !quit && (nl = pending.find('\n')) != std::string::npos;) {
          const std::string line = pending.substr(0, nl);
          pending.erase(0, nl + 1);
          const std::string problem = bridge.RunCommand(line, &quit);
          if (!problem.empty()) Say("error: " + problem);
        }
      }
      if (quit) break;
    }
  }
  Say("stopped");
  return 0;
}
