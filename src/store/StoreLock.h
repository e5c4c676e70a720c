#pragma once
// The lock of a data folder's store. Every writer (each command-line command that changes the
// store or the macro folders, the window) holds it around read–change–write, so that writers
// running at the same time keep all their changes: the second one reads what the first one saved.
// The lock is an advisory lock on a file of its own in the data folder; it ends with the process,
// so a killed writer never leaves it held.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <variant>

namespace varnel {

constexpr const char* kStoreLockFileName = ".store.lock";

class StoreLock {
 public:
  // Takes the lock of dataDir (empty: gVar.dataDir), creating the folder and the lock file when
  // missing. When another writer holds it for more than a moment (waitNoticeMs on the program
  // clock), onWait is called once; after timeoutMs the wait ends with an error. The lock, or why
  // it could not be taken (a sentence for the user).
  static std::variant<StoreLock, std::string> Acquire(const std::filesystem::path& dataDir,
                                                      const std::function<void()>& onWait = {},
                                                      uint32_t timeoutMs = 60000,
                                                      uint32_t waitNoticeMs = 500);
  StoreLock(StoreLock&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
  StoreLock& operator=(StoreLock&& other) noexcept;
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;
  ~StoreLock();

 private:
  explicit StoreLock(int fd) : m_fd(fd) {}
  int m_fd = -1;
};

}  // namespace varnel
