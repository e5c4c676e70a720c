/*
 * Turns captured sound packets into band levels for the meter. Float packets may be auto-levelled,
 * are converted to 16-bit a piece at a time and written into the byte ring, while 16-bit packets
 * go in as they are. Whenever the ring holds fftSize bytes, one chunk is read out and its left
 * channel is transformed. The power of the lower half of the bins becomes band levels, which are
 * kept as the last levels and passed to PeakMeter::Update. The meter keeps a circular history of
 * frames and publishes their average under its lock.
 */
#include "music/AudioAnalysis.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "platform/Log.h"

namespace varnel {

namespace {

// Sets the size of m_converted, which serves both as the float conversion buffer and as the zero
// buffer for silent packets: 8192 samples, or 16384 bytes.
constexpr size_t kConvertPiece = 8192;  // float samples converted at a time
// Auto level scales a packet whose RMS is above 0.005 so that its RMS becomes 0.03; for example,
// RMS 0.3 gives scale 0.1. Quieter packets keep scale 1.
constexpr float kAutoLevelFloor = 0.005f;
constexpr float kAutoLevelTarget = 0.03f;
// A full-scale 16-bit sample squared; band levels are 20·log10 of a bin's power divided by this.
constexpr double kFullScalePower = 32767.0 * 32767.0;

// Zero is excluded, so an empty transform is rejected.
bool IsPowerOfTwo(size_t n) { return n != 0 && (n & (n - 1)) == 0; }

// The smallest power of two that is not below n; for example, 11520 gives 16384, and 0 gives 1.
size_t NextPowerOfTwo(size_t n) {
  size_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

}  // namespace

// ---- AudioRing -----------------------------------------------------------------------------------

AudioRing::AudioRing(size_t capacity, size_t frameBytes)
    : m_data(capacity), m_frameBytes(std::max<size_t>(frameBytes, 1)) {}

// The bytes stay in the buffer, but Available becomes 0, so they are never read.
void AudioRing::Clear() { m_written = m_read = m_dropped = 0; }

void AudioRing::Write(std::span<const uint8_t> data) {
  const size_t cap = m_data.size();
  if (cap == 0) return;
  // Only the last cap bytes of an oversized write are kept, and the skipped bytes count as
  // dropped.
  if (data.size() > cap) {  // only the newest bytes fit
    const size_t skip = data.size() - cap;
    m_dropped += skip;
    data = data.subspan(skip);
  }
  // The write position is the running total modulo the capacity, so the copy takes at most two
  // pieces, wrapping at the end.
  size_t pos = static_cast<size_t>(m_written % cap);
  size_t left = data.size();
  const uint8_t* src = data.data();
  while (left > 0) {
    const size_t n = std::min(left, cap - pos);
    std::memcpy(m_data.data() + pos, src, n);
    src += n;
    left -= n;
    pos = (pos + n) % cap;
  }
  m_written += data.size();
  // Example: capacity 8, frame 4, m_read 0, m_written 10 gives an overrun of 2, rounded up to 4.
  // m_read becomes 4 and Available is 6, so reading starts on a frame boundary.
  if (m_written - m_read > cap) {
    // The oldest unread bytes were overwritten: drop them in whole frames.
    uint64_t over = m_written - m_read - cap;
    over = (over + m_frameBytes - 1) / m_frameBytes * m_frameBytes;
    m_read += over;
    m_dropped += over;
  }
}

size_t AudioRing::Read(std::span<uint8_t> out) {
  const size_t cap = m_data.size();
  // With capacity 0 nothing is ever written, so n is 0, the loop never runs and the modulo by zero
  // is avoided.
  const size_t n = std::min(out.size(), Available());
  size_t pos = cap ? static_cast<size_t>(m_read % cap) : 0;
  size_t done = 0;
  while (done < n) {
    const size_t piece = std::min(n - done, cap - pos);
    std::memcpy(out.data() + done, m_data.data() + pos, piece);
    done += piece;
    pos = (pos + piece) % cap;
  }
  m_read += n;
  return n;
}

// ---- FFT -------------------------------------------------------------------------------------------

const char* FftForward(std::span<float> re, std::span<float> im) {
  const size_t n = re.size();
  // Null data or a length mismatch is rejected before any sample is touched.
  if (re.data() == nullptr || im.data() == nullptr || im.size() != n)
    return "Invalid argument";
  if (!IsPowerOfTwo(n)) return "Number of samples must be power of 2";

  // Bit-reversed order.
  for (size_t i = 1, j = 0; i < n; ++i) {
    // j follows the bit-reversal of i by adding one from the top bit: it clears the leading ones,
    // then sets the first zero. For n = 8, i = 1, 2, 3 give j = 4, 2, 6. The swap happens only
    // when i < j, so each pair is exchanged once.
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j |= bit;
    if (i < j) {
      std::swap(re[i], re[j]);
      std::swap(im[i], im[j]);
    }
  }
  // Butterflies; each stage's twiddle w = e^(-2πi·m/size) by recurrence.
  for (size_t size = 2; size <= n; size <<= 1) {
    const size_t half = size / 2;
    const double theta = -2.0 * std::numbers::pi / static_cast<double>(size);
    // One rotation step of the stage; each m multiplies w by it, so no cos/sin call is needed per
    // twiddle.
    const double wpr = std::cos(theta), wpi = std::sin(theta);
    double wr = 1.0, wi = 0.0;
    for (size_t m = 0; m < half; ++m) {
      // The recurrence runs in double; the butterflies in the samples' own precision.
      const float fr = static_cast<float>(wr), fi = static_cast<float>(wi);
      // Pairs element i with i + half in every group of size elements, using the same twiddle.
      for (size_t i = m; i < n; i += size) {
        const size_t j = i + half;
        const float tr = fr * re[j] - fi * im[j];
        const float ti = fr * im[j] + fi * re[j];
        re[j] = re[i] - tr;
        im[j] = im[i] - ti;
        re[i] += tr;
        im[i] += ti;
      }
      // The old wr is kept because the new wi needs it after wr is overwritten.
      const double t = wr;
      wr = wr * wpr - wi * wpi;
      wi = wi * wpr + t * wpi;
    }
  }
  return nullptr;
}

BandLevels SpectrumBands(std::span<const float> power, size_t n, uint32_t sampleRate) {
  BandLevels out{};
  for (size_t b = 0; b < kBandCount; ++b) {
    const uint64_t f = static_cast<uint64_t>(kBandFreq[b]);
    if (sampleRate == 0 || f * 2 >= sampleRate) continue;  // at or above half the rate
    // Each band reads a single bin, with no summing. Example: f 1000, n 1024, rate 48000 give k =
    // 1024000 / 48000 = 21. The product is taken in 64-bit.
    const size_t k = static_cast<size_t>(f * n / sampleRate);
    // A bin past the given spectrum leaves the band at 0.
    if (k >= power.size()) continue;
    const double ratio = static_cast<double>(power[k]) / kFullScalePower;
    // The transform is unscaled, so a ratio can exceed 1: a ratio of 1000 gives 60 and 0.001 gives
    // -30. trunc cuts toward zero, so -30.7 becomes -30.
    out[b] = ratio > 0 ? static_cast<int>(std::trunc(20.0 * std::log10(ratio))) : kSilentLevel;
  }
  return out;
}

// ---- PeakMeter ---------------------------------------------------------------------------------------

void PeakMeter::Update(const BandLevels& levels) {
  // Clamping first turns negative levels, kSilentLevel among them, into 0.
  std::array<int, kBandCount> value{};
  for (size_t b = 0; b < kBandCount; ++b) value[b] = std::clamp(levels[b], 0, kMax);

  // The history, index and output are shared with Levels and Reset, so they change only under this
  // lock.
  std::lock_guard<std::mutex> lock(m_lock);
  const bool autoOn = m_auto.load();
  std::array<int, 30> frame{};
  if (autoOn) {
    double mean = 0;
    // The mean covers only the first 10 bands. With mean 20, a value of 40 becomes 72, 10 becomes
    // 5 and 60 becomes 108, capped to 100.
    for (size_t b = 0; b < 10; ++b) mean += value[b];
    mean /= 10.0;
    for (size_t b = 0; b < kBandCount; ++b) {
      const double v = value[b] > mean ? value[b] * 1.8 : value[b] * 0.5;
      frame[b] = std::min(static_cast<int>(v), kMax);
    }
  } else {
    // Example: the default gain 1.3 turns 50 into 65, truncated.
    const double gain = m_gain.load();
    for (size_t b = 0; b < kBandCount; ++b)
      frame[b] = std::min(static_cast<int>(value[b] * gain), kMax);
  }
  // The averaging depth: 3 with auto, else the page's frames (kept within the history).
  const size_t depth =
      autoOn ? 3 : static_cast<size_t>(std::clamp(m_avgFrames.load(), 1, static_cast<int>(kHistory)));
  // The depth can shrink between calls when auto is switched on or the frames are lowered, so an
  // index beyond it restarts at 0.
  if (m_index >= depth) m_index = 0;
  m_history[m_index] = frame;
  m_index = (m_index + 1) % depth;
  for (size_t b = 0; b < kBandCount; ++b) {
    int sum = 0;
    // The average includes history rows that are still zero after Reset, so output ramps up. With
    // depth 3, a first frame of 90 gives 30, using integer division.
    for (size_t h = 0; h < depth; ++h) sum += m_history[h][b];
    m_output[b] = sum / static_cast<int>(depth);
  }
}

BandLevels PeakMeter::Levels() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_output;
}

// Gain, averaging frames and auto are left as they are.
void PeakMeter::Reset() {
  std::lock_guard<std::mutex> lock(m_lock);
  m_history = {};
  m_index = 0;
  m_output = {};
}

// ---- AudioAnalyzer -------------------------------------------------------------------------------

AnalysisSetup MakeAnalysisSetup(const AudioFormat& format) {
  AnalysisSetup s;
  s.dataType = format.isFloat ? 1 : 0;
  // 6144 bytes of 6 channels give 512 frames, 4096 of stereo give 1024 and 4096 of mono give 2048:
  // each is a power of two.
  s.fftSize = format.channels == 6 ? 6144 : 4096;
  // Always 16-bit, because float packets are converted before the ring; 0 channels counts as 1.
  s.blockAlign = std::max<size_t>(format.channels, 1) * 2;
  // 60 ms of audio in the analysis format, to a power of two; never fewer than one chunk holds.
  const size_t bytesPerSecond = s.blockAlign * format.sampleRate;
  // Example: stereo at 48000 Hz gives 192000 B/s × 0.06 = 11520, rounded to 16384, then / 4 = 4096
  // samples.
  const size_t p = NextPowerOfTwo(static_cast<size_t>(static_cast<double>(bytesPerSecond) * 0.06));
  // One more than a chunk's frames, so the arrays always hold every frame of a chunk.
  const size_t chunkSamples = s.fftSize / s.blockAlign + 1;
  s.numSamples = std::max(p / s.blockAlign, chunkSamples);
  return s;
}

// The ring and the arrays are sized from m_setup, which relies on m_setup being declared before
// them.
AudioAnalyzer::AudioAnalyzer(const AudioFormat& format, PeakMeter& meter, bool autoLevel)
    : m_format(format),
      m_setup(MakeAnalysisSetup(format)),
      m_meter(meter),
      m_autoLevel(autoLevel),
      m_ring(kAudioRingBytes, m_setup.blockAlign),
      m_converted(kConvertPiece),
      m_chunk(m_setup.fftSize),
      m_left(m_setup.numSamples),
      m_right(m_setup.numSamples),
      m_re(m_setup.numSamples),
      m_im(m_setup.numSamples),
      m_power(m_setup.numSamples) {
  LogPrint("Start capture, nDataType=%d, nFFTSize=%d", m_setup.dataType,
           static_cast<int>(m_setup.fftSize));
}

void AudioAnalyzer::Feed(std::span<const uint8_t> packet, bool silent) {
  if (m_setup.dataType == 0) {
    WriteSamples(packet, silent);
    return;
  }
  // Trailing bytes that do not form a whole float are ignored.
  const size_t count = packet.size() / sizeof(float);
  float scale = 1.0f;
  // One scale covers the whole packet, taken from the RMS of all its samples.
  if (!silent && m_autoLevel && count > 0) {
    double sum = 0;
    for (size_t i = 0; i < count; ++i) {
      float v;
      // Copied through memcpy because the packet bytes need not be float-aligned.
      std::memcpy(&v, packet.data() + i * sizeof v, sizeof v);
      sum += static_cast<double>(v) * v;
    }
    const double rms = std::sqrt(sum / static_cast<double>(count));
    if (rms > kAutoLevelFloor) scale = static_cast<float>(kAutoLevelTarget / rms);
  }
  // Pieces of kConvertPiece samples keep the conversion within m_converted.
  for (size_t done = 0; done < count;) {
    const size_t n = std::min(kConvertPiece, count - done);
    for (size_t i = 0; i < n; ++i) {
      float v = 0;
      // A silent float packet leaves v at 0, so zeros are converted and written as ordinary
      // samples.
      if (!silent) std::memcpy(&v, packet.data() + (done + i) * sizeof v, sizeof v);
      // Louder than full scale after the gain: held at full scale either way.
      v = std::clamp(v * scale, -1.0f, 1.0f);
      // ±1 maps to ±32767, truncated toward zero.
      m_converted[i] = static_cast<int16_t>(v * 32767.0f);
    }
    WriteSamples({reinterpret_cast<const uint8_t*>(m_converted.data()), n * sizeof(int16_t)}, false);
    done += n;
  }
}

void AudioAnalyzer::WriteSamples(std::span<const uint8_t> bytes, bool silent) {
  // Only 16-bit packets reach this path, so reusing m_converted as zeros clashes with no
  // conversion in progress.
  if (silent) {
    std::fill(m_converted.begin(), m_converted.end(), 0);
    const size_t zeroBytes = m_converted.size() * sizeof(int16_t);
    for (size_t done = 0; done < bytes.size(); done += zeroBytes) {
      const size_t n = std::min(zeroBytes, bytes.size() - done);
      m_ring.Write({reinterpret_cast<const uint8_t*>(m_converted.data()), n});
      // The ring is drained after each 16 KiB piece, far below its 2 MiB, so silence never drops
      // data.
      while (m_ring.Available() >= m_setup.fftSize) {
        m_ring.Read(m_chunk);
        Analyse(m_chunk);
      }
    }
    return;
  }
  // A packet larger than the ring keeps only its last 2 MiB.
  m_ring.Write(bytes);
  while (m_ring.Available() >= m_setup.fftSize) {
    m_ring.Read(m_chunk);
    Analyse(m_chunk);
  }
}

void AudioAnalyzer::Analyse(std::span<const uint8_t> chunk) {
  const size_t channels = m_format.channels;
  const size_t samples = chunk.size() / 2;
  size_t n = 0;
  // Zero channels leaves n at 0 and ends in the logged error below.
  if (channels >= 1) n = channels == 1 ? samples : samples / channels;
  n = std::min(n, m_left.size());
  if (n == 0) {
    // LogAllowed counts messages and stays false after 50, so a repeating error cannot flood the
    // log.
    if (LogAllowed())
      LogPrint("GetAudioData err, m_nNumSamples=%d, nChannels=%d, wBitsPerSample=%d", 0,
               static_cast<int>(channels), 16);
    return;
  }
  const auto sample = [&](size_t i) {
    int16_t v;
    std::memcpy(&v, chunk.data() + 2 * i, sizeof v);
    return static_cast<float>(v);
  };
  // Left and right of each frame (a frame of more channels gives its first two).
  for (size_t i = 0; i < n; ++i) {
    if (channels == 1) {
      m_left[i] = m_right[i] = sample(i);
    } else {
      m_left[i] = sample(channels * i);
      m_right[i] = sample(channels * i + 1);
    }
  }
  if (!IsPowerOfTwo(n)) {
    if (LogAllowed()) LogPrint("m_nNumSamples=%d is not 2^n", static_cast<int>(n));
    return;
  }
  if (LogAllowed()) LogPrint("FFT::Compute");
  // The input is real: the left channel goes into re and im is zeroed.
  std::copy_n(m_left.begin(), n, m_re.begin());
  std::fill_n(m_im.begin(), n, 0.0f);
  if (const char* error = FftForward({m_re.data(), n}, {m_im.data(), n})) {
    LogPrint("%s", error);
    return;
  }
  // Only bins below n/2 are used, since for real input the upper half mirrors them.
  for (size_t k = 0; k < n / 2; ++k) m_power[k] = m_re[k] * m_re[k] + m_im[k] * m_im[k];
  m_last = SpectrumBands({m_power.data(), n / 2}, n, m_format.sampleRate);
  // Counted only for a chunk fully analysed; AudioClient compares this count to know when to copy
  // the levels.
  ++m_chunks;
  m_meter.Update(m_last);
}

}  // namespace varnel
