/*
 * Parses unsigned numbers from text in one of four styles, and converts between bytes and hex
 * text. ParseUnsigned64 picks the base from the style and an optional 0x prefix, then lets
 * std::from_chars read the digits and requires them to fill the whole text. ParseUnsigned32 only
 * narrows that result. ToHex writes lower-case digit pairs, which ParseHexBytes reads back to the
 * same bytes.
 */
#include "platform/NumberText.h"

#include <cstdio>

#include <charconv>
#include <limits>

namespace varnel {

std::optional<uint64_t> ParseUnsigned64(std::string_view text, NumberStyle style) {
  // Only a leading zero followed by x or X counts as a prefix. "0x" alone is prefixed but leaves
  // no digits, so it fails below on the empty text.
  const bool prefixed =
      text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  int base = 10;
  switch (style) {
    case NumberStyle::Decimal: break;
    case NumberStyle::Hex: base = 16; break;
    // "0x1f" reads as 31, and "31" reads as 31. "1f" fails, because base 10 stops at 'f' before
    // the end.
    case NumberStyle::DecimalOrHex: base = prefixed ? 16 : 10; break;
    case NumberStyle::PrefixedHex:
      if (!prefixed) return std::nullopt;
      base = 16;
      break;
  }
  // In Hex style an unprefixed "7b" stays as it is and gives 123. In Decimal style "0x7b" keeps
  // its prefix, and from_chars stops at 'x', so it is rejected.
  if (base == 16 && prefixed) text.remove_prefix(2);
  // from_chars takes no sign for unsigned types and no blanks, so only the digits are left to check.
  uint64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, base);
  // from_chars reports result_out_of_range past 64 bits, so "18446744073709551616" gives nullopt.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

std::optional<uint32_t> ParseUnsigned32(std::string_view text, NumberStyle style) {
  const auto v = ParseUnsigned64(text, style);
  // "4294967296" parses as 64 bits but exceeds 32, so it gives nullopt.
  if (!v || *v > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  return static_cast<uint32_t>(*v);
}

std::optional<std::vector<uint8_t>> ParseHexBytes(std::string_view text) {
  std::vector<uint8_t> out;
  const auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    // Blanks may only sit between pairs. "0a 1b" gives {0x0a, 0x1b}, but "0 a" fails because ' '
    // is not a hex digit. An empty or all-blank text gives an empty vector, not nullopt.
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      ++i;
      continue;
    }
    // A lone digit at the end fails: "abc" reads 0xab and then finds 'c' without a partner.
    if (i + 1 >= text.size()) return std::nullopt;
    const int hi = digit(c), lo = digit(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<uint8_t>(hi << 4 | lo));
    i += 2;
  }
  return out;
}

std::string ToHex(std::span<const uint8_t> bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  s.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    s += kDigits[b >> 4];
    s += kDigits[b & 0x0F];
  }
  return s;
}

std::string NumberHex(uint32_t v) {
  char buf[16];
  // 16 bytes hold "0x", up to 8 hex digits and the terminator.
  std::snprintf(buf, sizeof buf, "0x%x", v);
  return buf;
}

}  // namespace varnel
