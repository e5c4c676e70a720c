// music bands: the system sound's 23 smoothed band levels, as the music effects see them, printed
// as JSON lines while the sound plays. music run: music lighting on the keyboard until stopped.
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include <unistd.h>

#include "CommandGroups.h"
#include "Interrupt.h"
#include "StoreRun.h"
#include "config/AppConfig.h"
#include "device/FamilyTable.h"
#include "music/AudioClient.h"
#include "music/AudioSettings.h"
#include "music/MusicThread.h"
#include "platform/Clock.h"
#include "settings/SettingWords.h"
#include "store/ProfileRecord.h"

namespace varnel::cli {

using nlohmann::json;

namespace {

// Both the sampling loop of bands and the pace of its output lines follow this period.
constexpr uint32_t kTurnMs = 30;  // the music effects read the levels this often

// These defaults match the ones stated in the option help in AddMusicCommands.
struct BandsOptions {
  double seconds = 5;
  std::string autoLevel = "on";
  int sensitivity = 5;
  int smooth = 4;
};

void CmdBands(CliContext& ctx, const BandsOptions& o) {
  PeakMeter meter;
  meter.SetAuto(o.autoLevel == "on");
  // The step maps linearly to a gain: step 5 gives 0.5 + 0.5 = 1.0, and step 15 gives 2.0.
  meter.SetGain(0.5f + 0.1f * static_cast<float>(o.sensitivity));
  meter.SetAvgFrames(o.smooth);
  AudioClient client(meter);
  // The automatic-level choice is given to both the meter and the client.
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
  // A limit of 0 means the loop runs until Ctrl+C.
  const uint64_t limit = static_cast<uint64_t>(o.seconds * 1000);
  while (!interrupts.Interrupted()) {
    clock.SleepMs(kTurnMs);
    const uint64_t t = clock.TickMs() - start;
    // Each line holds the elapsed ms and the levels, flushed at once so that a reader piping the
    // output sees each line as it is written. The check comes after the print, so the last line
    // may fall just past the limit.
    ctx.out << json{{"ms", t}, {"levels", meter.Levels()}}.dump() << "\n" << std::flush;
    if (limit != 0 && t >= limit) break;
  }
  client.Stop();
  ctx.rc = 0;
}

struct RunOptions {
  double seconds = 0;
  int effect = 1;
  std::string colour;
  // Any negative value selects the automatic level; 0 to 15 select a fixed gain.
  int sensitivity = -1;  // -1: the automatic level
};

// One line of bars on a terminal: the 23 levels, each as one of eight heights.
std::string MeterLine(const BandLevels& levels) {
  static const char* const kBars[] = {" ", "▁", "▂", "▃", "▄", "▅", "▆", "▇", "█"};
  std::string line = "\r";
  // Levels are clamped to 0 to 100 and scaled to an index from 0 to 8. For example, 50 gives 4
  // ("▄"), 12 or less gives a space, and 100 gives "█". The leading \r makes each line overwrite
  // the last one.
  for (int v : levels) line += kBars[std::clamp(v, 0, 100) * 8 / 100];
  return line;
}

// The checks run in this order, each with its own code: the store opens, a keyboard is configured
// (rc 1), the colour is valid (rc 2), the device is found (rc 3), and the sound starts (rc 1).
// Only then does the music thread start.
void CmdRun(CliContext& ctx, const RunOptions& o) {
  ProfileStoreRun run(ctx);
  if (!run.Open()) return;
  if (gVar.nKbFw == 0) {
    ctx.err << "varnelctl: no keyboard is configured ([OPT] KbFw)\n";
    ctx.rc = 1;
    return;
  }
  const std::optional<COLORREF> colour =
      o.colour.empty() ? std::nullopt : ParseRgbWord(o.colour);
  if (!o.colour.empty() && !colour) {
    ctx.err << "varnelctl: --colour must be RRGGBB in hex, e.g. ff8000\n";
    ctx.rc = 2;
    return;
  }
  DeviceFind found = FindDevice(DeviceSlot::Keyboard);
  if (!found.Connected()) {
    ctx.err << "varnelctl: no keyboard found\n";
    ctx.rc = 3;
    return;
  }

  PeakMeter meter;
  const bool autoLevel = o.sensitivity < 0;
  meter.SetAuto(autoLevel);
  if (!autoLevel) meter.SetGain(static_cast<float>(MeterGain(o.sensitivity)));
  // Smoothing uses the default AudioSettings frame count, because run has no --smooth option.
  meter.SetAvgFrames(AudioSettings{}.nSmooth);
  AudioClient client(meter);
  client.SetAutoLevel(autoLevel);
  InterruptCancels interrupts;
  std::string error;
  if (!client.Start(&error)) {
    ctx.err << "varnelctl: no system sound to follow: " << error << "\n";
    ctx.rc = 1;
    return;
  }
  MusicControls controls;
  // Effects 1 to 10 on the command line become music modes 0 to 9.
  controls.nMusicMode = o.effect - 1;
  // When a colour is given, bEffectColor is 0 and every key uses clrMusic.
  controls.bEffectColor = colour ? 0 : 1;
  if (colour) controls.clrMusic = *colour;
  controls.bMusicOff = 0;
  Clock& clock = GetClock();
  MusicThread thread(*found.device, meter, controls, gVar.appDir, clock,
                     static_cast<uint32_t>(clock.TickMs()));
  thread.Start();
  ctx.err << "varnelctl: music effect " << o.effect << " following " << client.Output()
          << (o.seconds > 0 ? "" : "; Ctrl+C ends it") << "\n";
  // Bars are drawn only when ctx.err is the real std::cerr and stderr is a terminal, so redirected
  // output gets no \r lines.
  const bool terminal = &ctx.err == &std::cerr && isatty(STDERR_FILENO);
  const uint64_t start = clock.TickMs();
  const uint64_t limit = static_cast<uint64_t>(o.seconds * 1000);
  while (!interrupts.Interrupted()) {
    clock.SleepMs(100);
    if (terminal) ctx.err << MeterLine(meter.Levels()) << std::flush;
    if (limit != 0 && clock.TickMs() - start >= limit) break;
  }
  if (terminal) ctx.err << "\n";
  // The keyboard shows its lighting effect again.
  const ProfileRecord* rec = run.list.Current();
  // The effect comes from the current profile, or is 0 when there is no profile.
  const int effect = rec ? static_cast<int>(rec->Kb.dwCurEffect) : 0;
  // The output name is read before the client is stopped.
  const std::string output = client.Output();
  // The lighting is restored while the thread and the audio client still run; they are stopped
  // only afterwards.
  const int restored = SwitchMusicOff(controls, *found.device, effect, clock);
  thread.Stop();
  client.Stop();
  ctx.out << json{{"ok", true}, {"effect", o.effect}, {"output", output},
                  {"effectRestored", restored != 0}}.dump(2)
          << "\n";
  ctx.rc = 0;
}

}  // namespace

void AddMusicCommands(CLI::App& app, CliContext& ctx) {
  auto* music = app.add_subcommand("music", "music lighting: the system sound as band levels");
  // Exactly one of bands or run must be given.
  music->require_subcommand(1);
  // The options live in shared_ptrs captured by the callbacks, so CLI11 can fill them after this
  // function has returned. ctx is captured by reference and must outlive the app.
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

  auto r = std::make_shared<RunOptions>();
  auto* runCmd = music->add_subcommand(
      "run", "music lighting on the keyboard (--device is not needed): the configured keyboard "
             "follows what the computer plays until Ctrl+C or --seconds; then it shows its "
             "lighting effect again");
  runCmd->add_option("--effect", r->effect, "music effect 1-10; default 1")
      ->check(CLI::Range(1, 10));
  runCmd->add_option("--seconds", r->seconds, "how long (0, the default: until Ctrl+C)")
      ->check(CLI::Range(0.0, 86400.0));
  runCmd->add_option("--colour,--color", r->colour,
                     "one colour RRGGBB for every key instead of the effect's colours");
  runCmd->add_option("--sensitivity", r->sensitivity,
                     "gain step 0-15 (gain 0.5 + 0.1 x step) instead of the automatic level")
      ->check(CLI::Range(0, 15));
  runCmd->callback([&ctx, r] { CmdRun(ctx, *r); });
}

}  // namespace varnel::cli
