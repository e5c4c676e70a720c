// The music effects on a small keyboard of six rows of ten keys: lit steps, the colour stream,
// the frame layout, the effects' rules, the silence rule and the reload on a changed choice.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "config/AppConfig.h"
#include "config/KbKeys.h"
#include "music/ColourStream.h"
#include "music/MusicEngine.h"
#include "platform/UiPort.h"

namespace varnel {
namespace {

constexpr COLORREF kRed = 0x0000FF;

// Rows of ten keys (40 × 40 every 44 pixels); the key in row r, column c has LED 10r + c.
constexpr std::array<std::array<uint8_t, 10>, 6> kRowVks{{
    {0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79},  // F1 … F10
    {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0'},
    {'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P'},
    {'A', 'S', 'D', 'F', 'G', 'H', 'J', 'K', 'L', 0xBA},
    {'Z', 'X', 'C', 'V', 'B', 'N', 'M', 0xBC, 0xBE, 0xBF},
    {0x20, 0x25, 0x26, 0x27, 0x28, 0x2D, 0x2E, 0x24, 0x23, 0x21},
}};

MusicKeyboard SmallKeyboard(std::array<uint8_t, 3> rgbIndex = {0, 1, 2}) {
  std::vector<MusicKey> keys;
  std::array<uint8_t, 256> ledOfVk;
  ledOfVk.fill(kNoLed);
  for (int r = 0; r < 6; ++r) {
    for (int c = 0; c < 10; ++c) {
      const auto led = static_cast<uint8_t>(10 * r + c);
      keys.push_back({Rect{10 + 44 * c, 10 + 44 * r, 50 + 44 * c, 50 + 44 * r}, led});
      ledOfVk[kRowVks[static_cast<size_t>(r)][static_cast<size_t>(c)]] = led;
    }
  }
  return MusicKeyboard(std::move(keys), ledOfVk, rgbIndex, 460, 280, kMusicRowVks);
}

BandLevels Levels(std::initializer_list<std::pair<int, int>> bands) {
  BandLevels l{};
  for (const auto& [band, level] : bands) l[static_cast<size_t>(band)] = level;
  return l;
}

COLORREF LedColour(const MusicFrame& f, size_t led) {
  return MakeRgb(f[3 * led], f[3 * led + 1], f[3 * led + 2]);
}

class MusicEngineTest : public ::testing::Test {
 protected:
  MusicEngineTest() {
    m_app.Write("ET/stream_h.txt", "F1, 1, Q, A, Z, Space\nF2, 2, W, S, X\n");
    m_app.Write("ET/audiobar.txt", "q:w:e:r:t:y:u:i\n");
  }
  MusicEngine Engine(uint32_t seed = 1) { return MusicEngine(SmallKeyboard(), m_app.path(), seed); }
  std::vector<std::string> Warnings() const {
    std::vector<std::string> out;
    for (const UiMessage& m : m_ui.Messages())
      if (m.caption == "Warning") out.push_back(m.text);
    return out;
  }

  test::TempDir m_app;
  RecordingUiPort m_ui;
  ScopedUiPort m_scoped{m_ui};
  MusicChoice m_single{0, false, kRed};
};

// ---- Lit steps ------------------------------------------------------------------------------

TEST(LitStepsTest, FullStepsAndTheDimmedPartialStep) {
  struct Case {
    int v, n, full;
    float dim;
  };
  const Case cases[] = {
      {50, 8, 4, 0.0f},     // 50 / 12.5 = 4 exactly
      {55, 8, 4, 0.4f},     // partial trunc(12.5 × 0.4) = 5 → 5 / 12.5
      {1, 8, 0, 0.08f},     // partial 1 of 12.5
      {100, 8, 8, 0.0f},    {0, 8, 0, 0.0f},
      {10, 3, 0, 0.3f},     // partial trunc(33.3 × 0.3) = 10 → 10 / 33.3
      {99, 4, 3, 0.96f},    // partial 24 of 25
      {5, 30, 1, 0.3f},     // s = 3.33: 1 step, partial trunc(3.33 × 0.5) = 1
      {2, 30, 0, 0.6f},     // partial s × 0.6 = 2 exactly, not 1.99… cut to 1
      {120, 8, 8, 0.0f},    {-5, 8, 0, 0.0f},  // limited to 0..100
      {50, 0, 0, 0.0f},
  };
  for (const Case& c : cases) {
    const LitSteps lit = CountLitSteps(c.v, c.n);
    EXPECT_EQ(lit.full, c.full) << c.v << "/" << c.n;
    EXPECT_FLOAT_EQ(lit.dim, c.dim) << c.v << "/" << c.n;
  }
}

// ---- Colour stream --------------------------------------------------------------------------

TEST(ColourStreamTest, CycleHoldsThenFades) {
  const StreamCycle h = HorizontalStreamCycle();
  EXPECT_EQ(h.Length(), 3 * 570);
  EXPECT_EQ(StreamColour(h, 0), 0x0000C8u);
  EXPECT_EQ(StreamColour(h, 119), 0x0000C8u);
  EXPECT_EQ(StreamColour(h, 120 + 225), MakeRgb(100, 0, 127));  // half way from red to blue
  EXPECT_EQ(StreamColour(h, 570), 0xFF0000u);                   // blue
  EXPECT_EQ(StreamColour(h, 1140), 0x00FF00u);                  // green
  EXPECT_EQ(StreamColour(h, 1710 + 5), 0x0000C8u);              // round again
  const StreamCycle f = FlowerStreamCycle();
  EXPECT_EQ(f.Length(), 6 * 360);
  EXPECT_EQ(StreamColour(f, 360), 0xFF00FFu);  // magenta
  EXPECT_EQ(StreamColour(f, 5 * 360), 0xFFFF00u);  // cyan
}

TEST(ColourStreamTest, RowPhasesAndSteps) {
  ColourStream s;
  s.Load({{0, 1}, {2}, {3}}, HorizontalStreamCycle(), kStreamRowGap);
  // Row r starts 120 on; every step moves 30.
  EXPECT_EQ(s.Table()[0], 0x0000C8u);
  EXPECT_EQ(s.Table()[1], 0x0000C8u);
  EXPECT_EQ(s.Table()[3], StreamColour(HorizontalStreamCycle(), 240));
  for (int i = 0; i < 4; ++i) s.Step();
  EXPECT_EQ(s.Table()[0], StreamColour(HorizontalStreamCycle(), 120));
  EXPECT_EQ(s.Table()[2], StreamColour(HorizontalStreamCycle(), 240));
  EXPECT_EQ(s.Table()[4], 0u);  // in no row

  ColourStream spread;
  spread.Load({{0}, {1}, {2}, {3}}, FlowerStreamCycle(), 0);
  EXPECT_EQ(spread.Table()[1], StreamColour(FlowerStreamCycle(), 540));
  EXPECT_EQ(spread.Table()[3], StreamColour(FlowerStreamCycle(), 1620));
}

// ---- Frame ----------------------------------------------------------------------------------

TEST(MusicFrameTest, KeysByCodeInterleavedInTheModelsColourOrder) {
  gVar = GVar{};
  g_defKEY = {};
  gVar.Kb.byRGBIndex = {2, 0, 1};  // red last, green first, blue in the middle
  gVar.Kb.rcKB = Rect{0, 0, 500, 200};
  const auto key = [](size_t i, uint8_t vk, uint8_t mod, uint32_t led, int left) {
    KeyItem& k = g_defKEY[i];
    k.dwFunc = kFuncLayoutKey;
    k.byKey = vk;
    k.byModifier = mod;
    k.dwLedInx = led;
    k.rc = Rect{left, 10, left + 40, 50};
  };
  key(0, 0x70, 0, 5, 10);           // F1
  key(1, 0, kModLShift, 125, 60);   // left shift: found by its modifier bit
  key(2, 'Q', 0, 200, 110);         // an LED the frame does not have
  const MusicKeyboard kb = MusicKeyboard::FromConfig();
  EXPECT_EQ(kb.LedOfVk(0x70), 5);
  EXPECT_EQ(kb.LedOfVk(0xA0), 125);
  EXPECT_EQ(kb.LedOfVk('Q'), kNoLed);
  EXPECT_EQ(kb.Keys().size(), 2u);
  EXPECT_EQ(kb.Width(), 500);
  EXPECT_EQ(kb.Rows()[0], (std::vector<uint8_t>{5, 125}));  // the row of F1, left to right

  MusicFrame frame{};
  PutLedColour(frame, 125, MakeRgb(0x10, 0x20, 0x30), kb.RgbIndex());
  PutLedColour(frame, 126, 0xFFFFFF, kb.RgbIndex());  // past the frame: left out
  EXPECT_EQ(frame[375], 0x20);  // green
  EXPECT_EQ(frame[376], 0x30);  // blue
  EXPECT_EQ(frame[377], 0x10);  // red
  EXPECT_EQ(std::count(frame.begin(), frame.end(), 0), 375);

  // Effect 3 in one colour at full level: every key of the table, none other.
  test::TempDir app;
  RecordingUiPort ui;
  ScopedUiPort scoped(ui);
  MusicEngine engine(kb, app.path(), 1);
  const MusicFrame* f = engine.Turn(Levels({{2, 100}}), {3, false, MakeRgb(0x10, 0x20, 0x30)});
  ASSERT_TRUE(f);
  EXPECT_EQ((*f)[15], 0x20);
  EXPECT_EQ((*f)[16], 0x30);
  EXPECT_EQ((*f)[17], 0x10);
  EXPECT_EQ((*f)[377], 0x10);
  EXPECT_EQ(std::count(f->begin(), f->end(), 0), 378 - 6);
  g_defKEY = {};
  gVar = GVar{};
}

// ---- Effects --------------------------------------------------------------------------------

TEST_F(MusicEngineTest, Effect0LightsCellsByTheLevelAndDimsThePartialCell) {
  MusicEngine engine = Engine();
  const MusicFrame* f = engine.Turn(Levels({{1, 50}}), m_single);
  ASSERT_TRUE(f);
  // One bar of 8 cells (Q W E R T Y U I: LEDs 20 … 27), the last (and only) bar shows band 1.
  for (size_t led = 20; led < 24; ++led) EXPECT_EQ(LedColour(*f, led), kRed) << led;
  for (size_t led = 24; led < 28; ++led) EXPECT_EQ(LedColour(*f, led), 0u) << led;

  f = engine.Turn(Levels({{1, 55}}), m_single);
  ASSERT_TRUE(f);
  EXPECT_EQ(LedColour(*f, 23), kRed);
  EXPECT_EQ(LedColour(*f, 24), MakeRgb(102, 0, 0));  // 0.4 of the colour
  EXPECT_EQ(LedColour(*f, 25), 0u);
  EXPECT_TRUE(Warnings().empty());
}

TEST_F(MusicEngineTest, Effect0BarsShowTheBandsAfterBand0AndTheLastBarBand1) {
  m_app.Write("ET/audiobar.txt", "q\nw\ne\n");
  MusicEngine engine = Engine();
  const MusicFrame* f = engine.Turn(Levels({{1, 100}, {2, 100}, {3, 100}}), m_single);
  ASSERT_TRUE(f);
  EXPECT_EQ(LedColour(*f, 20), kRed);  // band 1
  EXPECT_EQ(LedColour(*f, 21), kRed);  // band 2
  EXPECT_EQ(LedColour(*f, 22), kRed);  // the last: band 1, not band 3
  f = engine.Turn(Levels({{3, 100}}), m_single);
  ASSERT_TRUE(f);
  EXPECT_EQ(std::count(f->begin(), f->end(), 0), 378);
}

TEST_F(MusicEngineTest, Effect6WithoutItsFileWarnsOnceAndSendsDarkFrames) {
  MusicEngine engine = Engine();
  for (int i = 0; i < 5; ++i) {
    const MusicFrame* f = engine.Turn(Levels({{1, 90}, {2, 90}}), {6, true, kRed});
    ASSERT_TRUE(f);
    EXPECT_EQ(std::count(f->begin(), f->end(), 0), 378);
  }
  EXPECT_EQ(Warnings(), std::vector<std::string>{"init_audiobar failed"});
}

TEST_F(MusicEngineTest, MissingFilesWarnOnEveryReloadOnly) {
  test::TempDir empty;
  MusicEngine engine(SmallKeyboard(), empty.path(), 1);
  engine.Turn(Levels({{1, 10}}), {1, true, kRed});
  engine.Turn(Levels({{1, 10}}), {1, true, kRed});
  EXPECT_EQ(Warnings(), std::vector<std::string>{"init_flower failed"});
  engine.Turn(Levels({{1, 10}}), {0, true, kRed});          // another effect
  engine.Turn(Levels({{1, 10}}), {0, false, kRed});         // another colour source
  engine.Turn(Levels({{1, 10}}), {0, false, 0x00FF00});     // another single colour
  engine.Turn(Levels({{1, 10}}), {0, false, 0x00FF00});     // nothing changed
  EXPECT_EQ(Warnings(), (std::vector<std::string>{
                            "init_flower failed", "init_stream failed", "init_audiobar failed",
                            "init_stream failed", "init_audiobar failed", "init_stream failed",
                            "init_audiobar failed"}));
}

TEST_F(MusicEngineTest, EffectColoursComeFromTheStream) {
  MusicEngine engine = Engine();
  const MusicFrame* f = engine.Turn(Levels({{1, 100}}), {0, true, kRed});
  ASSERT_TRUE(f);
  // Q is in stream row 0 (phase 0), W in row 1 (phase 120): both still red 200.
  EXPECT_EQ(LedColour(*f, 20), 0x0000C8u);
  EXPECT_EQ(LedColour(*f, 21), 0x0000C8u);
  EXPECT_EQ(LedColour(*f, 22), 0u);  // E is in no stream row
  // Effect 0 moves the stream on every fifth turn.
  for (int i = 0; i < 4; ++i) f = engine.Turn(Levels({{1, 100}}), {0, true, kRed});
  EXPECT_EQ(LedColour(*f, 21), StreamColour(HorizontalStreamCycle(), 150));
}

TEST_F(MusicEngineTest, Effect1ShownLevelFallsByAtMostFive) {
  m_app.Write("ET/flower.txt", "q\nw\ne\nr\nt\ny\nu\ni\no\np\n");  // ten rings
  MusicEngine engine = Engine();
  const MusicChoice choice{1, false, kRed};
  engine.Turn(Levels({{1, 100}}), choice);
  const MusicFrame* f = engine.Turn(Levels({{1, 1}}), choice);  // shown 95
  ASSERT_TRUE(f);
  EXPECT_EQ(LedColour(*f, 28), kRed);
  EXPECT_EQ(LedColour(*f, 29), MakeRgb(127, 0, 0));  // half of the tenth ring
  f = engine.Turn(Levels({{1, 1}}), choice);          // shown 90
  EXPECT_EQ(LedColour(*f, 28), kRed);
  EXPECT_EQ(LedColour(*f, 29), 0u);
}

TEST_F(MusicEngineTest, Effect2RowsByTheirBands) {
  MusicEngine engine = Engine();
  const MusicFrame* f =
      engine.Turn(Levels({{1, 30}, {2, 100}, {6, 15}}), {2, false, kRed});
  ASSERT_TRUE(f);
  for (size_t c = 0; c < 3; ++c) EXPECT_EQ(LedColour(*f, c), kRed);  // F1 row: 3 of 10
  EXPECT_EQ(LedColour(*f, 3), 0u);
  for (size_t c = 10; c < 20; ++c) EXPECT_EQ(LedColour(*f, c), kRed);  // the 1 row: all
  EXPECT_EQ(LedColour(*f, 50), kRed);                     // the Space row: 1.5 keys
  EXPECT_EQ(LedColour(*f, 51), MakeRgb(127, 0, 0));
}

TEST_F(MusicEngineTest, Effect3ColourFollowsTheLevelAndFallsByAtMostTen) {
  MusicEngine engine = Engine();
  const MusicChoice choice{3, true, kRed};
  const MusicFrame* f = engine.Turn(Levels({{2, 100}}), choice);
  EXPECT_EQ(LedColour(*f, 0), 0x0000FFu);  // red at full level
  f = engine.Turn(Levels({{12, 45}}), choice);  // band 2 silent: band 12; shown 90
  EXPECT_EQ(LedColour(*f, 0), ScaleColour(0xFF00FF, 0.9f));
  for (int i = 0; i < 4; ++i) f = engine.Turn(Levels({{12, 45}}), choice);  // 80, 70, 60, 50
  EXPECT_EQ(LedColour(*f, 59), ScaleColour(0xFFFF00, 0.5f));  // cyan up to 50
}

TEST_F(MusicEngineTest, Effect4ScrollsBand1EverySecondTurn) {
  m_app.Write("ET/audiobar.txt", "q\nw\ne\n");
  MusicEngine engine = Engine();
  ASSERT_TRUE(engine.Turn(Levels({{1, 100}}), {4, false, kRed}));
  EXPECT_FALSE(engine.Turn(Levels({{1, 100}}), {4, false, kRed}));
  const MusicFrame* f = engine.Turn(Levels({{1, 0}, {2, 5}}), {4, false, kRed});
  ASSERT_TRUE(f);
  EXPECT_EQ(LedColour(*f, 20), 0u);   // the newest value
  EXPECT_EQ(LedColour(*f, 21), kRed);  // the one before
  EXPECT_EQ(LedColour(*f, 22), 0u);
}

// Effects 5, 7 and 8 draw with the engine's random generator: the same seed gives the same frames.
TEST_F(MusicEngineTest, RandomEffectsRepeatWithTheSameSeed) {
  for (int mode : {5, 7, 8, 9}) {
    MusicEngine a = Engine(42), b = Engine(42);
    int lit = 0;
    for (int turn = 0; turn < 60; ++turn) {
      const int v = (turn * 37) % 100;
      const BandLevels l = Levels({{1, v}, {2, 100 - v}, {3, v / 2}, {4, 70}, {5, 20}, {6, 90}});
      const MusicFrame* fa = a.Turn(l, {mode, true, kRed});
      const MusicFrame* fb = b.Turn(l, {mode, true, kRed});
      ASSERT_EQ(fa == nullptr, fb == nullptr) << mode;
      if (!fa) continue;
      EXPECT_EQ(*fa, *fb) << mode << " turn " << turn;
      lit += static_cast<int>(std::count_if(fa->begin(), fa->end(), [](uint8_t x) { return x; }));
    }
    EXPECT_GT(lit, 0) << mode;
  }
}

TEST_F(MusicEngineTest, Effect5CircleGrowsFromABeatOfBand1) {
  MusicEngine engine = Engine(3);
  const MusicChoice choice{5, false, kRed};
  // Rise, then stay: a beat of 60. Final diameter 60 × trunc(460 / 150) = 180, 36 per turn.
  engine.Turn(Levels({{1, 30}}), choice);
  engine.Turn(Levels({{1, 60}}), choice);
  std::vector<long> lit;
  for (int i = 0; i < 5; ++i) {
    const MusicFrame* f = engine.Turn(Levels({{1, 60}}), choice);
    ASSERT_TRUE(f) << i;
    lit.push_back(std::count_if(f->begin(), f->end(), [](uint8_t x) { return x; }));
  }
  EXPECT_TRUE(std::is_sorted(lit.begin(), lit.end()));
  EXPECT_GT(lit.back(), lit.front());
}

TEST_F(MusicEngineTest, Effect7And8FlashOnABeat) {
  for (auto [mode, band] : {std::pair{7, 2}, std::pair{8, 1}}) {
    MusicEngine engine = Engine();
    const MusicChoice choice{mode, false, kRed};
    engine.Turn(Levels({{band, 20}}), choice);
    engine.Turn(Levels({{band, 70}}), choice);
    for (int i = 0; i < 2; ++i) {
      const MusicFrame* f = engine.Turn(Levels({{band, 65}}), choice);  // the peak, then the next
      ASSERT_TRUE(f);
      EXPECT_EQ(std::count(f->begin(), f->end(), 0xFF), 60) << mode << " frame " << i;
    }
    const MusicFrame* f = engine.Turn(Levels({{band, 65}}), choice);
    ASSERT_TRUE(f);
    EXPECT_LT(std::count(f->begin(), f->end(), 0xFF), 60) << mode;
  }
}

// ---- Turns ----------------------------------------------------------------------------------

TEST_F(MusicEngineTest, AfterHundredSilentTurnsOnlyEvery101stTurnIsSent) {
  MusicEngine engine = Engine();
  const MusicChoice choice{2, false, kRed};
  std::vector<int> sent;
  for (int turn = 1; turn <= 420; ++turn)
    if (engine.Turn(BandLevels{}, choice)) sent.push_back(turn);
  ASSERT_GE(sent.size(), 100u);
  EXPECT_EQ(sent[99], 100);
  EXPECT_EQ(std::vector<int>(sent.begin() + 100, sent.end()), (std::vector<int>{101, 202, 303, 404}));
  // A level resets the count.
  EXPECT_TRUE(engine.Turn(Levels({{7, 1}}), choice));
  EXPECT_TRUE(engine.Turn(BandLevels{}, choice));
}

}  // namespace
}  // namespace varnel
