#pragma once
// The system sound as it is played: the monitor of the sound server's default output, in the
// server's own sample rate and channels, as 32-bit float when the output mixes in float and as
// 16-bit integers otherwise. A change of the default output (or of its mute state) is reported;
// the owner decides what to do about it. Works with PulseAudio and with PipeWire's pulse server.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace varnel {

// The capture's format as the sound server gives it.
struct AudioFormat {
  uint32_t sampleRate = 0;
  uint32_t channels = 0;
  bool isFloat = false;  // 32-bit float samples, else 16-bit integers
};

class AudioSource {
 public:
  struct Handlers {
    // The capture runs in this format; called once, before any data.
    std::function<void(const AudioFormat&)> started;
    // A packet of whole frames; silent: a hole in the stream or a muted output (its bytes are
    // not to be used). Called on the source's own thread.
    std::function<void(std::span<const uint8_t> packet, bool silent)> data;
    // The server's default output is another one now (its name), or the capture ended on its own
    // (empty name: the server went away).
    std::function<void(const std::string& output)> outputChanged;
  };

  virtual ~AudioSource() = default;
  // Starts capturing the default output; false (with the reason in *error) when there is no
  // server, no default output or the stream cannot be made. Not called while started.
  virtual bool Start(Handlers handlers, std::string* error) = 0;
  // Stops at once; no handler runs after it returns. Safe to call when not started, and from any
  // thread except a handler's.
  virtual void Stop() = 0;
  // The default output the capture follows (empty before Start).
  virtual std::string Output() const = 0;
};

// The PulseAudio client (the server named by the environment, as every Pulse client finds it).
std::unique_ptr<AudioSource> CreatePulseAudioSource();

}  // namespace varnel
