/*
 * Starts other programs with posix_spawn, passing our environment, and waits for them with
 * waitpid. Spawn builds the argument vector, with the program path as argv[0], and can set the
 * child's working folder. Wait turns the wait status into an exit code or an error text.
 * RunProgram joins the two synchronously. OpenWithDesktop finds xdg-open on PATH, starts it on the
 * absolute file path, and reaps it on a detached thread.
 */
#include "platform/Process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

#include "platform/Log.h"

// Passed to posix_spawn so the child inherits our environment.
extern char** environ;

namespace varnel {

namespace {

// workDir: the folder the program starts in (empty: ours).
std::optional<pid_t> Spawn(const std::filesystem::path& program,
                           const std::vector<std::string>& args, std::string* error,
                           const std::filesystem::path& workDir = {}) {
  std::vector<std::string> argvStore;
  argvStore.push_back(program.string());
  argvStore.insert(argvStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings of argvStore, which live until this function returns. The list
  // must end with a null pointer.
  for (std::string& a : argvStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  if (!workDir.empty()) ::posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
  pid_t pid = 0;
  // posix_spawn returns the error number instead of setting errno, hence strerror(rc). The program
  // path is used as given, not searched on PATH.
  const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    if (error) *error = std::strerror(rc);
    return std::nullopt;
  }
  return pid;
}

std::optional<int> Wait(pid_t pid, std::string* error) {
  int status = 0;
  // A signal interrupting the wait only restarts it.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      if (error) *error = std::strerror(errno);
      return std::nullopt;
    }
  }
  // A child killed by signal 9 gives nullopt with "ended by signal 9".
  if (!WIFEXITED(status)) {
    if (error) *error = "ended by signal " + std::to_string(WTERMSIG(status));
    return std::nullopt;
  }
  return WEXITSTATUS(status);
}

}  // namespace

std::optional<std::filesystem::path> FindInPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  // Used only when PATH is unset.
  std::string_view rest = path ? path : "/usr/sbin:/usr/bin:/sbin:/bin";
  while (true) {
    const size_t colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    // Empty entries, as in "a::b" or a leading colon, are skipped rather than read as the current
    // folder.
    if (!dir.empty()) {
      std::filesystem::path candidate = std::filesystem::path(dir) / name;
      // Folders are tried in PATH order, and the first executable match wins.
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

std::optional<int> RunProgram(const std::filesystem::path& program,
                              const std::vector<std::string>& args, std::string* error) {
  const auto pid = Spawn(program, args, error);
  if (!pid) return std::nullopt;
  return Wait(*pid, error);
}

bool OpenWithDesktop(const std::filesystem::path& file, std::string* error) {
  const auto opener = FindInPath("xdg-open");
  if (!opener) {
    if (error) *error = "xdg-open is not installed";
    return false;
  }
  std::error_code ec;
  // Made absolute because the opener starts in another working folder, where a relative path would
  // no longer resolve.
  const std::filesystem::path full = std::filesystem::absolute(file, ec);
  if (ec) {
    if (error) *error = ec.message();
    return false;
  }
  // Started in the file's own folder, as an installer expects.
  const auto pid = Spawn(*opener, {full.string()}, error, full.parent_path());
  if (!pid) return false;
  // Logged only once the opener has actually started.
  LogPrint("Open %s", file.c_str());
  // Some openers stay until the program they started ends: reap it without holding anyone up.
  std::thread([p = *pid] {
    std::string why;
    const auto status = Wait(p, &why);
    if (!status) LogPrint("xdg-open failed: %s", why.c_str());
    else if (*status != 0) LogPrint("xdg-open ended with %d", *status);
  }).detach();
  return true;
}

}  // namespace varnel
