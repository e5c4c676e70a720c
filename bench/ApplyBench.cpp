// How long an apply takes on the real clock against an emulated device, and how much of it is the
// protocol's own pauses: `varnelctl apply` in-process (find the device, read, write, pauses), once
// per run by default, since one apply already sleeps for the better part of a second or more. The
// wireless mouse of data/models/24G/emulator.json, and each other family on the emulated device
// of its own model folder data/models/<family>/.
// wireless mouse of data/models/24G/emulator.json and the RGB keyboard of
// data/models/916RGB/emulator.json and the 916 keyboard of data/models/916/emulator.json (each in
// its own model folder).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Cli.h"
#include "platform/Clock.h"

namespace {

// The system clock, adding up the pauses of each thread: the command's own and those of the
// slot's apply worker, which writes the device while the command waits. The largest sum of a
// thread other than the command's is the apply's (a notification reader sleeps on its own thread
// at the same time and is not added).
class PauseCountingClock final : public varnel::Clock {
 public:
  varnel::LocalTime Local() override { return m_inner.Local(); }
  uint64_t TickMs() override { return m_inner.TickMs(); }
  void SleepMs(uint32_t ms) override {
    {
      std::lock_guard lock(m_mutex);
      m_totals[std::this_thread::get_id()] += ms;
    }
    m_inner.SleepMs(ms);
  }
  uint64_t Total() {
    std::lock_guard lock(m_mutex);
    uint64_t worker = 0;
    for (const auto& [id, total] : m_totals)
      if (id != m_owner) worker = std::max(worker, total);
    const auto own = m_totals.find(m_owner);
    return worker + (own == m_totals.end() ? 0 : own->second);
  }

 private:
  varnel::SystemClock m_inner;
  const std::thread::id m_owner = std::this_thread::get_id();
  std::mutex m_mutex;
  std::map<std::thread::id, uint64_t> m_totals;
};

// app: the application folder under the build; model: the shipped model folder with the emulator
// description; slot: the --device of the apply.
void RunApply(benchmark::State& state, const std::string& app, const std::string& model,
              const char* slot, const char* flags) {
  const std::filesystem::path data = std::filesystem::temp_directory_path() / "varnel-bench-apply";
  std::filesystem::remove_all(data);
  const std::vector<std::string> args = {
      "--app-dir",  std::string(VARNEL_BUILD_DIR) + "/" + app,
      "--data-dir", data.string(),
      "--emulate",  std::string(VARNEL_SOURCE_DIR) + "/data/models/" + model + "/emulator.json",
      "--device",   slot,
      "apply",      "--flags",
      flags};
  PauseCountingClock clock;
  varnel::ScopedClock scope(clock);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    std::ostringstream out, err;
    if (varnel::cli::RunCli(args, out, err) != 0) {
      state.SkipWithError(("apply failed: " + err.str()).c_str());
      break;
    }
  }
  const double runs = static_cast<double>(state.iterations());
  const double wallMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const double pauses = static_cast<double>(clock.Total());
  state.counters["pauses_ms"] = benchmark::Counter(pauses / runs);
  // Wall time over the protocol's pauses (1.0: the program's own work takes no time).
  if (pauses > 0) state.counters["wall_per_pause"] = benchmark::Counter(wallMs / pauses);
  std::filesystem::remove_all(data);
}

void BM_ApplyOnEmulatedMouse(benchmark::State& state, const char* flags) {
  RunApply(state, "app", "24G", "mouse", flags);
}

void BM_ApplyOnEmulatedModeMouse(benchmark::State& state, const char* family) {
  RunApply(state, std::string("models/") + family, family, "mouse", "0x802F");
}

void BM_ApplyOnEmulatedKeyboard(benchmark::State& state, const char* flags) {
  RunApply(state, "models/916RGB", "916RGB", "keyboard", flags);
}

void BM_ApplyOnEmulatedPad(benchmark::State& state, const char* flags) {
  RunApply(state, "models/Pad", "Pad", "pad", flags);
}

void BM_ApplyOnEmulatedNewKeyboard(benchmark::State& state, const char* flags) {
  RunApply(state, "models/New", "New", "keyboard", flags);
}

void BM_ApplyOnEmulated816(benchmark::State& state, const char* flags) {
  RunApply(state, "models/816", "816", "keyboard", flags);
}

void BM_ApplyOnEmulated916Keyboard(benchmark::State& state, const char* flags) {
  RunApply(state, "models/916", "916", "keyboard", flags);
}

}  // namespace

// Wall time per apply (real time) next to pauses_ms, the sum of the pauses the protocol asked
// for; the difference is the program's own work. --benchmark_min_time makes it run longer.
BENCHMARK_CAPTURE(BM_ApplyOnEmulatedMouse, full_0x802F, "0x802F")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_ApplyOnEmulatedMouse, block_0x02, "0x02")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_ApplyOnEmulatedModeMouse, full_8948_0x802F, "8948")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_ApplyOnEmulatedModeMouse, full_Four_0x802F, "Four")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_ApplyOnEmulatedKeyboard, full_0x8007, "0x8007")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_ApplyOnEmulatedPad, full_0x8007, "0x8007")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_ApplyOnEmulatedNewKeyboard, full_0x8007, "0x8007")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_ApplyOnEmulated816, full_0x8007, "0x8007")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_ApplyOnEmulated916Keyboard, full_0x8007, "0x8007")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
