#pragma once
// Device matching by the probe handshake, for keyboards that may be present several times and
// show their command interface (520-byte feature report) and notify interface (4-byte input
// report) as unrelated paths (the New keyboards): FindDev pairs them by sending a probe to one
// command interface at a time and watching which notify interface answers.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "hid/HidBackend.h"
#include "device/HidDev.h"

namespace varnel {

inline constexpr size_t kDevParamSlots = 5;
inline constexpr size_t kNewReportLen = 520;

// One matched keyboard. Free while hCmd is null.
struct DevParamSlot {
  HidHandle hCmd = kNullHidHandle;
  HidHandle hNotify = kNullHidHandle;
  uint16_t wPid = 0;
  std::array<uint8_t, 8> byPsd{};  // identification block, zero when it could not be read
  std::unique_ptr<HidStopSignal> hStop = std::make_unique<HidStopSignal>();
  std::atomic<int> bStop{0};
  int bCurrent = 0;  // the slot the main window uses (pCurParam)
  std::unique_ptr<CHidDev> pDev;
  std::string szCmdPath;
  std::string szNotifyPath;

  bool IsFree() const { return hCmd == kNullHidHandle; }
};

// The process-wide slots.
std::array<DevParamSlot, kDevParamSlots>& DevParamSlots();

// Stops and releases one slot: stop flag and stop event, its device object destroyed (before
// the handles close, so no thread of the object reads a closed handle), handles closed, the slot
// zeroed.
void ReleaseDevParam(DevParamSlot& slot, HidBackend& backend = GetHidBackend());
void ReleaseAllDevParams(HidBackend& backend = GetHidBackend());

// Matches the keyboards vid/pid that are not matched yet; returns how many were matched. Every
// slot except the current one is released first. Every thread started is ended before FindDev
// returns and every handle that was not matched is closed.
int FindDev(uint16_t vid, uint16_t pid, HidBackend& backend = GetHidBackend());

// Waits up to 1000 ms for an input report on the notify handle. On success the handle becomes
// the answering handle and stays open; otherwise it is closed. stop (may be null) ends the wait
// early. Returns 0.
int Match_Thread(HidHandle hNotify, HidStopSignal* stop = nullptr,
                 HidBackend& backend = GetHidBackend());

// The notify handle that answered last (null: none since it was cleared).
HidHandle AnsweringHandle();
void ClearAnsweringHandle();

// Asks the command interface for its 8-byte identification block (report bytes 8-15).
bool CheckPsd(HidHandle hCmd, std::array<uint8_t, 8>& block, HidBackend& backend = GetHidBackend());

}  // namespace varnel
