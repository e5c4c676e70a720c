#pragma once
// audio.dct in the data folder: the music page's settings block of 10 words.
#include <array>
#include <cstdint>
#include <filesystem>

namespace varnel {

constexpr const char* kAudioFileName = "audio.dct";

struct AudioCfg {
  std::array<uint32_t, 10> dw{1, 0, 1, 5, 4, 1, 5, 255, 0, 0};
};
static_assert(sizeof(AudioCfg) == 40);

// The defaults of words 0 … 7 (words 8 and 9 stay).
void SetAudioDefaults(AudioCfg& cfg);

// Reads up to 40 bytes of the file over cfg (a shorter file replaces only its bytes; a missing
// file keeps cfg). dataDir empty: gVar.dataDir.
void LoadAudioCfg(AudioCfg& cfg, const std::filesystem::path& dataDir = {});
// Writes the 40 bytes (temporary file + rename). False when the write failed (logged).
bool SaveAudioCfg(const AudioCfg& cfg, const std::filesystem::path& dataDir = {});

}  // namespace varnel
