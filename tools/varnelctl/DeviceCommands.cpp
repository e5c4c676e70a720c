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
#include "config/SensorTable.h"
#include "device/mouse/24g/Dev24G.h"
#include "device/keyboard/new/DevMatch.h"
#include "device/mouse/24g/Mouse24GBlock.h"
#include "device/MouseFactory.h"
#include "device/MouseState.h"
#include "platform/NumberText.h"

namespace varnel::cli {

using nlohmann::json;

namespace {

constexpr int kRcNoDevice = 3;

// "rrggbb" of a colour.
std::string ColourHex(COLORREF c) {
  const uint8_t rgb[3] = {RedOf(c), GreenOf(c), BlueOf(c)};
  return ToHex(rgb);
}

const char* FamilyName(MouseFamily f) {
  switch (f) {
    case MouseFamily::k24G: return "24G";
    case MouseFamily::k8948: return "8948";
    case MouseFamily::kFour: return "Four";
  }
  return "";
}

const char* KbFamilyName(int32_t kbFw) {
  switch (kbFw) {
    case 20: return "816";
    case 21: return "916";
    case 22:
    case 23: return "916RGB";
    case 24: return "New";
    default: return "unknown";
  }
}

const char* StatusOf(int found) {
  return found == 1 ? "found" : found < 0 ? "rejected" : "not found";
}

// Whether any HID interface with the ids is on the bus.
bool Present(uint16_t vid, std::initializer_list<uint16_t> pids) {
  for (const HidInterfaceInfo& i : GetHidBackend().Enumerate()) {
    if (i.vendorId != vid) continue;
    for (uint16_t p : pids)
      if (p != 0 && i.productId == p) return true;
  }
  return false;
}

json MouseSlot(Session& s) {
  json j = {{"slot", "mouse"}, {"MsFw", gVar.nMsFw}, {"family", FamilyName(MouseFamilyOf(gVar.nMsFw))}};
  const size_t shown = s.ui().Messages().size();
  MouseFindResult r = FindMouse(gVar.nMsFw);
  const std::vector<UiMessage> all = s.ui().Messages();
  if (all.size() > shown)  // why a mouse was rejected, as the message boxes said
    j["messages"] = MessagesJson(std::vector<UiMessage>(all.begin() + static_cast<std::ptrdiff_t>(shown), all.end()));
  if (!r.device) {
    j["status"] = "unsupported";
    const auto& ms = gVar.Ms;
    j["present"] = Present(ms.wVid, {ms.wPid[0], ms.wPid[1], ms.wPid[2], ms.wPid[3], ms.wPid[4],
                                     ms.wPid2[0], ms.wPid2[1], ms.wPid2[2], ms.wPid2[3], ms.wPid2[4]});
    return j;
  }
  j["status"] = StatusOf(r.found);
  if (r.found == 1) {
    j["pid"] = r.device->GetPid();
    j["wireless"] = r.device->IsWireless() != 0;
    j["fwVersion"] = r.device->m_nFwVersion;
    if (auto* dev = dynamic_cast<CDev24G*>(r.device.get())) j["sensor"] = dev->SensorId();
  }
  return j;
}

json KeyboardSlot() {
  json j = {{"slot", "keyboard"}, {"KbFw", gVar.nKbFw}, {"family", KbFamilyName(gVar.nKbFw)}};
  const KbModel& kb = gVar.Kb;
  if (gVar.nKbFw != 24) {
    // No device object of this family in this build: say only whether it is plugged in.
    j["status"] = "unsupported";
    j["present"] = Present(kb.wVid, {kb.wPid, kb.wPid2});
    return j;
  }
  const int matched = FindDev(kb.wVid, kb.wPid);
  json devices = json::array();
  for (const DevParamSlot& slot : DevParamSlots()) {
    if (slot.IsFree()) continue;
    devices.push_back({{"pid", slot.wPid}, {"psd", ToHex(slot.byPsd)}});
  }
  ReleaseAllDevParams();
  j["status"] = matched > 0 ? "found" : "not found";
  j["devices"] = devices;
  return j;
}

json PadSlot() {
  const PadModel& pad = gVar.Pad;
  return {{"slot", "pad"},
          {"PadFw", gVar.nPadFw},
          {"family", "Pad"},
          {"status", "unsupported"},
          {"present", Present(pad.wVid, {pad.wPid})}};
}

int CmdDevices(const GlobalOptions& g, std::ostream& out, std::ostream& err) {
  Session s(g);
  if (!s.Load(err)) return 1;
  json slots = json::array();
  if (gVar.nMsFw != 0) slots.push_back(MouseSlot(s));
  if (gVar.nKbFw != 0) slots.push_back(KeyboardSlot());
  if (gVar.nPadFw != 0) slots.push_back(PadSlot());
  out << slots.dump(2) << "\n";
  return 0;
}

// The DPI value of a hardware DPI code in a sensor's step table (the block's sensor first, then the
// configured one); null when neither table has the code.
json DpiOfCode(uint32_t blockSensor, int code) {
  for (uint32_t sensor : {blockSensor, gVar.dwCurSensor})
    if (const auto dpi = DpiOfHardwareCode(FindSensorSteps(sensor), static_cast<uint32_t>(code)))
      return *dpi;
  return nullptr;
}

// The profile block's fields by name.
json DecodeProfileBlock(std::span<const uint8_t, kBlockLen> b) {
  const BlockFields f = DecodeBlock(b, gVar.Ms);
  const uint32_t sensor = SensorIdOfCode(f.sensorCode);
  json dpi = json::array(), colours = json::array();
  for (size_t i = 0; i < kBlockDpiLevels; ++i) {
    dpi.push_back(i < f.enabledLevels ? DpiOfCode(sensor, f.dpiX[i]) : json(nullptr));
    colours.push_back(ColourHex(f.dpiColours[i]));
  }
  return {{"sensorCode", f.sensorCode},
          {"sensor", sensor},
          {"rateCode", f.rateCode},
          {"rate", f.rateHz != 0 ? json(f.rateHz) : json(nullptr)},
          {"xySeparate", f.xySeparate},
          {"dpiLevels", {{"enabled", f.enabledLevels}, {"current", f.levelPosition}}},
          {"dpi", dpi},  // DPI values of the enabled levels' X codes
          {"dpiX", f.dpiX},
          {"dpiY", f.dpiY},
          {"dpiColours", colours},
          {"effect", f.effect},
          {"lighting", ToHex(b.subspan(block::kLightingParams, block::kLightingParamsLen))},
          {"indicator",
           {{"mode", f.indicatorMode},
            {"param", f.indicatorParam},
            {"colour", ColourHex(f.indicatorColour)}}},
          {"flags",
           {{"noSleepOrMotionSync", f.noSleepOrMotionSync},
            {"ledOffWhenMoving", f.ledOffWhenMoving}}},
          {"valid", IsValidProfileBlock(b)},
          {"raw", ToHex(b)}};
}

int CmdRead(const GlobalOptions& g, std::optional<int> profile, std::ostream& out,
            std::ostream& err) {
  Session s(g);
  if (!s.Load(err)) return 1;
  if (gVar.nMsFw == 0) {
    err << "varnelctl: no mouse is configured (MsFw=0)\n";
    return 2;
  }
  MouseFindResult r = FindMouse(gVar.nMsFw);
  auto* dev = dynamic_cast<CDev24G*>(r.device.get());
  if (!dev) {
    err << "varnelctl: reading the mouse family of MsFw=" << gVar.nMsFw
        << " is not supported\n";
    return 2;
  }
  if (r.found != 1) {
    err << (r.found < 0 ? "varnelctl: the mouse was found but rejected\n"
                        : "varnelctl: no mouse found\n");
    return kRcNoDevice;
  }
  const int connection = dev->IsWireless() ? 2 : 1;
  const int number = profile.value_or(connection);
  std::array<uint8_t, kProfileReadLen> block{};
  if (!dev->GetProfile(number, block)) {
    err << "varnelctl: reading profile " << number << " failed\n";
    return 1;
  }
  json power = nullptr;
  int level = 0, cable = 0, raw = 0;
  if (dev->GetPower(level, cable, raw)) power = {{"level", level}, {"cable", cable != 0}, {"raw", raw}};
  json online = nullptr;
  if (int on = 0; dev->GetOnline(on)) online = on != 0;

  json j = {{"family", "24G"},
            {"pid", dev->GetPid()},
            {"wireless", dev->IsWireless() != 0},
            {"mode", dev->m_nMode},
            {"fwVersion", dev->FwVersion()},
            {"sensor", dev->SensorId()},
            {"curDpiLevel", g_nCurDpiLevel[static_cast<size_t>(connection)].load()},
            {"liftOffLevel", gVar.Ms.nShowLOD == 2
                                 ? json(g_nCurLODLevel[static_cast<size_t>(connection)].load())
                                 : json(nullptr)},
            {"power", power},
            {"online", online},
            {"profile", number},
            {"block", DecodeProfileBlock(std::span<const uint8_t>(block).first<kBlockLen>())}};
  out << j.dump(2) << "\n";
  return 0;
}

}  // namespace

void AddDeviceCommands(CLI::App& app, CliContext& ctx) {
  app.add_subcommand("devices", "find the configured mouse, keyboard and pad and print what was found as JSON")
      ->callback([&ctx] { ctx.rc = CmdDevices(ctx.g, ctx.out, ctx.err); });

  auto profile = std::make_shared<std::optional<int>>();
  auto* read = app.add_subcommand("read", "find the mouse and print its state and profile block as JSON");
  read->add_option("--profile", *profile, "on-board profile 1-3 (default: the connection's own)")
      ->check(CLI::Range(1, 3));
  read->callback([&ctx, profile] { ctx.rc = CmdRead(ctx.g, *profile, ctx.out, ctx.err); });
}

}  // namespace varnel::cli
