#pragma once
// The device object of the wireless mouse family (MsFw low nibble 5): found on its cable (PID)
// or through its 2.4 GHz receiver (PID2), one on-board profile per connection (1 cable,
// 2 receiver). Identification and reading live in Dev24G.cpp, the apply and the record defaults
// in Dev24GApply.cpp.
#include <nlohmann/json.hpp>

#include <array>
#include <memory>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "device/mouse/24g/Mouse24GBlock.h"  // kBlockLen, kMatrixLen
#include "device/mouse/MouseTransport.h"

namespace varnel {


// A block is valid when its sensor code is known and byte 2 as a whole lies in 1-4.
bool IsValidProfileBlock(std::span<const uint8_t> block);
// The diagnostic text of a profile block that never filled in (analyz.txt in the desktop
// folder): "Driver Title= <title>" and a line of the first 100 block bytes, at most 500
// characters.
std::string AnalyzText(std::string_view title, std::span<const uint8_t> block);

// The command and data reports of the family (data report id 6 when the MsFw low nibble is 4).
MouseReportLayout Layout24G(int32_t msFw);

class CDev24G : public CMouseDevBase {
 public:
  // msFw: the configured family code; owner: the main window (device events, message boxes);
  // backend null: the process backend.
  explicit CDev24G(int32_t msFw, DeviceEventSink* owner = nullptr, HidBackend* backend = nullptr);

  /* 1 */ int FindHIDDevice() override;
  /* 7 */ bool GetPower(int& level, int& cable, int& raw) override;
  /* 8 */ bool GetOnline(int& online) override;
  /* 12 */ void LoadDefault(ProfileRecord& record) override;
  /* 13 */ uint32_t keyinfo_to_hardware_code(const KeyItem& item) override;
  /* 14 */ int StMacro_To_HdMacro(const StMacro* macro, std::span<uint8_t> out) override;
  /* 15 */ bool ApplySetting(ProfileRecord& record, DeviceEventSink* window, uint32_t message,
                             uint32_t flags) override;
  /* 16 */ void SetSensorDefault(ProfileRecord& record, uint32_t sensorId,
                                 uint32_t modeMask) override;
  /* 17 */ void SetLedDefault(ProfileRecord& record, uint32_t modeMask) override;
  /* 18 */ void SetLodDefault(ProfileRecord& record, uint32_t modeMask) override;
  /* 19 */ void SetPerfDefault(ProfileRecord& record, uint32_t modeMask) override;
  /* 21 */ KeyItem* GetModeRec(ProfileRecord& record, int mode, int layer) override;

  DeviceInfo Info() const override;
  // Byte b0 0x10 (cable) or 0x11 (receiver): the mode of that connection, the DPI level
  // b2 & 0x0F (1-based, within the sensor's levels) and the report rate b1 (1-4: 125 … 1000 Hz).
  std::optional<DeviceChanged> OnNotification(uint32_t raw) override;
  // The connection's own on-board profile unless profile names another (1-3).
  StateRead ReadState(std::optional<int> profile) override;
  DeviceCaps Capabilities() const override;

  // Profile 1-3: the 148-byte block.
  bool SetProfile(int number, std::span<const uint8_t> block);

  int32_t FwVersion() const { return m_nFwVersion; }
  // The last valid profile block this mouse gave (what an apply falls back on when a read block
  // is not valid).
  LastGeneral& LastBlock() { return m_lastBlock; }

 private:
  LastGeneral m_lastBlock;
};

// The profile block's fields by name (what `read` shows), its raw bytes included.
nlohmann::json ProfileBlockJson(std::span<const uint8_t, kBlockLen> block, uint32_t sensor);

std::unique_ptr<CHidDev> MakeDev24G(int32_t msFw, DeviceEventSink* owner, HidBackend* backend);

}  // namespace varnel
