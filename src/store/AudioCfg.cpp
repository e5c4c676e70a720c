#include "store/AudioCfg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "config/AppConfig.h"
#include "platform/FileUtil.h"
#include "platform/Log.h"

namespace varnel {

namespace {

std::filesystem::path AudioPath(const std::filesystem::path& dataDir) {
  return (dataDir.empty() ? gVar.dataDir : dataDir) / kAudioFileName;
}

}  // namespace

void SetAudioDefaults(AudioCfg& cfg) {
  constexpr std::array<uint32_t, 8> kDefaults{1, 0, 1, 5, 4, 1, 5, 255};
  std::copy(kDefaults.begin(), kDefaults.end(), cfg.dw.begin());
}

void LoadAudioCfg(AudioCfg& cfg, const std::filesystem::path& dataDir) {
  std::FILE* f = std::fopen(AudioPath(dataDir).c_str(), "rb");
  if (f == nullptr) return;
  std::array<uint8_t, sizeof(AudioCfg)> bytes{};
  const size_t n = std::fread(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  std::memcpy(cfg.dw.data(), bytes.data(), n);
}

bool SaveAudioCfg(const AudioCfg& cfg, const std::filesystem::path& dataDir) {
  std::array<uint8_t, sizeof(AudioCfg)> bytes{};
  std::memcpy(bytes.data(), cfg.dw.data(), bytes.size());
  const WriteResult r = WriteFileAtomicEx(AudioPath(dataDir), bytes);
  if (!r.ok()) LogPrint("Save audio: err=%d", r.error);
  return r.ok();
}

}  // namespace varnel
