#pragma once
// The music effect thread: every 30 ms the meter's levels through the engine and, when a frame
// comes out, to the keyboard (SendMusic). Started and stopped by its owner (the music page);
// Stop joins it.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <thread>

#include "music/AudioSettings.h"
#include "music/LevelSource.h"
#include "music/MusicEngine.h"

namespace varnel {

class CHidDev;
class Clock;

// The page's choices as the thread reads them, once per turn: set from the window thread.
struct MusicControls {
  std::atomic<int32_t> bMusicOff{1};
  std::atomic<int32_t> nMusicMode{0};
  std::atomic<int32_t> bEffectColor{1};
  std::atomic<uint32_t> clrMusic{0x0000FF};

  void Set(const AudioSettings& s);
  bool Off() const { return bMusicOff.load() != 0; }
  MusicChoice Choice() const {
    return {nMusicMode.load(), bEffectColor.load() != 0, clrMusic.load()};
  }
};

constexpr uint32_t kMusicStartWaitMs = 1500;
constexpr uint32_t kMusicTurnMs = 30;
constexpr uint32_t kMusicIdleMs = 300;  // added to a turn while music lighting is off
constexpr uint32_t kMusicOffWaitMs = 50;

class MusicThread {
 public:
  // keyboard, levels, controls and clock outlive the thread. seed: the effects' random generator.
  MusicThread(CHidDev& keyboard, LevelSource& levels, MusicControls& controls,
              std::filesystem::path appDir, Clock& clock, uint32_t seed);
  ~MusicThread();
  MusicThread(const MusicThread&) = delete;
  MusicThread& operator=(const MusicThread&) = delete;

  void Start();  // no effect while running
  void Stop();   // tells the thread to end and waits for it

 private:
  void Run();
  bool Stopping() const { return m_stop.load(); }

  CHidDev& m_keyboard;
  LevelSource& m_levels;
  MusicControls& m_controls;
  std::filesystem::path m_appDir;
  Clock& m_clock;
  uint32_t m_seed;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

// Switching music lighting off: off for the thread, 50 ms, then the keyboard shows its lighting
// effect again (SetKbEffect with the profile's current effect). The keyboard's result.
int SwitchMusicOff(MusicControls& controls, CHidDev& keyboard, int currentEffect, Clock& clock);

}  // namespace varnel
