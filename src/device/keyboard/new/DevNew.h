#pragma once
// The device object of the "New" keyboards (KbFw 24). So far it pairs the keyboards' interfaces by
// the probe handshake and tells what it matched; reading and writing them comes later.
#include <memory>
#include <vector>

#include "device/HidDev.h"

namespace varnel {

class CDevNew : public CHidDev {
 public:
  explicit CDevNew(HidBackend* backend = nullptr) : m_backend(backend) {}

  // Pairs the configured keyboards; 1 when at least one was matched. The pairs are released
  // again: what was matched is kept in Info().
  int FindHIDDevice() override;
  // extra: "devices", one {"pid", "psd"} per matched keyboard.
  DeviceInfo Info() const override;

 private:
  struct Matched {
    uint16_t pid = 0;
    std::string psd;  // identification block, lower-case hex
  };
  HidBackend* m_backend;
  std::vector<Matched> m_matched;
};

std::unique_ptr<CHidDev> MakeDevNew(int32_t kbFw, DeviceEventSink* owner, HidBackend* backend);

}  // namespace varnel
