// The apply of the wireless mouse family and the defaults it gives a profile record.
#include <algorithm>
#include <array>
#include <cstring>

#include "config/AppConfig.h"
#include "config/SensorKeys.h"
#include "config/SensorTable.h"
#include "device/mouse/24g/Dev24G.h"
#include "device/mouse/24g/Mouse24GBlock.h"
#include "device/mouse/MouseApplySteps.h"
#include "device/mouse/MouseDefaults.h"
#include "device/mouse/MouseHwCodes.h"
#include "macro/MacroList.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/PointerSettings.h"
#include "platform/UiPort.h"
#include "store/ProfileDefaults.h"
#include "store/ProfileRecord.h"

namespace varnel {

// LoadDefault and the four Set*Default slots only forward to the shared mouse default functions.
// They read no member of this object.
void CDev24G::LoadDefault(ProfileRecord& record) { LoadMouseDefault(record); }
void CDev24G::SetSensorDefault(ProfileRecord& record, uint32_t sensorId, uint32_t modeMask) {
  SetMouseSensorDefault(record, sensorId, modeMask);
}
void CDev24G::SetLedDefault(ProfileRecord& record, uint32_t modeMask) {
  SetMouseLedDefault(record, modeMask);
}
void CDev24G::SetLodDefault(ProfileRecord& record, uint32_t modeMask) {
  SetMouseLodDefault(record, modeMask);
}
void CDev24G::SetPerfDefault(ProfileRecord& record, uint32_t modeMask) {
  SetMousePerfDefault(record, modeMask);
}

// Each mode's current layer is copied into an array so that ResolveModeLayer can choose the mode
// and layer from the requested values, the record's nMode and those layers. A null return means no
// mode and layer could be resolved, so callers must check for it.
KeyItem* CDev24G::GetModeRec(ProfileRecord& record, int mode, int layer) {
  Pro8948Rec& ms = record.Ms.Pro8948;
  std::array<int, kModeCount> layers{};
  for (size_t m = 0; m < kModeCount; ++m) layers[m] = static_cast<int>(ms.Mode[m].nCurLayer);
  const auto r = ResolveModeLayer(mode, layer, static_cast<int>(ms.nMode), layers);
  if (!r) return nullptr;
  return ms.Mode[static_cast<size_t>(r->mode)].Keys[static_cast<size_t>(r->layer)].data();
}

// ---- Apply --------------------------------------------------------------------------------------

bool CDev24G::ApplySetting(ProfileRecord& record, DeviceEventSink* window, uint32_t message,
                           uint32_t flags) {
  LogPrint("CDev24G::ApplySetting");
  // A record with id 0 is refused. The reset flag is still cleared, so a later apply does not run
  // as a reset.
  if (record.dwID == 0) {
    m_bReset = 0;
    return false;
  }
  const MsModel& model = gVar.Ms;
  const bool goNoDev = gVar.nGoWithNoDev != 0;
  Clock& clock = GetClock();

  // Events go to the given window while it is alive, otherwise to the owner. post checks IsAlive
  // again before each event because the target can close during the apply. Progress positions are
  // 40, 60, 80 and 100.
  DeviceEventSink* target = window;
  if (target == nullptr || !target->IsAlive()) {
    LogPrint("hWnd=0");
    target = m_hOwner;
  }
  const auto post = [&](uint32_t position) {
    if (target != nullptr && target->IsAlive()) target->PostDeviceEvent(message, position, 0);
  };
  if (m_bReset != 0) LogPrint("Apply Reset...");

  // macrosWritten lives outside body so that, whichever way body returns, any apply that sent at
  // least one macro ends with a 3-second pause.
  size_t macrosWritten = 0;
  // body stops at the first failed step and returns false. With gVar.nGoWithNoDev set, failures
  // are only logged and the remaining steps still run.
  const auto body = [&]() -> bool {
    Pro8948Rec& ms = record.Ms.Pro8948;
    // nMode indexes ms.Mode, so a value at or past kMsModeCount would read outside the array.
    if (ms.nMode >= kMsModeCount) {
      LogPrint("ApplySetting: mode %u out of range", ms.nMode);
      return false;
    }
    int mode = static_cast<int>(ms.nMode);
    // Profile numbers are 1-based, so mode 0 writes profile 1. In single mode the profile follows
    // the connection instead (receiver 2, cable 1) and mode 0's settings are used.
    int proIndex = mode + 1;
    const bool single = model.nSingleMode != 0;
    if (single) {
      proIndex = IsWireless() ? 2 : 1;
      mode = 0;
      LogPrint("SingleMode, nProIndex=%d", proIndex);
    }
    // Outside single mode at log level 0, the profile must match the connection. For example, mode
    // 1 gives profile 2, so over the cable message "1001" is shown and nothing is written.
    if (LogLevel() == 0 && !single) {
      const bool wireless = IsWireless() != 0;
      if ((wireless && proIndex != 2) || (!wireless && proIndex != 1)) {
        Ui().ShowMessage(wireless ? "1002" : "1001", " ");
        return false;
      }
    }
    ModeRec& mr = ms.Mode[static_cast<size_t>(mode)];

    // Profile block.
    if ((flags & 0x02) != 0) {
      LogPrint("----- Writing LED for PRO%d (PID=%04X)------", proIndex, GetPid());
      std::array<uint8_t, kProfileBufferLen> buf{};
      if (!GetProfile(proIndex, std::span(buf).first(kProfileReadLen))) {
        LogPrint("GetProfile failed, PRO=%d", proIndex);
        if (!goNoDev) return false;
        buf.fill(0);
      }
      LogHexDump("General(Load):", buf.data(), kBlockLen, 10);
      uint32_t sensor = SensorIdOfCode(buf[1] & 0x3F);
      bool replaced = false;
      // An invalid read block is swapped for the last valid one, and the sensor is derived again
      // from it. When no usable block is remembered, only the warning is shown and the invalid
      // block is still encoded and sent.
      if (!m_lastBlock.Check(buf, &replaced)) {
        if (!goNoDev) Ui().ShowMessage("Warning: value=0", " ");
      } else if (replaced) {
        LogHexDump("lastGeneral:", buf.data(), 146, 10);
        sensor = SensorIdOfCode(buf[1] & 0x3F);
      }
      if (sensor == 0 && !goNoDev) Ui().ShowMessage("Tips: rsn=0", " ");

      const BlockModel bm = BlockModelFor(ActiveSensor(), m_bReset != 0);
      const BlockSpan block(buf.data(), kBlockLen);
      // In single mode the current DPI level comes from slot 1 whatever the connection; otherwise
      // it comes from the profile's own slot.
      const int levelIndex = single ? 1 : proIndex;
      const int cur = Snapshot().curDpiLevel[static_cast<size_t>(levelIndex)];
      LogPrint("g_nCurDpiLevel[%d]=%d", levelIndex, cur);
      EncodeDpiAndRate(block, single ? ms.Mode[0] : mr, cur, bm);
      EncodeLighting(block, ms, mr, bm);

      LogHexDump("General(Save):", buf.data(), kBlockLen, 10);
      if (buf[1] == 0 && !goNoDev) Ui().ShowMessage("Tips: wsn=0", " ");
      if (!SetProfile(proIndex, std::span(buf).first(kBlockLen))) {
        LogPrint("SetProfile failed, PRO=%d", proIndex);
        if (!goNoDev) return false;
      }
      clock.SleepMs(50);
    }
    // Position 40 is posted even when flag 0x02 was not set.
    post(40);

    // Desktop pointer settings.
    if ((flags & 0x08) != 0) {
      ApplyPointerSettings(mr);
    }

    // With flags exactly 0x08 only the pointer settings were asked for, so keys, macros, lift-off
    // and the 60 and 80 events are skipped.
    if (flags != 0x08) {
      post(60);
      if ((flags & 0x01) != 0) {
        const MacroList& macros = TheMacroList();
        const MacroList& bullets = TheBulletList();
        const KeyEncoders enc = DeviceKeyEncoders(*this);
        // The layer is clamped, so an nCurLayer past the table uses the last layer instead of
        // reading beyond Keys.
        const size_t layer = std::min<size_t>(mr.nCurLayer, kMsKeyLayers - 1);
        const bool recoil = (m_nFw & 0xFF) >= 0x10;
        const KeyBuild kb =
            BuildKeyMatrix(mode, mr.Keys[layer], g_defMsKEY[static_cast<size_t>(mode)], recoil,
                           macros, bullets, enc);
        const KeyMatrix& matrix = kb.matrix;
        // Too many macros only produces a warning; the images that were built and the matrix are
        // still written.
        if (kb.TooMany()) {
          LogPrint("Macro number error!!!, nMacroNum=%d, nBulletNum=%d",
                   static_cast<int>(kb.macrosWanted), static_cast<int>(kb.bulletsWanted));
          Ui().ShowMessage("Macro number error", "Error");
        }
        LogPrint("-------KeyMode%d-------", mode + 1);
        for (size_t j = 0; j < 9; ++j)
          LogPrint("Matrix[%d][%d] = 0x%08x", mode, static_cast<int>(j), matrix[j]);

        // A macro longer than a device buffer goes out as far as it fits; the user is told.
        ReportImagesLeftOut(kb.macros, kb.bullets, macros, bullets, HdMacroVariant::k24G);
        // Macro images go first, then bullet images, each cut to kHdMacroSendLen with a 60 ms
        // pause after it. The matrix is sent after all of them.
        for (const auto* images : {&kb.macros, &kb.bullets}) {
          for (const MacroImage& img : *images) {
            if (!SetMacro(img.bufferId, std::span(img.bytes).first(kHdMacroSendLen))) {
              LogPrint("SetMacro, err=0x%x", LastError());
              if (!goNoDev) return false;
            } else {
              ++macrosWritten;
            }
            clock.SleepMs(60);
          }
        }
        const auto bytes = MatrixBytes(matrix);
        if (!SetMatrix(proIndex, bytes)) {
          LogPrint("SetMatrix, err=0x%x", LastError());
          if (!goNoDev) return false;
        }
        clock.SleepMs(50);
      }
      post(80);

      // Lift-off distance.
      if ((flags & 0x20) != 0 && model.nShowLOD != 0 &&
          (IsWireless() == 0 || model.nWirlessLOD != 0) &&
          !ApplyLiftOff(*this, mr.byLodIndex, 50, StepPause::After, true) && !goNoDev)
        return false;
    }

    // Debounce.
    if ((flags & 0x40) != 0 && model.byDebounceUi[0] != 0 &&
        !ApplyDebounce(*this, ms.wDebounce, 50, StepPause::After) && !goNoDev)
      return false;

    // After position 100 there is a further 1.5 s pause before body reports success.
    post(100);
    clock.SleepMs(1500);
    return true;
  };

  const bool result = body();
  m_bReset = 0;
  // This pause comes after the reset flag has been cleared, and it happens even when body failed
  // partway through.
  if (macrosWritten > 0) clock.SleepMs(3000);
  return result;
}

}  // namespace varnel
