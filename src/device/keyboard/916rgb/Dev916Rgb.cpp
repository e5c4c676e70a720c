/*
 * Implements the device object for this keyboard family on top of a CDrv916RGB driver that it
 * owns, and passes handle lookup, PID and transfer errors straight through to it. Profile defaults
 * come from g_defKEY and the shared keyboard default helpers. SetKbEffect does a read-modify-write
 * of the configuration block to change the effect outside an apply. ApplySetting sets m_bBusy
 * while it runs, and SendMusic and ReadEffect refuse during that time so their reports do not mix
 * with the apply's. ReadState reads the configuration block, the colour table and one key matrix,
 * turns them into JSON detail, and refreshes m_bWireless along the way.
 */
#include "device/keyboard/916rgb/Dev916Rgb.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "config/AppConfig.h"
#include "config/DeviceModel.h"
#include "config/KbKeys.h"
#include "device/keyboard/KbNotFound.h"
#include "macro/MacroList.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "store/ProfileDefaults.h"
#include "store/ProfileRecord.h"

namespace varnel {

using namespace kb916;

CDev916RGB::CDev916RGB(int32_t kbFw, DeviceEventSink* owner, HidBackend* backend)
    : m_nKbFw(kbFw), m_hOwner(owner), m_driver(std::make_unique<CDrv916RGB>(kbFw, backend)) {
  // m_pDriver points at the same driver through the CHidDrv base and owns nothing; it stays valid
  // only while m_driver holds the object.
  m_pDriver = m_driver.get();
  m_driver->SetOwnerWindow(owner);
}

CDev916RGB::~CDev916RGB() = default;

int CDev916RGB::FindHIDDevice() { return m_driver->FindHIDDevice(); }
void CDev916RGB::ClearHandle() { m_driver->ClearHandle(); }
HidHandle CDev916RGB::GetHandle() const { return m_driver->GetDeviceHandle(); }
uint16_t CDev916RGB::GetPid() const { return m_driver->Pid(); }

// Always returns 1; it only rebinds the window that both this object and the driver post to.
int CDev916RGB::InitialDriver(DeviceEventSink* window) {
  m_hOwner = window;
  m_driver->SetOwnerWindow(window);
  return 1;
}

// The variant firmware keeps its configuration block under a different sub, so every block read
// and write goes through here.
uint8_t CDev916RGB::ProfileSub() const { return IsVariant() ? kSubProfileVariant : kSubProfile; }
// profile is zero-based: 1 selects the second on-board profile's matrix, and any other value,
// out-of-range ones included, selects the first.
uint8_t CDev916RGB::MatrixSub(size_t profile) {
  return profile == 1 ? kSubKeyMatrix2 : kSubKeyMatrix;
}

// ---- Defaults -----------------------------------------------------------------------------------

void CDev916RGB::LoadDefault(ProfileRecord& record) {
  // The whole keyboard part anew: the key table from g_defKEY, then the lighting.
  LoadKbRecordDefault(record, CountKbEffectNames());
}

// modeMask is ignored. The whole key table is replaced with g_defKEY and the current layer goes
// back to 0.
void CDev916RGB::SetKbKeyDefault(ProfileRecord& record, uint32_t modeMask) {
  (void)modeMask;
  record.Kb.Keys = g_defKEY;
  record.Kb.nCurLayer = 0;
}

void CDev916RGB::SetLedDefault(ProfileRecord& record, uint32_t modeMask) {
  (void)modeMask;
  // The lighting defaults are those of a new profile; the key table stays as it is.
  LoadKbLedDefault(record, CountKbEffectNames());
}

// There is one key table, so mode and layer are ignored and every call returns the start of
// record.Kb.Keys. The pointer holds only until that table is reassigned or resized.
KeyItem* CDev916RGB::GetModeRec(ProfileRecord& record, int mode, int layer) {
  (void)mode, (void)layer;
  return record.Kb.Keys.data();
}

// ---- Codes --------------------------------------------------------------------------------------

uint32_t CDev916RGB::keyinfo_to_hardware_code(const KeyItem& item) {
  // The code is worked out by the shared keyboard codec from the item, the model settings in
  // gVar.Kb and the process-wide macro list.
  return KbKeyCode(item, gVar.Kb, &TheMacroList());
}

// Returns the number of bytes copied, which is the shorter of the image and out, so a larger image
// is cut at out.size(). A null macro writes nothing and returns 0.
int CDev916RGB::StMacro_To_HdMacro(const StMacro* macro, std::span<uint8_t> out) {
  if (macro == nullptr) return 0;
  const KbMacroImage image = MakeMacroImage(*macro, 0);
  const size_t n = std::min(out.size(), image.bytes.size());
  std::copy_n(image.bytes.begin(), n, out.begin());
  return static_cast<int>(n);
}

// ---- Music and the effect outside an apply ------------------------------------------------------

int CDev916RGB::SendMusic(std::span<const uint8_t> data) {
  // Returns 0 without sending anything while an apply is running.
  if (m_bBusy.load()) return 0;
  return m_driver->SendMusicData(data) ? 1 : 0;
}

int CDev916RGB::ReadEffect(std::span<uint8_t> out) {
  if (m_bBusy.load()) return 0;
  return m_driver->ReadEffectData(out) ? 1 : 0;
}

// Reads the configuration block, changes the effect of the profile named in its profile byte, and
// writes the whole block back; any failure returns 0.
int CDev916RGB::SetKbEffect(int effect) {
  CfgBlock cfg{};
  if (!m_driver->GetProfile(ProfileSub(), cfg)) {
    LogPrint("GetProfile, err.");
    return 0;
  }
  GetClock().SleepMs(20);
  const uint8_t profile = cfg[kCfgProfileByte];
  if (profile >= kProfileBlockAt.size()) {
    // A block number the keyboard should never give: nothing is written over other bytes.
    LogPrint("SetKbEffect: Cfg[0]=%d", profile);
    return 0;
  }
  // The effect occupies two bytes at nLedModeSelectOffset inside the profile block. The check
  // keeps k + 1 inside kProfileBlockLen, so an offset on the block's last byte is refused.
  const size_t k = gVar.Kb.nLedModeSelectOffset;
  if (k + 1 >= kProfileBlockLen) return 0;
  uint8_t* block = cfg.data() + kProfileBlockAt[profile];
  // An effect number outside LedEft, negative ones included, writes index 0 rather than failing.
  const bool known = effect >= 0 && static_cast<size_t>(effect) < gVar.Kb.LedEft.size();
  block[k + 1] = known ? static_cast<uint8_t>(gVar.Kb.LedEft[static_cast<size_t>(effect)].nIndex) : 0;
  block[k] = 0;
  return m_driver->SetProfile(ProfileSub(), cfg) ? 1 : 0;
}

// ---- What front ends show -----------------------------------------------------------------------

DeviceInfo CDev916RGB::Info() const {
  DeviceInfo info;
  // With a handle, the identity fields come from the driver; without one, only the reason recorded
  // by the last FindHIDDevice is reported.
  if (m_driver->GetDeviceHandle() != kNullHidHandle) {
    info.pid = m_driver->Pid();
    info.fwVersion = m_driver->Version();
    info.wireless = m_bWireless.load();
    info.extra["variant"] = IsVariant() ? "916SC" : "916RGB";
    return info;
  }
  const std::string_view why = KbNotFoundText(
      {m_driver->MediaOnly(), m_driver->CodeReadFailed(), m_driver->CodeMismatch()});
  // An empty reason leaves the key out altogether.
  if (!why.empty()) info.extra["notFoundBecause"] = std::string(why);
  return info;
}

StateRead CDev916RGB::ReadState(std::optional<int> profile) {
  if (GetHandle() == kNullHidHandle) return {std::nullopt, "the keyboard is not connected"};
  // profile, when given, must be 1 or 2; it only picks which matrix is read.
  if (profile && (*profile < 1 || *profile > 2))
    return {std::nullopt, "the keyboard has on-board profiles 1 and 2"};
  const KbModel& kb = gVar.Kb;
  CfgBlock cfg{};
  if (!m_driver->GetProfile(ProfileSub(), cfg))
    return {std::nullopt, "the keyboard did not give its configuration block"};
  // Refreshed here, so the Info() call below reports the wireless state of this very block.
  m_bWireless = cfg[kCfgWirelessByte] != 0;
  std::vector<uint8_t> tab(kRgbTabLen, 0);
  if (!m_driver->GetLedRgbTab(tab))
    return {std::nullopt, "the keyboard did not give its colour table"};
  // One-based argument to zero-based index. With no argument, nOurCfg 1 gives index 1 and anything
  // else gives 0. For example profile=2 gives 1, and MatrixSub then returns kSubKeyMatrix2.
  const size_t matrixProfile = profile ? static_cast<size_t>(*profile - 1) : (kb.nOurCfg == 1 ? 1 : 0);
  std::array<uint8_t, kMatrixLen> matrix{};
  if (!m_driver->GetKeyMatrix(MatrixSub(matrixProfile), matrix))
    return {std::nullopt, "the keyboard did not give its key matrix"};

  const size_t effects = CountKbEffectNames();
  DeviceState st;
  st.info = Info();
  // The keyboard keeps the profile byte zero-based; it is shown one-based.
  st.profile = static_cast<int>(cfg[kCfgProfileByte]) + 1;
  st.detail["cfg"] = CfgJson(cfg, kb, m_nKbFw, effects);
  st.detail["rgbTab"] = RgbTabJson(tab, kb, effects);
  st.detail["matrix"] = MatrixJson(MatrixFromBytes(matrix), g_defKEY, kb.nMaxFnNum);
  st.detail["matrixProfile"] = static_cast<int>(matrixProfile) + 1;
  return {st, {}};
}

DeviceCaps CDev916RGB::Capabilities() const {
  DeviceCaps caps;
  // A negative nUIKeyNum is clamped to 0 buttons.
  caps.buttons = static_cast<size_t>(std::max(gVar.Kb.nUIKeyNum, 0));
  const size_t effects = CountKbEffectNames();
  // Effects are numbered from 1: three effect names give {1, 2, 3}.
  for (size_t i = 0; i < effects; ++i) caps.effects.push_back(static_cast<uint32_t>(i + 1));
  return caps;
}

std::unique_ptr<CHidDev> MakeDev916RGB(int32_t kbFw, DeviceEventSink* owner, HidBackend* backend) {
  return std::make_unique<CDev916RGB>(kbFw, owner, backend);
}

}  // namespace varnel
