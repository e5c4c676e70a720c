#pragma once
// The protocol driver of the keyboard family with KbFw 21 ("916"): it finds the keyboard's five
// vendor interfaces (matrix, LED, colour, macro, music: one report id each) beside its
// consumer-control interface, checks the identification code the LED report carries and moves
// the reports. Every feature report goes out with its id first and the interface's length.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>

#include "device/HidDev.h"
#include "device/keyboard/916/Kb916Codec.h"

namespace varnel {

class CDrv916 : public CHidDrv {
 public:
  // backend null: the process backend at the time of each transfer.
  explicit CDrv916(HidBackend* backend = nullptr);
  ~CDrv916() override;

  /* 1 */ int FindHIDDevice() override;
  /* 2 */ HidHandle FindDataInterface() override;
  /* 6 */ void ClearHandle() override;

  // Why the last FindHIDDevice found nothing.
  bool MediaOnly() const { return m_bMediaOnly; }
  bool CodeReadFailed() const { return m_bCodeReadFailed; }
  bool CodeMismatch() const { return m_bCodeMismatch; }
  uint16_t Pid() const { return m_wPid; }
  int32_t Version() const { return m_nVer; }

  // Feature reports on one interface: report[0] is the id. 3 tries with 200 ms pauses; a
  // failure is logged "SendCommand err=%d" / "GetCommand err=%d".
  bool SendCommand(HidHandle handle, std::span<const uint8_t> report);
  bool GetCommand(HidHandle handle, std::span<uint8_t> report);

  bool GetLed(k916::LedReport& led);
  bool SetLed(const k916::LedReport& led);
  bool GetColourGroup(k916::ColourReport& report);
  bool SetColourGroup(const k916::ColourReport& report);
  bool GetMatrix(std::span<uint8_t, k916::kMatrixLen> matrix);
  bool SetMatrix(std::span<const uint8_t, k916::kMatrixLen> matrix);
  bool SetMacros(std::span<const uint8_t, k916::kMacroLen> images);

  // Music channel (one attempt each).
  bool SendMusicData(std::span<const uint8_t> data);  // at most 378 bytes
  bool ReadEffectData(std::span<uint8_t> out);        // at least 378 bytes

  // The error number of the last transfer that failed all its attempts (0: none).
  int LastError() const { return m_nLastErr.load(); }

 private:
  HidBackend& Backend() const;
  bool SetTries(HidHandle handle, std::span<const uint8_t> report, int tries);
  bool GetTries(HidHandle handle, std::span<uint8_t> report, int tries);
  // A report of id with payload on handle; and its reading into payload.
  bool Write(HidHandle handle, uint8_t id, std::span<const uint8_t> payload);
  bool Read(HidHandle handle, uint8_t id, std::span<uint8_t> payload);

  HidBackend* m_backend;
  // m_hDevice (the base's) is the matrix interface.
  HidHandle m_hLed = kNullHidHandle;
  HidHandle m_hColor = kNullHidHandle;
  HidHandle m_hMacro = kNullHidHandle;
  HidHandle m_hMusic = kNullHidHandle;
  int32_t m_nVer = 0;
  uint16_t m_wPid = 0;
  bool m_bMediaOnly = false;
  bool m_bCodeReadFailed = false;
  bool m_bCodeMismatch = false;
  std::atomic<int> m_nLastErr{0};
  // The apply thread, the window and the music thread share the keyboard: one report at a time.
  std::recursive_mutex m_lock;
};

}  // namespace varnel
