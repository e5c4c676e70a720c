#include "device/keyboard/new/DevNew.h"

#include "config/AppConfig.h"
#include "device/DevMatch.h"
#include "platform/NumberText.h"

namespace varnel {

int CDevNew::FindHIDDevice() {
  HidBackend& backend = m_backend ? *m_backend : GetHidBackend();
  m_matched.clear();
  const int matched = FindDev(gVar.Kb.wVid, gVar.Kb.wPid, backend);
  for (const DevParamSlot& slot : DevParamSlots()) {
    if (slot.IsFree()) continue;
    m_matched.push_back({slot.wPid, ToHex(slot.byPsd)});
  }
  ReleaseAllDevParams(backend);
  return matched > 0 ? 1 : 0;
}

DeviceInfo CDevNew::Info() const {
  DeviceInfo info;
  nlohmann::json devices = nlohmann::json::array();
  for (const Matched& m : m_matched) devices.push_back({{"pid", m.pid}, {"psd", m.psd}});
  info.extra["devices"] = devices;
  return info;
}

std::unique_ptr<CHidDev> MakeDevNew(int32_t kbFw, DeviceEventSink* owner, HidBackend* backend) {
  (void)kbFw, (void)owner;
  return std::make_unique<CDevNew>(backend);
}

}  // namespace varnel
