/*
 * Fills a fixed table of HID interfaces from a backend's enumeration and picks one report id for
 * each. EnumHidInterfaces walks Enumerate in order, skips interfaces without a path or rejected by
 * HidIfFilter::Matches, and copies each kept one into the entry FirstFree returns. An entry counts
 * as free while its path is empty, so copying the path is what marks it used. Filling stops at the
 * first interface that finds no free entry.
 */
#include "hid/HidIfTable.h"

#include <algorithm>

namespace varnel {

HidIfEntry* HidIfTable::FirstFree() {
  for (auto& e : entries)
    if (e.IsFree()) return &e;
  return nullptr;
}

size_t HidIfTable::UsedCount() const {
  return static_cast<size_t>(
      std::count_if(entries.begin(), entries.end(), [](const HidIfEntry& e) { return !e.IsFree(); }));
}

bool HidIfFilter::Matches(const HidInterfaceInfo& info) const {
  if (TakesAll()) return true;
  // A non-zero filter vendor rejects every other vendor, whatever the product ids say.
  if (info.vendorId != vendorId) return false;
  const int32_t pid = info.productId;
  // A second product id of 0 is no second product id.
  if (pid == productId || (productId2 != 0 && pid == productId2)) return true;
  // Zero extra ids are skipped, so a zero in the list never matches a device whose product id is
  // 0.
  return std::any_of(extraProductIds.begin(), extraProductIds.end(),
                     [pid](int32_t p) { return p != 0 && p == pid; });
}

int32_t GetReportId(const HidInterfaceInfo& info) {
  static constexpr HidReportKind kKinds[] = {HidReportKind::Feature, HidReportKind::Input,
                                             HidReportKind::Output};
  // Searches feature, then input, then output, and within each kind buttons before values. For
  // example, with an input button of id 3 and a feature value of id 5, the result is 5.
  for (HidReportKind kind : kKinds) {
    for (bool button : {true, false}) {
      for (const HidCapability& cap : info.capabilities)
        if (cap.kind == kind && cap.isButton == button) return cap.reportId;
    }
  }
  // The fallback applies only to an empty capability list; any capability of one of the three
  // kinds returns earlier.
  if (info.capabilities.empty() && !info.reportIds.empty())
    return *std::min_element(info.reportIds.begin(), info.reportIds.end());
  return 0;
}

void EnumHidInterfaces(HidIfTable& table, const HidIfFilter& filter, HidBackend& backend) {
  for (const HidInterfaceInfo& info : backend.Enumerate()) {
    // An interface with an empty path is skipped, because its entry would look free.
    if (info.path.empty() || !filter.Matches(info)) continue;
    HidIfEntry* e = table.FirstFree();
    // This returns rather than continues, so the remaining interfaces are not even run through the
    // filter.
    if (!e) return;  // table full: the rest is dropped
    e->path = info.path;
    e->reportId = GetReportId(info);
    e->inputLen = info.inputLen;
    e->outputLen = info.outputLen;
    e->featureLen = info.featureLen;
    e->usagePage = info.usagePage;
    e->usage = info.usage;
    e->vendorId = info.vendorId;
    e->productId = info.productId;
    e->versionNumber = info.versionNumber;
    e->interfaceNumber = info.interfaceNumber;
    e->productString = info.productString;
  }
}

HidIfTable EnumHidInterfaces(const HidIfFilter& filter, HidBackend& backend) {
  // A default-constructed table has only empty paths, so every entry starts free.
  HidIfTable table;
  EnumHidInterfaces(table, filter, backend);
  return table;
}

}  // namespace varnel
