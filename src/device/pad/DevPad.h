#pragma once
// The device object of the lit mouse pad (PadFw 40): defaults of the pad part of a profile and the
// apply, which reads the general block, re-encodes the current effect into it and writes it back
// whole. The pad's connection state is its driver's handle.
#include <memory>

#include "device/HidDev.h"
#include "device/pad/DrvPad.h"

namespace varnel {

inline constexpr int32_t kPadFwStd = 40;

class CDevPad : public CHidDev {
 public:
  // padFw: [OPT] PadFw; owner: the main window; backend null: the process backend.
  CDevPad(int32_t padFw, DeviceEventSink* owner = nullptr, HidBackend* backend = nullptr);
  ~CDevPad() override;

  /* 1 */ int FindHIDDevice() override { return m_driver->FindHIDDevice(); }
  /* 2 */ void ClearHandle() override { m_driver->ClearHandle(); }
  /* 4 */ int InitialDriver(DeviceEventSink* window) override;
  /* 6 */ uint16_t GetPid() const override { return m_driver->Pid(); }
  /* 12 */ void LoadDefault(ProfileRecord& record) override;
  // The flags are not used: the pad is always written whole.
  /* 15 */ bool ApplySetting(ProfileRecord& record, DeviceEventSink* window, uint32_t message,
                             uint32_t flags) override;

  bool IsConnected() const override { return m_driver->GetDeviceHandle() != kNullHidHandle; }
  DeviceInfo Info() const override;
  // The general block as the pad holds it.
  StateRead ReadState(std::optional<int> profile) override;
  DeviceCaps Capabilities() const override;
  int LastTransferError() const override { return m_driver->LastError(); }

  CDrvPad& Driver() { return *m_driver; }

  CHidDrv* m_pDriver = nullptr;  // the driver (owned by m_driver)

 private:
  int32_t m_nPadFw;
  std::unique_ptr<CDrvPad> m_driver;
};

// The pad's apply: false when nothing was written (no driver, a record without ID, a failed
// transfer, a code that is not the configured one, a current effect outside the records).
bool Apply_PAD_STD(CDevPad& device, DeviceEventSink* window, ProfileRecord& record,
                   uint32_t message);

std::unique_ptr<CHidDev> MakeDevPad(int32_t padFw, DeviceEventSink* owner, HidBackend* backend);

}  // namespace varnel
