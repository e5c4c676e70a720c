// hid list: the HID interfaces of the process backend. emu state|reset|plug|unplug: the emulated
// bus of --emulate.
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <ostream>
#include <utility>

#include "CommandGroups.h"
#include "Session.h"
#include "config/AppConfig.h"
#include "device/HidIfTable.h"
#include "emulator/EmuBus.h"

namespace varnel::cli {

using nlohmann::json;

namespace {

// The vendor and product ids of the configured device slots; a product id of 0 never matches.
bool Configured(const HidInterfaceInfo& info) {
  const auto in = [&](uint16_t vid, std::initializer_list<uint16_t> pids) {
    if (info.vendorId != vid) return false;
    for (uint16_t pid : pids)
      if (pid != 0 && pid == info.productId) return true;
    return false;
  };
  const auto inList = [&](uint16_t vid, const std::array<uint16_t, 5>& pids) {
    return info.vendorId == vid && std::any_of(pids.begin(), pids.end(), [&](uint16_t pid) {
             return pid != 0 && pid == info.productId;
           });
  };
  if (gVar.nMsFw != 0 && (inList(gVar.Ms.wVid, gVar.Ms.wPid) || inList(gVar.Ms.wVid, gVar.Ms.wPid2)))
    return true;
  if (gVar.nKbFw != 0 && in(gVar.Kb.wVid, {gVar.Kb.wPid, gVar.Kb.wPid2})) return true;
  if (gVar.nPadFw != 0 && in(gVar.Pad.wVid, {gVar.Pad.wPid})) return true;
  return false;
}

int CmdHidList(const GlobalOptions& g, bool all, std::ostream& out, std::ostream& err) {
  Session s(g);
  if (!s.Load(err)) return 1;
  json list = json::array();
  for (const HidInterfaceInfo& info : GetHidBackend().Enumerate()) {
    if (!all && !Configured(info)) continue;
    list.push_back({{"path", info.path},
                    {"vid", info.vendorId},
                    {"pid", info.productId},
                    {"version", info.versionNumber},
                    {"interface", info.interfaceNumber},
                    {"usagePage", info.usagePage},
                    {"usage", info.usage},
                    {"reportId", GetReportId(info)},
                    {"inputLen", info.inputLen},
                    {"outputLen", info.outputLen},
                    {"featureLen", info.featureLen},
                    {"product", info.productString}});
  }
  out << list.dump(2) << "\n";
  return 0;
}

enum class EmuOp { State, Reset, Plug, Unplug };

int CmdEmu(const GlobalOptions& g, EmuOp op, const std::string& name, std::ostream& out,
           std::ostream& err) {
  if (g.emulate.empty()) {
    err << "varnelctl: emu commands need --emulate FILE\n";
    return 2;
  }
  Session s(g);
  if (!s.Load(err)) return 1;
  EmuBus& bus = *s.emu();
  switch (op) {
    case EmuOp::State: out << bus.DumpState().dump(2) << "\n"; break;
    case EmuOp::Reset: bus.Reset(); break;
    case EmuOp::Plug:
    case EmuOp::Unplug:
      if (!(op == EmuOp::Plug ? bus.Plug(name) : bus.Unplug(name))) {
        err << "varnelctl: no emulated device named " << name << "\n";
        return 2;
      }
      break;
  }
  return 0;
}

}  // namespace

void AddHidCommands(CLI::App& app, CliContext& ctx) {
  // Option values live as long as the callbacks that read them.
  struct Options {
    bool all = false;
    std::string name;
  };
  auto o = std::make_shared<Options>();

  auto* hid = app.add_subcommand("hid", "HID interfaces");
  hid->require_subcommand(1);
  auto* list = hid->add_subcommand("list", "list the HID interfaces of the configured devices as JSON");
  list->add_flag("--all", o->all, "list every HID interface");
  list->callback([&ctx, o] { ctx.rc = CmdHidList(ctx.g, o->all, ctx.out, ctx.err); });

  auto* emu = app.add_subcommand("emu", "the emulated devices of --emulate");
  emu->require_subcommand(1);
  emu->add_subcommand("state", "print every emulated device's plug state and state as JSON")
      ->callback([&ctx] { ctx.rc = CmdEmu(ctx.g, EmuOp::State, {}, ctx.out, ctx.err); });
  emu->add_subcommand("reset", "return the emulated devices to the description's state")
      ->callback([&ctx] { ctx.rc = CmdEmu(ctx.g, EmuOp::Reset, {}, ctx.out, ctx.err); });
  const std::pair<const char*, EmuOp> plugOps[] = {{"plug", EmuOp::Plug}, {"unplug", EmuOp::Unplug}};
  for (const auto& [cmd, op] : plugOps) {
    auto* sub = emu->add_subcommand(cmd, op == EmuOp::Plug ? "plug an emulated device in"
                                                           : "unplug an emulated device");
    sub->add_option("NAME", o->name, "device name of the description")->required();
    sub->callback([&ctx, o, op = op] { ctx.rc = CmdEmu(ctx.g, op, o->name, ctx.out, ctx.err); });
  }
}

}  // namespace varnel::cli
