/*
 * Lets only one instance per name run. Acquire takes an exclusive flock on <name>.lock in a
 * private per-user folder, and the holder then listens on <name>.sock there for one-line requests.
 * A later instance that finds the lock held sends a wake request through Send and reports
 * AlreadyExists, with the first instance's pid when it answered. The holder serves clients through
 * ReadRequest, one waiting client per call. Close removes the socket file only if it is still the
 * one it bound, and then releases the lock.
 */
#include "platform/SingleInstance.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string_view>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/Log.h"
#include "platform/NumberText.h"

namespace varnel {

namespace fs = std::filesystem;

namespace {

// Wake protocol on the socket: one request line from the client, one answer line back.
//   "WAKE <message> <wParam> <lParam>\n"  show the first instance (tray callback)
//   "QUIT\n"                              ask the first instance to end
//   answer "OK <pid>\n", or "ERR\n" for a request that is not understood.
constexpr size_t kMaxLine = 64;
// This single deadline covers both sending the request and reading the answer.
constexpr int kSendTimeoutMs = 2000;  // how long a second instance waits for the answer

using SteadyClock = std::chrono::steady_clock;

// Makes sure dir exists as a folder of ours that nobody else can enter (mode 0700); returns 0
// or an errno value. A folder of another user (or a symbolic link) is refused.
int EnsurePrivateFolder(const fs::path& dir) {
  // InstanceFolder returns an empty path on failure, which fails here.
  if (dir.empty()) return ENOENT;
  // An existing path is accepted here and checked below.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  struct stat st {};
  // lstat does not follow links, so a symbolic link fails the directory test.
  if (::lstat(dir.c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  if (st.st_uid != ::geteuid()) return EACCES;
  // An existing folder with a looser mode, such as 0755, is tightened to 0700. Only the permission
  // bits are compared.
  if ((st.st_mode & 0777) != 0700 && ::chmod(dir.c_str(), 0700) != 0) return errno;
  return 0;
}

bool MakeAddress(const fs::path& path, sockaddr_un* addr) {
  const std::string& s = path.native();
  // sun_path must also hold the terminator, so a path of sizeof(sun_path) bytes or more is
  // refused.
  if (s.size() >= sizeof(addr->sun_path)) return false;
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  std::memcpy(addr->sun_path, s.c_str(), s.size() + 1);
  return true;
}

fs::path SocketPath(const fs::path& folder, const std::string& name) {
  return folder / (name + ".sock");
}

// Waits until fd is ready for events or the deadline has passed.
bool WaitFd(int fd, short events, SteadyClock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                            SteadyClock::now());
    // A passed deadline becomes 0, so poll checks readiness once instead of blocking. A negative
    // timeout would wait forever.
    const int ms = left.count() > 0 ? static_cast<int>(left.count()) : 0;
    pollfd p{fd, events, 0};
    const int r = ::poll(&p, 1, ms);
    if (r > 0) return true;
    if (r == 0) return false;
    // After EINTR the loop recomputes the time left.
    if (errno != EINTR) return false;
  }
}

bool SendAll(int fd, std::string_view data, SteadyClock::time_point deadline) {
  while (!data.empty()) {
    // MSG_NOSIGNAL makes a closed peer give EPIPE instead of SIGPIPE ending the process.
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n > 0) {
      data.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // On the non-blocking socket, EAGAIN waits for room until the deadline. A zero-byte send or
    // any other error fails.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitFd(fd, POLLOUT, deadline))
      continue;
    return false;
  }
  return true;
}

// One line (without its '\n') of at most kMaxLine bytes; nullopt on time-out, end of stream or
// a longer line.
std::optional<std::string> ReadLine(int fd, SteadyClock::time_point deadline) {
  std::string line;
  for (;;) {
    char buf[kMaxLine];
    // Each direction carries one line, so bytes after the first newline in the buffer are
    // discarded.
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n > 0) {
      for (ssize_t i = 0; i < n; ++i) {
        if (buf[i] == '\n') return line;
        // 64 bytes before the newline are accepted. A 65th byte fails.
        if (line.size() >= kMaxLine) return std::nullopt;
        line += buf[i];
      }
      continue;
    }
    // The peer closed the connection before a newline, so even a partial line is dropped.
    if (n == 0) return std::nullopt;
    if (errno == EINTR) continue;
    if ((errno == EAGAIN || errno == EWOULDBLOCK) && WaitFd(fd, POLLIN, deadline)) continue;
    return std::nullopt;
  }
}

// A decimal number that fits 32 bits, nothing else.
bool ParseU32(std::string_view s, uint32_t* out) {
  const auto v = ParseUnsigned32(s, NumberStyle::Decimal);
  if (v) *out = *v;
  return v.has_value();
}

// "WAKE 1 2 3" sets message 1, wParam 2 and lParam 3. "WAKE 1 2" fails on the second field, which
// lacks its space. "WAKE 1 2 3 4" fails because the last field still has one. "WAKE 1  2 3" fails
// on the empty field.
std::optional<WakeRequest> ParseRequest(std::string_view line) {
  WakeRequest req;
  // Only the exact text "QUIT" matches, and the number fields keep their defaults.
  if (line == "QUIT") {
    req.quit = true;
    return req;
  }
  if (line.substr(0, 5) != "WAKE ") return std::nullopt;
  line.remove_prefix(5);
  uint32_t* fields[] = {&req.message, &req.wParam, &req.lParam};
  for (size_t i = 0; i < 3; ++i) {
    const size_t sp = line.find(' ');
    const bool last = i == 2;
    if (last != (sp == std::string_view::npos)) return std::nullopt;
    if (!ParseU32(line.substr(0, sp), fields[i])) return std::nullopt;
    if (!last) line.remove_prefix(sp + 1);
  }
  return req;
}

}  // namespace

std::string MutexNameFor(int msFw, int kbFw, uint16_t msPid, uint16_t kbPid) {
  char name[64];
  // msFw 1, kbFw 0 and msPid 0x1A2B give "MUTEX_QX_MS_1A2B". msFw 0, kbFw 2 and kbPid 0xC give
  // "MUTEX_QX_KB_000C_02". Both zero or both nonzero give the fixed combined name.
  if (msFw != 0 && kbFw == 0)
    std::snprintf(name, sizeof name, "MUTEX_QX_MS_%04X", static_cast<unsigned>(msPid));
  else if (msFw == 0 && kbFw != 0)
    std::snprintf(name, sizeof name, "MUTEX_QX_KB_%04X_%02X", static_cast<unsigned>(kbPid),
                  static_cast<unsigned>(kbFw));
  else
    std::snprintf(name, sizeof name, "MUTEX_QX_COMBO8948");
  return name;
}

fs::path InstanceFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // The runtime folder must be absolute and an existing directory. If the private subfolder there
  // cannot be made, the result is empty, with no fallback to /tmp.
  if (runtime && runtime[0] == '/') {
    struct stat st {};
    if (::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode)) {
      const fs::path dir = fs::path(runtime) / "varnel";
      return EnsurePrivateFolder(dir) == 0 ? dir : fs::path();
    }
  }
  const fs::path dir = "/tmp/varnel-" + std::to_string(::geteuid());
  // The per-uid folder under /tmp is used when XDG_RUNTIME_DIR is unset or unusable.
  return EnsurePrivateFolder(dir) == 0 ? dir : fs::path();
}

SingleInstance::SingleInstance(std::string mutexName, fs::path folder)
    : m_name(std::move(mutexName)), m_folder(std::move(folder)) {}

SingleInstance::~SingleInstance() { Close(); }

SingleInstance::Result SingleInstance::Acquire() {
  // A repeated call while holding the lock returns First without checking again.
  if (m_lockFd >= 0) return Result::First;
  m_err = 0;
  m_firstPid = 0;
  if (m_folder.empty()) {
    m_err = EACCES;  // no private folder could be made
    return Result::Failed;
  }
  if (const int err = EnsurePrivateFolder(m_folder)) {
    m_err = err;
    return Result::Failed;
  }

  const fs::path lockPath = m_folder / (m_name + ".lock");
  // O_NOFOLLOW refuses a lock file that is a symbolic link. O_CLOEXEC keeps the descriptor out of
  // spawned children, which would otherwise keep the flock held after we close.
  const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    m_err = errno;
    return Result::Failed;
  }
  int r;
  do {
    // LOCK_NB makes a second instance see EWOULDBLOCK at once instead of waiting for the first to
    // end.
    r = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    const int err = errno;
    ::close(fd);
    // Only EWOULDBLOCK means another instance holds the name. Any other error is Failed.
    if (err != EWOULDBLOCK) {
      m_err = err;
      return Result::Failed;
    }
    uint32_t pid = 0;
    // The pid is recorded only if the first instance answered OK. AlreadyExists is returned either
    // way.
    if (Send(m_folder, m_name, WakeRequest{1132, 0, 514, false}, &pid)) m_firstPid = pid;
    return Result::AlreadyExists;
  }
  // The lock is now held until Close, even if listening fails below. Those paths still return
  // First, but ReadRequest then returns nullopt.
  m_lockFd = fd;

  // We hold the name: a socket file left behind by an instance that died is ours to replace.
  const fs::path sockPath = SocketPath(m_folder, m_name);
  ::unlink(sockPath.c_str());
  // The stale socket file was unlinked just above, because bind fails with EADDRINUSE while a file
  // exists at the path.
  sockaddr_un addr{};
  if (!MakeAddress(sockPath, &addr)) {
    LogPrint("SingleInstance: socket path too long: %s", sockPath.c_str());
    return Result::First;
  }
  // A non-blocking listener lets accept4 in ReadRequest return at once when no client is waiting.
  const int lfd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (lfd < 0 || ::bind(lfd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(lfd, 8) != 0) {
    LogPrint("SingleInstance: cannot listen on %s, err=%d", sockPath.c_str(), errno);
    if (lfd >= 0) ::close(lfd);
    return Result::First;
  }
  struct stat st {};
  // The device and inode let Close tell this socket from a file a later instance made at the same
  // path.
  if (::stat(sockPath.c_str(), &st) == 0) {
    m_sockDev = static_cast<uint64_t>(st.st_dev);
    m_sockIno = static_cast<uint64_t>(st.st_ino);
  }
  m_listenFd = lfd;
  return Result::First;
}

// Returns nullopt when no client is waiting, when the peer is another user, or when its line is
// missing or not understood. The answer "ERR" goes only to same-user peers.
std::optional<WakeRequest> SingleInstance::ReadRequest(
    const std::function<void(const WakeRequest&)>& handle) {
  if (m_listenFd < 0) return std::nullopt;
  const int cfd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (cfd < 0) return std::nullopt;

  std::optional<WakeRequest> req;
  ucred cred{};
  socklen_t len = sizeof cred;
  // SO_PEERCRED gives the connecting process's uid. A client of another user gets no answer, and
  // its connection is just closed.
  const bool sameUser = ::getsockopt(cfd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 &&
                        cred.uid == ::geteuid();
  if (sameUser) {
    // A timeout of zero or less makes the deadline now, so only data already waiting is read.
    const auto deadline =
        SteadyClock::now() + std::chrono::milliseconds(m_readTimeoutMs > 0 ? m_readTimeoutMs : 0);
    if (auto line = ReadLine(cfd, deadline)) req = ParseRequest(*line);
    // The request is handled before the answer goes out: the sender ends only after that.
    if (req && handle) handle(*req);
    const std::string answer = req ? "OK " + std::to_string(::getpid()) + "\n" : "ERR\n";
    // A failed answer is ignored, and the request is still returned.
    SendAll(cfd, answer, deadline);
  }
  ::close(cfd);
  return req;
}

bool SingleInstance::Send(const fs::path& folder, const std::string& mutexName,
                          const WakeRequest& req, uint32_t* answerPid) {
  // Cleared first, so every failure leaves 0.
  if (answerPid) *answerPid = 0;
  sockaddr_un addr{};
  if (!MakeAddress(SocketPath(folder, mutexName), &addr)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  int r;
  do {
    // Retried only on EINTR. Any other failure, such as no listener at the path, returns false.
    r = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    ::close(fd);
    return false;
  }

  char line[kMaxLine];
  // The longest line, "WAKE " with three 10-digit numbers, is 38 bytes, well within kMaxLine.
  if (req.quit)
    std::snprintf(line, sizeof line, "QUIT\n");
  else
    std::snprintf(line, sizeof line, "WAKE %u %u %u\n", req.message, req.wParam, req.lParam);
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(kSendTimeoutMs);
  bool ok = false;
  if (SendAll(fd, line, deadline)) {
    if (auto answer = ReadLine(fd, deadline)) {
      uint32_t pid = 0;
      // The answer must be "OK " followed only by a decimal pid. "OK 123" gives 123, while "ERR"
      // or "OK" fail.
      if (answer->rfind("OK ", 0) == 0 && ParseU32(std::string_view(*answer).substr(3), &pid)) {
        if (answerPid) *answerPid = pid;
        ok = true;
      }
    }
  }
  ::close(fd);
  return ok;
}

void SingleInstance::Close() {
  if (m_listenFd >= 0) {
    ::close(m_listenFd);
    m_listenFd = -1;
    const fs::path sockPath = SocketPath(m_folder, m_name);
    struct stat st {};
    // lstat does not follow a link at the path. A file whose device or inode differs belongs to
    // someone else and is left in place.
    if (::lstat(sockPath.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_dev) == m_sockDev &&
        static_cast<uint64_t>(st.st_ino) == m_sockIno)
      ::unlink(sockPath.c_str());
  }
  // The lock is released only after the socket file is gone, so a new instance cannot bind its own
  // socket there while this one still removes the old file.
  if (m_lockFd >= 0) {
    ::close(m_lockFd);  // releases the lock
    m_lockFd = -1;
  }
}

}  // namespace varnel
