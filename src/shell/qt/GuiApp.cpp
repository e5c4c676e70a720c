#include "shell/qt/GuiApp.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QFontDatabase>
#include <QPainter>
#include <QScreen>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>

#include "config/AppConfig.h"
#include "controls/UiScale.h"
#include "controls/qt/MsgDlg.h"
#include "controls/qt/PngBtn.h"
#include "controls/qt/QtUiPort.h"
#include "controls/qt/Skin.h"
#include "device/HotplugEvents.h"
#include "emulator/EmuBus.h"
#include "hid/HidTrace.h"
#include "hid/HidrawBackend.h"
#include "hid/HotplugSource.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/ServiceNotify.h"
#include "shell/AppStartup.h"
#include "shell/qt/NotifyDlg.h"
#include "shell/qt/ProgressDlg.h"
#include "shell/qt/VarnelDlg.h"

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

struct GuiOptions {
  bool demo = false;
  std::string screenshot;
  int page = 0;
  std::string dialog;
};

constexpr const char* kUsage =
    "usage: varnel [--demo] [--screenshot FILE [--page N] [--dialog "
    "progress|msg1|msg2|msg3|msg4|msg5|notify]]\n";

std::optional<GuiOptions> ParseOptions(const QStringList& args) {
  GuiOptions o;
  for (qsizetype i = 1; i < args.size(); ++i) {
    const QString& a = args[i];
    auto value = [&]() -> std::optional<QString> {
      if (i + 1 >= args.size()) return std::nullopt;
      return args[++i];
    };
    if (a == "--demo") {
      o.demo = true;
    } else if (a == "--screenshot") {
      const auto v = value();
      if (!v) return std::nullopt;
      o.screenshot = v->toStdString();
    } else if (a == "--page") {
      const auto v = value();
      bool ok = false;
      o.page = v ? v->toInt(&ok) : 0;
      if (!ok || o.page < 1 || o.page > kNaviPages) return std::nullopt;
    } else if (a == "--dialog") {
      const auto v = value();
      static const QStringList kDialogs{"progress", "msg1", "msg2", "msg3", "msg4", "msg5", "notify"};
      if (!v || !kDialogs.contains(*v)) return std::nullopt;
      o.dialog = v->toStdString();
    } else {
      std::cerr << "varnel: unknown option \"" << a.toStdString() << "\"\n";
      return std::nullopt;
    }
  }
  if ((o.page != 0 || !o.dialog.empty()) && o.screenshot.empty()) return std::nullopt;
  return o;
}

// The interface font: appfont.ttf of the application folder first, else [OPT] FontName.
QFont InterfaceFont(const UiMetrics& m) {
  QString family = QString::fromStdString(gVar.szFontName);
  const std::filesystem::path file = ResolvePath(gVar.appDir, "appfont.ttf");
  const int id = QFontDatabase::addApplicationFont(QString::fromStdString(file.string()));
  if (id >= 0) {
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (!families.isEmpty()) family = families.first();
  }
  if (family.isEmpty() || family == "MS Shell Dlg") family = QStringLiteral("DejaVu Sans");
  QFont f(family);
  f.setPixelSize(m.fontPixels - 1);
  f.setWeight(m.fontWeight >= 700 ? QFont::Bold : QFont::Normal);
  f.setStyleStrategy(QFont::PreferAntialias);
  return f;
}

// Draws a top-level window that belongs to the main window into its picture: where it stands over
// the window, or centred when it stands elsewhere.
void PaintOver(QPainter& p, const QWidget& main, QWidget& w) {
  QPixmap pm = w.grab();
  QPoint at = w.pos() - main.pos();
  if (!QRect(QPoint(0, 0), main.size()).contains(QRect(at, pm.size())))
    at = QPoint((main.width() - pm.width()) / 2, (main.height() - pm.height()) / 2);
  if (!w.mask().isEmpty()) p.setClipRegion(w.mask().translated(at));
  p.drawPixmap(at, pm);
  p.setClipping(false);
}

void TakeScreenshot(CVarnelDlg& dlg, const GuiOptions& o, QtUiPort& port) {
  if (o.page != 0) dlg.Controller().ShowPage(o.page);
  QWidget* extra = nullptr;
  std::unique_ptr<QWidget> own;
  if (o.dialog == "progress") {
    auto* p = new CProgressDlg(&dlg);
    p->SetPosition(60);
    p->show();
    own.reset(p);
    extra = p;
  } else if (o.dialog.rfind("msg", 0) == 0) {
    const int mode = o.dialog.back() - '0';
    static const char* kTexts[] = {"", "The settings were written to the mouse.",
                                   "Name of the new profile:", "Number of repeats:",
                                   "Press the key combination:", "Delete the selected profile?"};
    auto* m = new CMsgDlg(&dlg, static_cast<MsgMode>(mode), kTexts[mode],
                          QString::fromStdString(gVar.pszTitle));
    if (mode == 2) m->SetText(QStringLiteral("Arena"));
    if (mode == 3) m->SetText(QStringLiteral("3"));
    if (mode == 4) m->SetShowModifierBoxes(true);
    m->show();
    own.reset(m);
    extra = m;
  } else if (o.dialog == "notify") {
    dlg.ShowNotify("DPI-3", "", "1600", "1000 Hz");
    extra = dlg.Notify();
  }
  QApplication::processEvents();
  QPixmap shot = dlg.grab();
  if (extra != nullptr) {
    QPainter p(&shot);
    PaintOver(p, dlg, *extra);
  }
  const bool saved = shot.save(QString::fromStdString(o.screenshot));
  if (!saved) std::cerr << "varnel: cannot write " << o.screenshot << "\n";
  (void)port;
  QApplication::exit(saved ? 0 : 1);
}

// Commands of the demo's control FIFO, one per line: plug NAME, unplug NAME, notify NAME EVENT
// [ARGS] (dpi N, rate N, connection cable|wireless, online on|off), apply, quit.
std::string RunDemoCommand(const std::string& line, EmuBus& bus, CVarnelDlg& dlg) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string s; in >> s;) w.push_back(s);
  if (w.empty()) return {};
  if ((w[0] == "plug" || w[0] == "unplug") && w.size() == 2) {
    if (!(w[0] == "plug" ? bus.Plug(w[1]) : bus.Unplug(w[1]))) return "no device \"" + w[1] + "\"";
    return {};
  }
  if (w[0] == "notify" && w.size() >= 3)
    return bus.Trigger(w[1], w[2], std::vector<std::string>(w.begin() + 3, w.end()));
  if (w[0] == "apply" && w.size() == 1) {
    // As the user's click, once the command's own handling is over.
    QTimer::singleShot(0, &dlg, [&dlg] {
      dlg.ApplyButton()->click();
      std::cout << "applied" << std::endl;
    });
    return {};
  }
  if (w[0] == "quit" && w.size() == 1) {
    dlg.Controller().Quit();
    return {};
  }
  return "unknown command \"" + line +
         "\" (plug NAME, unplug NAME, notify NAME EVENT [ARGS], apply, quit)";
}

}  // namespace

int RunGui(int argc, char** argv) {
  const int sigFd = BlockEndSignals();
  QApplication app(argc, argv);
  const auto options = ParseOptions(QApplication::arguments());
  if (!options) {
    std::cerr << kUsage;
    return 2;
  }
  StartupOptions so;
  if (const char* dir = std::getenv("VARNEL_APP_DIR")) so.appDir = dir;
  if (const char* dir = std::getenv("VARNEL_DATA_DIR")) so.dataDir = dir;
  if (options->demo) {
    // A private data folder, its own single instance and its own log folder: a demo never touches
    // the user's profiles nor wakes a running program.
    if (so.dataDir.empty()) {
      const std::filesystem::path base = std::filesystem::temp_directory_path() / "varnel-demo.XXXXXX";
      std::string templ = base.string();
      if (mkdtemp(templ.data()) == nullptr) {
        std::cerr << "varnel: cannot make a demo folder: " << std::strerror(errno) << "\n";
        return 1;
      }
      so.dataDir = std::filesystem::path(templ) / "data";
    }
    so.instanceFolder = so.dataDir.parent_path();
    so.desktopDir = so.dataDir.parent_path();
  }
  StartupResult result = RunStartup(so);
  if (result.outcome == StartupResult::Outcome::SecondInstance) return 0;
  if (result.outcome != StartupResult::Outcome::Ready) return 1;

  const QScreen* screen = QGuiApplication::primaryScreen();
  const UiMetrics metrics = ComputeUiMetrics(screen ? screen->geometry().height() : 800, gVar.byFontSize);
  LogPrint("xScreen=%d, yScreen=%d", screen ? screen->geometry().width() : 0,
           screen ? screen->geometry().height() : 0);
  Skin::Get().Configure(SkinDir(), ResolvePath(gVar.appDir, "skins"), metrics);
  Skin::Get().SetFont(InterfaceFont(metrics));
  QApplication::setFont(Skin::Get().Font());

  QtUiPort port;
  ScopedUiPort portScope(port);
  if (!options->screenshot.empty()) port.SetAutoAnswer(false);

  // Devices: the emulated ones of the model folder in demo mode, else hidraw; traced on request.
  std::unique_ptr<EmuBus> emu;
  std::unique_ptr<HidBackend> hidraw;
  std::unique_ptr<HotplugSource> udev;
  HotplugFeed* feed = nullptr;
  HidBackend* backend = nullptr;
  if (options->demo) {
    std::string error;
    const std::filesystem::path desc = ResolvePath(gVar.appDir, "emulator.json");
    emu = EmuBus::CreateFromFile(desc, &error);
    if (!emu) {
      std::cerr << "varnel: " << desc.string() << ": " << error << "\n";
      return 1;
    }
    backend = emu.get();
    feed = &emu->Hotplug();
  } else {
    hidraw = CreateHidrawBackend();
    backend = hidraw.get();
    udev = std::make_unique<HotplugSource>();
    if (udev->Start()) feed = udev.get();
  }
  HidBackend& inner = backend != nullptr ? *backend : GetHidBackend();
  std::unique_ptr<HidTrace> trace = MakeHidTraceFromEnv(inner);
  if (trace) backend = trace.get();
  std::optional<ScopedHidBackend> backendScope;
  if (backend != nullptr) backendScope.emplace(*backend);

  CProList profiles(gVar.dataDir);
  CVarnelDlg dlg(profiles, nullptr);
  port.SetMainWindow(&dlg);
  dlg.onProgressWindow = [&port](QWidget* w) { port.SetProgressWindow(w); };

  // The desktop session ends (log-off, shut-down): the store is saved as Quit saves it.
  QObject::connect(&app, &QGuiApplication::commitDataRequest, &dlg, [&profiles, &dlg](QSessionManager&) {
    LogPrint("OnQueryEndSession");
    if (gVar.nApplyNow != 0 && dlg.Controller().ProfilesLoaded()) profiles.Save();
  });
  QSocketNotifier endSignals(sigFd, QSocketNotifier::Read);
  QObject::connect(&endSignals, &QSocketNotifier::activated, &dlg, [&] {
    signalfd_siginfo info{};
    if (read(sigFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      LogPrint("Signal %u, quit", info.ssi_signo);
      dlg.Controller().Quit();
    }
  });
  std::unique_ptr<QSocketNotifier> hotplug;
  if (feed != nullptr && feed->Fd() >= 0) {
    hotplug = std::make_unique<QSocketNotifier>(feed->Fd(), QSocketNotifier::Read);
    QObject::connect(hotplug.get(), &QSocketNotifier::activated, &dlg,
                     [&dlg, feed] { DeliverHotplugEvents(*feed, dlg.Controller()); });
  }
  SingleInstance* instance = result.instance.get();
  std::unique_ptr<QSocketNotifier> requests;
  if (instance != nullptr && instance->RequestFd() >= 0) {
    requests = std::make_unique<QSocketNotifier>(instance->RequestFd(), QSocketNotifier::Read);
    QObject::connect(requests.get(), &QSocketNotifier::activated, &dlg, [instance, &dlg] {
      const auto req = instance->ReadRequest([](const WakeRequest& r) {
        if (r.quit)
          LogPrint("Quit request");
        else
          LogPrint("Wake request: message=%u, wParam=%u, lParam=%u", r.message, r.wParam, r.lParam);
      });
      if (!req) return;
      if (req->quit)
        dlg.Controller().Quit();
      else
        dlg.Controller().OnConfig();  // as a left click on the tray icon
    });
  }
  // The demo's control FIFO.
  int controlFd = -1;
  std::unique_ptr<QSocketNotifier> control;
  std::string pending;
  if (options->demo && options->screenshot.empty()) {
    const std::filesystem::path fifo = so.dataDir.parent_path() / "control";
    if (::mkfifo(fifo.c_str(), 0600) == 0 || errno == EEXIST)
      controlFd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (controlFd >= 0) {
      std::cout << "varnel: demo on the emulated devices of " << gVar.appDir.string()
                << "/emulator.json, data folder " << gVar.dataDir.string() << "\n"
                << "varnel: act on them with: echo 'unplug mouse' > " << fifo.string()
                << "   (plug NAME, unplug NAME, notify NAME dpi N|rate N|connection "
                   "cable|wireless|online on|off, apply, quit)"
                << std::endl;
      control = std::make_unique<QSocketNotifier>(controlFd, QSocketNotifier::Read);
      QObject::connect(control.get(), &QSocketNotifier::activated, &dlg, [&] {
        char buf[512];
        ssize_t n;
        while ((n = ::read(controlFd, buf, sizeof buf)) > 0) {
          pending.append(buf, static_cast<size_t>(n));
          for (size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            const std::string problem = RunDemoCommand(line, *emu, dlg);
            if (!problem.empty()) std::cout << "varnel: " << problem << std::endl;
          }
        }
      });
    }
  }

  if (!options->screenshot.empty())
    dlg.onReady = [&] { QTimer::singleShot(0, &dlg, [&] { TakeScreenshot(dlg, *options, port); }); };
  else if (options->demo)
    dlg.onReady = [] { std::cout << "varnel: ready" << std::endl; };
  if (!dlg.Start()) return 1;
  NotifyReady();
  const int rc = app.exec();
  dlg.Controller().Teardown();
  if (controlFd >= 0) close(controlFd);
  close(sigFd);
  return rc;
}

}  // namespace varnel::ui
