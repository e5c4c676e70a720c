#pragma once
// The protocol driver of the RGB keyboard family (KbFw 22, and its variant 23): it finds the
// keyboard's interfaces (data, command, music, and the consumer-control interface that tells a
// keyboard reached only through its wireless path), checks its identification code and speaks
// the three report channels.
//
// The command report is 6 bytes long (report id included). Requests are composed in longer
// buffers (9 bytes for writes, 7 for read requests, 8 for the answer); the HID stack sends and
// receives only the report's own length, so the driver hands it exactly that much and leaves
// the rest of an answer zero.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>

#include "device/HidDev.h"

namespace varnel {

inline constexpr size_t kKbPsdLen = 6;  // the identification code compared (bytes 2-7 of the answer)

// Whether a configured identification code ([KB] PSD, PSD2) is set: its first four bytes count.
inline bool HasKbPsd(const std::array<uint8_t, 8>& code) {
  return code[0] != 0 || code[1] != 0 || code[2] != 0 || code[3] != 0;
}

class CDrv916RGB : public CHidDrv {
 public:
  // kbFw 22 or 23; backend null: the process backend at the time of each transfer.
  explicit CDrv916RGB(int32_t kbFw, HidBackend* backend = nullptr);
  ~CDrv916RGB() override;

  /* 1 */ int FindHIDDevice() override;
  /* 2 */ HidHandle FindDataInterface() override;
  /* 6 */ void ClearHandle() override;

  // Why the last FindHIDDevice found nothing.
  bool MediaOnly() const { return m_bMediaOnly; }
  bool CodeReadFailed() const { return m_bCodeReadFailed; }
  bool CodeMismatch() const { return m_bCodeMismatch; }
  uint16_t Pid() const { return m_wPid; }
  int32_t Version() const { return m_nVer; }
  HidHandle CmdHandle() const { return m_hCmd; }
  HidHandle MusicHandle() const { return m_hMusic; }

  // Command channel.
  bool GetPassword(std::array<uint8_t, kKbPsdLen>& code);
  bool SetPassword(std::span<const uint8_t> code);  // the first four bytes are sent

  // Reads (a request on the command channel, the answer on the data channel 20 ms later).
  bool GetProfile(uint8_t sub, std::span<uint8_t> cfg);  // 254 bytes
  bool GetKeyMatrix(uint8_t sub, std::span<uint8_t> matrix);  // 1024 bytes
  bool GetLedRgbTab(std::span<uint8_t> tab);  // as many bytes as asked, at most 1024

  // Data writes: header 06 op sub 0 (0x40 | 0) 0 0 0, payload from byte 8.
  bool SetProfile(uint8_t sub, std::span<const uint8_t> cfg);
  bool SetKeyMatrix(uint8_t sub, std::span<const uint8_t> matrix);
  bool SetMacroData(uint8_t sub, std::span<const uint8_t> chunk);
  bool SetLedRgbTab(std::span<const uint8_t> tab);
  bool SetLedMatrix(uint8_t sub, std::span<const uint8_t> half);

  // Music channel (one attempt each).
  bool SendMusicData(std::span<const uint8_t> data);  // at most 378 bytes
  bool ReadEffectData(std::span<uint8_t> out);        // at least 378 bytes

  // The error number of the last transfer that failed all its attempts (0: none).
  int LastError() const { return m_nLastErr.load(); }

 private:
  HidBackend& Backend() const;
  bool SetFeatureTries(HidHandle handle, std::span<const uint8_t> report, int tries);
  bool GetFeatureTries(HidHandle handle, std::span<uint8_t> report, int tries);
  // Sends a command-channel buffer: its first m_cmdLen bytes.
  bool SendCommand(std::span<const uint8_t> buffer);
  bool GetPasswordOn(HidHandle cmd, size_t cmdLen, std::array<uint8_t, kKbPsdLen>& code);
  bool ReadRequest(uint8_t op, uint8_t sub, bool checkOp, std::span<uint8_t> payload);
  bool WriteData(uint8_t op, uint8_t sub, uint8_t byte4, std::span<const uint8_t> payload);

  int32_t m_nKbFw;
  HidBackend* m_backend;
  HidHandle m_hCmd = kNullHidHandle;
  HidHandle m_hMusic = kNullHidHandle;
  size_t m_cmdLen = 6;
  int32_t m_nVer = 0;
  uint16_t m_wPid = 0;
  bool m_bMediaOnly = false;
  bool m_bCodeReadFailed = false;
  bool m_bCodeMismatch = false;
  std::atomic<int> m_nLastErr{0};
  // A read request and its answer, and every write, go out as one piece: the apply thread, the
  // window (effect) and the music thread share the keyboard.
  std::mutex m_lock;
};

}  // namespace varnel
