// The analysis of captured sound: the FFT against a direct DFT, the sizes a format gives, band
// levels of a tone and of silence, the meter's gain, emphasis and averaging, and the byte ring.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

#include "music/AudioAnalysis.h"

namespace varnel {
namespace {

using ::testing::Each;

TEST(Fft, MatchesADirectTransform) {
  constexpr size_t n = 64;
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> dist(-1000, 1000);
  std::vector<float> re(n), im(n);
  for (auto& v : re) v = dist(rng);
  for (auto& v : im) v = dist(rng);
  std::vector<std::complex<double>> expect(n);
  for (size_t k = 0; k < n; ++k)
    for (size_t t = 0; t < n; ++t)
      expect[k] += std::complex<double>(re[t], im[t]) *
                   std::polar(1.0, -2.0 * std::numbers::pi * double(k * t) / double(n));
  ASSERT_EQ(FftForward(re, im), nullptr);
  for (size_t k = 0; k < n; ++k) {
    EXPECT_NEAR(re[k], expect[k].real(), 0.05) << k;
    EXPECT_NEAR(im[k], expect[k].imag(), 0.05) << k;
  }
}

TEST(Fft, RefusesWhatItCannotTransform) {
  std::vector<float> a(6), b(6), c(8);
  EXPECT_STREQ(FftForward(a, b), "Number of samples must be power of 2");
  EXPECT_STREQ(FftForward(c, a), "Invalid argument");
}

TEST(AudioAnalysis, FormatsGiveTheirSizes) {
  struct Case {
    AudioFormat format;
    int dataType;
    size_t fftSize;
    size_t chunkSamples;  // per channel
  };
  const Case cases[] = {
      {{48000, 2, true}, 1, 4096, 1024},
      {{44100, 2, false}, 0, 4096, 1024},
      {{48000, 6, true}, 1, 6144, 512},
      {{8000, 1, false}, 0, 4096, 2048},  // a chunk holds more than 60 ms: the arrays still fit
  };
  for (const Case& c : cases) {
    const AnalysisSetup s = MakeAnalysisSetup(c.format);
    EXPECT_EQ(s.dataType, c.dataType);
    EXPECT_EQ(s.fftSize, c.fftSize);
    EXPECT_EQ(s.fftSize / s.blockAlign, c.chunkSamples);
    EXPECT_GE(s.numSamples, c.chunkSamples);
  }
}

// Float stereo packets of a sine at f Hz (amplitude a) over the given number of frames.
std::vector<uint8_t> SinePacket(double f, float a, size_t frames, uint32_t rate, size_t channels) {
  std::vector<float> samples(frames * channels);
  for (size_t i = 0; i < frames; ++i)
    for (size_t c = 0; c < channels; ++c)
      samples[i * channels + c] =
          a * static_cast<float>(std::sin(2 * std::numbers::pi * f * double(i) / rate));
  std::vector<uint8_t> bytes(samples.size() * sizeof(float));
  std::memcpy(bytes.data(), samples.data(), bytes.size());
  return bytes;
}

TEST(AudioAnalysis, AToneLiftsItsBandAboveItsNeighbours) {
  struct Case {
    double freq;
    size_t band;
  };
  for (const Case& c : {Case{1000, 12}, Case{4000, 17}, Case{440, 8}}) {
    PeakMeter meter;
    AudioAnalyzer analyzer({48000, 2, true}, meter, false);
    analyzer.Feed(SinePacket(c.freq, 0.5f, 4096, 48000, 2), false);
    ASSERT_GE(analyzer.Chunks(), 1u);
    const BandLevels& l = analyzer.LastLevels();
    EXPECT_GT(l[c.band], l[c.band - 2] + 10) << c.freq;
    EXPECT_GT(l[c.band], l[c.band + 2] + 10) << c.freq;
    EXPECT_GT(meter.Levels()[c.band], 0);
  }
}

TEST(AudioAnalysis, SilenceAndMuteGiveNothing) {
  PeakMeter meter;
  AudioAnalyzer analyzer({48000, 2, true}, meter, true);
  analyzer.Feed(SinePacket(1000, 0.5f, 4096, 48000, 2), true);  // muted
  ASSERT_GE(analyzer.Chunks(), 1u);
  EXPECT_THAT(analyzer.LastLevels(), Each(kSilentLevel));
  EXPECT_THAT(meter.Levels(), Each(0));
}

TEST(AudioAnalysis, ThreeChannelsNeverReachTheTransform) {
  PeakMeter meter;
  AudioAnalyzer analyzer({48000, 3, false}, meter, false);
  std::vector<uint8_t> packet(3 * 2 * 4096, 1);
  analyzer.Feed(packet, false);
  EXPECT_EQ(analyzer.Chunks(), 0u);
}

TEST(AudioAnalysis, LowBandsAtTheirBins) {
  // 48 kHz, 1024 samples: 30 Hz is bin 0; bands at or above 24 kHz do not exist at 44.1 kHz.
  std::vector<float> power(512, 0);
  power[0] = 32767.0f * 32767.0f * 1000;  // 20 · log10(1000) = 60
  const BandLevels l = SpectrumBands(power, 1024, 48000);
  EXPECT_EQ(l[0], static_cast<int>(std::trunc(20 * std::log10(double(power[0]) / (32767.0 * 32767.0)))));
  EXPECT_NEAR(l[0], 60, 1);
  EXPECT_EQ(l[1], kSilentLevel);
  const BandLevels half = SpectrumBands(power, 1024, 30000);  // 16 kHz above 15 kHz
  EXPECT_EQ(half[22], 0);
}

TEST(PeakMeter, GainEmphasisAndAveraging) {
  BandLevels in{};
  for (size_t b = 0; b < kBandCount; ++b) in[b] = static_cast<int>(b * 5);  // 0 … 110
  {
    PeakMeter m;
    m.SetGain(2.0f);
    m.SetAvgFrames(1);
    m.Update(in);
    const BandLevels out = m.Levels();
    EXPECT_EQ(out[3], 30);
    EXPECT_EQ(out[12], 100);  // limited
  }
  {
    PeakMeter m;
    m.SetAuto(true);  // mean of bands 0-9 is 22.5: above ×1.8, else ×0.5; averaged over 3 frames
    m.Update(in);
    const BandLevels one = m.Levels();
    EXPECT_EQ(one[4], 10 / 3);   // 20 × 0.5 = 10
    EXPECT_EQ(one[5], 45 / 3);   // 25 × 1.8 = 45
    m.Update(in);
    m.Update(in);
    EXPECT_EQ(m.Levels()[5], 45);
  }
  {
    PeakMeter m;
    m.SetGain(1.0f);
    m.SetAvgFrames(4);
    BandLevels negative{};
    negative.fill(-30);
    m.Update(negative);
    EXPECT_THAT(m.Levels(), Each(0));
  }
}

TEST(AudioRing, WrapsAndDropsWholeFramesWhenOverrun) {
  AudioRing ring(8, 4);
  const std::vector<uint8_t> a = {1, 2, 3, 4, 5, 6};
  ring.Write(a);
  std::vector<uint8_t> out(4);
  EXPECT_EQ(ring.Read(out), 4u);
  ring.Write(std::vector<uint8_t>{7, 8, 9, 10});  // wraps
  out.assign(6, 0);
  EXPECT_EQ(ring.Read(out), 6u);
  EXPECT_EQ(out, (std::vector<uint8_t>{5, 6, 7, 8, 9, 10}));
  // Twelve bytes into eight: the oldest whole frame goes.
  ring.Write(std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  EXPECT_EQ(ring.Available(), 8u);
  out.assign(8, 0);
  ring.Read(out);
  EXPECT_EQ(out, (std::vector<uint8_t>{5, 6, 7, 8, 9, 10, 11, 12}));
}

}  // namespace
}  // namespace varnel
