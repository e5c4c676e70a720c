#pragma once
// Whole-file writes that never leave a half-written file behind: the bytes go to a temporary file
// in the target's folder, are flushed to disk and then renamed over the target. When anything
// fails the old file stays as it was and the temporary file is removed.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace varnel {

// Where a failed write stopped, for callers that log the step.
enum class WriteStep {
  None,     // success
  Create,   // the temporary file could not be created
  Write,    // writing or flushing the bytes failed
  Replace,  // the rename over the target failed
};

struct WriteResult {
  WriteStep step = WriteStep::None;
  int error = 0;  // errno of the failed step
  bool ok() const { return step == WriteStep::None; }
};

// The new file keeps the old file's permission bits (or gets 0666 less the umask); with mode it
// gets exactly those bits, whatever the old file had and whatever the umask. A symbolic link to a
// file is written through (the file is replaced, the link stays).
WriteResult WriteFileAtomicEx(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                              std::optional<mode_t> mode = std::nullopt);

// The same as a success flag; errno holds the error of a failed write.
bool WriteFileAtomic(const std::filesystem::path& path, std::span<const uint8_t> bytes);
bool WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes);

// Makes the renames inside dir durable (best effort: a folder that cannot be opened is skipped).
void SyncFolder(const std::filesystem::path& dir);

// A read of the start of a file, and where it stopped.
enum class ReadStep {
  Ok,    // out was filled
  Open,  // the file could not be opened
  Size,  // with exactSize: not a regular file of exactly out.size() bytes
  Read,  // reading failed, or the file ended before out was filled
  NotRegular,  // a folder, FIFO, device or socket: refused without reading (a read could block)
};
struct ReadResult {
  ReadStep step = ReadStep::Ok;
  int error = 0;    // errno of the failed step (0 when the file was only short)
  size_t done = 0;  // bytes placed in out
  bool ok() const { return step == ReadStep::Ok; }
};
// Reads the first out.size() bytes of path into out. Only regular files are read.
ReadResult ReadFileStart(const std::filesystem::path& path, std::span<uint8_t> out,
                         bool exactSize = false);

// Creates the missing folders of dir, outermost first. nullopt on success; otherwise the folder
// that could not be created (errno holds the error).
std::optional<std::filesystem::path> CreateMissingFolders(const std::filesystem::path& dir);

// Opens path for writing, created (0644 less the umask) or truncated; -1 with errno on failure.
// The caller closes the descriptor with CloseFile.
int OpenFileForWrite(const std::filesystem::path& path);
void CloseFile(int fd);

// Removes the temporary files that writers of dir left behind when they were killed in the middle
// of a write (the temporary files of live processes stay). Returns how many were removed.
// WriteFileAtomicEx does this once per process for every folder it writes into.
int RemoveStaleTempFiles(const std::filesystem::path& dir);

// What tells one version of a file from another: device, inode, size and modification time (an
// atomic write always makes a new inode). exists is false when there is no file.
struct FileStamp {
  bool exists = false;
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modifiedNs = 0;
  bool operator==(const FileStamp&) const = default;
};
FileStamp StampOf(const std::filesystem::path& path);

// Why a file that should be a regular file is not one ("a folder", "a FIFO", "a device",
// "a socket"), or nullopt (a regular file, a link to one, or no file at all). Never opens it.
std::optional<std::string> NotRegularFileKind(const std::filesystem::path& path);

// Renames a file that could not be used to "<name>.damaged-YYYYMMDD-HHMMSS" beside it (the local
// time of the program clock; "-2", "-3", … added when that name is taken), so that nothing
// replaces it. The new path, or nullopt (errno set) when it could not be renamed.
std::optional<std::filesystem::path> MoveFileAside(const std::filesystem::path& path);

}  // namespace varnel
