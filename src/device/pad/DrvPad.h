#pragma once
// The protocol driver of the lit mouse pad: it opens the pad's one vendor interface (the
// "general" interface, feature report 0x30 of 27 bytes), checks the pad's identification code and
// reads and writes the general block.
//
// The look-up and hot-plug run on the window's thread, the apply on the pad's worker: every use
// of the handle (open, close, each transfer) goes through one lock, so neither ever transfers on
// a handle the other is closing. The lock is never held while a message box is up.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

#include "device/HidDev.h"
#include "device/pad/PadCodec.h"

namespace varnel {

class CDrvPad : public CHidDrv {
 public:
  // backend null: the process backend at the time of each transfer.
  explicit CDrvPad(HidBackend* backend = nullptr);
  ~CDrvPad() override;

  // 1 when the pad is open and its identification code accepted, 0 otherwise.
  /* 1 */ int FindHIDDevice() override;
  /* 5 */ HidHandle GetDeviceHandle() const override { return m_hGeneral.load(); }
  /* 6 */ void ClearHandle() override;

  // Reads the general block (three attempts, 200 ms after each failure).
  bool GetCommand(pad::GeneralBlock& block);
  // Writes the general block (three attempts, 200 ms after each failure).
  bool SendCommand(const pad::GeneralBlock& block);

  // The error number of the last transfer that failed all its attempts (0: none).
  int LastError() const { return m_nLastErr.load(); }
  // What the last FindHIDDevice found: the pad's product id, and why nothing was accepted.
  uint16_t Pid() const { return m_wPid; }
  bool CodeReadFailed() const { return m_bCodeReadFailed; }
  // The pad's code when it was not the configured one.
  std::optional<std::array<uint8_t, 2>> CodeMismatch() const { return m_mismatch; }

  // The general interface; read from any thread (connected or not), changed under the lock.
  std::atomic<HidHandle> m_hGeneral{kNullHidHandle};

 private:
  void CloseLocked();
  bool GetCommandLocked(pad::GeneralBlock& block);

  std::mutex m_lock;
  std::atomic<int> m_nLastErr{0};
  uint16_t m_wPid = 0;
  bool m_bCodeReadFailed = false;
  std::optional<std::array<uint8_t, 2>> m_mismatch;
};

}  // namespace varnel
