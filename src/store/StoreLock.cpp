/*
 * Takes an exclusive advisory lock on a lock file in the data folder, polling every 10 ms until it
 * succeeds, fails or times out. The lock lives as long as the returned StoreLock keeps its
 * descriptor open, and closing it in the destructor or a move assignment releases it. Failures
 * come back as message strings.
 */
#include "store/StoreLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "config/AppConfig.h"
#include "platform/Clock.h"
#include "platform/FileUtil.h"

namespace varnel {

namespace fs = std::filesystem;

namespace {

// Appends the system's error text and a period, as in "Cannot open the lock file X: <strerror
// text>."
std::string Because(const std::string& what, int error) {
  std::string text = what;
  text.append(": ").append(std::strerror(error)).append(".");
  return text;
}

}  // namespace

std::variant<StoreLock, std::string> StoreLock::Acquire(const fs::path& dataDir,
                                                        const std::function<void()>& onWait,
                                                        uint32_t timeoutMs, uint32_t waitNoticeMs) {
  // An empty argument falls back to gVar.dataDir.
  const fs::path dir = dataDir.empty() ? gVar.dataDir : dataDir;
  if (dir.empty()) return std::string("No data folder is known.");
  if (const auto failed = CreateMissingFolders(dir))
    return Because("Cannot create the data folder " + failed->string(), errno);
  const fs::path file = dir / kStoreLockFileName;
  // O_NOFOLLOW makes the open fail when the lock file is a symbolic link.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) return Because("Cannot open the lock file " + file.string(), errno);
  Clock& clock = GetClock();
  const uint64_t start = clock.TickMs();
  bool told = false;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return StoreLock(fd);
    // EINTR is retried like a held lock.
    if (errno != EWOULDBLOCK && errno != EINTR) {
      // errno is saved first because close may overwrite it.
      const int error = errno;
      ::close(fd);
      return Because("Cannot lock " + file.string(), error);
    }
    const uint64_t waited = clock.TickMs() - start;
    // `told` makes onWait run at most once.
    if (!told && waited >= waitNoticeMs) {
      told = true;
      if (onWait) onWait();
    }
    if (waited >= timeoutMs) {
      ::close(fd);
      // The seconds are truncated, so 2500 ms is shown as "2 s".
      return "Another program kept the data folder " + dir.string() + " busy for " +
             std::to_string(timeoutMs / 1000) + " s; nothing was changed.";
    }
    clock.SleepMs(10);
  }
}

StoreLock& StoreLock::operator=(StoreLock&& other) noexcept {
  if (this != &other) {
    // Closing the old descriptor releases its lock before this object takes over the other one.
    if (m_fd >= 0) ::close(m_fd);
    m_fd = other.m_fd;
    other.m_fd = -1;
  }
  return *this;
}

StoreLock::~StoreLock() {
  if (m_fd >= 0) ::close(m_fd);
}

}  // namespace varnel
