#pragma once
// The device object of the 816 keyboards (KbFw 20): defaults of the keyboard part of a profile,
// the key codes and macro images, the apply (Dev816Apply.cpp) and what front ends read. The
// reports are the driver's (CDrv816).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "device/HidDev.h"
#include "device/keyboard/816/Drv816.h"

namespace varnel {

class CDev816 : public CHidDev {
 public:
  explicit CDev816(DeviceEventSink* owner = nullptr, HidBackend* backend = nullptr);
  ~CDev816() override;

  /* 1 */ int FindHIDDevice() override;
  /* 2 */ void ClearHandle() override;
  /* 3 */ HidHandle GetHandle() const override;
  /* 4 */ int InitialDriver(DeviceEventSink* window) override;
  /* 6 */ uint16_t GetPid() const override;
  /* 11 */ int GetFamilyConstant() const override { return 130; }
  /* 12 */ void LoadDefault(ProfileRecord& record) override;
  /* 13 */ uint32_t keyinfo_to_hardware_code(const KeyItem& item) override;
  /* 14 */ int StMacro_To_HdMacro(const StMacro* macro, std::span<uint8_t> out) override;
  /* 15 */ bool ApplySetting(ProfileRecord& record, DeviceEventSink* window, uint32_t message,
                             uint32_t flags) override;
  /* 17 */ void SetLedDefault(ProfileRecord& record, uint32_t modeMask) override;
  // 20: the key table of this family is not reset (SetKbKeyDefault keeps the base's nothing).
  /* 21 */ KeyItem* GetModeRec(ProfileRecord& record, int mode, int layer) override;
  /* 26 */ int GetKeyNumber() const { return 130; }

  DeviceInfo Info() const override;
  // The configuration block and the key matrix as the keyboard holds them (one on-board profile).
  StateRead ReadState(std::optional<int> profile) override;
  DeviceCaps Capabilities() const override;
  int LastTransferError() const override { return m_driver->LastError(); }

  CDrv816& Driver() { return *m_driver; }

  CHidDrv* m_pDriver = nullptr;  // the driver (owned by m_driver)
  int32_t m_bReset = 0;          // set before a reset apply, cleared by every ApplySetting

 private:
  // The apply without its frame: false when a write failed (and GoWithNoDev is not set).
  bool ApplySteps(ProfileRecord& record, uint32_t flags, const std::function<void(int)>& post);
  bool ApplyLedPairs(ProfileRecord& record, uint32_t flags);
  bool ApplyKeys(ProfileRecord& record);

  DeviceEventSink* m_hOwner;
  std::unique_ptr<CDrv816> m_driver;
};

std::unique_ptr<CHidDev> MakeDev816(int32_t kbFw, DeviceEventSink* owner, HidBackend* backend);

}  // namespace varnel
