// One turn of music lighting (23 levels → effect → 378-byte frame) for each effect, on the key
// table, RGB order and ET files of the shipped RGB keyboard model (data/models/916RGB/). The
// budget is 50 µs of CPU per turn; the effect thread runs one turn every 30 ms.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "config/AppConfig.h"
#include "music/MusicEngine.h"
#include "platform/IniFile.h"
#include "platform/UiPort.h"

namespace {

using namespace varnel;

const std::filesystem::path& ModelDir() {
  static const std::filesystem::path dir = std::filesystem::path(VARNEL_BUILD_DIR) / "models" / "916RGB";
  return dir;
}

void LoadModelOnce() {
  static const bool loaded = [] {
    const IniFile cfg = IniFile::Load(ModelDir() / "cfg.ini");
    LoadCfg(cfg, ModelDir(), std::filesystem::temp_directory_path());
    InitDefaultKeys(cfg);
    return true;
  }();
  (void)loaded;
}

void BM_MusicTurn(benchmark::State& state) {
  LoadModelOnce();
  RecordingUiPort ui;
  ScopedUiPort scoped(ui);
  MusicEngine engine(MusicKeyboard::FromConfig(), ModelDir(), 7);
  const MusicChoice choice{static_cast<int>(state.range(0)), true, 0x0000FF};
  BandLevels levels{};
  engine.Turn(levels, choice);  // the reload reads the ET files: not part of a turn
  int turn = 0;
  for (auto _ : state) {
    // Levels that rise and fall, so that beats, circles and runs come and go.
    for (size_t b = 0; b < levels.size(); ++b)
      levels[b] = static_cast<int>((static_cast<size_t>(turn) * (7 + b) + 13 * b) % 101);
    const MusicFrame* frame = engine.Turn(levels, choice);
    benchmark::DoNotOptimize(frame);
    ++turn;
  }
  if (!ui.Messages().empty()) state.SkipWithError(ui.Messages().front().text.c_str());
}
BENCHMARK(BM_MusicTurn)->DenseRange(0, kMusicEffects - 1)->Unit(benchmark::kMicrosecond);

}  // namespace
