/*
 * Opens and talks to HID interfaces through a backend: the one given at construction, or otherwise
 * the process backend looked up at each call. OpenMatching records each opened handle with its
 * interface path, Close forgets it, and GetProductText uses that path to find the interface again
 * in a fresh enumeration. The feature calls check only for a null handle or empty report and leave
 * the rest to the backend.
 */
#include "hid/HidAccess.h"

#include "platform/Log.h"

namespace varnel {

std::function<bool(int32_t)> FeatureLenIs(int32_t len) {
  // The length is captured by value, so the predicate outlives its argument.
  return [len](int32_t featureLen) { return featureLen == len; };
}

HidHandle HidAccess::OpenMatching(const HidMatchSpec& spec, HidIfEntry* out) {
  HidIfFilter filter;
  filter.vendorId = spec.vendorId;
  filter.productId = spec.productId;
  HidBackend& backend = Backend();
  const HidIfTable table = EnumHidInterfaces(filter, backend);
  for (const HidIfEntry& e : table.entries) {
    if (e.IsFree()) continue;
    // The vendor usage is fixed here; the spec only chooses device and feature length.
    if (e.usagePage != 0xFF00 || e.usage != 1) continue;
    // An empty predicate accepts any feature length.
    if (spec.featureLenOk && !spec.featureLenOk(e.featureLen)) continue;
    const HidResult<HidHandle> opened = backend.Open(e.path, spec.access);
    if (spec.logLevel != 0)
      LogPrint("OpenMatching: %s, FeatureLen=%d, %s", e.path.c_str(), e.featureLen,
               HidStatusName(opened.status));
    // A failed open, or one that hands back the null handle, moves on to the next entry.
    if (!opened.ok() || opened.value == kNullHidHandle) continue;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      // The path is recorded so GetProductText can find this interface again; a reused handle
      // value overwrites the old path.
      m_opened[opened.value] = e.path;
    }
    if (out) *out = e;
    return opened.value;
  }
  return kNullHidHandle;
}

void HidAccess::Close(HidHandle handle) {
  if (handle == kNullHidHandle) return;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Forgotten before the backend closes it, so GetProductText stops finding this handle.
    m_opened.erase(handle);
  }
  Backend().Close(handle);
}

bool HidAccess::SetFeature(HidHandle handle, std::span<const uint8_t> report) {
  return SetFeatureStatus(handle, report) == HidStatus::Ok;
}

bool HidAccess::GetFeature(HidHandle handle, std::span<uint8_t> report) {
  return GetFeatureStatus(handle, report) == HidStatus::Ok;
}

HidStatus HidAccess::SetFeatureStatus(HidHandle handle, std::span<const uint8_t> report) {
  // Answers Gone without calling the backend.
  if (handle == kNullHidHandle || report.empty()) return HidStatus::Gone;
  return Backend().SetFeature(handle, report);
}

HidStatus HidAccess::GetFeatureStatus(HidHandle handle, std::span<uint8_t> report) {
  if (handle == kNullHidHandle || report.empty()) return HidStatus::Gone;
  // The received byte count is dropped: a short report still counts as Ok.
  return Backend().GetFeature(handle, report).status;
}

bool HidAccess::GetProductText(HidHandle handle, std::string& text) {
  std::string path;
  {
    // The path is copied under the lock and the enumeration runs outside it.
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_opened.find(handle);
    if (it == m_opened.end()) return false;
    path = it->second;
  }
  // Enumerates afresh each call; an interface unplugged since opening gives false.
  for (const HidInterfaceInfo& info : Backend().Enumerate()) {
    if (info.path != path) continue;
    if (info.productString.empty()) return false;
    text = info.productString;
    return true;
  }
  return false;
}

}  // namespace varnel
