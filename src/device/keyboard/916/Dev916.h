#pragma once
// The device object of the keyboard family with KbFw 21 ("916"): defaults of the keyboard part of
// a profile, the apply (Dev916Apply.cpp: LED report, colour group, macros and key matrix) and the
// music channel of the music page. The reports are the driver's (CDrv916).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "device/HidDev.h"
#include "device/keyboard/916/Drv916.h"
#include "device/keyboard/916/Kb916Codec.h"

namespace varnel {

class CDev916 : public CHidDev {
 public:
  // owner: the main window; backend null: the process backend.
  explicit CDev916(DeviceEventSink* owner = nullptr, HidBackend* backend = nullptr);
  ~CDev916() override;

  /* 1 */ int FindHIDDevice() override;
  /* 2 */ void ClearHandle() override;
  /* 3 */ HidHandle GetHandle() const override;
  /* 4 */ int InitialDriver(DeviceEventSink* window) override;
  /* 6 */ uint16_t GetPid() const override;
  /* 12 */ void LoadDefault(ProfileRecord& record) override;
  /* 13 */ uint32_t keyinfo_to_hardware_code(const KeyItem& item) override;
  /* 14 */ int StMacro_To_HdMacro(const StMacro* macro, std::span<uint8_t> out) override;
  /* 15 */ bool ApplySetting(ProfileRecord& record, DeviceEventSink* window, uint32_t message,
                             uint32_t flags) override;
  /* 17 */ void SetLedDefault(ProfileRecord& record, uint32_t modeMask) override;
  /* 20 */ void SetKbKeyDefault(ProfileRecord& record, uint32_t modeMask) override;
  /* 21 */ KeyItem* GetModeRec(ProfileRecord& record, int mode, int layer) override;
  /* 23 */ int SendMusic(std::span<const uint8_t> data) override;
  /* 24 */ int ReadEffect(std::span<uint8_t> out) override;

  DeviceInfo Info() const override;
  // The LED report, the colour group and the key matrix as the keyboard holds them.
  StateRead ReadState(std::optional<int> profile) override;
  DeviceCaps Capabilities() const override;
  int LastTransferError() const override { return m_driver->LastError(); }

  CDrv916& Driver() { return *m_driver; }
  bool Busy() const { return m_bBusy.load(); }

  CHidDrv* m_pDriver = nullptr;  // the driver (owned by m_driver)
  int32_t m_bReset = 0;          // set before a reset apply, cleared by every ApplySetting

 private:
  // The apply without its frame (busy flag, last progress): false when a write failed.
  bool ApplySteps(ProfileRecord& record, uint32_t flags, const std::function<void(int)>& post);

  DeviceEventSink* m_hOwner;
  std::unique_ptr<CDrv916> m_driver;
  std::atomic<bool> m_bBusy{false};
};

std::unique_ptr<CHidDev> MakeDev916(int32_t kbFw, DeviceEventSink* owner, HidBackend* backend);

}  // namespace varnel
