#pragma once
// The device object of the 8948 mouse family (every non-zero MsFw that is neither 24G nor Four):
// a cabled mouse with three on-board modes, a 6-byte command report and data report 4, writing
// 140-byte mode blocks.
#include <memory>

#include "device/mouse/ModeMouseDev.h"
#include "device/mouse/8948/Mouse8948Block.h"

namespace varnel {

inline constexpr uint8_t k8948DataReportId = 4;

class CDev8948 : public CModeMouseDev {
 public:
  explicit CDev8948(int32_t msFw, DeviceEventSink* owner = nullptr, HidBackend* backend = nullptr);

  /* 1 */ int FindHIDDevice() override;
  /* 15 */ bool ApplySetting(ProfileRecord& record, DeviceEventSink* window, uint32_t message,
                             uint32_t flags) override;

  // Profile (mode) 1-3: the 140-byte block.
  bool SetProfile(int number, std::span<const uint8_t> block);

 protected:
  nlohmann::json BlockJson(std::span<const uint8_t> block) const override;
  size_t DpiLevels() const override { return 8; }
};

std::unique_ptr<CHidDev> MakeDev8948(int32_t msFw, DeviceEventSink* owner, HidBackend* backend);

}  // namespace varnel
