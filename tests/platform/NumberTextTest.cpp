/*
 * Checks ParseUnsigned64 and ParseUnsigned32, which accept a whole string of digits in the given
 * NumberStyle and return nothing for anything else: signs, blanks, trailing text or values out of
 * range.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/NumberText.h"

namespace varnel {
namespace {

struct NumberCase {
  std::string text;
  NumberStyle style;
  std::optional<uint64_t> value;
};

// Decimal takes digits only, Hex takes an optional 0x prefix and PrefixedHex requires it.
// DecimalOrHex reads hex only after the prefix, so "010" is ten and "ff" fails.
TEST(NumberText, ParsesOnlyWholeUnsignedNumbersOfTheStyle) {
  const std::optional<uint64_t> none;
  const NumberCase cases[] = {
      {"123", NumberStyle::Decimal, 123},
      {"0x10", NumberStyle::Decimal, none},
      {"7b", NumberStyle::Hex, 0x7b},
      {"0X7B", NumberStyle::Hex, 0x7b},
      {"0x10", NumberStyle::DecimalOrHex, 0x10},
      {"010", NumberStyle::DecimalOrHex, 10},  // no octal
      {"ff", NumberStyle::DecimalOrHex, none},
      {"0x10", NumberStyle::PrefixedHex, 0x10},
      {"10", NumberStyle::PrefixedHex, none},
      {"18446744073709551615", NumberStyle::Decimal, UINT64_MAX},
      {"18446744073709551616", NumberStyle::Decimal, none},
      // Nothing but the digits: empty, bare prefix, signs, blanks, trailing text, double prefix.
      {"", NumberStyle::Decimal, none},
      {"0x", NumberStyle::DecimalOrHex, none},
      {"-1", NumberStyle::Decimal, none},
      {"0x-1", NumberStyle::PrefixedHex, none},
      {"+1", NumberStyle::Decimal, none},
      {" 1", NumberStyle::Decimal, none},
      {"1 ", NumberStyle::Decimal, none},
      {"12abc", NumberStyle::Decimal, none},
      {"0x0x1", NumberStyle::Hex, none},
  };
  for (const NumberCase& c : cases)
    EXPECT_EQ(ParseUnsigned64(c.text, c.style), c.value) << '"' << c.text << '"';
}

// 4294967295 is the largest 32-bit value, and one more fails even where the 64-bit parse would
// accept it.
TEST(NumberText, ThirtyTwoBitsRefuseLargerValues) {
  EXPECT_EQ(ParseUnsigned32("4294967295", NumberStyle::Decimal), 4294967295u);
  EXPECT_EQ(ParseUnsigned32("4294967296", NumberStyle::Decimal), std::nullopt);
  EXPECT_EQ(ParseUnsigned32("0x100000000", NumberStyle::DecimalOrHex), std::nullopt);
}

}  // namespace
}  // namespace varnel
