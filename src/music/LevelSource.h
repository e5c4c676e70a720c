#pragma once
// Where the music effect thread takes the meter's 23 smoothed band levels from (band 0 is the
// 30 Hz band). The capture side implements it; a copy is taken under the meter's own lock.
#include <array>

namespace varnel {

constexpr int kMusicBands = 23;
using BandLevels = std::array<int, kMusicBands>;

class LevelSource {
 public:
  virtual ~LevelSource() = default;
  // The levels of this moment, each 0..100. Called from the effect thread once per turn.
  virtual BandLevels Levels() = 0;
};

}  // namespace varnel
