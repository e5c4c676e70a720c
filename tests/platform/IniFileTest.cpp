/*
 * Checks IniFile reading and the WriteProfileString and SetProfileString writers against exact
 * strings and bytes. Reads go through IniFile::FromBytes or IniFile::Load, then GetString, GetInt
 * or Find, and the string and integer rules are laid out as parameter tables with one named case
 * per rule. Writes go to cfg.ini in a temporary folder, and the whole file is read back as bytes
 * so that line endings, encoding and untouched lines are checked exactly. Most writing tests also
 * load the result again to show that it reads back, and the failure tests count folder entries to
 * catch leftover temporary files.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "TestSupport.h"
#include "platform/IniFile.h"

namespace varnel {
namespace {

// One GetString call. content is the whole file, and buffer is a size in characters that includes
// room for the terminator, so the result keeps at most buffer minus one characters: for "val1",
// buffer 5 gives "val1", 4 gives "val", and 1 or 0 give "".
struct StringCase {
  const char* name;
  std::string content;
  const char* section;
  const char* key;
  const char* def;
  size_t buffer;
  const char* expected;
};

class IniStringRead : public testing::TestWithParam<StringCase> {};

// Each case parses its own bytes, so no file is involved.
TEST_P(IniStringRead, GivesWhatWindowsGives) {
  const StringCase& c = GetParam();
  const IniFile ini = IniFile::FromBytes(c.content);
  EXPECT_EQ(ini.GetString(c.section, c.key, c.def, c.buffer), c.expected) << c.content;
}

// Shared content with CRLF line ends, used where only the lookup arguments vary.
const std::string kSecKey = "[Sec]\r\nKey=Value\r\n";

// Section and key names match without case, after the arguments lose outer spaces but not tabs, so
// "\tSec" misses. A value is trimmed of blanks and then loses one matching pair of outer quotes.
// The default loses only its trailing spaces. The first key and the first of several same-named
// sections win. ';' starts a comment only as a line's first non-blank character, and text after a
// section's closing bracket is ignored. The buffer counts code points, so 3 keeps two three-byte
// characters.
INSTANTIATE_TEST_SUITE_P(
    Table, IniStringRead,
    testing::Values(
        StringCase{"NamesIgnoreCase", kSecKey, "sEC", "kEY", "D", 256, "Value"},
        StringCase{"InnerSpacesKept", "  [  My Sec  ]  \r\n  my key  =  two  words  \r\n",
                   "My Sec", "my key", "D", 256, "two  words"},
        StringCase{"ValueBlanksTrimmed", "[s]\nk=\tv\v \n", "s", "k", "D", 256, "v"},
        StringCase{"ArgumentSpacesTrimmed", kSecKey, "  Sec  ", "  Key  ", "D", 256, "Value"},
        StringCase{"ArgumentTabNotTrimmed", kSecKey, "\tSec", "Key", "D", 256, "D"},
        StringCase{"ArgumentKeyTabNotTrimmed", kSecKey, "Sec", "Key\t", "D", 256, "D"},
        StringCase{"DefaultTrailingSpacesStripped", kSecKey, "Sec", "None", "   D   ", 256, "   D"},
        StringCase{"DefaultTabsKept", kSecKey, "Sec", "None", "\tD\t", 256, "\tD\t"},
        StringCase{"ValueCaseKept", "[S]\nk=MiXeD\n", "S", "K", "", 256, "MiXeD"},
        StringCase{"DoubleQuotes", "[s]\nd=\"dq\"\nsq='sq'\n", "s", "d", "", 256, "dq"},
        StringCase{"SingleQuotes", "[s]\nd=\"dq\"\nsq='sq'\n", "s", "sq", "", 256, "sq"},
        StringCase{"TrimThenUnquote", "[s]\nk=  \"  p  \"  \n", "s", "k", "", 256, "  p  "},
        StringCase{"OnlyOuterQuotes", "[s]\nk=\"'x'\"\n", "s", "k", "", 256, "'x'"},
        StringCase{"OpenQuoteKept", "[s]\nk=\"open\n", "s", "k", "", 256, "\"open"},
        StringCase{"CloseQuoteKept", "[s]\nk=close\"\n", "s", "k", "", 256, "close\""},
        StringCase{"MismatchedQuotesKept", "[s]\nk=\"a'\n", "s", "k", "", 256, "\"a'"},
        StringCase{"InnerQuotesKept", "[s]\nk=a\"b\"c\n", "s", "k", "", 256, "a\"b\"c"},
        StringCase{"LoneQuote", "[s]\nk=\"\n", "s", "k", "D", 256, "\""},
        StringCase{"EmptyQuotes", "[s]\nk=\"\"\n", "s", "k", "D", 256, ""},
        StringCase{"QuotedSectionName", "[\"S\"]\n\"k\"=v\n", "S", "k", "D", 256, "D"},
        StringCase{"QuotedKeyName", "[S]\n\"k\"=v\n", "S", "k", "D", 256, "D"},
        StringCase{"CommentKeyNotFound", "[s]\n;k=v\n", "s", ";k", "D", 256, "D"},
        StringCase{"CommentNotAKey", "[s]\n  ;k=v\n", "s", "k", "D", 256, "D"},
        StringCase{"NoInlineComments", "[s]\nk=v ; x\n", "s", "k", "", 256, "v ; x"},
        StringCase{"HashIsAKey", "[s]\n#h=1\n", "s", "#h", "", 256, "1"},
        StringCase{"SemicolonValue", "[s]\nk=;x\n", "s", "k", "", 256, ";x"},
        StringCase{"LineWithoutEquals", "[s]\nname3\n", "s", "name3", "D", 256, "D"},
        StringCase{"EmptyValue", "[s]\nname2=\n", "s", "name2", "D", 256, ""},
        StringCase{"BlankValue", "[s]\nk=   \n", "s", "k", "D", 256, ""},
        StringCase{"SplitAtFirstEquals", "[s]\nk=a=b\n", "s", "k", "", 256, "a=b"},
        StringCase{"FirstKeyWins", "[s]\nk=first\nk=second\n", "s", "k", "", 256, "first"},
        StringCase{"RepeatedSectionNotMerged", "[a]\nx=1\n[b]\n[A]\nz=3\n", "a", "z", "D", 256, "D"},
        StringCase{"FirstOfRepeatedSections", "[a]\nx=1\n[A]\nx=2\n", "A", "x", "D", 256, "1"},
        StringCase{"KeysBeforeSectionUnreachable", "k=top\n[s]\n", "", "k", "D", 256, "D"},
        StringCase{"TextAfterBracketIgnored", "[S]k=v\n", "S", "k", "D", 256, "D"},
        StringCase{"JunkAfterBracket", "[s1] junk\nk=v\n", "s1", "k", "D", 256, "v"},
        StringCase{"NameEndsAtFirstBracket", "[sec]x]\nk=v\n", "sec", "k", "D", 256, "v"},
        StringCase{"Buffer5", "[s]\nname1=val1\n", "s", "name1", "", 5, "val1"},
        StringCase{"Buffer4", "[s]\nname1=val1\n", "s", "name1", "", 4, "val"},
        StringCase{"Buffer1", "[s]\nname1=val1\n", "s", "name1", "", 1, ""},
        StringCase{"Buffer0", "[s]\nname1=val1\n", "s", "name1", "", 0, ""},
        StringCase{"BufferCutsQuotedValueAfterUnquoting", "[s]\nk=\"abcd\"\n", "s", "k", "", 3,
                   "ab"},
        StringCase{"BufferCountsCharacters", "[s]\nk=\xE4\xBD\xA0\xE5\xA5\xBD!\n", "s", "k", "", 3,
                   "\xE4\xBD\xA0\xE5\xA5\xBD"},
        StringCase{"DefaultTruncated", kSecKey, "Sec", "None", "DEFAULT", 3, "DE"},
        StringCase{"CrOnly", "[s]\rk=v\rj=w\r", "s", "j", "", 256, "w"},
        StringCase{"LfOnly", "[s]\nk=v\nj=w\n", "s", "j", "", 256, "w"},
        StringCase{"NoFinalNewline", "[s]\r\nk=v", "s", "k", "", 256, "v"},
        StringCase{"EmptyLinesBetween", "\r\n\r\n[s]\r\n\r\nk=v\r\n", "s", "k", "", 256, "v"},
        StringCase{"Utf8BomFirstSection", "\xEF\xBB\xBF[s]\r\nk=v\r\n", "s", "k", "D", 256, "v"},
        StringCase{"Utf16LeBom", std::string("\xFF\xFE[\0s\0]\0\r\0\n\0k\0=\0v\0", 18), "s", "k",
                   "D", 256, "v"},
        StringCase{"Utf16BeBom", std::string("\xFE\xFF\0[\0s\0]\0\n\0k\0=\0v", 16), "s", "k", "D",
                   256, "v"},
        StringCase{"LegacyCodePage", "[\xC4\xE3]\r\nk=\xBA\xC3\r\n", "\xE4\xBD\xA0", "k", "D", 256,
                   "\xE5\xA5\xBD"},
        // GBK "猫" (C3 A8) is also UTF-8 "è": a lone letter after '=' reads as the legacy text.
        StringCase{"LegacyThatIsValidUtf8", "[s]\r\nname=\xC3\xA8\r\n", "s", "name", "D", 256,
                   "\xE7\x8C\xAB"},
        StringCase{"BracketWithoutCloseIsNoSection", "[s]\n[t\nk=v\n", "s", "k", "D", 256, "v"}),
    [](const testing::TestParamInfo<StringCase>& p) { return std::string(p.param.name); });

// Results are unsigned 32-bit. The text is read as leading decimal digits after blanks and quotes
// are removed, stopping at the first other character, and the number wraps modulo 2^32, so "-1"
// gives 4294967295 and "4294967297" gives 1. A missing key gives def converted the same way.
struct IntCase {
  const char* value;  // nullptr: the key is missing
  int32_t def;
  uint32_t expected;
};

class IniIntRead : public testing::TestWithParam<IntCase> {};

TEST_P(IniIntRead, GivesWhatGetPrivateProfileIntGives) {
  const IntCase& c = GetParam();
  // Without a value the file holds only the section, so the key is missing rather than empty.
  const std::string content = std::string("[s]\r\n") + (c.value ? "k=" + std::string(c.value) : "");
  EXPECT_EQ(IniFile::FromBytes(content).GetInt("s", "k", c.def), c.expected)
      << (c.value ? c.value : "(missing)");
}

INSTANTIATE_TEST_SUITE_P(Table, IniIntRead,
                         testing::Values(IntCase{"-1", 7, 4294967295u}, IntCase{"+1", 7, 1},
                                         IntCase{"4294967296", 7, 0}, IntCase{"4294967297", 7, 1},
                                         IntCase{"42A", 7, 42}, IntCase{"B42", 7, 0},
                                         IntCase{"102abc", 7, 102}, IntCase{"  12abc", 7, 12},
                                         IntCase{nullptr, -1, 4294967295u}, IntCase{nullptr, 5, 5},
                                         IntCase{"\"42\"", 7, 42}, IntCase{"- 3", 7, 0},
                                         IntCase{"12 34", 7, 12},
                                         // Open on Windows; decided: empty gives 0, decimal only.
                                         IntCase{"", 7, 0}, IntCase{"0x10", 7, 0}));

// A missing file still answers: the defaults come back, the string default with its trailing
// spaces cut, and Find reports nothing.
TEST(IniFile, MissingFileGivesDefaults) {
  test::TempDir dir;
  const IniFile ini = IniFile::Load(dir.path() / "none.ini");
  EXPECT_FALSE(ini.Exists());
  EXPECT_EQ(ini.GetString("s", "k", "dflt  "), "dflt");
  EXPECT_EQ(ini.GetInt("s", "k", 3), 3u);
  EXPECT_FALSE(ini.Find("s", "k"));
}

// Find gives the whole 400-character value, while GetString with no buffer given stops at 255
// characters.
TEST(IniFile, LoadReadsFileAndFindIsNotTruncated) {
  test::TempDir dir;
  const std::string longValue(400, 'x');
  const IniFile ini = IniFile::Load(dir.Write("a.ini", "[s]\r\nk=" + longValue + "\r\n"));
  EXPECT_TRUE(ini.Exists());
  EXPECT_EQ(ini.Find("S", "K"), longValue);
  EXPECT_EQ(ini.GetString("s", "k").size(), 255u);
}

// ---- writing ----

class IniWrite : public testing::Test {
 protected:
  std::filesystem::path Write(std::string_view bytes) { return m_dir.Write("cfg.ini", bytes); }
  std::string Read() const { return test::ReadFile(m_dir.path() / "cfg.ini"); }
  std::filesystem::path Path() const { return m_dir.path() / "cfg.ini"; }
  // Counts every entry in the folder, so a temporary file left behind by a write would raise the
  // count.
  size_t FilesInDir() const {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(m_dir.path())) ++n;
    return n;
  }
  test::TempDir m_dir;
};

TEST_F(IniWrite, NewFile) {
  ASSERT_TRUE(WriteProfileString(Path(), "Sec", "Key", "val"));
  EXPECT_EQ(Read(), "[Sec]\r\nKey=val\r\n");
  EXPECT_EQ(FilesInDir(), 1u);  // no temporary file left behind
}

TEST_F(IniWrite, NewSectionAppendedAtTheEnd) {
  Write("[a]\r\nx=1\r\n");
  ASSERT_TRUE(WriteProfileString(Path(), "Sec", "Key", "val"));
  EXPECT_EQ(Read(), "[a]\r\nx=1\r\n[Sec]\r\nKey=val\r\n");
}

// The last line lacks a newline, so one is added before the new header.
TEST_F(IniWrite, NewSectionAfterLineWithoutFinalNewline) {
  Write("[a]\r\nx=1");
  ASSERT_TRUE(WriteProfileString(Path(), "Sec", "Key", "val"));
  EXPECT_EQ(Read(), "[a]\r\nx=1\r\n[Sec]\r\nKey=val\r\n");
}

// The file uses LF, so both the added key and the added section use LF, and the missing final
// newline is supplied first.
TEST_F(IniWrite, NewLinesFollowTheFilesLineEnding) {
  Write("[a]\nx=1");
  ASSERT_TRUE(WriteProfileString(Path(), "a", "y", "2"));
  ASSERT_TRUE(WriteProfileString(Path(), "b", "z", "3"));
  EXPECT_EQ(Read(), "[a]\nx=1\ny=2\n[b]\nz=3\n");
}

// New keys go right after the section's last key line, ahead of its blank line and trailing
// comment, and a second new key follows the first.
TEST_F(IniWrite, NewKeysGoAfterTheSectionsLastKeyInCallOrder) {
  Write("[s]\r\n;c\r\nb=\r\na=\r\n\r\n; trailing\r\n[t]\r\nq=1\r\n");
  ASSERT_TRUE(WriteProfileString(Path(), "s", "z", "1"));
  ASSERT_TRUE(WriteProfileString(Path(), "s", "y", "2"));
  EXPECT_EQ(Read(), "[s]\r\n;c\r\nb=\r\na=\r\nz=1\r\ny=2\r\n\r\n; trailing\r\n[t]\r\nq=1\r\n");
}

// With no key line in the section, the new key goes straight after the header, ahead of the
// comment.
TEST_F(IniWrite, NewKeyInSectionWithoutKeysGoesAfterHeader) {
  Write("[s]\r\n; note\r\n[t]\r\n");
  ASSERT_TRUE(WriteProfileString(Path(), "s", "k", "v"));
  EXPECT_EQ(Read(), "[s]\r\nk=v\r\n; note\r\n[t]\r\n");
}

// The second section also matches "s" without case, but only the first one is written, and the
// read-back finds the new value there.
TEST_F(IniWrite, NewKeyGoesToTheFirstOfRepeatedSections) {
  Write("[s]\r\na=1\r\n[S]\r\nk=old\r\n");
  ASSERT_TRUE(WriteProfileString(Path(), "s", "k", "new"));
  EXPECT_EQ(Read(), "[s]\r\na=1\r\nk=new\r\n[S]\r\nk=old\r\n");
  EXPECT_EQ(IniFile::Load(Path()).GetString("s", "k"), "new");
}

// Only the text after '=' on the matched line changes. The key's spelling and the spaces before
// '=' stay, as do each line's own CR, LF or CRLF ending, the comment holding a non-UTF-8 byte and
// the same-named key in the next section. The section argument is trimmed and matched without
// case.
TEST_F(IniWrite, ReplaceKeepsSpellingLineEndingAndOtherLinesByteForByte) {
  const std::string before = "; head \xFF\r\n[Sec]\n  Key  =  v  \r\nOther = 1\r[Next]\r\nKey=keep";
  Write(before);
  ASSERT_TRUE(WriteProfileString(Path(), "  SEC ", "KEY", "x"));
  EXPECT_EQ(Read(), "; head \xFF\r\n[Sec]\n  Key  =x\r\nOther = 1\r[Next]\r\nKey=keep");
}

// The value is stored unchanged, but reading trims blanks, so it comes back as "v".
TEST_F(IniWrite, ValueWrittenAsGiven) {
  ASSERT_TRUE(WriteProfileString(Path(), "s", "k", "  v\t"));
  EXPECT_EQ(Read(), "[s]\r\nk=  v\t\r\n");
  EXPECT_EQ(IniFile::Load(Path()).GetString("s", "k"), "v");
}

// The file stays UTF-16LE with its BOM. The value of k is replaced in place, the new key n is
// added after it, and the non-BMP character is written as a surrogate pair.
TEST_F(IniWrite, Utf16LeRoundTrip) {
  // "[s]\r\nk=1\r\n" in UTF-16LE, then a non-BMP character and a Chinese value written to it.
  const std::string before("\xFF\xFE[\0s\0]\0\r\0\n\0k\0=\0" "1\0\r\0\n\0", 22);
  Write(before);
  ASSERT_TRUE(WriteProfileString(Path(), "s", "n", "\xE4\xBD\xA0\xF0\x9F\x98\x80"));
  ASSERT_TRUE(WriteProfileString(Path(), "s", "k", "2"));
  const std::string after = Read();
  EXPECT_EQ(after, std::string("\xFF\xFE[\0s\0]\0\r\0\n\0k\0=\0" "2\0\r\0\n\0"
                               "n\0=\0\x60\x4F\x3D\xD8\x00\xDE\r\0\n\0", 36));
  const IniFile ini = IniFile::Load(Path());
  EXPECT_EQ(ini.GetString("s", "n"), "\xE4\xBD\xA0\xF0\x9F\x98\x80");
  EXPECT_EQ(ini.GetInt("s", "k", 0), 2u);
}

TEST_F(IniWrite, Utf16FileCutInsideACodeUnitStaysAligned) {
  // The dangling byte reads as U+FFFD; it must neither shift what is appended nor turn "[s" into
  // a section header "[s]" by being completed.
  Write(std::string("\xFF\xFE[\0s\0]", 7));
  ASSERT_TRUE(WriteProfileString(Path(), "s", "k", "v"));
  // The cut line is kept as "[s" followed by the replacement character and a line end, and a fresh
  // "[s]" section holding the key is appended after it.
  EXPECT_EQ(Read(), std::string("\xFF\xFE[\0s\0\xFD\xFF\r\0\n\0"
                                "[\0s\0]\0\r\0\n\0k\0=\0v\0\r\0\n\0", 32));
  EXPECT_EQ(IniFile::Load(Path()).GetString("s", "k"), "v");
}

// A file with a UTF-8 BOM keeps the BOM and takes the value as UTF-8. With no code page set, a
// legacy file has its section name matched in legacy text and the value written in legacy bytes.
TEST_F(IniWrite, Utf8BomAndLegacyFilesKeepTheirEncoding) {
  Write("\xEF\xBB\xBF[s]\r\nk=1\r\n");
  ASSERT_TRUE(WriteProfileString(Path(), "s", "k", "\xE4\xBD\xA0"));
  EXPECT_EQ(Read(), "\xEF\xBB\xBF[s]\r\nk=\xE4\xBD\xA0\r\n");

  test::ScopedEnv env("VARNEL_CODEPAGE", nullptr);
  Write("[\xC4\xE3]\r\nk=1\r\n");  // GBK: section "你"
  ASSERT_TRUE(WriteProfileString(Path(), "\xE4\xBD\xA0", "k", "\xE5\xA5\xBD"));
  EXPECT_EQ(Read(), "[\xC4\xE3]\r\nk=\xBA\xC3\r\n");
}

// A new file is plain UTF-8 when that reads back as written; a BOM is added for a value that on
// its own would decode as legacy.
TEST_F(IniWrite, Utf8ValuesReadBackAsWritten) {
  struct Case {
    const char* value;
    const char* bytes;  // the new file
  };
  const Case cases[] = {
      {"Gr\xC3\xB6\xC3\x9F" "e", "[s]\r\nk=Gr\xC3\xB6\xC3\x9F" "e\r\n"},
      {"\xE4\xBD\xA0", "[s]\r\nk=\xE4\xBD\xA0\r\n"},
      // A lone "è" would read as GBK "猫" without the BOM.
      {"\xC3\xA8", "\xEF\xBB\xBF[s]\r\nk=\xC3\xA8\r\n"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(Path());
    ASSERT_TRUE(WriteProfileString(Path(), "s", "k", c.value));
    EXPECT_EQ(Read(), c.bytes) << c.value;
    EXPECT_EQ(IniFile::Load(Path()).GetString("s", "k"), c.value);
  }
}

// None of these writes would read back as the same section, key and value: a line break in the
// value, '=' in the key, a key starting with ';' or a tab, or ']' in the section name. The file
// stays as it was.
TEST_F(IniWrite, RefusesWhatCannotBeReadBack) {
  Write("[s]\r\nk=1\r\n");
  EXPECT_FALSE(WriteProfileString(Path(), "s", "k", "x\r\n[evil]\r\nk=2"));
  EXPECT_FALSE(WriteProfileString(Path(), "s", "a=b", "1"));
  EXPECT_FALSE(WriteProfileString(Path(), "s", ";k", "1"));
  EXPECT_FALSE(WriteProfileString(Path(), "s]x", "k", "1"));
  EXPECT_FALSE(WriteProfileString(Path(), "s", "\tk", "1"));
  EXPECT_EQ(Read(), "[s]\r\nk=1\r\n");
}

// The write keeps the target's mode 0640, and a write through a symlink updates the target while
// the link stays a link.
TEST_F(IniWrite, KeepsTheFileModeAndWritesThroughSymlinks) {
  Write("[s]\r\nk=1\r\n");
  ASSERT_EQ(chmod(Path().c_str(), 0640), 0);
  const auto link = m_dir.path() / "link.ini";
  std::filesystem::create_symlink(Path(), link);
  ASSERT_TRUE(WriteProfileString(link, "s", "k", "2"));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(Read(), "[s]\r\nk=2\r\n");
  EXPECT_EQ(std::filesystem::status(Path()).permissions(),
            std::filesystem::perms(0640));
}

// Each failure leaves the folder as it was: no folder is created for a missing parent, and a file
// that stands where the parent should be keeps its bytes.
TEST_F(IniWrite, FailsWithoutTouchingAnything) {
  // The target is a folder.
  std::filesystem::create_directory(Path());
  EXPECT_FALSE(WriteProfileString(Path(), "s", "k", "v"));
  EXPECT_TRUE(std::filesystem::is_directory(Path()));
  // The parent folder is missing (it is not created), or is a file.
  EXPECT_FALSE(WriteProfileString(m_dir.path() / "missing" / "x.ini", "s", "k", "v"));
  EXPECT_FALSE(std::filesystem::exists(m_dir.path() / "missing"));
  const auto file = m_dir.Write("plain", "data");
  EXPECT_FALSE(WriteProfileString(file / "x.ini", "s", "k", "v"));
  EXPECT_EQ(test::ReadFile(file), "data");
  // The two entries are the cfg.ini folder and the plain file.
  EXPECT_EQ(FilesInDir(), 2u);  // no temporary files left behind
}

TEST_F(IniWrite, ReadOnlyFolderLeavesTheOldFile) {
  // Root can write into a folder whose mode forbids writing, so the write would not fail.
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  const auto sub = m_dir.path() / "ro";
  const auto file = m_dir.Write("ro/cfg.ini", "[s]\r\nk=1\r\n");
  ASSERT_EQ(chmod(sub.c_str(), 0555), 0);
  EXPECT_FALSE(WriteProfileString(file, "s", "k", "2"));
  // The mode is restored so that the temporary folder can be removed afterwards.
  chmod(sub.c_str(), 0755);
  EXPECT_EQ(test::ReadFile(file), "[s]\r\nk=1\r\n");
}

// SetProfileString works on bytes in memory and returns the new bytes, starting here from an empty
// string. Step 0 writes S0 with K=0, step 1 adds S1 with K=1, and step 2 replaces K in S0 with 2
// in place.
TEST(SetProfileString, EmptyFileAndRepeatedWritesStayReadable) {
  std::string bytes;
  for (int i = 0; i < 3; ++i) {
    const std::string section = i % 2 ? "S1" : "S0";
    auto next = SetProfileString(bytes, section, "K", std::to_string(i));
    ASSERT_TRUE(next);
    bytes = *next;
  }
  EXPECT_EQ(bytes, "[S0]\r\nK=2\r\n[S1]\r\nK=1\r\n");
}

}  // namespace
}  // namespace varnel
