/*
 * Runs at most one capture at a time, through an AudioSource made by the factory, with the source,
 * the analyzer and the wish to run guarded by m_mutex. The source's started handler builds an
 * analyzer for the reported format, and the data handler feeds it and copies new levels under
 * m_levelsMutex. A change of output only raises a flag; the restart thread then stops the capture,
 * pauses and starts it again if it is still wanted.
 */
#include "music/AudioClient.h"

#include "platform/Clock.h"
#include "platform/Log.h"

namespace varnel {

namespace {
constexpr uint32_t kRestartPauseMs = 600;
}

// m_restartThread is declared last, so the thread starts only after every other member exists.
AudioClient::AudioClient(PeakMeter& meter, SourceFactory factory)
    : m_meter(meter), m_factory(std::move(factory)), m_restartThread([this] { RestartLoop(); }) {}

// The quit flag is set under the restart mutex so the waiting loop sees it. The join comes before
// Stop, so no restart can follow the stop; a restart in progress, pause included, is waited for.
AudioClient::~AudioClient() {
  {
    std::lock_guard<std::mutex> lock(m_restartMutex);
    m_quit = true;
  }
  m_restartCv.notify_all();
  m_restartThread.join();
  Stop();
}

bool AudioClient::Start(std::string* error) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_wanted = true;
  // Already running: only the wish is recorded.
  if (m_source) return true;
  return StartLocked(error);
}

void AudioClient::Stop() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Clearing the wish makes a pending restart skip its start.
  m_wanted = false;
  StopLocked();
}

bool AudioClient::Running() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_source != nullptr;
}

std::string AudioClient::Output() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_source ? m_source->Output() : std::string();
}

AudioFormat AudioClient::Format() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_format;
}

BandLevels AudioClient::LastLevels() const {
  std::lock_guard<std::mutex> lock(m_levelsMutex);
  return m_last;
}

bool AudioClient::StartLocked(std::string* error) {
  std::unique_ptr<AudioSource> source = m_factory ? m_factory() : nullptr;
  if (!source) {
    if (error) *error = "this build captures no sound";
    return false;
  }
  // Each start begins with an empty meter history.
  m_meter.Reset();
  AudioSource::Handlers h;
  // The analyzer is made before the first packet (started runs before any data) and replaced
  // only while no capture runs.
  h.started = [this](const AudioFormat& format) {
    m_format = format;
    m_analyzer = std::make_unique<AudioAnalyzer>(format, m_meter, m_autoLevel.load());
  };
  h.data = [this](std::span<const uint8_t> packet, bool silent) {
    if (!m_analyzer) return;
    const uint64_t before = m_analyzer->Chunks();
    m_analyzer->Feed(packet, silent);
    if (m_analyzer->Chunks() != before) {
      std::lock_guard<std::mutex> lock(m_levelsMutex);
      m_last = m_analyzer->LastLevels();
      m_chunks = m_analyzer->Chunks();
    }
  };
  h.outputChanged = [this](const std::string& output) { OnOutputChanged(output); };
  std::string why;
  // The analyzer is reset because started may have run before the failure.
  if (!source->Start(std::move(h), &why)) {
    if (error) *error = why;
    m_analyzer.reset();
    return false;
  }
  m_source = std::move(source);
  return true;
}

void AudioClient::StopLocked() {
  // The source is stopped before the analyzer is destroyed, so no handler can use a freed
  // analyzer.
  if (m_source) m_source->Stop();  // no handler runs after this
  m_source.reset();
  m_analyzer.reset();
}

void AudioClient::OnOutputChanged(const std::string& output) {
  // On the sound server's thread: the restart is the restart thread's.
  LogPrint("Default audio output changed: %s", output.c_str());
  {
    std::lock_guard<std::mutex> lock(m_restartMutex);
    m_restartPending = true;
  }
  m_restartCv.notify_all();
}

void AudioClient::RestartLoop() {
  std::unique_lock<std::mutex> lock(m_restartMutex);
  for (;;) {
    // Several changes before the thread wakes collapse into one restart.
    m_restartCv.wait(lock, [this] { return m_quit || m_restartPending; });
    if (m_quit) return;
    m_restartPending = false;
    // The restart mutex is released during the stop and the pause, and m_mutex is not held while
    // sleeping, so notifications, Start and Stop never wait 600 ms.
    lock.unlock();
    {
      std::lock_guard<std::mutex> capture(m_mutex);
      StopLocked();
    }
    GetClock().SleepMs(kRestartPauseMs);
    {
      std::lock_guard<std::mutex> capture(m_mutex);
      // Skipped when Stop was called, or Start already ran, during the pause.
      if (m_wanted && !m_source) {
        LogPrint("Audio device changed, Re StartRec");
        std::string error;
        if (StartLocked(&error)) ++m_restarts;
        else LogPrint("Audio capture: %s", error.c_str());
      }
    }
    lock.lock();
  }
}

}  // namespace varnel
