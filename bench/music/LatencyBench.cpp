// How long a sound takes from the default output to the levels the music effects read: the
// test's own PulseAudio on a null output, a tone played into it after silence, the capture and
// the meter of music lighting following it. Prints the latency of each trial and the worst, plus
// the 30 ms of the effect thread's turn that a frame may wait for; the target is 100 ms.
#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <thread>
#include <vector>

#include "PulseServer.h"
#include "music/AudioClient.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kRate = 48000;
constexpr size_t kChunkFrames = kRate / 100;  // 10 ms
constexpr size_t kBand = 12;                  // 1000 Hz
constexpr int kTrials = 5;
constexpr double kTurnMs = 30;

std::vector<int16_t> Chunk(bool tone, size_t& phase) {
  std::vector<int16_t> s(kChunkFrames * 2);
  for (size_t i = 0; i < kChunkFrames; ++i, ++phase) {
    const auto v = tone ? static_cast<int16_t>(16000 * std::sin(2 * std::numbers::pi * 1000.0 *
                                                                double(phase) / kRate))
                        : int16_t{0};
    s[2 * i] = s[2 * i + 1] = v;
  }
  return s;
}

}  // namespace

int main() {
  varnel::test::PulseServer pulse;
  if (!pulse.Ok()) {
    std::fprintf(stderr, "no sound server: %s\n", pulse.error.c_str());
    return 1;
  }
  varnel::PeakMeter meter;
  meter.SetGain(1.3f);
  meter.SetAvgFrames(1);
  varnel::AudioClient client(meter);
  client.SetAutoLevel(false);
  std::string error;
  if (!client.Start(&error)) {
    std::fprintf(stderr, "no capture: %s\n", error.c_str());
    return 1;
  }
  pa_sample_spec spec{PA_SAMPLE_S16LE, kRate, 2};
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<uint32_t>(-1);
  attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(20000, &spec));
  attr.prebuf = static_cast<uint32_t>(-1);
  attr.minreq = static_cast<uint32_t>(-1);
  attr.fragsize = static_cast<uint32_t>(-1);
  int err = 0;
  pa_simple* play = pa_simple_new(nullptr, "Varnel latency", PA_STREAM_PLAYBACK, nullptr, "tone",
                                  &spec, nullptr, &attr, &err);
  if (play == nullptr) {
    std::fprintf(stderr, "no playback: %s\n", pa_strerror(err));
    return 1;
  }
  size_t phase = 0;
  const auto write = [&](bool tone) {
    const auto c = Chunk(tone, phase);
    pa_simple_write(play, c.data(), c.size() * sizeof(int16_t), &err);
  };
  double worst = 0, sum = 0;
  for (int trial = 0; trial < kTrials; ++trial) {
    // Silence until the meter shows nothing.
    for (int i = 0; i < 100 || meter.Levels()[kBand] > 0; ++i) {
      write(false);
      if (i > 1000) break;
    }
    // The tone: the first chunk reaches the output after the playback latency.
    const pa_usec_t playLatency = pa_simple_get_latency(play, &err);
    const auto written = Clock::now();
    const auto inSink = written + std::chrono::microseconds(playLatency);
    double latencyMs = -1;
    std::thread writer([&] {
      for (int i = 0; i < 50; ++i) write(true);
    });
    while (Clock::now() - written < std::chrono::seconds(2)) {
      if (meter.Levels()[kBand] > 0) {
        latencyMs = std::chrono::duration<double, std::milli>(Clock::now() - inSink).count();
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    writer.join();
    if (latencyMs < 0) {
      std::fprintf(stderr, "trial %d: the tone was not seen\n", trial + 1);
      return 1;
    }
    latencyMs = std::max(latencyMs, 0.0);
    std::printf("trial %d: sound in the output to the levels %.1f ms, to a frame at most %.1f ms\n",
                trial + 1, latencyMs, latencyMs + kTurnMs);
    worst = std::max(worst, latencyMs + kTurnMs);
    sum += latencyMs + kTurnMs;
  }
  pa_simple_free(play);
  client.Stop();
  std::printf("latency to a frame: mean %.1f ms, worst %.1f ms (target 100 ms)\n", sum / kTrials,
              worst);
  return worst <= 100 ? 0 : 2;
}
