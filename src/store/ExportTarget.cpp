/*
 * Decides whether an export may write to a chosen path. Resolved turns links and "." / ".." into a
 * real path so a roundabout name cannot reach the data folder unnoticed. IsDataFolderFile compares
 * the resolved target with the resolved data folder: files directly inside it are checked by name,
 * and deeper paths by their first folder. ExportTargetProblem runs its checks in a fixed order (a
 * file name, an existing parent folder, not a data-folder file, a regular file or none), and only
 * then asks before an existing file is replaced.
 */
#include "store/ExportTarget.h"

#include <array>
#include <system_error>

#include "config/AppConfig.h"
#include "config/SensorKeys.h"
#include "platform/TextCodec.h"
#include "platform/UiPort.h"
#include "store/AudioCfg.h"
#include "store/ProList.h"
#include "store/StoreLock.h"

namespace varnel {

namespace fs = std::filesystem;

namespace {

// The path with every symbolic link and "." / ".." resolved as far as it exists.
fs::path Resolved(const fs::path& p) {
  std::error_code ec;
  // weakly_canonical resolves the part that exists and keeps the rest as written, so a file not
  // yet created still gets a full path. On an error, the input path is normalized lexically
  // instead.
  fs::path r = fs::weakly_canonical(fs::absolute(p, ec), ec);
  return ec ? p.lexically_normal() : r;
}

bool StartsWithFolder(const std::string& name, std::string_view folder) {
  // The prefix is compared without case, and only digits may follow it. "mac12" and "BMac3" match;
  // "Macro" and "Mac1a" do not. "BMac" fails the "Mac" check and is caught by the second call.
  if (name.size() < folder.size() || !EqualsNoCase(name.substr(0, folder.size()), folder))
    return false;
  // "Mac", "Mac12", "BMac", "BMac3": the folder name and the model id's digits only.
  for (size_t i = folder.size(); i < name.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

}  // namespace

bool IsDataFolderFile(const fs::path& path, const fs::path& dataDir) {
  const fs::path file = Resolved(path);
  const fs::path data = Resolved(dataDir.empty() ? gVar.dataDir : dataDir);
  // With no data folder known, no path counts as one of its files.
  if (data.empty()) return false;
  const fs::path rel = file.lexically_relative(data);
  // An empty result means the roots differ. A leading ".." means the path lies outside the data
  // folder, and "." means it is the data folder itself; none of these is an own file.
  if (rel.empty() || rel.native().starts_with("..") || rel == ".") return false;
  const std::string first = rel.begin()->string();
  // A single component is a file directly in the data folder, and it is protected only if it
  // matches one of these six names. A deeper path is protected only when its first folder is a
  // macro folder; other subfolders may be written.
  if (std::next(rel.begin()) == rel.end()) {
    static constexpr std::array<const char*, 6> kOwn = {
        kProFileName, kCurIdFileName, kAudioFileName, kKeyCfgFileName, "lang.ini", kStoreLockFileName};
    for (const char* own : kOwn)
      if (EqualsNoCase(first, own)) return true;
    return false;
  }
  return StartsWithFolder(first, "Mac") || StartsWithFolder(first, "BMac") ||
         EqualsNoCase(first, "OrgMac");
}

std::optional<std::string> ExportTargetProblem(const fs::path& file, const char* caption,
                                               const fs::path& dataDir) {
  const std::string shown = file.string();
  // has_filename is false for a path ending in a separator, such as "out/".
  if (file.empty() || !file.has_filename()) return std::string("No file name was given.");
  std::error_code ec;
  const fs::path folder = fs::absolute(file, ec).parent_path();
  if (!fs::is_directory(folder, ec))
    return "The folder " + folder.string() + " does not exist.";
  // This check comes before the existence check, so an own file that does not exist yet is refused
  // as well.
  if (IsDataFolderFile(file, dataDir))
    return shown + " holds this program's own settings and is not overwritten.";
  // status follows symbolic links, so a link to a regular file is accepted, and a link to nothing
  // counts as a missing file.
  const fs::file_status st = fs::status(file, ec);
  if (!fs::exists(st)) return std::nullopt;
  if (!fs::is_regular_file(st)) return shown + " is not a regular file.";
  std::string question = shown;
  question.append(" already exists. Replace it?");
  // Declining is returned as a problem, so the caller does not write.
  if (!Ui().AskYesNo(question, caption)) return shown + " already exists and was left as it was.";
  return std::nullopt;
}

}  // namespace varnel
