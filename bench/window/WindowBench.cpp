// How fast the window comes up and what it costs while it waits: starts `varnel --demo` (the window
// on the emulated devices) under a virtual X server several times and prints
//   - exec → main window mapped (the first frame painted), median and range;
//   - resident memory five seconds after the start;
//   - CPU time used while idle, from 5 s to 10 s after the start.
// Usage: varnel_window_bench [RUNS]   (uses $DISPLAY when set, else starts Xvfb)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <optional>
#include <vector>

#include "ProcessSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

long RssKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

// utime + stime of the process, in clock ticks.
long CpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = s.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(s.substr(close + 2));
  std::string f;
  long utime = 0, stime = 0;
  for (int i = 3; fields >> f; ++i) {
    if (i == 14) utime = std::strtol(f.c_str(), nullptr, 10);
    if (i == 15) {
      stime = std::strtol(f.c_str(), nullptr, 10);
      break;
    }
  }
  return utime + stime;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::string varnel = std::string(VARNEL_BUILD_DIR) + "/varnel";
  std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  std::optional<varnel::test::Xvfb> xvfb;
  if (display.empty()) {
    xvfb.emplace();
    display = xvfb->display;
    if (display.empty()) {
      std::fprintf(stderr, "window bench: cannot start Xvfb\n");
      return 1;
    }
  }
  const std::filesystem::path runtime = std::filesystem::temp_directory_path() / ("varnel-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);

  std::vector<double> mapped;
  long rss = -1, idleTicks = -1;
  for (int r = 0; r < runs; ++r) {
    int out[2];
    if (pipe(out) != 0) return 1;
    const auto t0 = Clock::now();
    const pid_t pid = varnel::test::SpawnProgram({varnel, "--demo"},
                            {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb", "VARNEL_REPORT_MAPPED=1",
                             "XDG_RUNTIME_DIR=" + runtime.string()},
                            out[1]);
    close(out[1]);
    std::string buf, line;
    line = varnel::test::ReadLineStartingWith(out[0], "mapped", buf, 20000);
    if (line.rfind("mapped", 0) == 0)
      mapped.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    if (r == 0) {
      std::this_thread::sleep_until(t0 + std::chrono::seconds(5));
      rss = RssKiB(pid);
      const long before = CpuTicks(pid);
      std::this_thread::sleep_until(t0 + std::chrono::seconds(10));
      idleTicks = CpuTicks(pid) - before;
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    close(out[0]);
  }
  xvfb.reset();
  std::filesystem::remove_all(runtime);
  if (mapped.empty()) {
    std::fprintf(stderr, "window bench: the window never reported being mapped\n");
    return 1;
  }
  std::sort(mapped.begin(), mapped.end());
  std::printf("exec -> main window mapped: median %.0f ms (min %.0f, max %.0f, %zu runs; target <= 100 ms)\n",
              mapped[mapped.size() / 2], mapped.front(), mapped.back(), mapped.size());
  std::printf("resident memory 5 s after start: %.1f MiB (target <= 48 MiB)\n", static_cast<double>(rss) / 1024.0);
  std::printf("CPU while idle, 5 s to 10 s after start: %.0f ms\n",
              static_cast<double>(idleTicks) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK)));
  return 0;
}
