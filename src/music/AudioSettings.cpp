// audio.dct: the record as ten little-endian values.
#include "music/AudioSettings.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/ByteOrder.h"
#include "platform/FileUtil.h"

namespace varnel {

namespace {

constexpr size_t kValues = 10;
constexpr size_t kBytes = kValues * 4;

std::array<int32_t*, kValues> Fields(AudioSettings& s) {
  return {&s.bMusicOff,  &s.nMusicMode, &s.bEffectColor, &s.nSensitivity,
          &s.nSmooth,    &s.bAutoLevel, &s.nReserved,    reinterpret_cast<int32_t*>(&s.clrMusic),
          &s.nUpdate1,   &s.nUpdate2};
}

}  // namespace

AudioSettings LoadAudioSettings(const std::filesystem::path& file) {
  AudioSettings s;
  std::array<uint8_t, kBytes> bytes{};
  if (!ReadFileStart(file, bytes).ok()) return s;
  const auto fields = Fields(s);
  for (size_t i = 0; i < kValues; ++i)
    *fields[i] = static_cast<int32_t>(GetLe32(bytes.data() + 4 * i));
  // Values the page and the meter could not use fall back to their defaults: an effect number
  // outside the list, a slider step outside its range, an averaging depth beyond the meter's
  // history.
  const AudioSettings def;
  if (s.nMusicMode < 0 || s.nMusicMode > 9) s.nMusicMode = def.nMusicMode;
  if (s.nSensitivity < 0 || s.nSensitivity > kMaxSensitivity) s.nSensitivity = def.nSensitivity;
  if (s.nSmooth < 4 || s.nSmooth > 12) s.nSmooth = def.nSmooth;
  return s;
}

bool SaveAudioSettings(const std::filesystem::path& file, const AudioSettings& settings) {
  AudioSettings copy = settings;
  std::array<uint8_t, kBytes> bytes{};
  const auto fields = Fields(copy);
  for (size_t i = 0; i < kValues; ++i)
    PutLe32(bytes.data() + 4 * i, static_cast<uint32_t>(*fields[i]));
  return WriteFileAtomic(file, bytes);
}

double MeterGain(int sensitivity) {
  return 0.5 + 0.1 * std::clamp(sensitivity, 0, kMaxSensitivity);
}

}  // namespace varnel
