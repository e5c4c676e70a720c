/*
 * Parses and checks the pieces of the update version file: hexadecimal numbers, six-byte
 * identification codes, SHA-256 digests given as text, and each entry's download address and local
 * file name. ReadUpdateEntries walks an XmlDoc and collects every dev element's attributes as raw
 * text. Callers then pass those texts through the parsers here, and each parser returns nullopt on
 * bad input rather than a partial value. FileSha256 hashes a file with OpenSSL's EVP digest
 * interface in 64 KiB chunks, so the result can be compared with ParseSha256's output. The
 * folder-name and version helpers are pure bit arithmetic on already parsed values.
 */
#include "update/UpdateFile.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>

#include "config/XmlDoc.h"
#include "platform/NumberText.h"

namespace varnel {

namespace {

// Maps one ASCII hex digit of either case to 0–15. Anything else, including a blank or an 'x',
// gives nullopt, so the caller refuses the whole field.
std::optional<uint32_t> HexDigit(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<uint32_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<uint32_t>(c - 'A' + 10);
  return std::nullopt;
}

// Strips only spaces and tabs at both ends. Other whitespace such as a newline stays and then
// fails the hex parse.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<uint32_t> ParseHexWhole(std::string_view text) {
  // The 8-digit cap keeps the result within 32 bits: a ninth digit would push the top nibble out
  // in the shift.
  if (text.empty() || text.size() > 8) return std::nullopt;
  uint32_t v = 0;
  for (char c : text) {
    const auto d = HexDigit(c);
    if (!d) return std::nullopt;
    // Each digit moves the earlier ones one nibble up, e.g. "2F" → (2 << 4) | 15 = 0x2F.
    v = (v << 4) | *d;
  }
  return v;
}

std::optional<std::array<uint8_t, 6>> ParseDid(std::string_view text) {
  std::array<uint8_t, 6> code{};
  for (size_t i = 0; i < code.size(); ++i) {
    // Each pass reads up to the next comma. With no comma left, substr(0, npos) takes the rest of
    // the text.
    const size_t comma = text.find(',');
    const std::string_view field = Trim(text.substr(0, comma));
    const auto v = ParseHexWhole(field);
    // Each field must fit in one byte, so "100" is refused even though it is valid hex.
    if (!v || *v > 0xFF) return std::nullopt;
    code[i] = static_cast<uint8_t>(*v);
    // Being the last field is fine only for the sixth value. For example, "1,2,3" stops at i = 2
    // and gives nullopt.
    if (comma == std::string_view::npos) {
      if (i + 1 < code.size()) return std::nullopt;
      break;
    }
    // Text after the sixth value's comma is never parsed, so "1,2,3,4,5,6,zz" still gives six
    // bytes.
    text.remove_prefix(comma + 1);
  }
  return code;
}

bool DidMatches(const std::array<uint8_t, 6>& entry, const std::array<uint8_t, 6>& keyboard) {
  // A zero first and last byte makes the entry a wildcard; the four middle bytes are not compared
  // in that case.
  if (entry[0] == 0 && entry[5] == 0) return true;
  return entry == keyboard;
}

// Moves the high nibble up into the second byte: 0x21 → (0x20 << 4) | 0x1 = 0x201. Bits above the
// low byte of fwver are dropped by the masks.
uint32_t NetFirmwareVersion(uint32_t fwver) { return ((fwver & 0xF0) << 4) | (fwver & 0x0F); }

std::string FirmwareFolderName(uint16_t pid, const std::array<uint8_t, 6>& code) {
  // For example, pid 0x1234 with code bytes 0xAB … 0xCD gives 0x1234ABCD, printed "1234ABCD". The
  // middle four code bytes play no part.
  const uint32_t id = (static_cast<uint32_t>(pid) << 16) | (static_cast<uint32_t>(code[0]) << 8) |
                      code[5];
  // "%08X" of a 32-bit value needs 8 characters plus the terminator, so 16 bytes leave room.
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08X", id);
  return buf;
}

std::string DownloadAddress(std::string_view address) {
  // Only the literal, case-sensitive prefix "www" is checked. An address with a scheme, or any
  // other start, passes unchanged.
  if (address.starts_with("www")) return "http://" + std::string(address);
  return std::string(address);
}

std::optional<std::string> DownloadFileName(std::string_view address) {
  // Splits at the last slash. An address without a slash is taken whole as the name.
  const size_t slash = address.rfind('/');
  const std::string_view name =
      slash == std::string_view::npos ? address : address.substr(slash + 1);
  // The leading-dot test also covers "." and "..".
  if (name.empty() || name.size() > 255 || name.front() == '.') return std::nullopt;
  // Iterating as unsigned char keeps bytes above 0x7F (such as UTF-8) as large values, so they
  // pass instead of turning negative.
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) return std::nullopt;
    if (std::string_view("/\\:*?\"<>|%#").find(static_cast<char>(c)) != std::string_view::npos)
      return std::nullopt;
  }
  return std::string(name);
}

std::vector<UpdateEntryText> ReadUpdateEntries(XmlDoc& doc) {
  std::vector<UpdateEntryText> entries;
  doc.XmlRewind();
  // When stepping to the root or into its children fails, an empty list is returned.
  if (!doc.XmlNext() || !doc.XmlEnter()) return entries;  // the root, whatever its name
  while (doc.XmlFind("dev")) {
    // A missing attribute becomes an empty string, which the hex parsers later refuse.
    const auto attr = [&doc](std::string_view name) { return doc.XmlAttr(name).value_or(""); };
    entries.push_back({.vid = attr("vid"),
                       .pid = attr("pid"),
                       .did = attr("did"),
                       .drvver = attr("drvver"),
                       .driver = attr("driver"),
                       .fwver = attr("fwver"),
                       .fw = attr("fw"),
                       .driverSha256 = attr("driversha256"),
                       .fwSha256 = attr("fwsha256")});
  }
  return entries;
}

std::optional<std::array<uint8_t, 32>> ParseSha256(std::string_view text) {
  // Only a text of exactly 64 characters reaches the byte parser.
  if (text.size() != 64) return std::nullopt;  // 64 digits, no blanks
  const auto bytes = ParseHexBytes(text);
  if (!bytes || bytes->size() != 32) return std::nullopt;
  std::array<uint8_t, 32> digest{};
  std::copy(bytes->begin(), bytes->end(), digest.begin());
  return digest;
}

std::optional<std::array<uint8_t, 32>> FileSha256(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(),
                                                                   &EVP_MD_CTX_free);
  // The unique_ptr frees the context on every return path, including the early returns below.
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
  std::array<char, 65536> buf;
  // The last partial chunk is still hashed through gcount before the stream turns false at end of
  // file.
  while (in) {
    in.read(buf.data(), buf.size());
    const std::streamsize got = in.gcount();
    if (got > 0 && EVP_DigestUpdate(ctx.get(), buf.data(), static_cast<size_t>(got)) != 1)
      return std::nullopt;
  }
  // bad() marks a real read error. Reaching end of file sets eof and fail, which is expected here.
  if (in.bad()) return std::nullopt;
  std::array<uint8_t, 32> digest{};
  unsigned int len = 0;
  // A length other than the 32 bytes of SHA-256 is treated as failure.
  if (EVP_DigestFinal_ex(ctx.get(), digest.data(), &len) != 1 || len != digest.size())
    return std::nullopt;
  return digest;
}

}  // namespace varnel
