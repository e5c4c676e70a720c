/*
 * Captures what the default sound output plays by recording from its monitor source through
 * PulseAudio's threaded main loop. Start connects and queries the default sink's name, monitor,
 * format and mute state. It then reports the capture format and opens a record stream whose
 * packets OnRead hands to the data handler. Start blocks by waiting on the loop, and each callback
 * signals it. A subscription then watches the server and that sink, reporting a new default output
 * through outputChanged and keeping the mute flag current. Stop, also run by Start and the
 * destructor, tears it all down.
 */
#include "platform/AudioSource.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>
#include <vector>

#include "platform/Log.h"

namespace varnel {

namespace {

constexpr pa_usec_t kFragmentUsec = 10000;  // ask the server for 10 ms packets

class PulseAudioSource final : public AudioSource {
 public:
  ~PulseAudioSource() override { Stop(); }

  bool Start(Handlers handlers, std::string* error) override;
  void Stop() override;
  std::string Output() const override {
    std::lock_guard<std::mutex> lock(m_outputMutex);
    return m_output;
  }

 private:
  // Everything below runs on the server's event thread with its lock held, or with the lock taken.
  bool Fail(std::string* error, const std::string& what);
  bool WaitFor(pa_operation* op);  // lock held
  static void OnContextState(pa_context* c, void* self);
  static void OnStreamState(pa_stream* s, void* self);
  static void OnRead(pa_stream* s, size_t bytes, void* self);
  static void OnEvent(pa_context* c, pa_subscription_event_type_t t, uint32_t index, void* self);
  static void OnServerInfo(pa_context* c, const pa_server_info* info, void* self);
  static void OnSinkInfo(pa_context* c, const pa_sink_info* info, int eol, void* self);
  static void OnChangedServerInfo(pa_context* c, const pa_server_info* info, void* self);
  static void OnChangedSinkInfo(pa_context* c, const pa_sink_info* info, int eol, void* self);

  pa_threaded_mainloop* m_loop = nullptr;
  pa_context* m_context = nullptr;
  pa_stream* m_stream = nullptr;
  Handlers m_handlers;
  bool m_ready = false;  // the stream delivers
  bool m_stopping = false;
  // The default output and what was learnt of it while starting.
  mutable std::mutex m_outputMutex;
  std::string m_output;
  std::string m_serverDefault;
  std::string m_monitor;
  uint32_t m_sinkIndex = PA_INVALID_INDEX;
  pa_sample_spec m_sinkSpec{};
  std::atomic<bool> m_muted{false};
  std::vector<uint8_t> m_silence;  // stands in for a hole in the stream
};

// Compares two names ignoring case: "Speakers" and "speakers" match, while names of different
// length never do. Characters reach tolower as unsigned char.
bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

// Must be called with the loop locked: it unlocks, then Stop relocks and frees everything, so a
// failed Start leaves nothing behind. The message carries the context's last error when a context
// exists.
bool PulseAudioSource::Fail(std::string* error, const std::string& what) {
  std::string text = what;
  if (m_context) text += std::string(": ") + pa_strerror(pa_context_errno(m_context));
  LogPrint("Audio capture: %s", text.c_str());
  if (error) *error = text;
  pa_threaded_mainloop_unlock(m_loop);
  Stop();
  return false;
}

// Returns false for a null operation. pa_threaded_mainloop_wait drops the lock while sleeping and
// retakes it, and the info callbacks signal the loop, so this returns once the operation stops
// running; it returns true only if the operation finished.
bool PulseAudioSource::WaitFor(pa_operation* op) {
  if (op == nullptr) return false;
  while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(m_loop);
  const bool done = pa_operation_get_state(op) == PA_OPERATION_DONE;
  pa_operation_unref(op);
  return done;
}

bool PulseAudioSource::Start(Handlers handlers, std::string* error) {
  // Stop runs first so that a second Start frees the previous loop, context and stream.
  Stop();
  m_handlers = std::move(handlers);
  m_stopping = false;
  m_ready = false;
  m_loop = pa_threaded_mainloop_new();
  // Fail can't be used here, since it unlocks m_loop.
  if (m_loop == nullptr) {
    if (error) *error = "no sound server event loop";
    return false;
  }
  pa_threaded_mainloop_lock(m_loop);
  m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "Varnel");
  if (m_context == nullptr) return Fail(error, "no sound server context");
  pa_context_set_state_callback(m_context, OnContextState, this);
  if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
    return Fail(error, "cannot reach the sound server");
  // The thread starts after connect. The lock held since above keeps callbacks from running until
  // the wait below releases it, so no state change is missed.
  if (pa_threaded_mainloop_start(m_loop) < 0) return Fail(error, "no sound server thread");
  for (;;) {
    const pa_context_state_t st = pa_context_get_state(m_context);
    if (st == PA_CONTEXT_READY) break;
    if (!PA_CONTEXT_IS_GOOD(st)) return Fail(error, "cannot reach the sound server");
    pa_threaded_mainloop_wait(m_loop);
  }

  // The default output, its monitor and its format.
  if (!WaitFor(pa_context_get_server_info(m_context, OnServerInfo, this)) || m_serverDefault.empty())
    return Fail(error, "the sound server has no default output");
  // Looking the sink up by the default's name fills in the monitor, index, format and mute flag.
  if (!WaitFor(pa_context_get_sink_info_by_name(m_context, m_serverDefault.c_str(), OnSinkInfo,
                                                this)) ||
      m_monitor.empty())
    return Fail(error, "the default output " + m_serverDefault + " has no monitor");
  {
    std::lock_guard<std::mutex> lock(m_outputMutex);
    m_output = m_serverDefault;
  }
  LogPrint("szDevID= %s", m_serverDefault.c_str());

  // An output that mixes in float is captured as it is; any other in 16-bit integers.
  pa_sample_spec spec = m_sinkSpec;
  const bool isFloat = spec.format == PA_SAMPLE_FLOAT32LE || spec.format == PA_SAMPLE_FLOAT32BE;
  // A 24-bit, 48 kHz stereo output, for example, is captured as 16-bit at 48 kHz stereo; the rate
  // and channels always follow the sink.
  spec.format = isFloat ? PA_SAMPLE_FLOAT32LE : PA_SAMPLE_S16LE;
  LogPrint("GetMixFormat: format=%s, nSamplesPerSec=%u, nChannels=%u",
           pa_sample_format_to_string(m_sinkSpec.format), spec.rate, spec.channels);
  AudioFormat format;
  format.sampleRate = spec.rate;
  format.channels = spec.channels;
  format.isFloat = isFloat;
  // The started handler learns the format before the stream exists, on the calling thread with the
  // loop locked.
  if (m_handlers.started) m_handlers.started(format);

  m_stream = pa_stream_new(m_context, "Music lighting", &spec, nullptr);
  if (m_stream == nullptr) return Fail(error, "cannot make the capture stream");
  pa_stream_set_state_callback(m_stream, OnStreamState, this);
  pa_stream_set_read_callback(m_stream, OnRead, this);
  pa_buffer_attr attr;
  // A value of -1 leaves that buffer setting to the server, and only fragsize is set. 10 ms of 48
  // kHz stereo float is 480 × 2 × 4 = 3840 bytes, and PA_STREAM_ADJUST_LATENCY has the server size
  // its latency to that.
  attr.maxlength = static_cast<uint32_t>(-1);
  attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
  attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(kFragmentUsec, &spec));
  if (pa_stream_connect_record(m_stream, m_monitor.c_str(), &attr, PA_STREAM_ADJUST_LATENCY) < 0)
    return Fail(error, "cannot capture " + m_monitor);
  for (;;) {
    const pa_stream_state_t st = pa_stream_get_state(m_stream);
    if (st == PA_STREAM_READY) break;
    if (!PA_STREAM_IS_GOOD(st)) return Fail(error, "cannot capture " + m_monitor);
    pa_threaded_mainloop_wait(m_loop);
  }
  // The stream counts as ready only from here, so state changes during setup don't raise
  // outputChanged.
  m_ready = true;
  pa_context_set_subscribe_callback(m_context, OnEvent, this);
  // Only server and sink events are subscribed. The operation is released at once because the
  // results come through OnEvent.
  if (pa_operation* op = pa_context_subscribe(
          m_context,
          static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SINK),
          nullptr, nullptr))
    pa_operation_unref(op);
  pa_threaded_mainloop_unlock(m_loop);
  return true;
}

void PulseAudioSource::Stop() {
  if (m_loop == nullptr) return;
  pa_threaded_mainloop_lock(m_loop);
  m_stopping = true;
  m_ready = false;
  // Callbacks are detached before disconnecting, so none reach this object during or after
  // teardown.
  if (m_stream) {
    pa_stream_set_read_callback(m_stream, nullptr, nullptr);
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
    m_stream = nullptr;
  }
  if (m_context) {
    pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    m_context = nullptr;
  }
  // The loop is unlocked before pa_threaded_mainloop_stop, which must not be called with the lock
  // held, and only then freed.
  pa_threaded_mainloop_unlock(m_loop);
  pa_threaded_mainloop_stop(m_loop);
  pa_threaded_mainloop_free(m_loop);
  m_loop = nullptr;
  // Clearing what was learnt lets a later Start begin fresh; m_output keeps the last name.
  m_serverDefault.clear();
  m_monitor.clear();
  m_sinkIndex = PA_INVALID_INDEX;
  LogPrint("RecordAudioStream exit");
}

void PulseAudioSource::OnContextState(pa_context* c, void* self) {
  auto* me = static_cast<PulseAudioSource*>(self);
  const pa_context_state_t st = pa_context_get_state(c);
  // Once capture is running, a context that goes bad outside Stop is reported as an output change
  // with an empty name.
  if (me->m_ready && !PA_CONTEXT_IS_GOOD(st) && !me->m_stopping) {
    me->m_ready = false;
    if (me->m_handlers.outputChanged) me->m_handlers.outputChanged({});
  }
  // The callback signals on every state change, so the connect wait in Start always wakes.
  pa_threaded_mainloop_signal(me->m_loop, 0);
}

void PulseAudioSource::OnStreamState(pa_stream* s, void* self) {
  auto* me = static_cast<PulseAudioSource*>(self);
  const pa_stream_state_t st = pa_stream_get_state(s);
  if (me->m_ready && !PA_STREAM_IS_GOOD(st) && !me->m_stopping) {
    me->m_ready = false;
    if (me->m_handlers.outputChanged) me->m_handlers.outputChanged({});
  }
  pa_threaded_mainloop_signal(me->m_loop, 0);
}

void PulseAudioSource::OnRead(pa_stream* s, size_t, void* self) {
  auto* me = static_cast<PulseAudioSource*>(self);
  const void* data = nullptr;
  size_t n = 0;
  while (pa_stream_readable_size(s) > 0) {
    // pa_stream_peek gives n == 0 when nothing is left, and no drop may follow then, so the loop
    // ends.
    if (pa_stream_peek(s, &data, &n) < 0 || n == 0) break;
    if (!me->m_stopping && me->m_handlers.data) {
      if (data == nullptr) {  // a hole: silence of that length
        // A hole arrives as null data with a length. The zero buffer only ever grows, and the hole
        // is reported as muted.
        if (me->m_silence.size() < n) me->m_silence.assign(n, 0);
        me->m_handlers.data({me->m_silence.data(), n}, true);
      } else {
        me->m_handlers.data({static_cast<const uint8_t*>(data), n}, me->m_muted.load());
      }
    }
    // Each peeked packet, data or hole, is dropped to move the read position on.
    pa_stream_drop(s);
  }
}

void PulseAudioSource::OnEvent(pa_context* c, pa_subscription_event_type_t t, uint32_t index,
                               void* self) {
  auto* me = static_cast<PulseAudioSource*>(self);
  if (me->m_stopping) return;
  // A server event asks for the server info again to check the default output. A sink event counts
  // only when it changes the captured sink, and then it refreshes the mute flag.
  const auto facility = t & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
  if (facility == PA_SUBSCRIPTION_EVENT_SERVER) {
    if (pa_operation* op = pa_context_get_server_info(c, OnChangedServerInfo, self))
      pa_operation_unref(op);
  } else if (facility == PA_SUBSCRIPTION_EVENT_SINK && index == me->m_sinkIndex &&
             (t & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_CHANGE) {
    if (pa_operation* op = pa_context_get_sink_info_by_index(c, index, OnChangedSinkInfo, self))
      pa_operation_unref(op);
  }
}

void PulseAudioSource::OnServerInfo(pa_context*, const pa_server_info* info, void* self) {
  auto* me = static_cast<PulseAudioSource*>(self);
  if (info && info->default_sink_name) me->m_serverDefault = info->default_sink_name;
  pa_threaded_mainloop_signal(me->m_loop, 0);
}

void PulseAudioSource::OnSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* self) {
  auto* me = static_cast<PulseAudioSource*>(self);
  if (eol == 0 && info != nullptr) {
    if (info->monitor_source_name) me->m_monitor = info->monitor_source_name;
    me->m_sinkIndex = info->index;
    me->m_sinkSpec = info->sample_spec;
    me->m_muted = info->mute != 0;
  }
  pa_threaded_mainloop_signal(me->m_loop, 0);
}

void PulseAudioSource::OnChangedServerInfo(pa_context*, const pa_server_info* info, void* self) {
  auto* me = static_cast<PulseAudioSource*>(self);
  if (me->m_stopping || info == nullptr || info->default_sink_name == nullptr) return;
  const std::string name = info->default_sink_name;
  // m_output is set only in Start, so the comparison is with the output being captured; a
  // different, non-empty name is passed to outputChanged.
  if (name.empty() || SameName(name, me->Output())) return;
  if (me->m_handlers.outputChanged) me->m_handlers.outputChanged(name);
}

void PulseAudioSource::OnChangedSinkInfo(pa_context*, const pa_sink_info* info, int eol,
                                         void* self) {
  auto* me = static_cast<PulseAudioSource*>(self);
  // Only the mute flag is refreshed, and only for the captured sink.
  if (eol == 0 && info != nullptr && info->index == me->m_sinkIndex) me->m_muted = info->mute != 0;
}

}  // namespace

std::unique_ptr<AudioSource> CreatePulseAudioSource() {
  return std::make_unique<PulseAudioSource>();
}

}  // namespace varnel
