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

// Removes the temporary files that writers of dir left behind when they were killed in the middle
// of a write (the temporary files of live processes stay). Returns how many were removed.
int RemoveStaleTempFiles(const std::filesystem::path& dir);

}  // namespace varnel
