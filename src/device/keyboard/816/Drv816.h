#pragma once
// The protocol driver of the 816 keyboards (KbFw 20). It reaches the keyboard only through its
// HidAccess: the data interface (feature report 6, 1032 bytes) and the command interface (feature
// report 5, 6 bytes), and, when the model names one, the product text the keyboard must give.
// Reads are a request on the command interface answered on the data interface 20 ms later;
// writes go to the data interface, payload from byte 8. Every transfer is tried 3 times with a
// 200 ms pause after each failure.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>

#include "device/HidDev.h"

namespace varnel {

class CDrv816 : public CHidDrv {
 public:
  explicit CDrv816(HidBackend* backend = nullptr);
  ~CDrv816() override;

  /* 1 */ int FindHIDDevice() override;
  /* 2 */ HidHandle FindDataInterface() override;
  /* 6 */ void ClearHandle() override;

  uint16_t Pid() const { return m_wPid; }
  int32_t Version() const { return m_nVer; }
  HidHandle CmdHandle() const { return m_hCmd; }
  // The product text that did not match the model's (empty: none, or it matched).
  const std::string& RejectedText() const { return m_rejectedText; }

  // Reads.
  bool GetProfile(std::span<uint8_t> cfg);        // 136 bytes
  bool GetKeyMatrix(std::span<uint8_t> matrix);   // 1024 bytes
  // Writes.
  bool SetProfile(std::span<const uint8_t> cfg);
  bool SetKeyMatrix(std::span<const uint8_t> matrix);
  bool SetMacroData(uint8_t sub, std::span<const uint8_t> chunk);
  bool SetLedRgbTab(std::span<const uint8_t> payload);  // the 21 leading zeros included
  bool SetLedMatrix(uint8_t sub, std::span<const uint8_t> pair);

  // The error number of the last transfer that failed all its attempts (0: none).
  int LastError() const { return m_nLastErr.load(); }

 private:
  // Open-matching of the configured keyboard's data interface (feature report of 1032 bytes).
  static HidMatchSpec DataSpec();
  bool SetTries(HidHandle handle, std::span<const uint8_t> report);
  bool GetTries(HidHandle handle, std::span<uint8_t> report);
  bool ReadRequest(uint8_t op, uint8_t sub, std::span<uint8_t> payload);
  bool WriteData(uint8_t op, uint8_t sub, uint8_t byte4, std::span<const uint8_t> payload);

  HidHandle m_hCmd = kNullHidHandle;
  size_t m_cmdLen = 6;
  int32_t m_nVer = 0;
  uint16_t m_wPid = 0;
  std::string m_rejectedText;
  std::atomic<int> m_nLastErr{0};
  std::mutex m_lock;  // a request and its answer go out as one piece
};

}  // namespace varnel
