// How fast the window comes up and what it costs while it waits: starts `varnel --demo` (the window
// on the emulated devices) under a virtual X server several times and prints
//   - exec → main window mapped (the first frame painted), median and range;
//   - resident memory five seconds after the start;
//   - CPU time used while idle, from 5 s to 10 s after the start.
// Usage: varnel_window_bench [RUNS]   (uses $DISPLAY when set, else starts Xvfb)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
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
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, int outFd,
            int keepFd = -1) {
  std::vector<std::string> env(extraEnv);
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  std::vector<char*> argv, envp;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (outFd >= 0) posix_spawn_file_actions_adddup2(&fa, outFd, keepFd >= 0 ? keepFd : 1);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

// A line from fd within timeoutMs ("" on time-out or end).
std::string ReadLine(int fd, int timeoutMs, std::string& buffer) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    if (const size_t nl = buffer.find('\n'); nl != std::string::npos) {
      std::string line = buffer.substr(0, nl);
      buffer.erase(0, nl + 1);
      return line;
    }
    const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
    if (left <= 0) return {};
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, left) <= 0) return {};
    char buf[256];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return {};
    buffer.append(buf, static_cast<size_t>(n));
  }
}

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
  pid_t xvfb = -1;
  if (display.empty()) {
    int fds[2];
    if (pipe(fds) != 0) return 1;
    xvfb = Spawn({"/usr/bin/Xvfb", "-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"},
                 {}, fds[1], 3);
    close(fds[1]);
    std::string buf;
    const std::string n = ReadLine(fds[0], 10000, buf);
    close(fds[0]);
    if (xvfb < 0 || n.empty()) {
      std::fprintf(stderr, "window bench: cannot start Xvfb\n");
      return 1;
    }
    display = ":" + n;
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
    const pid_t pid = Spawn({varnel, "--demo"},
                            {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb", "VARNEL_REPORT_MAPPED=1",
                             "XDG_RUNTIME_DIR=" + runtime.string()},
                            out[1]);
    close(out[1]);
    std::string buf, line;
    while (!(line = ReadLine(out[0], 20000, buf)).empty() && line.rfind("mapped", 0) != 0) {
    }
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
  if (xvfb > 0) {
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
  }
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
