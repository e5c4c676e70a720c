/*
 * Defines the shared mouse state, zero at start, and resets all of it at once.
 */
#include "device/MouseState.h"

namespace varnel {

std::atomic<int> g_nCurMode{0};
std::array<std::atomic<int>, 3> g_nCurDpiLevel{};
std::array<std::atomic<int>, 3> g_nCurLODLevel{};

void ResetMouseState() {
  g_nCurMode = 0;
  for (auto& v : g_nCurDpiLevel) v = 0;
  for (auto& v : g_nCurLODLevel) v = 0;
}

}  // namespace varnel
