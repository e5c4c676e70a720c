#include "platform/FileUtil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <optional>
#include <string>

namespace varnel {

namespace {

std::atomic<unsigned> g_tempCounter{0};

WriteResult Fail(WriteStep step, int error) { return WriteResult{step, error}; }

}  // namespace

WriteResult WriteFileAtomicEx(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  std::optional<mode_t> oldMode;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) oldMode = st.st_mode & 07777;

  const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : ".";
  std::string tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    // A short name of its own, so that a long target name cannot make it too long.
    std::string name = ".varnel-";
    name += std::to_string(::getpid());
    name += '.';
    name += std::to_string(g_tempCounter++);
    name += ".tmp";
    tmp = (dir / name).string();
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, oldMode.value_or(0666));
    if (fd < 0 && errno != EEXIST) return Fail(WriteStep::Create, errno);
  }
  if (fd < 0) return Fail(WriteStep::Create, EEXIST);

  WriteResult result;
  size_t done = 0;
  while (result.ok() && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      result = Fail(WriteStep::Write, n < 0 ? errno : ENOSPC);
    else
      done += static_cast<size_t>(n);
  }
  if (result.ok() && oldMode && ::fchmod(fd, *oldMode) != 0) result = Fail(WriteStep::Write, errno);
  if (result.ok() && ::fsync(fd) != 0) result = Fail(WriteStep::Write, errno);
  if (::close(fd) != 0 && result.ok()) result = Fail(WriteStep::Write, errno);
  if (result.ok() && ::rename(tmp.c_str(), path.c_str()) != 0)
    result = Fail(WriteStep::Replace, errno);
  if (!result.ok()) {
    ::unlink(tmp.c_str());
    errno = result.error;
    return result;
  }
  // Make the rename itself durable; the new file is in place either way.
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return result;
}

bool WriteFileAtomic(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  return WriteFileAtomicEx(path, bytes).ok();
}

bool WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes) {
  return WriteFileAtomic(
      path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace varnel
