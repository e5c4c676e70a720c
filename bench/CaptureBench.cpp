// The cost of following the system sound: one second of 48 kHz stereo float, in the 10 ms packets
// the sound server hands over, through conversion, the ring, the FFT, the bands and the meter.
// The target is at most 2 ms of CPU per second of sound; the counter cpu_ms_per_s says it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "music/AudioAnalysis.h"

namespace {

void BM_CaptureOneSecond(benchmark::State& state, bool autoLevel) {
  constexpr uint32_t rate = 48000;
  constexpr size_t channels = 2;
  constexpr size_t packetFrames = rate / 100;  // 10 ms
  std::vector<float> second(rate * channels);
  for (size_t i = 0; i < rate; ++i) {
    const float v = 0.3f * static_cast<float>(std::sin(2 * std::numbers::pi * 440.0 * i / rate) +
                                              0.5 * std::sin(2 * std::numbers::pi * 3000.0 * i / rate));
    second[2 * i] = second[2 * i + 1] = v;
  }
  varnel::PeakMeter meter;
  varnel::AudioAnalyzer analyzer({rate, channels, true}, meter, autoLevel);
  const auto* bytes = reinterpret_cast<const uint8_t*>(second.data());
  const size_t packetBytes = packetFrames * channels * sizeof(float);
  for (auto _ : state) {
    for (size_t off = 0; off + packetBytes <= second.size() * sizeof(float); off += packetBytes)
      analyzer.Feed({bytes + off, packetBytes}, false);
    benchmark::DoNotOptimize(meter.Levels());
  }
  // CPU seconds per iteration (one second of sound), in milliseconds.
  state.counters["cpu_ms_per_s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) / 1000.0,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK_CAPTURE(BM_CaptureOneSecond, auto_level, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CaptureOneSecond, fixed_gain, false)->Unit(benchmark::kMillisecond);
