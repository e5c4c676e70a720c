#pragma once
// The device object of the RGB keyboard family (KbFw 22, and its variant 23 that logs itself as
// "CDev916SC"): defaults of the keyboard part of a profile, the apply (Dev916RgbApply.cpp), the
// lighting effect shown outside an apply, and the music channel of the music page. The reports
// are the driver's (CDrv916RGB).
#include <atomic>
#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "device/HidDev.h"
#include "device/keyboard/916rgb/Drv916Rgb.h"
#include "device/keyboard/916rgb/Kb916RgbCodec.h"

namespace varnel {

class CDev916RGB : public CHidDev {
 public:
  // kbFw 22 or 23; owner: the main window; backend null: the process backend.
  CDev916RGB(int32_t kbFw, DeviceEventSink* owner = nullptr, HidBackend* backend = nullptr);
  ~CDev916RGB() override;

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
  /* 20 */ void SetKbKeyDefault(ProfileRecord& record, uint32_t modeMask) override;
  /* 21 */ KeyItem* GetModeRec(ProfileRecord& record, int mode, int layer) override;
  /* 22 */ int KbExtraFlag() override { return 1; }
  /* 23 */ int SendMusic(std::span<const uint8_t> data) override;
  /* 24 */ int ReadEffect(std::span<uint8_t> out) override;
  /* 25 */ int SetKbEffect(int effect) override;
  /* 26 */ int GetKeyNumber() const { return 130; }

  DeviceInfo Info() const override;
  // The configuration block, the colour table and the key matrix as the keyboard holds them.
  // profile: the matrix of on-board profile 1 or 2 instead of the configured one.
  StateRead ReadState(std::optional<int> profile) override;
  DeviceCaps Capabilities() const override;
  int LastTransferError() const override { return m_driver->LastError(); }

  CDrv916RGB& Driver() { return *m_driver; }
  bool Busy() const { return m_bBusy.load(); }
  int32_t KbFw() const { return m_nKbFw; }
  bool IsVariant() const { return m_nKbFw == kb916::kVariantFw; }
  uint8_t ProfileSub() const;  // sub of the configuration block
  static uint8_t MatrixSub(size_t profile);

  CHidDrv* m_pDriver = nullptr;  // the driver (owned by m_driver)
  int32_t m_bReset = 0;          // set before a reset apply, cleared by every ApplySetting

 private:
  // The apply without its frame (busy flag, last progress): false when a write failed.
  bool ApplySteps(ProfileRecord& record, uint32_t flags, const std::function<void(int)>& post);

  int32_t m_nKbFw;
  DeviceEventSink* m_hOwner;
  std::unique_ptr<CDrv916RGB> m_driver;
  std::atomic<bool> m_bBusy{false};
  std::atomic<bool> m_bWireless{false};  // Cfg byte 16 of the last block read
};

std::unique_ptr<CHidDev> MakeDev916RGB(int32_t kbFw, DeviceEventSink* owner, HidBackend* backend);

}  // namespace varnel
