/*
 * Runs the GUI program from its command line to the end of its event loop. RunGui parses the
 * options, checks for a display, blocks the end signals into a signalfd before QApplication
 * exists, runs RunStartup and configures the skin from the primary screen's height. It then picks
 * the device backend (the emulated bus of emulator.json in demo mode, hidraw otherwise, wrapped by
 * a trace when the environment asks), builds the main window, and connects socket notifiers for
 * end signals, hotplug, single-instance requests and the demo's control FIFO to the window's
 * controller. With --screenshot, onReady takes one picture and exits the loop; after the loop the
 * controller is torn down and the FIFO and signalfd are closed.
 */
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

#include <algorithm>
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

// SIGTERM, SIGINT and SIGHUP end the program as Quit does: taken through a signalfd, blocked from the start
// so that one arriving during start-up is not lost.
int BlockEndSignals() {
  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, SIGTERM);
  sigaddset(&mask, SIGINT);
  sigaddset(&mask, SIGHUP);
  // Blocked before QApplication is built, so any thread created later inherits the mask and an end
  // signal only queues on the signalfd instead of taking its default action.
  sigprocmask(SIG_BLOCK, &mask, nullptr);
  // SFD_NONBLOCK lets the read in the notifier's slot return at once when nothing is queued;
  // SFD_CLOEXEC keeps the descriptor out of child processes.
  return signalfd(-1, &mask, SFD_CLOEXEC | SFD_NONBLOCK);
}

// Page 0 and an empty dialog mean none was asked for; an empty screenshot means a normal run.
struct GuiOptions {
  bool demo = false;
  std::string screenshot;
  int page = 0;
  std::string dialog;
};

constexpr const char* kUsage =
    "usage: varnel [--demo] [--screenshot FILE [--page N] [--dialog "
    "progress|msg1|msg2|msg3|msg4|msg5|notify]]\n";

// The options; a problem is named on stderr (nullopt). help: --help was given.
std::optional<GuiOptions> ParseOptions(const QStringList& args, bool* help) {
  GuiOptions o;
  auto bad = [](const std::string& text) -> std::optional<GuiOptions> {
    std::cerr << "varnel: " << text << "\n";
    return std::nullopt;
  };
  for (qsizetype i = 1; i < args.size(); ++i) {
    const std::string a = args[i].toStdString();
    // Example: "-platform offscreen" skips both words, while "-reverse --demo" skips only -reverse
    // because the next argument starts with a dash. A bare "-" has size 1 and falls through to the
    // unknown-option error.
    if (a.size() > 1 && a[0] == '-' && a[1] != '-' && a != "-h") {
      // Qt's own options (-platform NAME, -display D, …) are Qt's.
      if (i + 1 < args.size() && !args[i + 1].startsWith('-')) ++i;
      continue;
    }
    // Returns at once with the options so far, so arguments after --help are never checked, even
    // bad ones.
    if (a == "--help" || a == "-h") {
      *help = true;
      return o;
    }
    if (a == "--demo") {
      o.demo = true;
      continue;
    }
    // Past this line a is one of the three options that take a value; the next argument is taken
    // as that value even if it starts with a dash.
    if (a != "--screenshot" && a != "--page" && a != "--dialog") return bad("unknown option \"" + a + "\"");
    if (i + 1 >= args.size()) return bad(a + " needs a value");
    const std::string v = args[++i].toStdString();
    if (a == "--screenshot") {
      if (v.empty()) return bad("--screenshot needs a file name");
      o.screenshot = v;
    } else if (a == "--page") {
      bool ok = false;
      // toInt fails on non-numbers, so "--page x" and "--page 0" both reach the error; the upper
      // bound is kNaviPages.
      o.page = QString::fromStdString(v).toInt(&ok);
      if (!ok || o.page < 1 || o.page > kNaviPages)
        return bad("--page takes a page number from 1 to " + std::to_string(kNaviPages) + ", not \"" + v + "\"");
    } else {
      static const QStringList kDialogs{"progress", "msg1", "msg2", "msg3", "msg4", "msg5", "notify"};
      if (!kDialogs.contains(QString::fromStdString(v)))
        return bad("--dialog takes " + kDialogs.join('|').toStdString() + ", not \"" + v + "\"");
      o.dialog = v;
    }
  }
  // Checked after the loop so the options may come in any order, e.g. "--page 2 --screenshot
  // a.png" is accepted.
  if ((o.page != 0 || !o.dialog.empty()) && o.screenshot.empty())
    return bad("--page and --dialog go with --screenshot");
  return o;
}

// The interface font: appfont.ttf of the application folder first, else [OPT] FontName.
QFont InterfaceFont(const UiMetrics& m) {
  QString family = QString::fromStdString(gVar.szFontName);
  const std::filesystem::path file = ResolvePath(gVar.appDir, "appfont.ttf");
  // A missing or unreadable appfont.ttf gives -1 and the configured family stays.
  const int id = QFontDatabase::addApplicationFont(QString::fromStdString(file.string()));
  if (id >= 0) {
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (!families.isEmpty()) family = families.first();
  }
  // An empty name or the Windows "MS Shell Dlg" alias becomes DejaVu Sans.
  if (family.isEmpty() || family == "MS Shell Dlg") family = QStringLiteral("DejaVu Sans");
  QFont f(family);
  // One pixel below the metrics' size; a weight of 700 or more is Bold, anything less Normal.
  f.setPixelSize(m.fontPixels - 1);
  f.setWeight(m.fontWeight >= 700 ? QFont::Bold : QFont::Normal);
  f.setStyleStrategy(QFont::PreferAntialias);
  return f;
}

// Draws a top-level window that belongs to the main window into its picture: where it stands over
// the window, or centred when it stands elsewhere.
void PaintOver(QPainter& p, const QWidget& main, QWidget& w) {
  QPixmap pm = w.grab();
  // Both windows are top-level, so their pos() values are screen positions and the difference is
  // the offset inside the main window's picture.
  QPoint at = w.pos() - main.pos();
  // If the grab sticks out of the main picture at all, e.g. a popup shown on another part of the
  // screen, it is drawn centred instead.
  if (!QRect(QPoint(0, 0), main.size()).contains(QRect(at, pm.size())))
    at = QPoint((main.width() - pm.width()) / 2, (main.height() - pm.height()) / 2);
  // A masked window such as the notification popup is clipped to its mask so its cut-out parts do
  // not cover the window; clipping is switched off again afterwards.
  if (!w.mask().isEmpty()) p.setClipRegion(w.mask().translated(at));
  p.drawPixmap(at, pm);
  p.setClipping(false);
}

void TakeScreenshot(CVarnelDlg& dlg, const GuiOptions& o, QtUiPort& port) {
  // A page missing from the navigation order ends the program with code 2 and lists the pages that
  // have buttons, e.g. "pages: 1, 2, 4".
  if (o.page != 0) {
    const std::vector<int>& shown = dlg.Controller().NaviOrder();
    if (std::find(shown.begin(), shown.end(), o.page) == shown.end()) {
      std::string pages;
      for (int p : shown) pages.append(pages.empty() ? "" : ", ").append(std::to_string(p));
      std::cerr << "varnel: page " << o.page << " has no navigation button here (pages: " << pages << ")\n";
      QApplication::exit(2);
      return;
    }
    dlg.Controller().ShowPage(o.page);
  }
  QWidget* extra = nullptr;
  std::unique_ptr<QWidget> own;
  // A progress or message dialog is owned by own and deleted when this function returns; the
  // notification popup is left to dlg.
  if (o.dialog == "progress") {
    auto* p = new CProgressDlg(&dlg);
    p->SetPosition(60);
    p->show();
    own.reset(p);
    extra = p;
  } else if (o.dialog.rfind("msg", 0) == 0) {
    // The digit after "msg" is the mode and the index into kTexts, e.g. msg3 gives mode 3 and
    // "Number of repeats:"; ParseOptions admits only msg1 to msg5, so index 0 is never used.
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
  // Runs the pending events so the page change and the new dialogs are laid out before they are
  // grabbed.
  QApplication::processEvents();
  QPixmap shot = dlg.grab();
  if (extra != nullptr) {
    QPainter p(&shot);
    PaintOver(p, dlg, *extra);
  }
  const bool saved = shot.save(QString::fromStdString(o.screenshot));
  if (!saved) std::cerr << "varnel: cannot write " << o.screenshot << "\n";
  (void)port;
  // Exit code 0 when the file was written, 1 when not; this ends app.exec() in RunGui.
  QApplication::exit(saved ? 0 : 1);
}

// Commands of the demo's control FIFO, one per line: plug NAME, unplug NAME, notify NAME EVENT
// [ARGS] (dpi N, rate N, connection cable|wireless, online on|off), apply, quit.
std::string RunDemoCommand(const std::string& line, EmuBus& bus, CVarnelDlg& dlg) {
  // Splits the line at whitespace, so extra spaces between words do not matter.
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string s; in >> s;) w.push_back(s);
  // A blank line does nothing; an empty return means success and any other text is printed by the
  // caller.
  if (w.empty()) return {};
  if ((w[0] == "plug" || w[0] == "unplug") && w.size() != 2) return w[0] + " needs one device name";
  if ((w[0] == "plug" || w[0] == "unplug") && w.size() == 2) {
    if (!(w[0] == "plug" ? bus.Plug(w[1]) : bus.Unplug(w[1]))) return "no device \"" + w[1] + "\"";
    return {};
  }
  // Words after the event name are Trigger's arguments, e.g. "notify mouse dpi 1600" passes
  // {"1600"}; with fewer than three words the line falls through to the unknown-command text.
  if (w[0] == "notify" && w.size() >= 3)
    return bus.Trigger(w[1], w[2], std::vector<std::string>(w.begin() + 3, w.end()));
  if (w[0] == "apply" && w.size() == 1) {
    // As the user's click, once the command's own handling is over.
    QTimer::singleShot(0, &dlg, [&dlg] {
      dlg.ApplyButton()->click();
      const auto status = dlg.Controller().LastApplyStatus();
      // Indexed by the ApplyStatus value; a status without a value prints "refused".
      static constexpr const char* kStatus[] = {"applied", "failed", "not connected", "switched off",
                                                "dropped"};
      if (status == ApplyStatus::Applied)
        std::cout << "applied" << std::endl;
      else
        std::cout << "varnel: apply: " << (status ? kStatus[static_cast<int>(*status)] : "refused")
                  << std::endl;
    });
    return {};
  }
  if (w[0] == "quit" && w.size() == 1) {
    dlg.Controller().Quit();
    return {};
  }
  // The whole line is echoed so the user sees what was not understood.
  return "unknown command \"" + line +
         "\" (plug NAME, unplug NAME, notify NAME EVENT [ARGS], apply, quit)";
}

}  // namespace

int RunGui(int argc, char** argv) {
  QStringList args;
  // All arguments are kept, Qt's own included, because ParseOptions needs to skip them by itself.
  for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  bool help = false;
  const auto options = ParseOptions(args, &help);
  // Help and option errors are answered before the display check, so they work on a console
  // without a display; option errors exit with 2.
  if (help) {
    std::cout << kUsage;
    return 0;
  }
  if (!options) {
    std::cerr << kUsage;
    return 2;
  }
  // A -platform argument or QT_QPA_PLATFORM counts as a display choice, e.g. -platform offscreen
  // for screenshots without a display.
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr &&
      std::getenv("QT_QPA_PLATFORM") == nullptr && !args.contains("-platform")) {
    std::cerr << "varnel: no display: set DISPLAY or WAYLAND_DISPLAY, or run it under xvfb-run\n";
    return 1;
  }
  // The descriptor is read later through a QSocketNotifier and closed after the event loop.
  const int sigFd = BlockEndSignals();
  QApplication app(argc, argv);
  StartupOptions so;
  if (const char* dir = std::getenv("VARNEL_APP_DIR")) so.appDir = dir;
  if (const char* dir = std::getenv("VARNEL_DATA_DIR")) so.dataDir = dir;
  // The demo's own folder: the private data folder's parent when the demo made it, else a ".demo"
  // folder inside the data folder it was given. It holds the single instance, the log and the
  // control FIFO, so a demo never wakes a running program nor changes folders the user named.
  std::filesystem::path demoDir, madeDir;
  if (options->demo) {
    if (so.dataDir.empty()) {
      const std::filesystem::path base = std::filesystem::temp_directory_path() / "varnel-demo.XXXXXX";
      std::string templ = base.string();
      // mkdtemp replaces the XXXXXX inside templ, which then holds the made folder's name.
      if (mkdtemp(templ.data()) == nullptr) {
        std::cerr << "varnel: cannot make a demo folder: " << std::strerror(errno) << "\n";
        return 1;
      }
      madeDir = templ;
      // The data folder lies inside the made folder, so removing that folder at the end removes
      // the demo's data too.
      so.dataDir = madeDir / "data";
      demoDir = madeDir;
    } else {
      demoDir = so.dataDir / ".demo";
      std::error_code ec;
      std::filesystem::create_directories(demoDir, ec);
    }
    so.instanceFolder = demoDir;
    so.desktopDir = demoDir;
  }
  // A screenshot is taken beside anything else that runs.
  if (!options->screenshot.empty()) so.singleInstance = false;
  // The folder the demo made goes with it.
  struct RemoveMade {
    std::filesystem::path dir;
    // Constructed before the devices and the window, so it is destroyed after them on every later
    // return; dir is empty unless the demo made its folder, and only that folder is removed.
    ~RemoveMade() {
      std::error_code ec;
      if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
  } removeMade{madeDir};
  StartupResult result = RunStartup(so);
  // SecondInstance ends quietly with 0; every outcome other than Ready ends with 1.
  if (result.outcome == StartupResult::Outcome::SecondInstance) return 0;
  if (result.outcome != StartupResult::Outcome::Ready) return 1;

  const QScreen* screen = QGuiApplication::primaryScreen();
  // Without a primary screen the metrics assume a screen height of 800 pixels.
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
    // A missing or invalid emulator.json ends the demo with 1 and the error text.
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
    // If the hotplug source does not start, feed stays null and no hotplug notifier is made below.
    if (udev->Start()) feed = udev.get();
  }
  // backend is null only when CreateHidrawBackend gave none; then the trace wraps GetHidBackend's
  // backend while backendScope stays empty.
  HidBackend& inner = backend != nullptr ? *backend : GetHidBackend();
  std::unique_ptr<HidTrace> trace = MakeHidTraceFromEnv(inner);
  // When the environment asks for a trace, the trace wraps inner and is installed in its place.
  if (trace) backend = trace.get();
  std::optional<ScopedHidBackend> backendScope;
  if (backend != nullptr) backendScope.emplace(*backend);

  CProList profiles(gVar.dataDir);
  CVarnelDlg dlg(profiles, nullptr);
  port.SetMainWindow(&dlg);
  // Hands each progress window the dialog opens to the port.
  dlg.onProgressWindow = [&port](QWidget* w) { port.SetProgressWindow(w); };

  // The desktop session ends (log-off, shut-down): the store is saved as Quit saves it.
  QObject::connect(&app, &QGuiApplication::commitDataRequest, &dlg, [&profiles, &dlg](QSessionManager&) {
    LogPrint("OnQueryEndSession");
    // Saved only when nApplyNow is non-zero and the profiles were loaded, so a session ending
    // before they load writes nothing.
    if (gVar.nApplyNow != 0 && dlg.Controller().ProfilesLoaded()) profiles.Save();
  });
  QSocketNotifier endSignals(sigFd, QSocketNotifier::Read);
  QObject::connect(&endSignals, &QSocketNotifier::activated, &dlg, [&] {
    signalfd_siginfo info{};
    // One signalfd_siginfo per queued signal; a short or failed read, such as when nothing is
    // queued, does nothing.
    if (read(sigFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      LogPrint("Signal %u, quit", info.ssi_signo);
      // Nobody is there to answer a box: what Quit has to say goes to stderr.
      ConsoleUiPort console(false);
      ScopedUiPort quiet(console);
      dlg.Controller().Quit();
    }
  });
  std::unique_ptr<QSocketNotifier> hotplug;
  // Without a feed or with a negative descriptor there is no notifier, and hotplug events are not
  // delivered.
  if (feed != nullptr && feed->Fd() >= 0) {
    hotplug = std::make_unique<QSocketNotifier>(feed->Fd(), QSocketNotifier::Read);
    QObject::connect(hotplug.get(), &QSocketNotifier::activated, &dlg,
                     [&dlg, feed] { DeliverHotplugEvents(*feed, dlg.Controller()); });
  }
  SingleInstance* instance = result.instance.get();
  std::unique_ptr<QSocketNotifier> requests;
  if (instance != nullptr && instance->RequestFd() >= 0) {
    requests = std::make_unique<QSocketNotifier>(instance->RequestFd(), QSocketNotifier::Read);
    // The callback logs each request read; when ReadRequest yields none, the slot does nothing.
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
  std::filesystem::path fifo;
  // Screenshot runs get no FIFO since they end on their own.
  if (options->demo && options->screenshot.empty()) {
    fifo = demoDir / "control";
    // A FIFO left from an earlier run is reused. Opened read-write and nonblocking, the open does
    // not wait for a writer and reads never see end-of-file when a writer closes, so the notifier
    // fires only on data.
    if (::mkfifo(fifo.c_str(), 0600) == 0 || errno == EEXIST)
      controlFd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (controlFd < 0) {
      std::cerr << "varnel: cannot make the control FIFO " << fifo.string() << ": " << std::strerror(errno)
                << " (the demo runs without it)\n";
      fifo.clear();
    } else {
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
        // Reads until the FIFO is empty; bytes after the last newline wait in pending, so a
        // command split across writes still arrives whole, e.g. "unplug mo" then "use\n" runs
        // "unplug mouse".
        while ((n = ::read(controlFd, buf, sizeof buf)) > 0) {
          pending.append(buf, static_cast<size_t>(n));
          for (size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            // emu is set here because the FIFO exists only in demo mode.
            const std::string problem = RunDemoCommand(line, *emu, dlg);
            if (!problem.empty()) std::cout << "varnel: " << problem << std::endl;
          }
        }
      });
    }
  }

  // The screenshot is queued with a zero timer, so it runs from the event loop after onReady
  // returns.
  if (!options->screenshot.empty())
    dlg.onReady = [&] { QTimer::singleShot(0, &dlg, [&] { TakeScreenshot(dlg, *options, port); }); };
  else if (options->demo)
    dlg.onReady = [] { std::cout << "varnel: ready" << std::endl; };
  if (!dlg.Start()) return 1;
  NotifyReady();
  const int rc = app.exec();
  // Teardown runs after the loop and before the notifiers, backend scope, dialog and profile list
  // are destroyed in reverse order of declaration.
  dlg.Controller().Teardown();
  if (controlFd >= 0) {
    close(controlFd);
    ::unlink(fifo.c_str());
  }
  close(sigFd);
  return rc;
}

}  // namespace varnel::ui
