// The apply of a "New" keyboard: keys (key matrix and macro images), configuration block with its
// read-back and the colour table, per-key colour groups with their read-back.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "config/AppConfig.h"
#include "config/DeviceModel.h"
#include "config/KbKeys.h"
#include "device/keyboard/916rgb/Kb916RgbCodec.h"
#include "device/keyboard/new/DevNew.h"
#include "device/keyboard/new/KbNewCodec.h"
#include "macro/MacroList.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/UiPort.h"
#include "store/ProfileDefaults.h"
#include "store/ProfileRecord.h"

namespace varnel {

namespace {

// Pauses in ms: before the first step, between steps, at the end without a window, and after 100
// is posted to a window.
constexpr uint32_t kStartPauseMs = 20;
constexpr uint32_t kStepPauseMs = 30;
constexpr uint32_t kEndPauseMs = 30;
constexpr uint32_t kWindowPauseMs = 500;

}  // namespace

bool CDevNew::ApplySetting(ProfileRecord& record, DeviceEventSink* window, uint32_t message,
                           uint32_t flags) {
  // A record with id 0 is not applied: the call returns false and still clears the reset flag.
  if (record.dwID == 0) {
    m_bReset = 0;
    return false;
  }
  const ProgressPoster post(window, message);
  DeviceEventSink* const target = post.Target();
  LogPrint("CDevNew::ApplySetting: hWnd=%x", target != nullptr ? 1u : 0u);
  post(20);
  // m_bBusy blocks SendMusic and ReadEffect until ApplySteps returns, whatever its result.
  m_bBusy = true;
  GetClock().SleepMs(kStartPauseMs);

  const bool result = ApplySteps(record, flags, post);

  m_bBusy = false;
  m_bReset = 0;
  if (target != nullptr) {
    post(100);
    GetClock().SleepMs(kWindowPauseMs);
  } else {
    GetClock().SleepMs(kEndPauseMs);
  }
  return result;
}

bool CDevNew::ApplyKeys(ProfileRecord& record) {
  const KbModel& kb = gVar.Kb;
  const bool goNoDev = gVar.nGoWithNoDev != 0;
  Clock& clock = GetClock();
  CDrvNew& drv = *m_driver;

  kb916::MatrixInput in;
  in.keys = record.Kb.Keys;
  in.defaults = g_defKEY;
  // images is false, so FillMatrix only assigns buffer ids; the images are built below with the
  // kbnew codec.
  in.fnSlots = 0;  // the matrix has no Fn tables
  in.code = [this](const KeyItem& item) { return keyinfo_to_hardware_code(item); };
  in.macros = &TheMacroList();
  in.images = false;
  LogPrint("FillMatrix (nMatrixNum=%d, nMaxFnNum=%d, bSyncKB=%d) "
           "---------------------------------------",
           static_cast<int>(kbnew::kMatrixValues), 0, kb.bSyncKB != 0 ? 1 : 0);
  // With SyncKB the keyboard's matrix is the base. A failed read aborts the apply unless
  // nGoWithNoDev is set, in which case an empty matrix is used.
  if (kb.bSyncKB != 0) {
    std::array<uint8_t, kbnew::kMatrixLen> bytes{};
    if (drv.GetMatrix(bytes)) {
      in.current = kb916::MatrixFromBytes(bytes);
    } else if (!goNoDev) {
      Ui().ShowMessage("Read matrix err, bSyncKB=1", "", UiIcon::None, UiOwner::Progress);
      LogPrint("FillMatrix Err");
      return false;
    } else {
      in.current = kb916::KeyMatrix{};
    }
    clock.SleepMs(kStepPauseMs);
  }
  // Positions past the keyboard's 126 values cannot be written.
  const size_t keys = std::min(record.Kb.Keys.size(), g_defKEY.size());
  // Keys with a function whose matrix position lies between kMatrixValues and 132 are only logged;
  // FillMatrix still gets them.
  for (size_t i = 0; i < keys; ++i) {
    const uint32_t pos = g_defKEY[i].dwMatrixInx;
    if (record.Kb.Keys[i].dwFunc != 0 && pos >= kbnew::kMatrixValues && pos < kb916::kMatrixKeys)
      LogPrint("Error: nMatrixInx=%d", static_cast<int>(pos));
  }
  const kb916::MatrixBuild build = kb916::FillMatrix(in);
  // The logged number is every distinct macro, including those beyond the buffers.
  if (build.macrosLeftOut > 0)
    LogPrint("Macro number error!!!, nMacroNum=%d",
             static_cast<int>(build.macros.size() + build.macrosLeftOut));
  clock.SleepMs(kStepPauseMs);

  const auto all = kb916::MatrixBytes(build.matrix);
  // Only the first kbnew::kMatrixLen bytes of the 1024-byte kb916 image are sent.
  const std::span<const uint8_t> matrix(all.data(), kbnew::kMatrixLen);
  LogPrint("Matrix (Save)-------------------------");
  LogHexDump("", matrix.data(), matrix.size(), 24);
  if (!drv.SetMatrix(matrix) && !goNoDev) return false;

  if (build.macros.empty()) return true;
  // The images in buffer order, back to back.
  std::vector<uint8_t> images;
  // Images follow build.macros, which is in buffer order; a macro no longer in the list adds no
  // image.
  for (const kb916::KbMacroImage& id : build.macros) {
    const std::optional<StMacro> macro = TheMacroList().Get(id.macroId);
    if (!macro) continue;
    size_t leftOut = 0;
    const std::vector<uint8_t> image = kbnew::MacroImage(*macro, &leftOut);
    if (leftOut > 0) ReportMacroCut(*macro, false, leftOut, "keyboard");
    images.insert(images.end(), image.begin(), image.end());
  }
  LogPrint("Macro data:");
  clock.SleepMs(kStepPauseMs);
  LogHexDump("", images.data(), images.size(), 32);
  return drv.SetMacro(images) || goNoDev;
}

bool CDevNew::ApplySteps(ProfileRecord& record, uint32_t flags,
                         const std::function<void(int)>& post) {
  const KbModel& kb = gVar.Kb;
  const bool goNoDev = gVar.nGoWithNoDev != 0;
  Clock& clock = GetClock();
  CDrvNew& drv = *m_driver;
  const size_t effects = CountKbEffectNames();
  // When the current effect is the per-key one, the colour table is skipped and the colour groups
  // are written instead.
  const bool perKeyEffect = record.Kb.dwCurEffect == kb.nGaoshouIndex;

  // Flag bits: 0x01 writes keys, 0x02 writes the configuration block and colour table, and 0x04 or
  // 0x10 writes the colour groups.
  if ((flags & 0x01) != 0) {
    if (!ApplyKeys(record)) return false;
  }

  if ((flags & 0x02) != 0) {
    const kbnew::CfgBlock cfg = kbnew::MakeCfg(record.Kb, effects, kb, g_defKEY);
    // The log splits the block at kCfgBlockAt, into the global part and the profile part.
    LogHexDump("Cfg(Load-Global):", cfg.data(), kbnew::kCfgBlockAt, kbnew::kCfgBlockAt);
    LogHexDump("Cfg(Load-Pro1):", cfg.data() + kbnew::kCfgBlockAt,
               kbnew::kCfgLen - kbnew::kCfgBlockAt, 0);
    clock.SleepMs(kStepPauseMs);
    if (!drv.SetLED(cfg) && !goNoDev) return false;
    post(40);
    clock.SleepMs(kStepPauseMs);
    // Only the read-back's success is checked; its bytes are not compared with cfg.
    kbnew::CfgBlock back{};
    if (!drv.GetLED(back) && !goNoDev) return false;
    if (!perKeyEffect) {
      const std::vector<uint8_t> tab = kbnew::MakeRgbTab(record.Kb, effects, kb);
      LogHexDump("rgbTab:", tab.data(), tab.size(), kb916::kRgbTabEffectLen);
      // A colour-table failure is always logged, and ends the apply unless nGoWithNoDev is set.
      if (!drv.SetLedRgbTab(tab)) {
        LogPrint("SetLedRgbTab error");
        if (!goNoDev) return false;
      }
    }
  }

  if ((flags & (0x04 | 0x10)) != 0 && perKeyEffect) {
    for (size_t g = 0; g < kb916::ColourGroupCount(kb); ++g) {
      const kbnew::ColourGroup group = kbnew::MakeColourGroup(record.Kb, kb, g_defKEY, g);
      const std::string prefix = "ColorGroup[" + std::to_string(g) + "]:";
      LogHexDump(prefix.c_str(), group.data(), group.size(), kb916::kLedPlaneLen);
      clock.SleepMs(kStepPauseMs);
      // Each group is written and then read back, with a pause before each transfer.
      if (!drv.SetGame(static_cast<uint8_t>(g), group) && !goNoDev) return false;
      clock.SleepMs(kStepPauseMs);
      kbnew::ColourGroup back{};
      if (!drv.GetGame(static_cast<uint8_t>(g), back) && !goNoDev) return false;
    }
  }
  return true;
}

}  // namespace varnel
