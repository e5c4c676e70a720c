// The apply of the 24G family and the defaults it gives a profile record (to be completed).
#include "device/Dev24G.h"

namespace varnel {

bool CDev24G::ApplySetting(ProfileRecord& record, DeviceEventSink* window, uint32_t message,
                           uint32_t flags) {
  (void)record, (void)window, (void)message, (void)flags;
  m_bReset = 0;
  return false;
}

void CDev24G::LoadDefault(ProfileRecord& record) { (void)record; }
void CDev24G::SetSensorDefault(ProfileRecord& record, uint32_t sensorId, uint32_t modeMask) {
  (void)record, (void)sensorId, (void)modeMask;
}
void CDev24G::SetLedDefault(ProfileRecord& record, uint32_t modeMask) {
  (void)record, (void)modeMask;
}
void CDev24G::SetLodDefault(ProfileRecord& record, uint32_t modeMask) {
  (void)record, (void)modeMask;
}
void CDev24G::SetPerfDefault(ProfileRecord& record, uint32_t modeMask) {
  (void)record, (void)modeMask;
}
ModeRec* CDev24G::GetModeRec(ProfileRecord& record, int mode, int layer) {
  (void)record, (void)mode, (void)layer;
  return nullptr;
}

}  // namespace varnel
