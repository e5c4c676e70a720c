#pragma once
// The music page's settings file audio.dct in the data folder: ten little-endian 32-bit values,
// read over the defaults (a missing or short file keeps them) and written whole.
#include <cstdint>
#include <filesystem>

#include "config/ValueFormats.h"

namespace varnel {

struct AudioSettings {
  int32_t bMusicOff = 1;        // 1 = music lighting off, 0 = on
  int32_t nMusicMode = 0;       // music effect 0..9
  int32_t bEffectColor = 1;     // 1 = colours from the effect's colour stream, 0 = clrMusic
  int32_t nSensitivity = 5;     // sensitivity step 0..15
  int32_t nSmooth = 4;          // averaging depth of the meter
  int32_t bAutoLevel = 1;       // automatic level
  int32_t nReserved = 5;        // not used
  COLORREF clrMusic = 0x0000FF; // the single colour
  int32_t nUpdate1 = 0;         // values of the update page
  int32_t nUpdate2 = 0;
};
static_assert(sizeof(AudioSettings) == 40, "audio.dct is exactly 40 bytes");

constexpr const char* kAudioSettingsFile = "audio.dct";
constexpr int kMaxSensitivity = 15;

// The file read over the defaults: as many whole values as the file holds, the rest default.
AudioSettings LoadAudioSettings(const std::filesystem::path& file);
// The whole record, written atomically; false when the write failed.
bool SaveAudioSettings(const std::filesystem::path& file, const AudioSettings& settings);

// The meter gain of a sensitivity step: 0.5 + 0.1 × step (step 15 gives 2.0).
double MeterGain(int sensitivity);

}  // namespace varnel
