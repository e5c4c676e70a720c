#include "shell/qt/GuiApp.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>

#include <cstdlib>

#include "platform/Log.h"
#include "platform/ServiceNotify.h"
#include "shell/AppStartup.h"

namespace varnel::ui {

namespace {

// SIGTERM and SIGINT end the program as Quit does: taken through a signalfd, blocked from the start
// so that one arriving during start-up is not lost.
int BlockEndSignals() {
  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, SIGTERM);
  sigaddset(&mask, SIGINT);
  sigprocmask(SIG_BLOCK, &mask, nullptr);
  return signalfd(-1, &mask, SFD_CLOEXEC | SFD_NONBLOCK);
}

}  // namespace

int RunGui(int argc, char** argv) {
  const int sigFd = BlockEndSignals();
  QApplication app(argc, argv);
  StartupOptions options;
  if (const char* dir = std::getenv("VARNEL_APP_DIR")) options.appDir = dir;
  if (const char* dir = std::getenv("VARNEL_DATA_DIR")) options.dataDir = dir;
  StartupResult result = RunStartup(options);
  if (result.outcome == StartupResult::Outcome::SecondInstance) return 0;
  if (result.outcome != StartupResult::Outcome::Ready) return 1;

  QSocketNotifier endSignals(sigFd, QSocketNotifier::Read);
  QObject::connect(&endSignals, &QSocketNotifier::activated, &app, [&] {
    signalfd_siginfo info{};
    if (read(sigFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      LogPrint("Signal %u, quit", info.ssi_signo);
      QApplication::quit();
    }
  });
  SingleInstance* instance = result.instance.get();
  std::unique_ptr<QSocketNotifier> requests;
  if (instance != nullptr && instance->RequestFd() >= 0) {
    requests = std::make_unique<QSocketNotifier>(instance->RequestFd(), QSocketNotifier::Read);
    QObject::connect(requests.get(), &QSocketNotifier::activated, &app, [instance] {
      const auto req = instance->ReadRequest([](const WakeRequest& r) {
        if (r.quit)
          LogPrint("Quit request");
        else
          LogPrint("Wake request: message=%u, wParam=%u, lParam=%u", r.message, r.wParam, r.lParam);
      });
      if (req && req->quit) QApplication::quit();
    });
  }
  NotifyReady();
  const int rc = app.exec();
  close(sigFd);
  return rc;
}

}  // namespace varnel::ui
