#pragma once
// The four interface operations every keyboard and pad driver holds: open the first vendor
// interface of the configured device whose feature report length fits, set and get feature
// reports, and read the device's product text.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <span>
#include <string>

#include "hid/HidBackend.h"
#include "hid/HidIfTable.h"

namespace varnel {

// What open-matching looks for: a vendor-defined interface (usage page 0xFF00, usage 1) of the
// device vendorId/productId whose feature report length passes featureLenOk.
struct HidMatchSpec {
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  std::function<bool(int32_t featureLen)> featureLenOk;
  HidOpenAccess access = HidOpenAccess::ReadWrite;
  int logLevel = 0;  // non-zero: the search is logged
};

// A predicate taking exactly one feature report length.
std::function<bool(int32_t)> FeatureLenIs(int32_t len);

class HidAccess {
 public:
  explicit HidAccess(HidBackend* backend = nullptr) : m_backend(backend) {}
  HidAccess(const HidAccess&) = delete;
  HidAccess& operator=(const HidAccess&) = delete;

  // Opens the first matching interface in enumeration order (one that cannot be opened is
  // passed over) and returns its handle, or the null handle. out, when given, receives the
  // interface's table entry.
  HidHandle OpenMatching(const HidMatchSpec& spec, HidIfEntry* out = nullptr);
  // Closes a handle (of OpenMatching or not); the null handle is passed over.
  void Close(HidHandle handle);
  // report[0] is the report id; true when the whole report was transferred.
  bool SetFeature(HidHandle handle, std::span<const uint8_t> report);
  bool GetFeature(HidHandle handle, std::span<uint8_t> report);
  // As above, answering why a transfer failed (Gone for the null handle or an empty report).
  HidStatus SetFeatureStatus(HidHandle handle, std::span<const uint8_t> report);
  HidStatus GetFeatureStatus(HidHandle handle, std::span<uint8_t> report);
  // The product text (UTF-8) of an interface opened by OpenMatching; false for other handles
  // or when the device has none.
  bool GetProductText(HidHandle handle, std::string& text);

 private:
  HidBackend& Backend() const { return m_backend ? *m_backend : GetHidBackend(); }

  HidBackend* m_backend;
  std::mutex m_mutex;
  std::map<HidHandle, std::string> m_opened;  // handle -> interface path, last open wins
};

}  // namespace varnel
