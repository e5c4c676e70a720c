/*
 * Runs one apply directly on the caller's thread. It is the same sequence the worker uses, without
 * queue, ids or online-check interval.
 */
#include "device/ApplySequence.h"

#include <optional>
#include <string>

#include "config/LangText.h"
#include "device/HidDev.h"
#include "platform/UiPort.h"

namespace varnel {

namespace {

std::string TextOr(std::string_view key, std::string fallback) {
  const std::optional<std::string> t = LookupText(key);
  // An empty language text counts as missing.
  return t && !t->empty() ? *t : fallback;
}

}  // namespace

ApplyOutcome RunApply(CHidDev& device, bool connected, ProfileRecord& record,
                      DeviceEventSink* progress, uint32_t flags) {
  ApplyOutcome outcome;
  if (connected && device.IsWireless() != 0) {
    int online = 1;
    // A failed question leaves online at 1, so the apply goes ahead.
    if (device.GetOnline(online) && online == 0) {
      Ui().ShowMessage(TextOr("tc_power5", "The mouse is switched off"), " ");
      outcome.offline = true;
      return outcome;
    }
  }
  outcome.applied = device.ApplySetting(record, progress, kApplyProgressMessage, flags);
  // Notification stops after every write attempt, whether or not it succeeded.
  device.StopNotify();
  if (!outcome.applied) Ui().ShowMessage(kApplyFailedText, "Error");
  return outcome;
}

}  // namespace varnel
