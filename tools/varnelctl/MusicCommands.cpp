// music bands: the system sound's 23 smoothed band levels, as the music effects see them, printed
// as JSON lines while the sound plays.
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <memory>
#include <ostream>
#include <string>

#include "CommandGroups.h"
#include "Interrupt.h"
#include "music/AudioClient.h"
#include "platform/Clock.h"

namespace varnel::cli {

using nlohmann::json;

namespace {

constexpr uint32_t kTurnMs = 30;  // the music effects read the levels this often

struct BandsOptions {
  double seconds = 5;
  std::string autoLevel = "on";
  int sensitivity = 5;
  int smooth = 4;
};

void CmdBands(CliContext& ctx, const BandsOptions& o) {
  PeakMeter meter;
  meter.SetAuto(o.autoLevel == "on");
  meter.SetGain(0.5f + 0.1f * static_cast<float>(o.sensitivity));
  meter.SetAvgFrames(o.smooth);
  AudioClient client(meter);
  client.SetAutoLevel(o.autoLevel == "on");
  InterruptCancels interrupts;
  std::string error;
  if (!client.Start(&error)) {
    ctx.err << "varnelctl: no system sound to follow: " << error << "\n";
    ctx.rc = 1;
    return;
  }
  const AudioFormat f = client.Format();
  ctx.err << "varnelctl: following " << client.Output() << " (" << f.sampleRate << " Hz, "
          << f.channels << " channels, " << (f.isFloat ? "float" : "16-bit") << ")\n";
  Clock& clock = GetClock();
  const uint64_t start = clock.TickMs();
  const uint64_t limit = static_cast<uint64_t>(o.seconds * 1000);
  while (!interrupts.Interrupted()) {
    clock.SleepMs(kTurnMs);
    const uint64_t t = clock.TickMs() - start;
    ctx.out << json{{"ms", t}, {"levels", meter.Levels()}}.dump() << "\n" << std::flush;
    if (limit != 0 && t >= limit) break;
  }
  client.Stop();
  ctx.rc = 0;
}

}  // namespace

void AddMusicCommands(CLI::App& app, CliContext& ctx) {
  auto* music = app.add_subcommand("music", "music lighting: the system sound as band levels");
  music->require_subcommand(1);
  auto o = std::make_shared<BandsOptions>();
  auto* bands = music->add_subcommand(
      "bands", "print the 23 smoothed band levels (0-100, 30 Hz to 16 kHz) of what the computer "
               "plays, one JSON line every 30 ms");
  bands->add_option("--seconds", o->seconds, "how long (0: until Ctrl+C); default 5")
      ->check(CLI::Range(0.0, 86400.0));
  bands->add_option("--auto", o->autoLevel, "automatic level: on (default) or off")
      ->check(CLI::IsMember({"on", "off"}));
  bands->add_option("--sensitivity", o->sensitivity,
                    "gain step 0-15 without the automatic level (gain 0.5 + 0.1 x step); default 5")
      ->check(CLI::Range(0, 15));
  bands->add_option("--smooth", o->smooth, "frames averaged without the automatic level; default 4")
      ->check(CLI::Range(1, 15));
  bands->callback([&ctx, o] { CmdBands(ctx, *o); });
}

}  // namespace varnel::cli
