// Reads arbitrary bytes as pro.dct and curid.dct. The bytes are read as given (the size check)
// and repeated to a whole store image (the slot checks); every profile that loads must be safe to
// use and must survive a save and a load unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <span>
#include <vector>

#include "FuzzImage.h"
#include "store/ProList.h"
#include "store/ProfileRecord.h"

namespace {

using namespace varnel;

void Check(const std::vector<ProfilePtr>& list) {
  if (list.size() > kMaxProfiles) std::abort();
  std::set<uint32_t> ids;
  for (const ProfilePtr& rec : list) {
    if (rec->dwID == 0 || rec->dwMagic != kProfileMagic) std::abort();
    if (!ids.insert(rec->dwID).second) std::abort();
    if (rec->szName.back() != 0 || rec->szSound.back() != 0) std::abort();
    const Pro8948Rec& ms = rec->Ms.Pro8948;
    if (ms.nMode >= kMsModeCount) std::abort();
    for (const ModeRec& mode : ms.Mode)
      if (mode.nCurLayer >= kMsKeyLayers) std::abort();
    if (rec->Pad.dwCurEffect >= kPadLedRecords) std::abort();
    (void)ProfileName(*rec);
    (void)ProfileSound(*rec);
    (void)CountKbKeysWithFunc(*rec);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  (void)ParseCurId(bytes);

  const auto asGiven = ParseProStore(bytes);
  if (size != kProStoreSize && !asGiven.empty()) std::abort();
  Check(asGiven);
  if (size == 0) return 0;

  // A store image is 12 records of 54 KB: each image is read once (an input of exactly that size
  // is already one), and an image without a valid slot is not saved (an empty list never is).
  static const bool emptyNotSaved = !BuildProStore({}).has_value();
  if (!emptyNotSaved) std::abort();
  static std::vector<uint8_t> image(kProStoreSize);
  std::vector<ProfilePtr> repeated;
  if (size != kProStoreSize) {
    fuzz::RepeatInto(bytes, image);
    repeated = ParseProStore(image);
    Check(repeated);
  }
  const std::vector<ProfilePtr>& list = size == kProStoreSize ? asGiven : repeated;
  if (list.empty()) return 0;

  const auto saved = BuildProStore(list);
  if (!saved || saved->size() != kProStoreSize) std::abort();
  const auto again = ParseProStore(*saved);
  if (again.size() != list.size()) std::abort();
  for (size_t i = 0; i < list.size(); ++i)
    if (std::memcmp(again[i].get(), list[i].get(), kProfileRecordSize) != 0) std::abort();
  return 0;
}
