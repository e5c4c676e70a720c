// The apply of the keyboard family with KbFw 21: LED report, colour group of the current group,
// macro images and key matrix, each on its own interface.
#include <algorithm>
#include <array>
#include <string>

#include "config/AppConfig.h"
#include "config/DeviceModel.h"
#include "config/KbKeys.h"
#include "device/keyboard/916/Dev916.h"
#include "macro/MacroList.h"
#include "macro/StMacro.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/UiPort.h"
#include "store/ProfileRecord.h"

namespace varnel {

using namespace k916;

namespace {

constexpr uint32_t kAfterLedReadMs = 50;
constexpr uint32_t kAfterWriteMs = 100;  // LED, colour group and macro writes
constexpr uint32_t kAfterSyncReadMs = 50;
constexpr uint32_t kAfterMatrixMs = 40;

// Logs eight hex values per line, each line tagged with the index of its first value.
void LogMatrix(const KeyMatrix& m) {
  for (size_t i = 0; i < m.size(); i += 8) {
    std::string line;
    for (size_t j = i; j < std::min(i + 8, m.size()); ++j) {
      char cell[24];
      std::snprintf(cell, sizeof cell, "%08x ", m[j]);
      line += cell;
    }
    LogPrint("[%03d] %s", static_cast<int>(i), line.c_str());
  }
}

}  // namespace

bool CDev916::ApplySetting(ProfileRecord& record, DeviceEventSink* window, uint32_t message,
                           uint32_t flags) {
  // A record with id 0 writes nothing, posts no progress and still clears m_bReset.
  if (record.dwID == 0) {
    m_bReset = 0;
    return false;
  }
  const ProgressPoster post(window, message);
  LogPrint("Apply_K916");
  // Held for the whole apply, so SendMusic and ReadEffect return 0 meanwhile.
  m_bBusy = true;

  const bool result = ApplySteps(record, flags, post);

  m_bBusy = false;
  // Cleared whether or not a step failed, so a reset applies to one apply only.
  m_bReset = 0;
  // With a window, progress ends at 100, followed by a 500 ms wait; otherwise the wait is 20 ms.
  if (post.Target() != nullptr) {
    post(100);
    GetClock().SleepMs(500);
  } else {
    GetClock().SleepMs(20);
  }
  return result;
}

bool CDev916::ApplySteps(ProfileRecord& record, uint32_t flags,
                         const std::function<void(int)>& post) {
  const KbModel& kb = gVar.Kb;
  // With goNoDev set, a failed read or write is logged and the apply carries on; otherwise it
  // returns false at once.
  const bool goNoDev = gVar.nGoWithNoDev != 0;
  Clock& clock = GetClock();
  CDrv916& drv = *m_driver;
  const auto err = [&] { return static_cast<unsigned>(drv.LastError()); };

  // Flag bit 0x02 selects the LED step, 0x04 or 0x10 the colour group, and 0x01 macros and matrix;
  // they always run in that order.
  if ((flags & 0x02) != 0) {
    LedReport led{};
    if (!drv.GetLed(led)) {
      LogPrint("Get LED Failed.");
      if (!goNoDev) return false;
      // Under goNoDev a failed read continues from an all-zero report.
      led.fill(0);
    }
    LogHexDump("LED(Load):", led.data(), led.size(), led.size());
    clock.SleepMs(kAfterLedReadMs);
    post(20);
    // A reset apply first writes the reset report, then a colour group report that holds only the
    // group number with zero planes, and only then the normal LED report.
    if (m_bReset != 0) {
      LedReport reset = led;
      FillResetLedReport(reset, record.Kb, kb);
      if (!drv.SetLed(reset)) {
        LogPrint("Set led data, err=0x%x", err());
        if (!goNoDev) return false;
      }
      clock.SleepMs(kAfterWriteMs);
      ColourReport empty{};
      empty[0] = ColourGroupNumber(record.Kb, kb);
      if (!drv.SetColourGroup(empty)) {
        LogPrint("Set color group %d failed", empty[0]);
        if (!goNoDev) return false;
      }
      clock.SleepMs(kAfterWriteMs);
    }
    // Built over the bytes just read, so any byte FillLedReport does not set keeps the keyboard's
    // value.
    FillLedReport(led, record.Kb, kb);
    LogHexDump("LED(Save):", led.data(), led.size(), led.size());
    if (!drv.SetLed(led)) {
      LogPrint("Set led data, err=0x%x", err());
      if (!goNoDev) return false;
    }
    clock.SleepMs(kAfterWriteMs);
  }

  if ((flags & (0x04 | 0x10)) != 0) {
    const ColourReport colours = BuildColourReport(record.Kb, kb, g_defKEY);
    LogPrint("KeyColor: clrData[0]=%d", colours[0]);
    LogHexDump("R:", colours.data() + kPlanesAt, kPlaneLen, kPlaneLen);
    LogHexDump("G:", colours.data() + kPlanesAt + kPlaneLen, kPlaneLen, kPlaneLen);
    // The blue plane is logged only up to kLedsWithBlue bytes.
    LogHexDump("B:", colours.data() + kPlanesAt + 2 * kPlaneLen, kLedsWithBlue, kLedsWithBlue);
    if (!drv.SetColourGroup(colours)) {
      LogPrint("Set color group %d failed", colours[0]);
      if (!goNoDev) return false;
    }
    clock.SleepMs(kAfterWriteMs);
  }

  if ((flags & 0x01) != 0) {
    MatrixInput in;
    in.keys = record.Kb.Keys;
    in.defaults = g_defKEY;
    in.code = [this](const KeyItem& item) { return keyinfo_to_hardware_code(item); };
    in.macros = &TheMacroList();
    in.imageLen = static_cast<size_t>(std::max(hwParam.nMacroBufferSize, 0));
    // Buffer ids up to the configured number, as far as the images fit the report.
    const size_t fitting = in.imageLen == 0 ? 0 : kMacroLen / in.imageLen;
    in.bufferNum =
        std::min(static_cast<size_t>(std::max(hwParam.nMacroBufferNum, 0)), fitting);
    MatrixBuild build = BuildMatrix(in);
    post(70);

    LogPrint("MacroBufferSize= %d", static_cast<int>(in.imageLen));
    // Macros that got no buffer trigger one warning for the whole apply.
    if (build.macrosLeftOut > 0) {
      LogPrint("Macro number error!!!, nMacroNum=%d",
               static_cast<int>(build.macros.size() + build.macrosLeftOut));
      Ui().ShowMessage("Macro number error", "Error", UiIcon::Warning, UiOwner::Progress);
    }
    for (const MacroImage& image : build.macros) {
      const std::string prefix = "Macro[" + std::to_string(image.bufferId) + "]";
      LogHexDump(prefix.c_str(), image.bytes.data(), image.bytes.size(), 48);
      // Each macro whose image was cut to fit its buffer is reported separately.
      if (image.leftOut > 0)
        if (const auto m = TheMacroList().Get(image.macroId))
          ReportMacroCut(*m, false, image.leftOut, "keyboard");
    }
    // All images are packed into one report of fixed-size slots.
    const auto images = MacroReport(build.macros, in.imageLen);
    if (!drv.SetMacros(images)) {
      LogPrint("Set macro failed, err=0x%x", err());
      if (!goNoDev) return false;
    }
    clock.SleepMs(kAfterWriteMs);

    if (LogLevel() != 0) {
      LogPrint("Key Matrix----------------------------");
      LogMatrix(build.matrix);
    }
    // With SyncKB the keyboard's current matrix is read and merged through KeepKeyboardValues; a
    // failed read stops the apply before the matrix write unless goNoDev is set.
    if (kb.bSyncKB != 0) {
      LogPrint("SyncKB=1");
      std::array<uint8_t, kMatrixLen> current{};
      if (drv.GetMatrix(current)) {
        build.matrix = KeepKeyboardValues(build.matrix, MatrixFromBytes(current));
      } else {
        LogPrint("Get matrix failed, err=0x%x", err());
        if (!goNoDev) return false;
      }
      if (LogLevel() != 0) {
        LogPrint("-------After Sync--------");
        LogMatrix(build.matrix);
      }
      clock.SleepMs(kAfterSyncReadMs);
    }
    // The matrix is written last, after the macro images it refers to by buffer id.
    if (!drv.SetMatrix(MatrixBytes(build.matrix))) {
      LogPrint("Set matrix, err=0x%x", err());
      if (!goNoDev) return false;
    }
    clock.SleepMs(kAfterMatrixMs);
  }
  return true;
}

}  // namespace varnel
