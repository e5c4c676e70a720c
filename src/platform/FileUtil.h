#pragma once
// Whole-file writes that never leave a half-written file behind: the bytes go to a temporary file
// in the target's folder, are flushed to disk and then renamed over the target. When anything
// fails the old file stays as it was and the temporary file is removed.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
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
// gets exactly those bits, whatever the old file had and whatever the umask.
WriteResult WriteFileAtomicEx(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                              std::optional<mode_t> mode = std::nullopt);

// The same as a success flag; errno holds the error of a failed write.
bool WriteFileAtomic(const std::filesystem::path& path, std::span<const uint8_t> bytes);
bool WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes);

// A read of the start of a file, and where it stopped.
enum class ReadStep {
  Ok,    // out was filled
  Open,  // the file could not be opened
  Size,  // with exactSize: not a regular file of exactly out.size() bytes
  Read,  // reading failed, or the file ended before out was filled
};
struct ReadResult {
  ReadStep step = ReadStep::Ok;
  int error = 0;    // errno of the failed step (0 when the file was only short)
  size_t done = 0;  // bytes placed in out
  bool ok() const { return step == ReadStep::Ok; }
};
// Reads the first out.size() bytes of path into out.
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
int RemoveStaleTempFiles(const std::filesystem::path& dir);

}  // namespace varnel
