#pragma once
// The data folder's own files (pro.dct, curid.dct, audio.dct, keycfg.kyg) are never lost to a
// damaged byte: a file that cannot be used is moved aside, with the date in its name, before
// anything replaces it, and the user is told where it went. Files that are no regular files
// (folders, FIFOs, devices) are neither read nor replaced.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace varnel {

// Whether the bytes of a file can be used: nullopt when they can, else what is wrong with them.
using FileUsable = std::function<std::optional<std::string>(std::span<const uint8_t>)>;

// Before path is replaced: when it exists and cannot be read or used, it is moved aside (the
// message names where it went). False, with the reason shown through the UI port, when the file
// is no regular file or could not be moved; nothing may be written then. maxBytes: how much of the
// file usable needs to see (one byte more than a whole file tells a longer one apart).
bool PrepareReplace(const std::filesystem::path& path, size_t maxBytes, const FileUsable& usable,
                    const char* caption);

// "it has 5 bytes instead of 4", or "it is longer than 4 bytes" when got is more than wanted (a
// read that stops one byte past the wanted size), or nullopt when got is wanted.
std::optional<std::string> WrongSize(size_t got, size_t wanted);

// "The file X is a FIFO, not a file; it is left as it is." (and the like) for a file that should
// be a regular file.
std::string NotAFileMessage(const std::filesystem::path& path, const std::string& kind);

}  // namespace varnel
