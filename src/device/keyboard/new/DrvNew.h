#pragma once
// The protocol driver of one "New" keyboard (KbFw 24): the command interface the probe handshake
// paired with its notify interface (a DevParamSlot). Everything goes through AccessData: a
// transfer is cut into chunks of at most 512 bytes, each one 520-byte feature report 6
// (06 op sub 0 chunks index len-LE16, payload from byte 8), with a pause before each chunk; a
// read sends its request chunk by chunk and takes each answer with a get-feature after the same
// pause.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>

#include "device/HidDev.h"

namespace varnel {

class CDrvNew : public CHidDrv {
 public:
  // The handles stay the slot's: the driver uses them, the slot closes them.
  CDrvNew(HidHandle hCmd, HidHandle hNotify, HidBackend* backend = nullptr);

  // Forgets the handles (they are closed with their slot).
  /* 6 */ void ClearHandle() override;
  HidHandle NotifyHandle() const { return m_hNotify; }

  // One transfer of data.size() bytes: a write of data, or (read) a request whose answers fill
  // data. pauseMs before each chunk, and before each answer of a read.
  bool AccessData(uint8_t op, uint8_t sub, std::span<const uint8_t> data, uint32_t pauseMs);
  bool AccessDataRead(uint8_t op, uint8_t sub, std::span<uint8_t> data, uint32_t pauseMs);

  // The operations; each logs its own failure ("SetMatrix failed", …).
  bool GetMatrix(std::span<uint8_t> matrix);             // 0x83, 504 bytes
  bool GetLED(std::span<uint8_t> cfg);                   // 0x84, 128 bytes
  bool GetGame(uint8_t group, std::span<uint8_t> data);  // 0x86, 378 bytes
  bool GetRealData(std::span<uint8_t> data);             // 0x88
  bool SetRealData(std::span<const uint8_t> data);       // 0x08
  bool SetMatrix(std::span<const uint8_t> matrix);       // 0x03
  bool SetMacro(std::span<const uint8_t> images);        // 0x05
  bool SetLED(std::span<const uint8_t> cfg);             // 0x04
  bool SetGame(uint8_t group, std::span<const uint8_t> data);  // 0x06
  bool SetLedRgbTab(std::span<const uint8_t> tab);       // 0x0A

  // The error number of the last transfer that failed (0: none).
  int LastError() const { return m_nLastErr.load(); }

 private:
  HidBackend& Backend() const;
  bool SendChunk(std::span<const uint8_t> report);
  bool Transfer(uint8_t op, uint8_t sub, std::span<const uint8_t> out, std::span<uint8_t> in,
                bool read, uint32_t pauseMs);
  bool Op(bool ok, const char* failure);

  HidBackend* m_backend;
  HidHandle m_hNotify;
  std::atomic<int> m_nLastErr{0};
  std::mutex m_lock;  // one transfer at a time: apply thread, window and music thread share it
};

}  // namespace varnel
