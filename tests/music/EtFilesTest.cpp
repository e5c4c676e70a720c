// The music effects' key files: lines of key names, bar files split into cells, their limits, and
// reading them from the ET folder.
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "music/EtFiles.h"
#include "platform/UiPort.h"

namespace varnel {
namespace {

using Keys = EtKeys;

// m_scoped is declared after m_ui, so it is built after it and destroyed before it, and each
// parser warning lands in m_ui for the test to read back.
class EtFilesTest : public ::testing::Test {
 protected:
  RecordingUiPort m_ui;
  ScopedUiPort m_scoped{m_ui};
};

TEST_F(EtFilesTest, LinesSkipCommentsAndEmptyLinesAndDropUnknownNames) {
  // Lines starting with ';' and blank or space-only lines are dropped. Names are trimmed and read
  // without regard to case, so 'q' gives 'Q'. An unknown name such as k999 is dropped with a
  // warning, and 'bogus' gives a second warning; each quotes the bad name, the whole line and the
  // file.
  const EtLines lines = ParseEtLines(
      "; a comment\r\n\r\n  esc , F1,  q\r\n   \n;1,2\nk999, Space\nbogus\n", "stream_h.txt");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], (Keys{27, 112, 'Q'}));
  EXPECT_EQ(lines[1], (Keys{32}));
  EXPECT_TRUE(lines[2].empty());  // a line of unknown names stays a (dark) line
  const auto messages = m_ui.Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].caption, "Warning");
  EXPECT_EQ(messages[0].text, "text_to_vk: wrong string=k999, pszALL=k999, Space, file=stream_h.txt");
}

TEST_F(EtFilesTest, AtMostThirtyKeysPerLineAndThirtyLines) {
  std::string line;
  // 35 names a line and 33 lines; the names wrap after 'z', so index 26 is 'a' again. Finding 'A'
  // there shows the cut keeps the first keys in their order.
  for (int i = 0; i < 35; ++i) {
    if (i > 0) line.push_back(',');
    line.push_back(static_cast<char>('a' + i % 26));
  }
  std::string text;
  for (int i = 0; i < 33; ++i) text += line + "\n";
  const EtLines lines = ParseEtLines(text, "flower.txt");
  ASSERT_EQ(lines.size(), kEtMaxLines);
  EXPECT_EQ(lines[0].size(), kEtMaxKeysPerLine);
  EXPECT_EQ(lines[0][26], 'A');
}

TEST_F(EtFilesTest, BarsSplitIntoCellsWithTheirLimits) {
  // ':' splits cells and ',' splits keys within a cell. An unknown name drops only its own cell,
  // as in "k999 : x". Unlike ParseEtLines, a line with no known name gives no bar at all. Ten
  // cells are cut to the first eight, ending at H.
  const std::string text =
      "; bars\nz : a : q , w : 1\n1,2,3,4,5,6,7,8,9,0\nk999 : x\nk999\na:b:c:d:e:f:g:h:i:j\n";
  const EtBars bars = ParseEtBars(text, "audiobar.txt");
  ASSERT_EQ(bars.size(), 4u);  // the line of only unknown names has no cells
  EXPECT_EQ(bars[0], (EtBar{{'Z'}, {'A'}, {'Q', 'W'}, {'1'}}));
  ASSERT_EQ(bars[1].size(), 1u);
  EXPECT_EQ(bars[1][0].size(), kEtMaxKeysPerCell);
  EXPECT_EQ(bars[2], (EtBar{{'X'}}));
  EXPECT_EQ(bars[3].size(), kEtMaxCells);
  EXPECT_EQ(bars[3].back(), (Keys{'H'}));

  std::string many;
  for (int i = 0; i < 40; ++i) many += "a:b\n";
  EXPECT_EQ(ParseEtBars(many, "happy.txt").size(), kEtMaxBars);
}

TEST_F(EtFilesTest, ReadFromTheEtFolderWithoutRegardToCase) {
  test::TempDir app;
  // The upper-case name on disk is still found for kEtStreamFile. Files that are absent give an
  // empty result rather than an empty list.
  app.Write("et/STREAM_H.TXT", "esc\n");
  const auto lines = LoadEtLines(app.path(), kEtStreamFile);
  ASSERT_TRUE(lines);
  EXPECT_EQ(*lines, (EtLines{{27}}));
  EXPECT_FALSE(LoadEtLines(app.path(), kEtFlowerFile));
  EXPECT_FALSE(LoadEtBars(app.path(), kEtHappyFile));
}

}  // namespace
}  // namespace varnel
