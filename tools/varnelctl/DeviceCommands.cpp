// devices: what is found for each configured device slot. read: the connected mouse's state.
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "CommandGroups.h"
#include "Commands.h"
#include "Session.h"
#include "config/AppConfig.h"
#include "device/FamilyTable.h"

namespace varnel::cli {

using nlohmann::json;

namespace {

// Exit code for a device that is not found or was rejected. It is kept apart from 1 (a load or
// read failure) and 2 (usage or configuration).
constexpr int kRcNoDevice = 3;

const char* StatusOf(int found) {
  // 1 is found and any negative value is rejected; 0 and any other positive value read as not
  // found.
  return found == 1 ? "found" : found < 0 ? "rejected" : "not found";
}

// What the device of a found slot says of itself; the family's own fields included.
void AddInfo(json& j, const DeviceInfo& info) {
  if (info.pid) j["pid"] = *info.pid;
  if (info.wireless) j["wireless"] = *info.wireless;
  if (info.fwVersion) j["fwVersion"] = *info.fwVersion;
  if (info.sensor) j["sensor"] = *info.sensor;
  // Applied last, so keys in extra replace the fixed fields of the same name.
  j.update(info.extra);
}

json SlotJson(Session& s, DeviceSlot slot) {
  const FamilyRow* family = ConfiguredFamily(slot);
  json j = {{"slot", SlotName(slot)},
            {std::string(SelectorKey(slot)), SlotSelector(slot)},
            {"family", family ? family->name : std::string_view("unknown")}};
  if (family == nullptr || family->make == nullptr) {
    // No device object of this family in this build: say only whether it is plugged in.
    j["status"] = "unsupported";
    j["present"] = SlotPresent(slot);
    return j;
  }
  // Counts the messages before the search so that only those raised by it are attached: with 2
  // before and 3 after, just the third is listed.
  const size_t shown = s.ui().Messages().size();
  DeviceFind r = FindDevice(slot);
  const std::vector<UiMessage> all = s.ui().Messages();
  if (all.size() > shown)  // why a device was rejected, as the message boxes said
    j["messages"] = MessagesJson(
        std::vector<UiMessage>(all.begin() + static_cast<std::ptrdiff_t>(shown), all.end()));
  j["status"] = StatusOf(r.found);
  const DeviceInfo info = r.device->Info();
  // A slot that is not found or was rejected shows only its extra fields, which may carry the
  // reason.
  if (r.found == 1) AddInfo(j, info);
  else j.update(info.extra);
  return j;
}

int CmdDevices(const GlobalOptions& g, std::ostream& out, std::ostream& err) {
  Session s(g);
  if (!s.Load(err)) return 1;
  json slots = json::array();
  for (DeviceSlot slot : kDeviceSlots)
    if (SlotSelector(slot) != 0) slots.push_back(SlotJson(s, slot));
  out << JsonText(slots) << "\n";
  return 0;
}

int CmdRead(const GlobalOptions& g, std::optional<int> profile, std::ostream& out,
            std::ostream& err) {
  Session s(g);
  if (!s.Load(err)) return 1;
  // The slot comes from --device, set by RunCli's parse-complete callback.
  const DeviceSlot slot = g.slot;
  const std::string slotName(SlotName(slot));
  if (SlotSelector(slot) == 0) {
    err << "varnelctl: no " << slotName << " is configured (" << SelectorKey(slot) << "=0)\n";
    return 2;
  }
  DeviceFind r = FindDevice(slot);
  if (!r.device) {
    err << "varnelctl: reading the " << slotName << " family of " << SelectorKey(slot) << "="
        << SlotSelector(slot) << " is not supported\n";
    return 2;
  }
  // Both the rejected and the not-found case exit 3.
  if (r.found != 1) {
    err << (r.found < 0 ? "varnelctl: the " + slotName + " was found but rejected\n"
                        : "varnelctl: no " + slotName + " found\n");
    return kRcNoDevice;
  }
  // An empty profile leaves the choice of on-board profile to the device object.
  const StateRead read = r.device->ReadState(profile);
  if (!read.state) {
    err << "varnelctl: " << read.error << "\n";
    return 1;
  }
  const DeviceState& st = *read.state;
  // An unset optional field becomes JSON null.
  const auto opt = [](const auto& v) { return v ? json(*v) : json(nullptr); };
  json j = {{"family", r.family->name},
            {"mode", opt(st.mode)},
            {"curDpiLevel", opt(st.curDpiLevel)},
            {"liftOffLevel", opt(st.liftOffLevel)},
            {"power", st.power ? json{{"level", st.power->level},
                                      {"cable", st.power->cable},
                                      {"raw", st.power->raw}}
                               : json(nullptr)},
            {"online", opt(st.online)},
            {"profile", opt(st.profile)}};
  // Where a mouse stands (mode, levels, power) means nothing for the other slots, nor an on-board
  // profile for a device that has none.
  if (slot != DeviceSlot::Mouse)
    for (const char* key : {"mode", "curDpiLevel", "liftOffLevel", "power", "online", "profile"})
      if (j[key].is_null()) j.erase(key);
  AddInfo(j, st.info);
  // detail is merged last, so its keys win over the info and state fields.
  j.update(st.detail);
  out << JsonText(j) << "\n";
  return 0;
}

}  // namespace

void AddDeviceCommands(CLI::App& app, CliContext& ctx) {
  // The callback holds ctx by reference, so ctx must outlive the parse, as RunCli's local does.
  app.add_subcommand("devices", "find the configured mouse, keyboard and pad and print what was found as JSON")
      ->callback([&ctx] { ctx.rc = CmdDevices(ctx.g, ctx.out, ctx.err); });

  // Held in a shared_ptr because CLI11 writes the option after AddDeviceCommands has returned; the
  // callback's copy keeps the value alive for as long as the parser holds that callback.
  auto profile = std::make_shared<std::optional<int>>();
  auto* read = app.add_subcommand(
      "read", "find the device of the slot (--device) and print its state as JSON");
  read->add_option("--profile", *profile,
                   "on-board profile: the mouse 1-3 (default: the connection's own), the RGB "
                   "keyboard 1-2 (its key matrix; default: the configured one)")
      ->check(CLI::Range(1, 3));
  read->callback([&ctx, profile] { ctx.rc = CmdRead(ctx.g, *profile, ctx.out, ctx.err); });
}

}  // namespace varnel::cli
