#pragma once
// Where an export (profile, key configuration, macro or recoil-macro file) may write. An export
// never creates folders, never writes over the data folder's own files (the profile store, the
// current-profile file, the music settings, the key configuration, the language choices, the
// store lock and the macro folders) and never replaces an existing file without the user's yes.
#include <filesystem>
#include <optional>
#include <string>

namespace varnel {

// nullopt: the file may be written (an existing file only after the user agreed, asked through
// the UI port with the caption given). Otherwise why it is not written, as a sentence for the
// user. dataDir empty: gVar.dataDir.
std::optional<std::string> ExportTargetProblem(const std::filesystem::path& file,
                                               const char* caption,
                                               const std::filesystem::path& dataDir = {});

// True when path is one of the data folder's own files or lies in one of its macro folders.
bool IsDataFolderFile(const std::filesystem::path& path, const std::filesystem::path& dataDir);

}  // namespace varnel
