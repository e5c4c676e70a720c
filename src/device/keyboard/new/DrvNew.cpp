/*
 * Drives one keyboard's command interface through chunked feature-report transfers. Each operation
 * passes its op byte and span to AccessData or AccessDataRead, and both end in Transfer. Transfer
 * holds m_lock for the whole transfer, builds each chunk with ChunkReport and sends it through
 * SendChunk. For a read, it also fetches one answer per chunk with GetFeature and copies that
 * answer's payload into the caller's span. A failure stores its error number in m_nLastErr, and Op
 * logs the operation's own message.
 */
#include "device/keyboard/new/DrvNew.h"

#include <algorithm>

#include "device/FeatureTries.h"
#include "device/keyboard/new/KbNewCodec.h"
#include "platform/Clock.h"
#include "platform/Log.h"

namespace varnel {

using namespace kbnew;

namespace {

// These are the try count and pause handed to SetFeatureWithTries for each chunk.
constexpr int kTries = 3;
constexpr uint32_t kRetryPauseMs = 100;

}  // namespace

CDrvNew::CDrvNew(HidHandle hCmd, HidHandle hNotify, HidBackend* backend)
    : CHidDrv(backend), m_backend(backend), m_hNotify(hNotify) {
  // m_hDevice belongs to the CHidDrv base, so it is assigned here rather than in the initializer
  // list.
  m_hDevice = hCmd;
}

// Without a backend from the constructor, every call falls back to the global one.
HidBackend& CDrvNew::Backend() const { return m_backend ? *m_backend : GetHidBackend(); }

void CDrvNew::ClearHandle() {
  // Taking the transfer lock means a running transfer finishes before its handles are dropped, and
  // the next transfer sees the null handle.
  std::lock_guard<std::mutex> lock(m_lock);
  m_hDevice = m_hNotify = kNullHidHandle;
}

bool CDrvNew::SendChunk(std::span<const uint8_t> report) {
  int err = 0;
  if (SetFeatureWithTries(Backend(), m_hDevice, report, kTries, kRetryPauseMs, err)) return true;
  // Only a failure writes m_nLastErr, so a success leaves the previous error number in place.
  m_nLastErr = err;
  return false;
}

bool CDrvNew::Transfer(uint8_t op, uint8_t sub, std::span<const uint8_t> out,
                       std::span<uint8_t> in, bool read, uint32_t pauseMs) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_hDevice == kNullHidHandle) {
    m_nLastErr = kErrInvalidHandle;
    return false;
  }
  // A read request carries no payload, so its length is the size of the destination: a 504-byte
  // matrix read is one chunk.
  const size_t length = read ? in.size() : out.size();
  const size_t chunks = ChunkCount(length);
  // 255 chunks carry up to 130560 bytes; 130561 bytes would need 256 chunks, which does not fit in
  // the byte.
  if (chunks > 0xFF) {  // the chunk count has one byte
    LogPrint("AccessData: %d bytes are too many for one transfer", static_cast<int>(length));
    m_nLastErr = kErrGenFailure;
    return false;
  }
  Clock& clock = GetClock();
  for (size_t index = 0; index < chunks; ++index) {
    const Report report = ChunkReport(op, sub, length, index, out);
    // The pause also comes before the first chunk.
    clock.SleepMs(pauseMs);
    if (!SendChunk(report)) return false;
    if (!read) continue;
    clock.SleepMs(pauseMs);
    Report answer{};
    answer[0] = kReportId;
    const HidResult<size_t> r = Backend().GetFeature(m_hDevice, answer);
    int err = r.ok() ? 0 : HidErrorCode(m_hDevice, r.status);
    // An answer to another request is no answer.
    if (err == 0 && answer[1] != op) err = kErrGenFailure;
    if (err != 0) {
      m_nLastErr = err;
      LogPrint("AccessData read err=%d", err);
      return false;
    }
    // Only the last chunk can be short: for 1100 bytes, chunks 0 and 1 copy 512 bytes each and
    // chunk 2 copies 76.
    const size_t at = index * kChunkMax;
    const size_t len = std::min(kChunkMax, length - at);
    std::copy_n(answer.begin() + kHeaderLen, len, in.begin() + static_cast<std::ptrdiff_t>(at));
  }
  return true;
}

bool CDrvNew::AccessData(uint8_t op, uint8_t sub, std::span<const uint8_t> data,
                         uint32_t pauseMs) {
  return Transfer(op, sub, data, {}, false, pauseMs);
}

bool CDrvNew::AccessDataRead(uint8_t op, uint8_t sub, std::span<uint8_t> data, uint32_t pauseMs) {
  // An empty read is refused here, while an empty write still goes out as one zero-length chunk
  // (ChunkCount(0) is 1).
  if (data.empty()) return false;
  return Transfer(op, sub, {}, data, true, pauseMs);
}

// Passes the result through unchanged and logs only on failure.
bool CDrvNew::Op(bool ok, const char* failure) {
  if (!ok) LogPrint("%s", failure);
  return ok;
}

bool CDrvNew::GetMatrix(std::span<uint8_t> matrix) {
  return Op(AccessDataRead(kOpGetMatrix, 0, matrix, kChunkPauseMs), "GetMatrix failed");
}
bool CDrvNew::GetLED(std::span<uint8_t> cfg) {
  return Op(AccessDataRead(kOpGetCfg, 0, cfg, kChunkPauseMs), "GetLED failed");
}
bool CDrvNew::GetGame(uint8_t group, std::span<uint8_t> data) {
  return Op(AccessDataRead(kOpGetGroup, group, data, kChunkPauseMs), "GetGame failed");
}
bool CDrvNew::GetRealData(std::span<uint8_t> data) {
  // Live data uses the shorter kLivePauseMs rather than kChunkPauseMs.
  return Op(AccessDataRead(kOpGetLive, 0, data, kLivePauseMs), "GetRealData failed");
}
bool CDrvNew::SetRealData(std::span<const uint8_t> data) {
  // Unlike the other setters, this one refuses empty data.
  return Op(!data.empty() && AccessData(kOpSetLive, 0, data, kLivePauseMs), "SetRealData failed");
}
bool CDrvNew::SetMatrix(std::span<const uint8_t> matrix) {
  return Op(AccessData(kOpSetMatrix, 0, matrix, kChunkPauseMs), "SetMatrix failed");
}
bool CDrvNew::SetMacro(std::span<const uint8_t> images) {
  return Op(AccessData(kOpSetMacro, 0, images, kChunkPauseMs), "SetMacro failed");
}
bool CDrvNew::SetLED(std::span<const uint8_t> cfg) {
  return Op(AccessData(kOpSetCfg, 0, cfg, kChunkPauseMs), "SetLED failed");
}
bool CDrvNew::SetGame(uint8_t group, std::span<const uint8_t> data) {
  return Op(AccessData(kOpSetGroup, group, data, kChunkPauseMs), "SetGame failed");
}
bool CDrvNew::SetLedRgbTab(std::span<const uint8_t> tab) {
  return Op(AccessData(kOpSetRgbTab, 0, tab, kChunkPauseMs), "SetLedRgbTab failed");
}

}  // namespace varnel
