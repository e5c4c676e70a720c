#pragma once
// What becomes of the captured system sound before the music effects see it: chunks of 16-bit
// samples through a byte ring, a radix-2 FFT of the left channel, the power spectrum reduced to
// 23 band levels, and the level meter that smooths them (its averaged output is what the music
// effects read, under its lock).
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "music/LevelSource.h"
#include "platform/AudioSource.h"  // AudioFormat

namespace varnel {

inline constexpr size_t kBandCount = kMusicBands;
// The bands' frequencies in Hz, lowest first.
inline constexpr std::array<int, kBandCount> kBandFreq = {
    30,   60,   100,  160,  240,  300,  350,   400,   440,   500,   600,  800,
    1000, 1500, 2000, 2600, 3000, 4000, 6000,  8000,  10000, 14000, 16000};

// ---- Byte ring -------------------------------------------------------------------------------

inline constexpr size_t kAudioRingBytes = 2u * 1024 * 1024;

class AudioRing {
 public:
  // frameBytes: bytes of one sample frame; when a write would overrun unread data, the oldest
  // whole frames are dropped (the reader never sees a torn frame).
  explicit AudioRing(size_t capacity = kAudioRingBytes, size_t frameBytes = 1);
  void Write(std::span<const uint8_t> data);
  // Copies min(out.size(), Available()) bytes and advances; answers how many.
  size_t Read(std::span<uint8_t> out);
  size_t Available() const { return static_cast<size_t>(m_written - m_read); }
  uint64_t Dropped() const { return m_dropped; }
  void Clear();

 private:
  std::vector<uint8_t> m_data;
  size_t m_frameBytes;
  uint64_t m_written = 0;  // totals since the start; positions are these modulo the capacity
  uint64_t m_read = 0;
  uint64_t m_dropped = 0;
};

// ---- FFT and bands ---------------------------------------------------------------------------

// In-place forward transform of re + i·im (both of the same power-of-two length): radix-2
// decimation in time on bit-reversed input, twiddles by recurrence, no window, no scaling.
// nullptr when done, else "Number of samples must be power of 2" or "Invalid argument".
const char* FftForward(std::span<float> re, std::span<float> im);

// The band levels of a power spectrum S[0 .. N/2 - 1] of N samples at sampleRate: 0 for a band
// at or above half the rate, else trunc(20 · log10(S[k] / 32767²)) with k = floor(f · N / rate).
// A bin without power has no logarithm: its level is kSilentLevel.
inline constexpr int kSilentLevel = -1000;
BandLevels SpectrumBands(std::span<const float> power, size_t n, uint32_t sampleRate);

// ---- The level meter ------------------------------------------------------------------------

class PeakMeter final : public LevelSource {
 public:
  static constexpr int kMax = 100;
  static constexpr size_t kHistory = 15;

  void SetGain(float gain) { m_gain.store(gain); }
  void SetAvgFrames(int frames) { m_avgFrames.store(frames); }
  void SetAuto(bool on) { m_auto.store(on); }
  float Gain() const { return m_gain.load(); }

  // One analysed chunk's band levels: clamped to 0..100, emphasised (auto) or scaled by the gain,
  // kept in the history and averaged over its depth (3 with auto, else the averaging frames).
  void Update(const BandLevels& levels);
  // The averaged output, one value 0..100 per band (a copy taken under the lock).
  BandLevels Levels() override;
  // Back to the state of a new meter (history and output zero).
  void Reset();

 private:
  std::atomic<float> m_gain{1.3f};
  std::atomic<int> m_avgFrames{8};
  std::atomic<bool> m_auto{false};
  mutable std::mutex m_lock;
  std::array<std::array<int, 30>, kHistory> m_history{};
  size_t m_index = 0;
  BandLevels m_output{};
};

// ---- From captured bytes to the meter ----------------------------------------------------------

// The sizes fixed at the start of a capture.
struct AnalysisSetup {
  int dataType = 0;        // 1: float samples converted before the ring, 0: 16-bit as captured
  size_t fftSize = 4096;   // chunk bytes: 4096, or 6144 with 6 channels
  size_t numSamples = 0;   // samples per channel the arrays hold
  size_t blockAlign = 0;   // bytes of one frame in the ring (16-bit samples)
};
AnalysisSetup MakeAnalysisSetup(const AudioFormat& format);

// One capture's analysis: fed with the packets as they come (on the capture thread), it keeps
// the ring, converts float packets, zeroes muted or silent ones and hands every whole chunk's
// band levels to the meter. No allocation after construction.
class AudioAnalyzer {
 public:
  AudioAnalyzer(const AudioFormat& format, PeakMeter& meter, bool autoLevel);

  // A packet of whole frames in the capture format; silent (or muted): its samples count as zero.
  void Feed(std::span<const uint8_t> packet, bool silent);
  const AnalysisSetup& Setup() const { return m_setup; }
  // The levels of the last chunk analysed (before the meter), for tests and the command line.
  const BandLevels& LastLevels() const { return m_last; }
  uint64_t Chunks() const { return m_chunks; }

 private:
  void WriteSamples(std::span<const uint8_t> bytes, bool silent);
  void Analyse(std::span<const uint8_t> chunk);
  bool LogAllowed() { return m_messages < 50 && ++m_messages > 0; }

  AudioFormat m_format;
  AnalysisSetup m_setup;
  PeakMeter& m_meter;
  bool m_autoLevel;
  AudioRing m_ring;
  std::vector<int16_t> m_converted;  // float packets in 16-bit, a piece at a time
  std::vector<uint8_t> m_chunk;
  std::vector<float> m_left, m_right, m_re, m_im, m_power;
  BandLevels m_last{};
  uint64_t m_chunks = 0;
  int m_messages = 0;
};

}  // namespace varnel
