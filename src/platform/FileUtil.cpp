/*
 * Writes whole files atomically by way of a uniquely named temporary file in the target's folder,
 * and offers smaller file helpers: non-blocking reads of regular files, folder creation, file
 * stamps, moving damaged files aside and closing descriptors. A temporary name carries the
 * writer's process id, so RemoveStaleTempFiles can tell files of dead writers from those still
 * being written. WriteFileAtomicEx runs that sweep once per folder per process through SweepOnce.
 * It then creates, fills, fsyncs and renames the temporary file, and finally syncs the folder.
 */
#include "platform/FileUtil.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <set>
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Clock.h"

namespace varnel {

namespace {

// Numbers the temporary files of this process; being atomic, two threads never take the same
// number, and the process id in the name keeps processes apart.
std::atomic<unsigned> g_tempCounter{0};

constexpr std::string_view kTempPrefix = ".varnel-";
constexpr std::string_view kTempSuffix = ".tmp";

// The process id in a temporary file name ".varnel-<pid>.<n>.tmp"; 0 when the name is not one.
pid_t TempFileOwner(std::string_view name) {
  // For ".varnel-1234.7.tmp" the prefix and suffix come off, leaving "1234.7"; the digits before
  // the first dot give 1234.
  if (!name.starts_with(kTempPrefix) || !name.ends_with(kTempSuffix)) return 0;
  name.remove_prefix(kTempPrefix.size());
  name.remove_suffix(kTempSuffix.size());
  const size_t dot = name.find('.');
  // At most nine digits, so the value stays below 10^9 and fits a 32-bit pid_t without overflow.
  if (dot == 0 || dot == std::string_view::npos || dot > 9) return 0;
  pid_t pid = 0;
  for (const char c : name.substr(0, dot)) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  for (const char c : name.substr(dot + 1))
    if (c < '0' || c > '9') return 0;
  return pid;
}

WriteResult Fail(WriteStep step, int error) { return WriteResult{step, error}; }

// The folders whose stale temporary files this process has swept already.
void SweepOnce(const std::filesystem::path& dir) {
  static std::mutex mutex;
  static std::set<std::string> swept;
  std::error_code ec;
  // The key is the absolute, normalized folder, so "a/../b" and "b" count as one folder.
  const std::string key = std::filesystem::absolute(dir, ec).lexically_normal().string();
  {
    std::lock_guard lock(mutex);
    // The lock covers only the set; the sweep runs outside it, so a second caller for the same
    // folder returns at once even while the first is still sweeping.
    if (!swept.insert(key).second) return;
  }
  RemoveStaleTempFiles(dir);
}

// Opens a file for reading without blocking on FIFOs and devices; -1 (errno set) on failure, -2
// when it is no regular file (*kind tells what it is).
int OpenRegularForRead(const char* path, mode_t* kind) {
  // O_NONBLOCK keeps the open itself from waiting on a FIFO with no writer; the flag is cleared
  // again once the file proves regular, so later reads block normally.
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *kind = st.st_mode;
    ::close(fd);
    return -2;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace

WriteResult WriteFileAtomicEx(const std::filesystem::path& linkOrFile,
                              std::span<const uint8_t> bytes, std::optional<mode_t> mode) {
  // A symbolic link is written through: the file it names is replaced, the link stays.
  std::filesystem::path path = linkOrFile;
  std::error_code linkError;
  // When the link cannot be resolved, path stays the link itself.
  if (std::filesystem::is_symlink(linkOrFile, linkError)) {
    std::filesystem::path resolved = std::filesystem::canonical(linkOrFile, linkError);
    if (!linkError) path = std::move(resolved);
  }
  std::optional<mode_t> finalMode = mode;  // the bits the new file ends with, when fixed
  struct stat st {};
  // Without an explicit mode, the old file's permission bits are kept; with no old file, finalMode
  // stays empty and the umask decides.
  if (!finalMode && ::stat(path.c_str(), &st) == 0) finalMode = st.st_mode & 07777;

  const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : ".";
  SweepOnce(dir);
  std::string tmp;
  int fd = -1;
  // Only EEXIST is retried with the next number, up to 100 times; any other create error ends the
  // write at once.
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    // A short name of its own, so that a long target name cannot make it too long.
    std::string name(kTempPrefix);
    name += std::to_string(::getpid());
    name += '.';
    name += std::to_string(g_tempCounter++);
    name += kTempSuffix;
    tmp = (dir / name).string();
    // The umask may clear bits here; the fchmod below sets finalMode exactly once the bytes are
    // written.
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, finalMode.value_or(0666));
    if (fd < 0 && errno != EEXIST) return Fail(WriteStep::Create, errno);
  }
  if (fd < 0) return Fail(WriteStep::Create, EEXIST);

  WriteResult result;
  size_t done = 0;
  while (result.ok() && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes would loop forever, so it is reported as ENOSPC.
    if (n <= 0)
      result = Fail(WriteStep::Write, n < 0 ? errno : ENOSPC);
    else
      done += static_cast<size_t>(n);
  }
  if (result.ok() && finalMode && ::fchmod(fd, *finalMode) != 0) result = Fail(WriteStep::Write, errno);
  if (result.ok() && ::fsync(fd) != 0) result = Fail(WriteStep::Write, errno);
  // The descriptor is closed on every path, but a close error never hides an earlier failure.
  if (::close(fd) != 0 && result.ok()) result = Fail(WriteStep::Write, errno);
  if (result.ok() && ::rename(tmp.c_str(), path.c_str()) != 0)
    result = Fail(WriteStep::Replace, errno);
  if (!result.ok()) {
    ::unlink(tmp.c_str());
    // errno is restored to the failed step's error, because unlink may have changed it and
    // WriteFileAtomic's callers read errno.
    errno = result.error;
    return result;
  }
  // Make the rename itself durable; the new file is in place either way.
  SyncFolder(dir);
  return result;
}

void SyncFolder(const std::filesystem::path& dir) {
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

int RemoveStaleTempFiles(const std::filesystem::path& dir) {
  int removed = 0;
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const pid_t pid = TempFileOwner(it->path().filename().string());
    // Names of other tools, malformed names and this process's own files are skipped. kill with
    // signal 0 only probes: success or EPERM means the process exists, and only ESRCH proves it is
    // gone.
    if (pid <= 0 || pid == ::getpid()) continue;
    // Only a process that no longer exists cannot finish its write.
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
    std::error_code rec;
    // Only regular files are removed, so a folder with a matching name stays.
    if (it->is_regular_file(rec) && std::filesystem::remove(it->path(), rec)) ++removed;
  }
  return removed;
}

bool WriteFileAtomic(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  return WriteFileAtomicEx(path, bytes).ok();
}

bool WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes) {
  return WriteFileAtomic(
      path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

ReadResult ReadFileStart(const std::filesystem::path& path, std::span<uint8_t> out,
                         bool exactSize) {
  ReadResult r;
  mode_t kind = 0;
  const int fd = OpenRegularForRead(path.c_str(), &kind);
  if (fd == -2) {
    r.step = ReadStep::NotRegular;
    return r;
  }
  if (fd < 0) {
    r.step = ReadStep::Open;
    r.error = errno;
    return r;
  }
  struct stat st {};
  // A size check runs only with exactSize; for a 16-byte out, a 20-byte file stops here before any
  // read.
  if (exactSize && (::fstat(fd, &st) != 0 || static_cast<uint64_t>(st.st_size) != out.size())) {
    r.step = ReadStep::Size;
    r.error = errno;
    ::close(fd);
    return r;
  }
  while (r.done < out.size()) {
    const ssize_t n = ::read(fd, out.data() + r.done, out.size() - r.done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) r.error = errno;
    // A read of 0 is end of file: the loop stops with error left at 0, and the short count below
    // marks the result Read.
    if (n <= 0) break;
    r.done += static_cast<size_t>(n);
  }
  ::close(fd);
  if (r.done != out.size()) r.step = ReadStep::Read;
  return r;
}

std::optional<std::filesystem::path> CreateMissingFolders(const std::filesystem::path& dir) {
  std::filesystem::path level;
  // For "/a/b" the levels are "/", "/a" and "/a/b"; the root, and the empty element a trailing
  // slash yields, need no mkdir.
  for (const std::filesystem::path& part : dir) {
    level /= part;
    if (part == "/" || part.empty()) continue;
    struct stat st {};
    if (::stat(level.c_str(), &st) == 0) continue;
    // EEXIST is accepted because another process may create the same folder between the stat and
    // the mkdir.
    if (::mkdir(level.c_str(), 0755) != 0 && errno != EEXIST) return level;
  }
  return std::nullopt;
}

int OpenFileForWrite(const std::filesystem::path& path) {
  return ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

FileStamp StampOf(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  // Seconds and nanoseconds fold into one count: 2 s and 5 ns give 2000000005.
  return {true, static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
          static_cast<uint64_t>(st.st_size),
          static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

std::optional<std::string> NotRegularFileKind(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return std::nullopt;
  if (S_ISDIR(st.st_mode)) return std::string("a folder");
  if (S_ISFIFO(st.st_mode)) return std::string("a FIFO");
  if (S_ISSOCK(st.st_mode)) return std::string("a socket");
  // Every remaining kind, character and block devices included, is reported as a device.
  return std::string("a device");
}

std::optional<std::filesystem::path> MoveFileAside(const std::filesystem::path& path) {
  const LocalTime t = GetClock().Local();
  char stamp[48];
  std::snprintf(stamp, sizeof stamp, ".damaged-%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day,
                t.hour, t.minute, t.second);
  std::filesystem::path target;
  // The first try uses the bare stamp; tries 2 to 999 add "-2" … "-999".
  for (int n = 1; n < 1000; ++n) {
    std::string name = path.filename().string();
    name.append(stamp);
    if (n > 1) name.append("-").append(std::to_string(n));
    target = path.parent_path() / name;
    // link + unlink: never replaces a file that already has the new name.
    if (::link(path.c_str(), target.c_str()) == 0) {
      ::unlink(path.c_str());
      return target;
    }
    // EEXIST means the name is taken, so the next number is tried.
    if (errno == EEXIST) continue;
    // Folders and file systems without hard links: a rename after the check.
    struct stat st {};
    // Any entry already at the target, even a dangling link, makes the next number be tried,
    // because rename would replace it.
    if (::lstat(target.c_str(), &st) == 0) continue;
    if (::rename(path.c_str(), target.c_str()) == 0) return target;
    return std::nullopt;
  }
  // All 999 names taken.
  errno = EEXIST;
  return std::nullopt;
}

void CloseFile(int fd) {
  // Negative descriptors, such as a failed OpenFileForWrite's -1, are ignored.
  if (fd >= 0) ::close(fd);
}

}  // namespace varnel
