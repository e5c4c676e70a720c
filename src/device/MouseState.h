#pragma once
// Process-wide state of the connected mouse that the device object writes when it connects or
// the device reports a change, and that the pages and the apply read. Index 1 is the cable
// connection, index 2 the receiver; index 0 is unused (single-mode models use index 1).
#include <array>
#include <atomic>

namespace varnel {

// The object's mode: 1 cable, 2 receiver (single-mode models: always 1); 0 before any connect.
extern std::atomic<int> g_nCurMode;
// Current DPI level per connection, 0-based.
extern std::array<std::atomic<int>, 3> g_nCurDpiLevel;
// Current lift-off level per connection, 0-based.
extern std::array<std::atomic<int>, 3> g_nCurLODLevel;

// Back to the start-up values (mode 0, levels 0); for tests and a fresh CLI run.
void ResetMouseState();

}  // namespace varnel
