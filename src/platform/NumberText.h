#pragma once
// Numbers and bytes written as text: unsigned numbers typed by users or written in our own text
// formats (command lines, JSON strings, descriptions, lock files), and bytes as hex digits.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

enum class NumberStyle {
  Decimal,       // "123"
  Hex,           // "7b" or "0x7b"
  DecimalOrHex,  // "123" or "0x7b"
  PrefixedHex,   // "0x7b" only
};

// nullopt for an empty text, a stray character or a value beyond 64 bits.
std::optional<uint64_t> ParseUnsigned64(std::string_view text, NumberStyle style);

// The same, and nullopt for a value beyond 32 bits.
std::optional<uint32_t> ParseUnsigned32(std::string_view text, NumberStyle style);

// Hex text to bytes: pairs of hex digits, blanks between bytes allowed. nullopt when malformed.
std::optional<std::vector<uint8_t>> ParseHexBytes(std::string_view text);
std::string ToHex(std::span<const uint8_t> bytes);  // lower case, no blanks
// "0x%x" of a number (profile ids, apply flags, codes kept as hex).
std::string NumberHex(uint32_t v);

}  // namespace varnel
