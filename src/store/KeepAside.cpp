/*
 * Protects existing files before something replaces them. PrepareReplace refuses anything that is
 * not a regular file, reads at most maxBytes, and lets the caller's FileUsable judge the bytes. A
 * file that cannot be opened, read or used is moved aside with MoveFileAside, and the user is told
 * the outcome through the UI port. WrongSize and NotAFileMessage build the sentence parts that
 * these messages, and the stores' own messages, use.
 */
#include "store/KeepAside.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/FileUtil.h"
#include "platform/Log.h"
#include "platform/UiPort.h"

namespace varnel {

namespace fs = std::filesystem;

std::optional<std::string> WrongSize(size_t got, size_t wanted) {
  // WrongSize(41, 40) gives "it is longer than 40 bytes", and WrongSize(3, 4) gives "it has 3
  // bytes instead of 4".
  if (got == wanted) return std::nullopt;
  std::string text;
  if (got > wanted)
    text.append("it is longer than ").append(std::to_string(wanted)).append(" bytes");
  else
    text.append("it has ").append(std::to_string(got)).append(" bytes instead of ").append(
        std::to_string(wanted));
  return text;
}

std::string NotAFileMessage(const fs::path& path, const std::string& kind) {
  std::string text = "The file ";
  text.append(path.string()).append(" is ").append(kind).append(", not a file; it is left as it is.");
  return text;
}

bool PrepareReplace(const fs::path& path, size_t maxBytes, const FileUsable& usable,
                    const char* caption) {
  // This is checked before any read, so a FIFO or device is never opened.
  if (const auto kind = NotRegularFileKind(path)) {
    Ui().ShowMessage(NotAFileMessage(path, *kind).append(" Nothing was saved."), caption);
    return false;
  }
  std::vector<uint8_t> bytes(maxBytes);
  const ReadResult r = ReadFileStart(path, bytes);
  std::optional<std::string> problem;
  if (r.step == ReadStep::Open) {
    // Only a missing file counts as success with nothing to protect. Any other open error becomes
    // a problem, so the file is moved aside.
    if (r.error == ENOENT) return true;
    problem = std::string("it cannot be opened: ").append(std::strerror(r.error));
  } else if (r.step == ReadStep::Read && r.error != 0) {
    problem = std::string("it cannot be read: ").append(std::strerror(r.error));
  } else {
    // The buffer is cut to the bytes actually read, so usable sees the true length up to maxBytes.
    bytes.resize(r.done);
    problem = usable(bytes);
  }
  if (!problem) return true;
  std::string text = "The file ";
  text.append(path.string()).append(" could not be used (").append(*problem);
  const auto aside = MoveFileAside(path);
  if (!aside) {
    // errno is taken right after MoveFileAside, before LogPrint or strerror can change it.
    const int error = errno;
    LogPrint("Keep %s aside: err=%d", path.c_str(), error);
    text.append(") and could not be kept aside (").append(std::strerror(error));
    text.append("); nothing was saved.");
    Ui().ShowMessage(text, caption);
    return false;
  }
  LogPrint("Kept %s aside as %s", path.c_str(), aside->c_str());
  text.append("); it was kept as ").append(aside->string()).append(".");
  Ui().ShowMessage(text, caption);
  // The result is true even though a file was moved: the path is now free for the write, and the
  // user knows where the old copy is.
  return true;
}

}  // namespace varnel
