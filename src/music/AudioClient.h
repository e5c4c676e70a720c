#pragma once
// The capture of the music page: the system sound into the analysis and the level meter. Start and
// Stop take effect at once, in any order, from any thread. When the default output changes the
// capture stops, waits 600 ms and starts again on the new output.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "music/AudioAnalysis.h"
#include "platform/AudioSource.h"

namespace varnel {

class AudioClient {
 public:
  using SourceFactory = std::function<std::unique_ptr<AudioSource>()>;

  explicit AudioClient(PeakMeter& meter, SourceFactory factory = CreatePulseAudioSource);
  ~AudioClient();
  AudioClient(const AudioClient&) = delete;
  AudioClient& operator=(const AudioClient&) = delete;

  // Starts capturing unless it runs; false (with the reason in *error) when it cannot.
  bool Start(std::string* error = nullptr);
  void Stop();
  bool Running() const;
  // The automatic level (the page's auto setting) for the next start.
  void SetAutoLevel(bool on) { m_autoLevel = on; }

  std::string Output() const;
  AudioFormat Format() const;
  // The last chunk's band levels before the meter (for the command line and tests).
  BandLevels LastLevels() const;
  uint64_t Chunks() const { return m_chunks.load(); }
  uint64_t Restarts() const { return m_restarts.load(); }

 private:
  bool StartLocked(std::string* error);
  void StopLocked();
  void OnOutputChanged(const std::string& output);
  void RestartLoop();

  PeakMeter& m_meter;
  SourceFactory m_factory;
  std::atomic<bool> m_autoLevel{true};

  mutable std::mutex m_mutex;  // guards the source, the analyzer and the wish to run
  std::unique_ptr<AudioSource> m_source;
  std::unique_ptr<AudioAnalyzer> m_analyzer;
  AudioFormat m_format;
  bool m_wanted = false;  // the user wants capture (it survives a change of output)

  mutable std::mutex m_levelsMutex;
  BandLevels m_last{};
  std::atomic<uint64_t> m_chunks{0};
  std::atomic<uint64_t> m_restarts{0};

  // Restarts after a change of output run here, never on the sound server's thread.
  std::mutex m_restartMutex;
  std::condition_variable m_restartCv;
  bool m_restartPending = false;
  bool m_quit = false;
  std::thread m_restartThread;
};

}  // namespace varnel
