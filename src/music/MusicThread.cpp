// The music effect thread.
#include "music/MusicThread.h"

#include "config/AppConfig.h"
#include "device/HidDev.h"
#include "platform/Clock.h"
#include "platform/Log.h"

namespace varnel {

void MusicControls::Set(const AudioSettings& s) {
  bMusicOff = s.bMusicOff;
  nMusicMode = s.nMusicMode;
  bEffectColor = s.bEffectColor;
  clrMusic = s.clrMusic;
}

MusicThread::MusicThread(CHidDev& keyboard, LevelSource& levels, MusicControls& controls,
                         std::filesystem::path appDir, Clock& clock, uint32_t seed)
    : m_keyboard(keyboard),
      m_levels(levels),
      m_controls(controls),
      m_appDir(std::move(appDir)),
      m_clock(clock),
      m_seed(seed) {}

MusicThread::~MusicThread() { Stop(); }

// A second Start while the thread is still joinable returns at once. After Stop has joined the
// thread, Start clears the stop flag and runs a new one.
void MusicThread::Start() {
  if (m_thread.joinable()) return;
  m_stop = false;
  m_thread = std::thread([this] { Run(); });
}

void MusicThread::Stop() {
  m_stop = true;
  if (m_thread.joinable()) m_thread.join();
}

void MusicThread::Run() {
  // The start wait, in turns so that a stop is not held up by it.
  for (uint32_t waited = 0; waited < kMusicStartWaitMs && !Stopping(); waited += kMusicTurnMs)
    m_clock.SleepMs(kMusicTurnMs);
  if (Stopping()) return;
  // The engine and its keyboard layout are built on this thread, after the start wait, from the
  // configuration as it stands then.
  MusicEngine engine(MusicKeyboard::FromConfig(), m_appDir, m_seed);
  while (!Stopping()) {
    m_clock.SleepMs(kMusicTurnMs);
    if (Stopping()) break;
    // While music lighting is off, or no keyboard is connected and nGoWithNoDev is 0, each turn
    // lasts 30 + 300 ms and no frame is made.
    if (m_controls.Off() || (!m_keyboard.IsConnected() && gVar.nGoWithNoDev == 0)) {
      m_clock.SleepMs(kMusicIdleMs);
      continue;
    }
    const MusicFrame* frame = engine.Turn(m_levels.Levels(), m_controls.Choice());
    // A null frame sends nothing this turn. A SendMusic result of 0 is only logged, and the loop
    // goes on.
    if (frame && m_keyboard.SendMusic(*frame) == 0) LogPrint("Set music real data failed");
  }
}

// The flag is set first, and the 50 ms wait is longer than one 30 ms turn of the thread. Only then
// does SetKbEffect restore the keyboard's effect.
int SwitchMusicOff(MusicControls& controls, CHidDev& keyboard, int currentEffect, Clock& clock) {
  controls.bMusicOff = 1;
  clock.SleepMs(kMusicOffWaitMs);
  return keyboard.SetKbEffect(currentEffect);
}

}  // namespace varnel
