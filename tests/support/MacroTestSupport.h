#pragma once
// Macro records for the tests of the hardware macro images.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "macro/StMacro.h"

namespace varnel::test {

inline MacroAction Act(uint16_t code, uint16_t state, uint32_t delay) {
  MacroAction a;
  a.wCode = code;
  a.wState = state;
  a.dwDelay = delay;
  return a;
}

// A macro named "m" (loop count 1) holding the actions.
inline StMacro MacroOf(const std::vector<MacroAction>& actions, uint32_t id = 0x10203) {
  StMacro m = MakeEmptyMacro("m", id);
  EXPECT_LE(actions.size(), kMacroActionNum);
  for (size_t i = 0; i < actions.size() && i < kMacroActionNum; ++i) m.actions[i] = actions[i];
  return m;
}

}  // namespace varnel::test
