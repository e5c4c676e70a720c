#pragma once
// Text files of this program (INI files, language files) come as UTF-16LE/BE with BOM, UTF-8 with
// or without BOM, or a legacy ANSI code page. Everything inside the program is UTF-8.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace varnel {

enum class TextEncoding { Utf8, Utf8Bom, Utf16Le, Utf16Be, Legacy };

struct DecodedText {
  std::string utf8;
  TextEncoding encoding = TextEncoding::Utf8;
};

// The encoding of a whole file (INI files, language files): a BOM decides first. Without one, bytes
// that are not valid UTF-8 are legacy; valid UTF-8 is read as UTF-8 only on evidence that legacy
// text does not give, since many two-byte characters of the legacy code page are valid two-byte
// UTF-8 sequences as well (GBK "猫" reads "è"):
//  - pure ASCII, or a sequence of three or four bytes (CJK, symbols, emoji); or
//  - every run of non-ASCII characters is letters of one script (Latin with the Latin-1 signs,
//    Greek, Cyrillic, Armenian, Hebrew, Arabic) and each script used makes a word somewhere: a
//    Latin run inside or beside ASCII letters or digits ("Größe", "café"), a run of two or more
//    letters of the others ("Мышь"); or
//  - the legacy code page cannot read the bytes (invalid or private-use characters).
// Otherwise the legacy code page: C1 controls, combining marks, vowel points, rare letters, a lone
// letter beside no word ("name=è"), mixed scripts in one run. An accented Latin letter touching an
// ASCII word cannot be told from a legacy character and reads as UTF-8. Never fails: bytes that the
// legacy code page cannot decode become U+FFFD.
DecodedText DecodeText(std::string_view bytes);

// The inverse, for writing a file back in the encoding it was read in (BOM included).
std::string EncodeText(std::string_view utf8, TextEncoding encoding);

// Decoding and encoding of text known to be in an encoding, without looking for, removing or
// adding a BOM (pieces of a file, e.g. single lines). Never fail: what cannot be decoded becomes
// U+FFFD, what the legacy code page cannot represent becomes '?'.
std::string DecodeWith(std::string_view bytes, TextEncoding encoding);
std::string EncodeWith(std::string_view utf8, TextEncoding encoding);

// Converts bytes in the named charset (iconv name, e.g. "GB2312", "ISO-8859-1") to UTF-8;
// nullopt when the charset is unknown or the bytes are invalid in it.
std::optional<std::string> ConvertToUtf8(std::string_view bytes, std::string_view charset);
std::optional<std::string> ConvertFromUtf8(std::string_view utf8, std::string_view charset);

// The legacy code page: $VARNEL_CODEPAGE when set, else "GB18030".
std::string LegacyCodePage();

bool IsValidUtf8(std::string_view s);

// Appends one code point as UTF-8 (the caller passes valid scalar values).
void AppendUtf8(std::string& out, char32_t cp);

// The first maxChars characters (code points) of a UTF-8 string, never splitting a character.
std::string TruncateChars(std::string_view utf8, size_t maxChars);

// Reads a whole regular file; nullopt when it cannot be opened or read, or is no regular file.
std::optional<std::string> ReadFileBytes(const std::string& path);

// Lower-case ASCII comparison, as Windows compares section, key and file names.
bool EqualsNoCase(std::string_view a, std::string_view b);
// "fn:" at the start of "Fn:Mute", "http://" at the start of "HTTP://host/", in the same way.
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

}  // namespace varnel
