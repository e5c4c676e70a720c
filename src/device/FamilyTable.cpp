/*
 * Holds the fixed family table and resolves a slot's configured selector to the first row whose
 * predicate accepts it. FindDevice then builds that row's device object and asks it to find its
 * device, keeping the row, the object and the result together in a DeviceFind.
 */
#include "device/FamilyTable.h"

#include "device/keyboard/816/Dev816.h"
#include "device/keyboard/916/Dev916.h"
#include "device/keyboard/916rgb/Dev916Rgb.h"
#include "device/keyboard/new/DevNew.h"
#include "device/mouse/24g/Dev24G.h"
#include "device/mouse/8948/Dev8948.h"
#include "device/mouse/four/DevFour.h"
#include "device/mouse/MouseDefaults.h"
#include "device/pad/DevPad.h"
#include "store/ProfileDefaults.h"

namespace varnel {

namespace {

bool Is(int32_t selector, int32_t value) { return selector == value; }

// Row order matters because FindFamily returns the first match and the 8948 row accepts any
// nonzero selector. For example, MsFw 0x15 has low nibble 5 and gives 24G, while 0x13 falls
// through to 8948. The keyboard rows carry null defaults.
constexpr FamilyRow kRows[] = {
    // Mice: the low nibble of MsFw; every other value is an 8948.
    {DeviceSlot::Mouse, "24G", [](int32_t fw) { return (fw & 0x0F) == 5; }, MakeDev24G,
     LoadMouseDefault, "24G"},
    {DeviceSlot::Mouse, "Four", [](int32_t fw) { return (fw & 0x0F) == 4; }, MakeDevFour,
     LoadMouseDefault, "Four"},
    {DeviceSlot::Mouse, "8948", [](int32_t fw) { return fw != 0; }, MakeDev8948, LoadMouseDefault,
     "8948"},
    // Keyboards.
    {DeviceSlot::Keyboard, "816", [](int32_t fw) { return Is(fw, 20); }, MakeDev816, nullptr,
     "816"},
    {DeviceSlot::Keyboard, "916", [](int32_t fw) { return Is(fw, 21); }, MakeDev916, nullptr,
     "916"},
    {DeviceSlot::Keyboard, "916RGB", [](int32_t fw) { return Is(fw, 22) || Is(fw, 23); },
     MakeDev916RGB, nullptr, "916RGB"},
    {DeviceSlot::Keyboard, "New", [](int32_t fw) { return Is(fw, 24); }, MakeDevNew, nullptr,
     "New"},
    // The lit mouse pad.
    {DeviceSlot::Pad, "Pad", [](int32_t fw) { return Is(fw, kPadFwStd); }, MakeDevPad,
     LoadPadRecordDefault, "Pad"},
};

}  // namespace

std::span<const FamilyRow> FamilyTable() { return kRows; }

const FamilyRow* FindFamily(DeviceSlot slot, int32_t selector) {
  // Selector 0 means an unconfigured slot and gives no row, whatever the predicates would say.
  if (selector == 0) return nullptr;
  for (const FamilyRow& row : kRows)
    if (row.slot == slot && row.serves(selector)) return &row;
  return nullptr;
}

const FamilyRow* ConfiguredFamily(DeviceSlot slot) {
  return FindFamily(slot, SlotSelector(slot));
}

DeviceFind FindDevice(DeviceSlot slot, DeviceEventSink* owner, HidBackend* backend) {
  DeviceFind r;
  r.family = ConfiguredFamily(slot);
  // The family is still reported when it has no maker, so callers can tell an unknown selector
  // from an unsupported family.
  if (r.family == nullptr || r.family->make == nullptr) return r;
  // The maker receives the raw selector so a family serving several values, such as 916RGB for 22
  // and 23, can tell them apart.
  r.device = r.family->make(SlotSelector(slot), owner, backend);
  // found stays 0 when the maker returns null.
  if (r.device) r.found = r.device->FindHIDDevice();
  return r;
}

}  // namespace varnel
