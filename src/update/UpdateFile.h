#pragma once
// The version file of the update check and the rules around it: its entries, the version
// comparisons, download addresses and the local names of downloads.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

class XmlDoc;

inline constexpr std::string_view kUpdateVersionFile = "update_version.xml";

// One hexadecimal value without prefix; the whole text must be used ("21" → 0x21; "", "2g",
// "0x21" → nullopt). At most 8 digits.
std::optional<uint32_t> ParseHexWhole(std::string_view text);

// An identification code: at least six hexadecimal byte values separated by commas (spaces
// around them allowed); further values are ignored. nullopt when fewer than six parse.
std::optional<std::array<uint8_t, 6>> ParseDid(std::string_view text);

// Whether an entry's code applies to the keyboard's: first and last byte both 0 = any code.
bool DidMatches(const std::array<uint8_t, 6>& entry, const std::array<uint8_t, 6>& keyboard);

// The firmware version of the file ("XY", one byte) as the keyboard's two-byte form 0x0X0Y.
uint32_t NetFirmwareVersion(uint32_t fwver);

// The folder a firmware tool is kept in: (pid << 16) | (code byte 0 << 8) | code byte 5, as
// "%08X".
std::string FirmwareFolderName(uint16_t pid, const std::array<uint8_t, 6>& code);

// "www…" is fetched as "http://www…"; anything else stays as written.
std::string DownloadAddress(std::string_view address);

// The local name of a download: the text after the last "/" of the address. nullopt when that is
// not a plain file name: empty, "." or "..", starting with ".", longer than 255 bytes, or holding
// a path separator ("/" or "\"), a control character or one of  : * ? " < > | % #  (so a query, a
// fragment or an encoded separator never becomes part of a name).
std::optional<std::string> DownloadFileName(std::string_view address);

// One dev element, as written (every attribute a text; a missing one is empty).
struct UpdateEntryText {
  std::string vid, pid, did, drvver, driver, fwver, fw;
  std::string driverSha256, fwSha256;  // optional digests of the downloads (lower or upper case)
};

// The dev elements under the root, in document order.
std::vector<UpdateEntryText> ReadUpdateEntries(XmlDoc& doc);

// A SHA-256 digest given as 64 hexadecimal digits; nullopt for anything else.
std::optional<std::array<uint8_t, 32>> ParseSha256(std::string_view text);
// The SHA-256 digest of a file; nullopt when it cannot be read.
std::optional<std::array<uint8_t, 32>> FileSha256(const std::filesystem::path& path);

}  // namespace varnel
