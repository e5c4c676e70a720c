#include "platform/TextCodec.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnel {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";


// One UTF-8 character at the start of s. Returns the bytes it takes and sets valid; an invalid
// sequence takes its longest valid-looking prefix (at least one byte), so that it becomes a single
// U+FFFD as Unicode recommends.
size_t NextUtf8(std::string_view s, char32_t& cp, bool& valid) {
  const auto b0 = static_cast<unsigned char>(s[0]);
  valid = false;
  if (b0 < 0x80) {
    cp = b0;
    valid = true;
    return 1;
  }
  size_t need;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;       // overlong
    if (b0 == 0xED) hi = 0x9F;       // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;       // overlong
    if (b0 == 0xF4) hi = 0x8F;       // above U+10FFFF
  } else {
    return 1;
  }
  for (size_t i = 1; i <= need; ++i) {
    if (i >= s.size()) return i;
    const auto b = static_cast<unsigned char>(s[i]);
    const unsigned char l = i == 1 ? lo : 0x80;
    const unsigned char h = i == 1 ? hi : 0xBF;
    if (b < l || b > h) return i;
    cp = (cp << 6) | (b & 0x3F);
  }
  valid = true;
  return need + 1;
}

// UTF-8 with every invalid sequence replaced by U+FFFD.
std::string SanitizeUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    char32_t cp;
    bool valid;
    const size_t n = NextUtf8(s.substr(i), cp, valid);
    if (valid)
      out.append(s.substr(i, n));
    else
      AppendUtf8(out, kReplacement);
    i += n;
  }
  return out;
}

std::string DecodeUtf16(std::string_view bytes, bool bigEndian) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  const size_t units = bytes.size() / 2;
  auto unitAt = [&](size_t i) -> char32_t {
    const auto a = static_cast<unsigned char>(bytes[2 * i]);
    const auto b = static_cast<unsigned char>(bytes[2 * i + 1]);
    return bigEndian ? (a << 8 | b) : (b << 8 | a);
  };
  for (size_t i = 0; i < units; ++i) {
    const char32_t u = unitAt(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
      const char32_t low = unitAt(i + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    AppendUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? kReplacement : u);
  }
  if (bytes.size() % 2 != 0) AppendUtf8(out, kReplacement);  // a dangling half unit
  return out;
}

std::string EncodeUtf16(std::string_view utf8, bool bigEndian) {
  std::string out;
  out.reserve(utf8.size() * 2);
  auto put = [&](char32_t u) {
    const char hiByte = static_cast<char>(u >> 8);
    const char loByte = static_cast<char>(u & 0xFF);
    if (bigEndian) {
      out += hiByte;
      out += loByte;
    } else {
      out += loByte;
      out += hiByte;
    }
  };
  size_t i = 0;
  while (i < utf8.size()) {
    char32_t cp;
    bool valid;
    i += NextUtf8(utf8.substr(i), cp, valid);
    if (!valid) cp = kReplacement;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      put(0xD800 + (cp >> 10));
      put(0xDC00 + (cp & 0x3FF));
    } else {
      put(cp);
    }
  }
  return out;
}

class Converter {
 public:
  Converter(const std::string& to, const std::string& from)
      : m_cd(iconv_open(to.c_str(), from.c_str())) {}
  ~Converter() {
    if (ok()) iconv_close(m_cd);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

  // Converts all of in. With a replacement, input that cannot be converted is replaced and the
  // conversion goes on (skip tells how many input bytes to drop); without one it fails.
  std::optional<std::string> Run(std::string_view in, const std::string* replacement,
                                 size_t (*skip)(std::string_view rest)) {
    std::string out;
    out.resize(in.size() * 2 + 16);
    size_t used = 0;
    iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    bool flushing = false;
    for (;;) {
      char* dst = out.data() + used;
      size_t dstLeft = out.size() - used;
      const size_t r = flushing ? iconv(m_cd, nullptr, nullptr, &dst, &dstLeft)
                                : iconv(m_cd, &src, &srcLeft, &dst, &dstLeft);
      const int err = errno;
      used = out.size() - dstLeft;
      if (r != static_cast<size_t>(-1)) {
        if (flushing) break;
        flushing = true;  // the rest of a shift state, for stateful charsets
        continue;
      }
      if (err == E2BIG) {
        out.resize(out.size() * 2);
        continue;
      }
      if ((err == EILSEQ || err == EINVAL) && replacement && !flushing) {
        out.resize(used);
        out += *replacement;
        used = out.size();
        out.resize(used + srcLeft * 2 + 16);
        // An incomplete sequence at the end (EINVAL) is treated like an invalid one: only its
        // first byte is replaced. Dropping the whole rest would lose plain characters that merely
        // looked like the start of a longer sequence ("\xC6" "6]" in GB18030), and the same bytes
        // would then decode differently at the end of a line than in the middle of a file.
        const size_t n = skip(std::string_view(src, srcLeft));
        src += n;
        srcLeft -= n;
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        continue;
      }
      return std::nullopt;
    }
    out.resize(used);
    return out;
  }

 private:
  iconv_t m_cd;
};

size_t SkipOneByte(std::string_view) { return 1; }

size_t SkipOneUtf8Char(std::string_view rest) {
  char32_t cp;
  bool valid;
  return NextUtf8(rest, cp, valid);
}

// The iconv name of a code page: Windows numbers ("936") become "CP936".
std::string IconvName(std::string name) {
  const bool digits = !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
  return digits ? "CP" + name : name;
}

std::string DecodeLegacy(std::string_view bytes) {
  const std::string replacement = "\xEF\xBF\xBD";
  for (const std::string& page : {IconvName(LegacyCodePage()), std::string("GB18030")}) {
    Converter conv("UTF-8", page);
    if (!conv.ok()) continue;
    if (auto out = conv.Run(bytes, &replacement, SkipOneByte)) return SanitizeUtf8(*out);
  }
  // No usable code page at all: keep ASCII.
  std::string out;
  for (const char c : bytes) {
    if (static_cast<unsigned char>(c) < 0x80)
      out += c;
    else
      out += replacement;
  }
  return out;
}

std::string EncodeLegacy(std::string_view utf8) {
  const std::string clean = SanitizeUtf8(utf8);
  const std::string replacement = "?";
  for (const std::string& page : {IconvName(LegacyCodePage()), std::string("GB18030")}) {
    Converter conv(page, "UTF-8");
    if (!conv.ok()) continue;
    if (auto out = conv.Run(clean, &replacement, SkipOneUtf8Char)) return *out;
  }
  std::string out;
  for (const char c : clean) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80)
      out += c;
    else if (b >= 0xC0)
      out += '?';
  }
  return out;
}

// ---- UTF-8 or the legacy code page ----------------------------------------------------------
//
// A Chinese character of the legacy code page takes two bytes; when the first is C2 … DF and the
// second 80 … BF the pair is also a valid two-byte UTF-8 sequence (GBK "猫" C3 A8 reads "è", "值"
// D6 B5 a Hebrew vowel point, "一" D2 BB a Cyrillic letter). Text in UTF-8 is therefore taken for
// UTF-8 only on evidence such legacy text does not give; see DecodeText.

// Letters (and the Latin-1 signs) of the scripts whose UTF-8 takes two bytes, as far as they
// make up words in these files; everything else there (C1 controls, IPA, combining marks, vowel
// points, the rarer letters) is Other.
enum class Script : uint8_t { Other, Latin, Greek, Cyrillic, Armenian, Hebrew, Arabic, Count };

Script ScriptOf(char32_t cp) {
  if (cp >= 0xA0 && cp <= 0x24F) return Script::Latin;  // Latin-1 signs, Latin letters
  if (cp >= 0x386 && cp <= 0x3CE) return Script::Greek;
  if ((cp >= 0x400 && cp <= 0x45F) || cp == 0x490 || cp == 0x491) return Script::Cyrillic;
  if ((cp >= 0x531 && cp <= 0x556) || (cp >= 0x561 && cp <= 0x587)) return Script::Armenian;
  if (cp >= 0x5D0 && cp <= 0x5EA) return Script::Hebrew;
  if ((cp >= 0x620 && cp <= 0x64A) || (cp >= 0x671 && cp <= 0x6D3)) return Script::Arabic;
  return Script::Other;
}

bool IsAsciiAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Valid UTF-8 with only two-byte sequences: every run of non-ASCII characters is letters of one
// script, and each script used has a run that makes a word of it: a Latin run inside or beside
// an ASCII word ("Größe", "25°C"; then "à" alone may follow), a run of two or more letters of the
// others ("Мышь"; then "и" alone may follow).
bool TwoByteRunsReadAsText(std::string_view s) {
  std::array<bool, static_cast<size_t>(Script::Count)> used{}, worded{};
  size_t i = 0;
  while (i < s.size()) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    const size_t start = i;
    Script script = Script::Other;
    size_t letters = 0;
    while (i < s.size() && static_cast<unsigned char>(s[i]) >= 0x80) {
      char32_t cp;
      bool valid;
      i += NextUtf8(s.substr(i), cp, valid);
      const Script sc = ScriptOf(cp);
      if (!valid || sc == Script::Other || (letters > 0 && sc != script)) return false;
      script = sc;
      ++letters;
    }
    const bool besideWord =
        (start > 0 && IsAsciiAlnum(s[start - 1])) || (i < s.size() && IsAsciiAlnum(s[i]));
    const auto k = static_cast<size_t>(script);
    used[k] = true;
    if (script == Script::Latin ? besideWord : letters >= 2) worded[k] = true;
  }
  return used == worded;
}

bool HasLongUtf8Sequence(std::string_view s) {
  return std::any_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) >= 0xE0; });
}

bool LegacyReadsCleanly(std::string_view s) {
  const std::string text = DecodeLegacy(s);
  size_t i = 0;
  while (i < text.size()) {
    char32_t cp;
    bool valid;
    i += NextUtf8(std::string_view(text).substr(i), cp, valid);
    if (!valid || cp == kReplacement || (cp >= 0xE000 && cp <= 0xF8FF)) return false;
  }
  return true;
}

// Valid UTF-8 without a BOM: UTF-8 (true) or the legacy code page?
bool ReadsAsUtf8(std::string_view s) {
  if (HasLongUtf8Sequence(s)) return true;
  // Pure ASCII has no runs and reads as text.
  if (TwoByteRunsReadAsText(s)) return true;
  return !LegacyReadsCleanly(s);
}

}  // namespace

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

DecodedText DecodeText(std::string_view bytes) {
  if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE')
    return {DecodeUtf16(bytes.substr(2), false), TextEncoding::Utf16Le};
  if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF')
    return {DecodeUtf16(bytes.substr(2), true), TextEncoding::Utf16Be};
  if (bytes.substr(0, 3) == kUtf8Bom) return {SanitizeUtf8(bytes.substr(3)), TextEncoding::Utf8Bom};
  if (IsValidUtf8(bytes) && ReadsAsUtf8(bytes)) return {std::string(bytes), TextEncoding::Utf8};
  return {DecodeLegacy(bytes), TextEncoding::Legacy};
}

std::string DecodeWith(std::string_view bytes, TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Utf16Le: return DecodeUtf16(bytes, false);
    case TextEncoding::Utf16Be: return DecodeUtf16(bytes, true);
    case TextEncoding::Legacy: return DecodeLegacy(bytes);
    case TextEncoding::Utf8:
    case TextEncoding::Utf8Bom: break;
  }
  return IsValidUtf8(bytes) ? std::string(bytes) : SanitizeUtf8(bytes);
}

std::string EncodeWith(std::string_view utf8, TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Utf16Le: return EncodeUtf16(utf8, false);
    case TextEncoding::Utf16Be: return EncodeUtf16(utf8, true);
    case TextEncoding::Legacy: return EncodeLegacy(utf8);
    case TextEncoding::Utf8:
    case TextEncoding::Utf8Bom: break;
  }
  return IsValidUtf8(utf8) ? std::string(utf8) : SanitizeUtf8(utf8);
}

std::string EncodeText(std::string_view utf8, TextEncoding encoding) {
  std::string bom;
  switch (encoding) {
    case TextEncoding::Utf16Le: bom = "\xFF\xFE"; break;
    case TextEncoding::Utf16Be: bom = "\xFE\xFF"; break;
    case TextEncoding::Utf8Bom: bom = kUtf8Bom; break;
    case TextEncoding::Utf8:
    case TextEncoding::Legacy: break;
  }
  return bom + EncodeWith(utf8, encoding);
}

std::optional<std::string> ConvertToUtf8(std::string_view bytes, std::string_view charset) {
  Converter conv("UTF-8", std::string(charset));
  if (!conv.ok()) return std::nullopt;
  auto out = conv.Run(bytes, nullptr, nullptr);
  if (!out || !IsValidUtf8(*out)) return std::nullopt;
  return out;
}

std::optional<std::string> ConvertFromUtf8(std::string_view utf8, std::string_view charset) {
  if (!IsValidUtf8(utf8)) return std::nullopt;
  Converter conv(std::string(charset), "UTF-8");
  if (!conv.ok()) return std::nullopt;
  return conv.Run(utf8, nullptr, nullptr);
}

std::string LegacyCodePage() {
  const char* env = std::getenv("VARNEL_CODEPAGE");
  return env && *env ? std::string(env) : std::string("GB18030");
}

bool IsValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {  // fast path for ASCII runs
      ++i;
      continue;
    }
    char32_t cp;
    bool valid;
    i += NextUtf8(s.substr(i), cp, valid);
    if (!valid) return false;
  }
  return true;
}

std::string TruncateChars(std::string_view utf8, size_t maxChars) {
  size_t chars = 0;
  for (size_t i = 0; i < utf8.size(); ++i) {
    if ((static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) continue;  // continuation byte
    if (chars == maxChars) return std::string(utf8.substr(0, i));
    ++chars;
  }
  return std::string(utf8);
}

std::optional<std::string> ReadFileBytes(const std::string& path) {
  // Non-blocking open: a FIFO or device in place of a file must not hang the program.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  std::string data;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return std::nullopt;
  }
  if (st.st_size > 0) data.reserve(static_cast<size_t>(st.st_size));
  char buf[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    data.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return data;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace varnel
