#pragma once
// What every command starts with: the UI port of the command line, the loaded configuration and
// the process HID backend (the emulator with --emulate, else hidraw; traced with --trace or
// VARNEL_TRACE).
#include <iosfwd>
#include <memory>
#include <optional>

#include "Cli.h"
#include "hid/HidBackend.h"
#include "hid/HidTrace.h"
#include "platform/UiPort.h"
#include "shell/AppStartup.h"

namespace varnel {
class EmuBus;
}

namespace varnel::cli {

class Session {
 public:
  explicit Session(const GlobalOptions& g);
  // With --emulate, saves the emulator's state to its state file (problems go to err).
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Runs the loading part of the start-up (no single-instance check, no folder created) and
  // installs the HID backend for the session. False (with a message on err) when the
  // application folder does not exist or the emulator description cannot be used.
  bool Load(std::ostream& err);

  ConsoleUiPort& ui() { return m_ui; }
  const StartupResult& startup() const { return m_startup; }
  // The emulated bus of --emulate; nullptr without it (or before Load).
  EmuBus* emu() { return m_emu.get(); }

 private:
  bool SelectHidBackend(std::ostream& err);

  const GlobalOptions& m_g;
  ConsoleUiPort m_ui;
  ScopedUiPort m_scope;
  StartupResult m_startup;
  std::ostream* m_err = nullptr;
  // Destroyed in reverse order: the process backend is restored before the backends go.
  std::unique_ptr<EmuBus> m_emu;
  std::unique_ptr<HidBackend> m_hidraw;
  std::unique_ptr<HidTrace> m_trace;
  std::optional<ScopedHidBackend> m_backendScope;
};

}  // namespace varnel::cli
