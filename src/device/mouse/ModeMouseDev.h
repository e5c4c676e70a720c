#pragma once
// What the mouse families with three on-board modes (8948, Four) share: found under PID only on
// a 6-byte command report, the mode query, the hardware codes of the mode families, the record
// defaults, and what the front ends read of them. Each family adds its block, its look-up steps
// and its apply.
#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "device/mouse/MouseTransport.h"

namespace varnel {

struct SensorCfg;

inline constexpr int kNoMode = 0xFF;

// The mode an answer to query 0x02 names: report byte 2 when it is 1-3, else kNoMode.
int ModeOfAnswer(const CmdBytes& answer);

class CModeMouseDev : public CMouseDevBase {
 public:
  CModeMouseDev(uint8_t dataReportId, int32_t msFw, DeviceEventSink* owner, HidBackend* backend);

  /* 12 */ void LoadDefault(ProfileRecord& record) override;
  /* 13 */ uint32_t keyinfo_to_hardware_code(const KeyItem& item) override;
  /* 14 */ int StMacro_To_HdMacro(const StMacro* macro, std::span<uint8_t> out) override;
  /* 16 */ void SetSensorDefault(ProfileRecord& record, uint32_t sensorId,
                                 uint32_t modeMask) override;
  /* 17 */ void SetLedDefault(ProfileRecord& record, uint32_t modeMask) override;
  /* 18 */ void SetLodDefault(ProfileRecord& record, uint32_t modeMask) override;
  /* 19 */ void SetPerfDefault(ProfileRecord& record, uint32_t modeMask) override;
  /* 21 */ KeyItem* GetModeRec(ProfileRecord& record, int mode, int layer) override;

  // The current on-board mode's levels (mode 1 before any connect or without a mode).
  int LevelConnection() const override;
  DeviceInfo Info() const override;
  // The current mode's block unless profile names another mode (1-3).
  StateRead ReadState(std::optional<int> profile) override;
  DeviceCaps Capabilities() const override;
  // A notification of the mode button or the DPI button: byte 1 the mode (1-3) the mouse runs
  // now, byte 2's low nibble the position of its DPI level among the mode's enabled levels,
  // byte 4 a value for the system page.
  std::optional<DeviceChanged> OnNotification(uint32_t raw) override;

  // Query 0x02: the current mode 1-3, kNoMode for any other answer; nullopt when it fails.
  std::optional<int> QueryMode();
  int32_t FwVersion() const { return m_nFwVersion; }

 protected:
  // The family's block as `read` shows it.
  virtual nlohmann::json BlockJson(std::span<const uint8_t> block) const = 0;
  virtual size_t DpiLevels() const = 0;
  // The interfaces under PID (command report 6 bytes); logs the walk as `who`.
  MouseInterfaces FindInterfaces(const char* who);
  // The modes the sensor of the connected mouse keeps (its MDNUM), 3 without a configuration.
  int SensorModes() const;
  // Modes 1 … M an apply writes (key matrices always, blocks on a reset).
  int ApplyModes() const;
  // Posts progress to window, or to the owner when window is gone ("hWnd=0").
  DeviceEventSink* ProgressTarget(DeviceEventSink* window) const;
};

}  // namespace varnel
