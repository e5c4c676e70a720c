#pragma once
// Ctrl+C (or a TERM) ends a long command cleanly while an object of this class lives: the signal
// only raises the flag, which the command's loop or worker watches.
#include <signal.h>

#include <atomic>

namespace varnel::cli {

inline std::atomic<bool> g_interrupted{false};
extern "C" inline void VarnelCliOnInterrupt(int) { g_interrupted.store(true); }

class InterruptCancels {
 public:
  InterruptCancels() {
    g_interrupted.store(false);
    struct sigaction sa {};
    sa.sa_handler = VarnelCliOnInterrupt;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, &m_oldInt);
    ::sigaction(SIGTERM, &sa, &m_oldTerm);
  }
  ~InterruptCancels() {
    ::sigaction(SIGINT, &m_oldInt, nullptr);
    ::sigaction(SIGTERM, &m_oldTerm, nullptr);
  }
  InterruptCancels(const InterruptCancels&) = delete;
  InterruptCancels& operator=(const InterruptCancels&) = delete;

  std::atomic<bool>& Flag() { return g_interrupted; }
  bool Interrupted() const { return g_interrupted.load(); }

 private:
  struct sigaction m_oldInt {};
  struct sigaction m_oldTerm {};
};

}  // namespace varnel::cli
