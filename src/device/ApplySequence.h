#pragma once
// One apply of a device slot as every front end runs it: a wireless device that is switched off
// is not written (the user is told so), then the family's ApplySetting writes what flags ask for;
// a failed write is told with the apply's failure message. Messages go to the UI port.
#include <cstdint>

namespace varnel {

class CHidDev;
class DeviceEventSink;
struct ProfileRecord;

// The progress message the device posts during an apply (WM_USER + 43): wParam the position.
inline constexpr uint32_t kApplyProgressMessage = 1067;
// What the user is shown when a write fails.
inline constexpr const char* kApplyFailedText = "   Update settings failed!      ";

struct ApplyOutcome {
  bool applied = false;
  bool offline = false;  // a wireless device that is switched off: nothing was written
};

// connected: the device object found its device (a device used without one, as
// [OPT] GoWithNoDev allows, is not asked whether it is online).
ApplyOutcome RunApply(CHidDev& device, bool connected, ProfileRecord& record,
                      DeviceEventSink* progress, uint32_t flags);

}  // namespace varnel
