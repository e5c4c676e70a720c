/*
 * Owns the pad's protocol driver and turns a profile's pad part into one write of the general
 * block. ApplySetting runs Apply_PAD_STD only for PadFw 40; the apply reads the block, checks the
 * pad's code, re-encodes the current effect over it and sends it back, posting progress 20, 80 and
 * 100 to the window. Info, ReadState and Capabilities answer front ends from the driver's handle
 * and from what its last FindHIDDevice recorded.
 */
#include "device/pad/DevPad.h"

#include <string>

#include "config/AppConfig.h"
#include "config/DeviceModel.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/NumberText.h"
#include "platform/UiPort.h"
#include "store/ProfileDefaults.h"
#include "store/ProfileRecord.h"

namespace varnel {

using namespace pad;

CDevPad::CDevPad(int32_t padFw, DeviceEventSink* owner, HidBackend* backend)
    : m_nPadFw(padFw), m_driver(std::make_unique<CDrvPad>(backend)) {
  // Apply_PAD_STD refuses to run while this raw pointer is null, so it is set before anything else
  // can use the device.
  m_pDriver = m_driver.get();
  m_driver->SetOwnerWindow(owner);
}

CDevPad::~CDevPad() = default;

int CDevPad::InitialDriver(DeviceEventSink* window) {
  m_driver->SetOwnerWindow(window);
  // Only swaps the window that receives the driver's events; it cannot fail.
  return 1;
}

void CDevPad::LoadDefault(ProfileRecord& record) { LoadPadRecordDefault(record); }

bool CDevPad::ApplySetting(ProfileRecord& record, DeviceEventSink* window, uint32_t message,
                           uint32_t flags) {
  (void)flags;
  // Any other firmware number returns false without a single transfer.
  if (m_nPadFw != kPadFwStd) return false;
  return Apply_PAD_STD(*this, window, record, message);
}

bool Apply_PAD_STD(CDevPad& device, DeviceEventSink* window, ProfileRecord& record,
                   uint32_t message) {
  LogPrint("Apply_PAD_STD");
  // A record ID of 0 counts as no record at all.
  if (device.m_pDriver == nullptr || record.dwID == 0) return false;
  CDrvPad& drv = device.Driver();
  const PadModel& model = gVar.Pad;
  const bool goNoDev = gVar.nGoWithNoDev != 0;
  Clock& clock = GetClock();

  const ProgressPoster post(window, message);
  if (post.Target() == nullptr) LogPrint("hWnd=0");
  post(20);

  GeneralBlock block{};
  if (!drv.GetCommand(block)) {
    LogPrint("Get general data error, err=0x%x", static_cast<unsigned>(drv.LastError()));
    if (!goNoDev) return false;
    // With nGoWithNoDev set, a failed read goes on with a zeroed block: the code check below is
    // skipped and the write may still be tried.
    block.fill(0);
  }
  LogHexDump("General(Load): ", block.data(), block.size(), 10);

  // CodeMatches also passes when either configured byte is zero.
  if (!goNoDev && !CodeMatches(block, model.byPsd)) {
    Ui().ShowMessage(StrPrintf("Pad Psd unmatch: dev=%02x%02x, cfg=%02x%02x", block[0], block[1],
                               model.byPsd[0], model.byPsd[1]),
                     "Error", UiIcon::Warning, UiOwner::MainWindow);
    return false;
  }

  // Bytes 0 and 1 keep what the pad gave, so the write carries the pad's own code back.
  if (!EncodeGeneral(record.Pad, block)) {
    // A current effect that names no record: nothing of it is sent.
    LogPrint("Pad effect %u out of range", record.Pad.dwCurEffect);
    return false;
  }
  LogPrint("General(Save):-------------");
  LogHexDump("", block.data(), block.size(), 10);
  clock.SleepMs(20);

  if (!drv.SendCommand(block)) {
    LogPrint("Set general data error, err=0x%x", static_cast<unsigned>(drv.LastError()));
    // With nGoWithNoDev set, a failed write still ends in true.
    if (!goNoDev) return false;
  }
  // Without a window there is no progress to post and no closing 500 ms pause.
  if (post.Target() != nullptr) {
    post(80);
    post(100);
    clock.SleepMs(500);
  }
  return true;
}

// ---- What front ends show -----------------------------------------------------------------------

DeviceInfo CDevPad::Info() const {
  DeviceInfo info;
  // Connected: the product id is the one recorded by the last FindHIDDevice.
  if (m_driver->GetDeviceHandle() != kNullHidHandle) {
    // The pad tells no firmware version of its own (a USB pad's device release is not one).
    info.pid = m_driver->Pid();
    return info;
  }
  // Not connected: the reason comes from the last FindHIDDevice; a search that found no interface
  // leaves the info without one.
  if (m_driver->CodeReadFailed()) {
    info.extra["notFoundBecause"] = "the pad did not give its general block";
  } else if (const auto code = m_driver->CodeMismatch()) {
    info.extra["notFoundBecause"] = "the pad's identification code " +
                                    ToHex(std::span<const uint8_t>(*code)) +
                                    " is not the configured one";
  }
  return info;
}

StateRead CDevPad::ReadState(std::optional<int> profile) {
  // Any profile index is refused, 0 included.
  if (profile) return {std::nullopt, "the pad has no on-board profiles"};
  if (!IsConnected()) return {std::nullopt, "the pad is not connected"};
  GeneralBlock block{};
  if (!m_driver->GetCommand(block))
    return {std::nullopt, "the pad did not give its general block"};
  DeviceState st;
  st.info = Info();
  st.detail["general"] = GeneralJson(block);
  return {st, {}};
}

DeviceCaps CDevPad::Capabilities() const {
  DeviceCaps caps;
  // Effects are reported one-based: record 0 is effect 1.
  for (uint32_t i = 0; i < kPadLedRecords; ++i) caps.effects.push_back(i + 1);
  return caps;
}

std::unique_ptr<CHidDev> MakeDevPad(int32_t padFw, DeviceEventSink* owner, HidBackend* backend) {
  return std::make_unique<CDevPad>(padFw, owner, backend);
}

}  // namespace varnel
