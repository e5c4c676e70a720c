#include "store/AudioCfg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "config/AppConfig.h"
#include "platform/FileUtil.h"
#include "platform/Log.h"
#include "store/KeepAside.h"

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
  // Only a regular file is read (a FIFO in its place must not block the start).
  std::array<uint8_t, sizeof(AudioCfg)> bytes{};
  const ReadResult r = ReadFileStart(AudioPath(dataDir), bytes);
  std::memcpy(cfg.dw.data(), bytes.data(), r.done);
}

bool SaveAudioCfg(const AudioCfg& cfg, const std::filesystem::path& dataDir) {
  // A file of another size was not the block this program writes: it is kept aside.
  const auto usable = [](std::span<const uint8_t> old) {
    return WrongSize(old.size(), sizeof(AudioCfg));
  };
  if (!PrepareReplace(AudioPath(dataDir), sizeof(AudioCfg) + 1, usable, "Tips")) return false;
  std::array<uint8_t, sizeof(AudioCfg)> bytes{};
  std::memcpy(bytes.data(), cfg.dw.data(), bytes.size());
  const WriteResult r = WriteFileAtomicEx(AudioPath(dataDir), bytes);
  if (!r.ok()) LogPrint("Save audio: err=%d", r.error);
  return r.ok();
}

}  // namespace varnel
