#pragma once
// Other programs: find one on PATH, run one and wait for it, and hand a file to the desktop.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace varnel {

// The first executable file of that name in the folders of PATH; nullopt when there is none.
std::optional<std::filesystem::path> FindInPath(const std::string& name);

// Runs program with args and waits for it. Its exit status, or nullopt (with error) when it
// could not be started or did not exit normally.
std::optional<int> RunProgram(const std::filesystem::path& program,
                              const std::vector<std::string>& args, std::string* error);

// Opens a file with the desktop's handler for its type ("xdg-open FILE", started in the file's
// folder), as a double click in the file manager would; the file itself is never executed by us. Returns at once: false (with
// error) when the opener could not be started; its end is reaped and logged in the background.
bool OpenWithDesktop(const std::filesystem::path& file, std::string* error);

}  // namespace varnel
