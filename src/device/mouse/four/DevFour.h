#pragma once
// The device object of the Four mouse family (MsFw low nibble 4): a cabled mouse with three
// on-board modes, a 6-byte command report and data report 6, writing 158-byte mode blocks with ten
// DPI levels.
#include <memory>

#include "device/mouse/ModeMouseDev.h"
#include "device/mouse/four/MouseFourBlock.h"

namespace varnel {

inline constexpr uint8_t kFourDataReportId = 6;

class CDevFour : public CModeMouseDev {
 public:
  explicit CDevFour(int32_t msFw, DeviceEventSink* owner = nullptr, HidBackend* backend = nullptr);

  /* 1 */ int FindHIDDevice() override;
  /* 15 */ bool ApplySetting(ProfileRecord& record, DeviceEventSink* window, uint32_t message,
                             uint32_t flags) override;

  // Profile (mode) 1-3: the 158-byte block.
  bool SetProfile(int number, std::span<const uint8_t> block);

 protected:
  nlohmann::json BlockJson(std::span<const uint8_t> block) const override;
  size_t DpiLevels() const override { return kFourDpiLevels; }

 private:
  // The reads of one mode at look-up: its block (mode 1's is given), lift-off and DPI level.
  void InitForProN(int mode, std::span<uint8_t> block, Position& position);
};

std::unique_ptr<CHidDev> MakeDevFour(int32_t msFw, DeviceEventSink* owner, HidBackend* backend);

}  // namespace varnel
