/*
 * Prepares what a command runs with. Constructing a Session installs the console UI port for the
 * object's lifetime. Load runs the start-up loading and then picks the HID backend: the emulator
 * when one is given, else hidraw, else the process backend, optionally wrapped by a trace, with
 * the outermost installed. The destructor removes that backend before writing any emulator state.
 */
#include "Session.h"

#include <ostream>

#include "config/AppConfig.h"
#include "hid/HidrawBackend.h"
#include "emulator/EmuBus.h"
#include "platform/Paths.h"

namespace varnel::cli {

Session::Session(const GlobalOptions& g) : m_g(g), m_ui(g.yes), m_scope(m_ui) {}

Session::~Session() {
  // The installed backend is removed first, so the process backend is back in place before the
  // emulator state is written. A save failure is reported only when Load has set m_err.
  m_backendScope.reset();
  if (!m_emu) return;
  std::string error;
  if (!SaveEmuState(*m_emu, EmuStateFile(gVar.dataDir), m_g.emulate, &error) && m_err)
    *m_err << "varnelctl: emulator state not saved: " << error << "\n";
}

bool Session::Load(std::ostream& err) {
  m_err = &err;
  StartupOptions options;
  options.appDir = m_g.appDir.empty() ? DefaultAppDir() : m_g.appDir;
  options.dataDir = m_g.dataDir;
  // A missing data folder is not created by this load.
  options.createDataDir = false;
  options.singleInstance = false;
  m_startup = RunStartup(options);
  if (m_startup.outcome == StartupResult::Outcome::NoAppFolder) {
    err << "varnelctl: application folder not found: " << options.appDir.string() << "\n";
    return false;
  }
  // Other outcomes that are not Ready return false without a message here.
  if (m_startup.outcome != StartupResult::Outcome::Ready) return false;
  return SelectHidBackend(err);
}

bool Session::SelectHidBackend(std::ostream& err) {
  HidBackend* backend = nullptr;
  if (!m_g.emulate.empty()) {
    std::string error;
    m_emu = EmuBus::CreateFromFile(m_g.emulate, &error);
    if (!m_emu) {
      err << "varnelctl: " << m_g.emulate.string() << ": " << error << "\n";
      return false;
    }
    std::string warning;
    LoadEmuState(*m_emu, EmuStateFile(gVar.dataDir), m_g.emulate, &warning);
    if (!warning.empty()) err << "varnelctl: " << warning;
    backend = m_emu.get();
  } else {
    m_hidraw = CreateHidrawBackend();
    backend = m_hidraw.get();  // none in this build: keep the process backend
  }
  // When no backend was created, a trace wraps the process's current backend instead.
  HidBackend& inner = backend ? *backend : GetHidBackend();
  if (!m_g.trace.empty()) {
    m_trace = std::make_unique<HidTrace>(inner, m_g.trace.string());
  } else {
    m_trace = MakeHidTraceFromEnv(inner);
  }
  // A trace that cannot open its file only draws a warning; it is still installed below.
  if (m_trace && !m_trace->IsOpen())
    err << "varnelctl: cannot open the trace file " << m_trace->File() << "\n";
  if (m_trace) backend = m_trace.get();
  // With no emulator, no hidraw backend and no trace, nothing is installed and the process backend
  // stays in use.
  if (backend) m_backendScope.emplace(*backend);
  return true;
}

}  // namespace varnel::cli
