#pragma once
// The "New" keyboards (KbFw 24). The probe handshake (FindDev) pairs each keyboard's command and
// notify interfaces into a DevParamSlot; each matched slot gets its own device object CDevNew with
// its driver CDrvNew (kept in the slot, released with it). The keyboard slot of the main window
// holds a CDevNewSet: it matches, keeps the pairs and serves the current one.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "device/HidDev.h"
#include "device/keyboard/new/DrvNew.h"

namespace varnel {

struct DevParamSlot;

// One matched keyboard.
class CDevNew : public CHidDev {
 public:
  CDevNew(std::unique_ptr<CDrvNew> driver, uint16_t pid, std::string psd,
          DeviceEventSink* owner = nullptr);
  ~CDevNew() override;

  // 1 while the pair's command handle is open (the handshake found it).
  /* 1 */ int FindHIDDevice() override;
  /* 2 */ void ClearHandle() override;
  /* 3 */ HidHandle GetHandle() const override;
  /* 4 */ int InitialDriver(DeviceEventSink* window) override;
  /* 6 */ uint16_t GetPid() const override { return m_wPid; }
  /* 12 */ void LoadDefault(ProfileRecord& record) override;
  /* 13 */ uint32_t keyinfo_to_hardware_code(const KeyItem& item) override;
  /* 14 */ int StMacro_To_HdMacro(const StMacro* macro, std::span<uint8_t> out) override;
  /* 15 */ bool ApplySetting(ProfileRecord& record, DeviceEventSink* window, uint32_t message,
                             uint32_t flags) override;
  /* 17 */ void SetLedDefault(ProfileRecord& record, uint32_t modeMask) override;
  /* 20 */ void SetKbKeyDefault(ProfileRecord& record, uint32_t modeMask) override;
  /* 21 */ KeyItem* GetModeRec(ProfileRecord& record, int mode, int layer) override;
  /* 22 */ int KbExtraFlag() override { return 1; }
  // Live data (music frames and what the keyboard shows), not while an apply runs.
  /* 23 */ int SendMusic(std::span<const uint8_t> data) override;
  /* 24 */ int ReadEffect(std::span<uint8_t> out) override;

  DeviceInfo Info() const override;
  // The configuration block, the key matrix and the colour groups as the keyboard holds them.
  StateRead ReadState(std::optional<int> profile) override;
  DeviceCaps Capabilities() const override;
  int LastTransferError() const override { return m_driver->LastError(); }

  CDrvNew& Driver() { return *m_driver; }
  bool Busy() const { return m_bBusy.load(); }
  const std::string& Psd() const { return m_psd; }

  CHidDrv* m_pDriver = nullptr;  // the driver (owned by m_driver)
  int32_t m_bReset = 0;          // set before a reset apply, cleared by every ApplySetting

 private:
  bool ApplySteps(ProfileRecord& record, uint32_t flags, const std::function<void(int)>& post);
  bool ApplyKeys(ProfileRecord& record);

  std::unique_ptr<CDrvNew> m_driver;
  uint16_t m_wPid;
  std::string m_psd;  // identification block, lower-case hex
  DeviceEventSink* m_hOwner;
  std::atomic<bool> m_bBusy{false};
};

// The keyboard slot's device object: every matched keyboard, the current one served.
class CDevNewSet : public CHidDev {
 public:
  explicit CDevNewSet(DeviceEventSink* owner = nullptr, HidBackend* backend = nullptr);
  // Releases the pairs: their objects and handles do not outlive the set.
  ~CDevNewSet() override;

  // Pairs the configured keyboards and keeps them; 1 when at least one is matched.
  /* 1 */ int FindHIDDevice() override;
  // Releases every pair (device objects, then handles).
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
  /* 22 */ int KbExtraFlag() override { return 1; }
  /* 23 */ int SendMusic(std::span<const uint8_t> data) override;
  /* 24 */ int ReadEffect(std::span<uint8_t> out) override;

  // extra: "devices", one {"pid", "psd"} per matched keyboard, "current" its index.
  DeviceInfo Info() const override;
  StateRead ReadState(std::optional<int> profile) override;
  DeviceCaps Capabilities() const override;
  int LastTransferError() const override;

  // The matched keyboards in slot order, and the one served (null: none).
  std::vector<CDevNew*> Pairs() const;
  CDevNew* Current() const;

 private:
  HidBackend& Backend() const { return m_backend ? *m_backend : GetHidBackend(); }
  // The current keyboard, or the stand-in without handles.
  CDevNew& Served() const;

  DeviceEventSink* m_hOwner;
  HidBackend* m_backend;
  mutable CDevNew m_none;  // answers while no keyboard is matched
};

std::unique_ptr<CHidDev> MakeDevNew(int32_t kbFw, DeviceEventSink* owner, HidBackend* backend);

}  // namespace varnel
