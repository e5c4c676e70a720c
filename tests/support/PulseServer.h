#pragma once
// A sound server of the test's own for the time of a scope: PulseAudio on a null output "vsink"
// (48 kHz stereo, no sound card needed) in a private runtime folder, found by this process and its
// children through PULSE_SERVER. Tones are played into it with paplay.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "ProcessSupport.h"
#include "TestSupport.h"
#include "platform/Process.h"

namespace varnel::test {

class PulseServer {
 public:
  PulseServer()
      : m_runtime(m_dir.path() / "run"),
        m_socket(m_dir.path() / "native"),
        m_envServer("PULSE_SERVER", ("unix:" + m_socket.string()).c_str()),
        m_envRuntime("PULSE_RUNTIME_PATH", m_runtime.c_str()),
        m_envXdg("XDG_RUNTIME_DIR", m_runtime.c_str()),
        m_envState("PULSE_STATE_PATH", (m_dir.path() / "state").c_str()) {
    std::filesystem::create_directories(m_runtime);
    std::filesystem::permissions(m_runtime, std::filesystem::perms::owner_all);
    const auto pulse = FindInPath("pulseaudio");
    if (!pulse) {
      error = "pulseaudio is not installed (bash scripts/setup.sh)";
      return;
    }
    std::string why;
    const auto rc = RunProgram(*pulse,
                               {"-D", "-n", "--exit-idle-time=-1", "--disallow-exit",
                                "--log-target=file:" + (m_dir.path() / "pulse.log").string(),
                                "--load=module-native-protocol-unix auth-anonymous=1 socket=" +
                                    m_socket.string(),
                                "--load=module-null-sink sink_name=vsink rate=48000 channels=2",
                                "--load=module-always-sink"},
                               &why);
    if (!rc || *rc != 0) {
      error = "pulseaudio did not start: " + why + " " + ReadFile(m_dir.path() / "pulse.log");
      return;
    }
    m_started = true;
    // Ready when it answers; a busy machine may take a while.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
      if (Pactl({"info"})) return;
      std::this_thread::yield();
    }
    error = "pulseaudio does not answer: " + ReadFile(m_dir.path() / "pulse.log");
  }
  ~PulseServer() {
    for (pid_t pid : m_players) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    if (m_started) {
      if (const auto pulse = FindInPath("pulseaudio")) RunProgram(*pulse, {"--kill"}, nullptr);
    }
  }
  PulseServer(const PulseServer&) = delete;
  PulseServer& operator=(const PulseServer&) = delete;

  bool Ok() const { return error.empty(); }
  // pactl with args, its output dropped; true when it succeeded.
  bool Pactl(const std::vector<std::string>& args) {
    const auto pactl = FindInPath("pactl");
    if (!pactl) return false;
    std::vector<std::string> all = {pactl->string()};
    all.insert(all.end(), args.begin(), args.end());
    const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t pid = SpawnProgram(all, {}, devNull, 1);
    if (devNull >= 0) close(devNull);
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
  }
  // Plays a sine of freq Hz at amplitude (0..1) for the given seconds into the default output,
  // in the background; stopped with the server at the latest.
  bool PlayTone(double freq, double amplitude, double seconds) {
    const std::filesystem::path wav =
        m_dir.path() / ("tone" + std::to_string(m_players.size()) + ".wav");
    WriteTone(wav, freq, amplitude, seconds);
    const auto paplay = FindInPath("paplay");
    if (!paplay) return false;
    const pid_t pid = SpawnProgram({paplay->string(), wav.string()}, {});
    if (pid < 0) return false;
    m_players.push_back(pid);
    return true;
  }

  std::string error;

 private:
  static void WriteTone(const std::filesystem::path& path, double freq, double amplitude,
                        double seconds) {
    constexpr uint32_t rate = 48000;
    const uint32_t frames = static_cast<uint32_t>(seconds * rate);
    const uint32_t dataBytes = frames * 4;
    std::ofstream f(path, std::ios::binary);
    const auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    f.write("RIFF", 4);
    u32(36 + dataBytes);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(1);  // PCM
    u16(2);
    u32(rate);
    u32(rate * 4);
    u16(4);
    u16(16);
    f.write("data", 4);
    u32(dataBytes);
    for (uint32_t i = 0; i < frames; ++i) {
      const auto v = static_cast<int16_t>(amplitude * 32767 *
                                          std::sin(2 * std::numbers::pi * freq * i / rate));
      u16(static_cast<uint16_t>(v));
      u16(static_cast<uint16_t>(v));
    }
  }

  TempDir m_dir;
  std::filesystem::path m_runtime;
  std::filesystem::path m_socket;
  ScopedEnv m_envServer, m_envRuntime, m_envXdg, m_envState;
  bool m_started = false;
  std::vector<pid_t> m_players;
};

}  // namespace varnel::test
