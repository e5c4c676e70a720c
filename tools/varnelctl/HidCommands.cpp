// hid list: the HID interfaces of the process backend. emu state|reset|plug|unplug|notify: the
// emulated bus of --emulate.
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <ostream>
#include <utility>

#include "CommandGroups.h"
#include "Commands.h"
#include "Session.h"
#include "config/AppConfig.h"
#include "device/DevMatch.h"
#include "hid/HidIfTable.h"
#include "hid/HotplugSource.h"
#include "hid/UdevRules.h"
#include "emulator/EmuBus.h"

namespace varnel::cli {

using nlohmann::json;

namespace {

// An interface of one of the configured device slots (the ids the udev rule file covers).
bool Configured(const HidInterfaceInfo& info, const std::vector<UdevDeviceId>& ids) {
  // True when some configured id has both the vendor id and the product id of the interface. An
  // empty id list matches nothing, so without --all an empty configuration lists no interface.
  return std::any_of(ids.begin(), ids.end(), [&](const UdevDeviceId& id) {
    return id.vendorId == info.vendorId && id.productId == info.productId;
  });
}

// Walks the backend's enumeration once. It keeps every interface with --all, otherwise only those
// whose vendor/product pair is among the configured udev ids, and prints them as one JSON array in
// enumeration order.
int CmdHidList(const GlobalOptions& g, bool all, std::ostream& out, std::ostream& err) {
  Session s(g);
  // A failed load ends the command with exit 1 before anything is enumerated. An empty result
  // still prints "[]" and exits 0.
  if (!s.Load(err)) return 1;
  json list = json::array();
  // Computed once before the loop, so every interface is checked against the same list.
  const std::vector<UdevDeviceId> ids = ConfiguredUdevIds(gVar);
  for (const HidInterfaceInfo& info : GetHidBackend().Enumerate()) {
    if (!all && !Configured(info, ids)) continue;
    // reportId is not a field of the info: GetReportId derives it from the whole interface
    // description.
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
  out << JsonText(list) << "\n";
  return 0;
}

// Pairs the command and notify interfaces of the configured "New" keyboards with the probe
// handshake and prints the pairs with their identification blocks.
int CmdHidProbe(const GlobalOptions& g, std::ostream& out, std::ostream& err) {
  Session s(g);
  if (!s.Load(err)) return 1;
  // Either a zero firmware count or a zero vendor id stops the command with exit 2, unlike the
  // exit 1 of a failed load.
  if (gVar.nKbFw == 0 || gVar.Kb.wVid == 0) {
    err << "no keyboard is configured\n";
    return 2;
  }
  // FindDev's result is printed unchanged as "matched". The slots are read only after this call.
  const int matched = FindDev(gVar.Kb.wVid, gVar.Kb.wPid);
  json slots = json::array();
  // Free slots are skipped, so the array holds only occupied slots, in the order DevParamSlots
  // gives them.
  for (const DevParamSlot& slot : DevParamSlots()) {
    if (slot.IsFree()) continue;
    // Each byte of byPsd becomes two lowercase hex digits, high nibble first: 0xA5 gives "a5". The
    // string is therefore twice as long as the byte array.
    static const char* kHex = "0123456789abcdef";
    std::string psd;
    for (uint8_t b : slot.byPsd) {
      psd += kHex[b >> 4];
      psd += kHex[b & 15];
    }
    slots.push_back({{"cmdPath", slot.szCmdPath},
                     {"notifyPath", slot.szNotifyPath},
                     {"pid", slot.wPid},
                     {"psd", psd}});
  }
  // Released only after every occupied slot has been turned into JSON, and before the output is
  // written.
  ReleaseAllDevParams();
  out << JsonText(json{{"matched", matched}, {"slots", slots}}) << "\n";
  return 0;
}

// Prints the arrival and removal of hidraw devices as JSON lines until count events have come
// (0: no limit) or timeoutS seconds have passed (0: no limit). Exit code 1 when the time ran
// out before count events.
int CmdHidWatch(unsigned count, double timeoutS, std::ostream& out, std::ostream& err) {
  HotplugSource source;
  // Without a started source there is no descriptor to poll, so the command ends at once with exit
  // 1.
  if (!source.Start()) {
    err << "varnelctl: cannot listen to hidraw device events\n";
    return 1;
  }
  // The status line goes to err and is flushed, so stdout carries nothing but the JSON event
  // lines.
  err << "varnelctl: watching hidraw devices (" << source.SourceName() << " events)\n";
  err.flush();
  using Clock = std::chrono::steady_clock;
  // Example: 2.5 s becomes 2500 ms, and fractions below a millisecond are dropped by the cast.
  // With timeoutS 0 the deadline is simply now, but it is consulted only when timeoutS > 0.
  const Clock::time_point deadline =
      Clock::now() + std::chrono::milliseconds(static_cast<int64_t>(timeoutS * 1000));
  unsigned seen = 0;
  for (;;) {
    // -1 makes poll wait without limit; this is used when no timeout was given.
    int wait = -1;
    if (timeoutS > 0) {
      // Rounded up, so a remaining 0.3 ms waits 1 ms instead of polling with 0 ms. Once nothing is
      // left, the loop ends and falls to the tally below.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) break;
      // A single wait is capped at 60000 ms. A longer timeout just takes several polls, because
      // the remaining time is recomputed on every turn.
      wait = static_cast<int>(std::min<int64_t>(left.count(), 60000));
    }
    pollfd p{source.Fd(), POLLIN, 0};
    // An interrupted poll (EINTR) is not treated as a failure. Both it and a poll timeout fall
    // through to Drain, and the loop goes on.
    if (::poll(&p, 1, wait) < 0 && errno != EINTR) {
      err << "varnelctl: waiting for device events failed\n";
      return 1;
    }
    // Drain is called after every poll, whether poll reported readiness, a timeout or an
    // interruption.
    for (const HotplugEvent& ev : source.Drain()) {
      // Each event is one compact JSON line. Invalid UTF-8 in the path is replaced instead of
      // throwing, and endl flushes so a reader sees each line at once. Any action other than
      // Arrival prints as "removal".
      out << json{{"action", ev.action == HotplugAction::Arrival ? "arrival" : "removal"},
                  {"vid", ev.vendorId},
                  {"pid", ev.productId},
                  {"path", ev.path}}
                 .dump(-1, ' ', false, json::error_handler_t::replace)
          << std::endl;
      // With count 3, the third printed event returns 0 at once. Further events in the same Drain
      // batch are not printed.
      if (count > 0 && ++seen >= count) return 0;
    }
  }
  // Reached only when the deadline passed. With no count, running out of time is the normal end
  // (exit 0). With a count, fewer events came than asked, so the tally is reported with exit 1.
  // With neither limit the loop never ends.
  if (count == 0) return 0;
  err << "varnelctl: " << seen << " of " << count << " device events within " << timeoutS << " s\n";
  return 1;
}

// Selects what CmdEmu does with the emulated bus. Only Plug, Unplug and Notify use the device
// name.
enum class EmuOp { State, Reset, Plug, Unplug, Notify };

// Checks for --emulate before loading anything; without it the result is exit 2. State prints the
// bus dump and Reset prints nothing. Plug and Unplug give exit 2 for an unknown name, and Notify
// gives exit 2 with the bus's own reason text.
int CmdEmu(const GlobalOptions& g, EmuOp op, const std::string& name, std::ostream& out,
           std::ostream& err, const std::vector<std::string>& event = {}) {
  if (g.emulate.empty()) {
    err << "varnelctl: emu commands need --emulate FILE\n";
    return 2;
  }
  Session s(g);
  if (!s.Load(err)) return 1;
  // Precondition: --emulate was given and Load succeeded, which is the state in which the session
  // is expected to provide the bus.
  EmuBus& bus = *s.emu();
  switch (op) {
    case EmuOp::State: out << JsonText(bus.DumpState()) << "\n"; break;
    case EmuOp::Reset: bus.Reset(); break;
    case EmuOp::Plug:
    case EmuOp::Unplug:
      // One branch serves both operations: the ternary picks Plug or Unplug. A false result from
      // either is reported as a name that is not a device of the description.
      if (!(op == EmuOp::Plug ? bus.Plug(name) : bus.Unplug(name))) {
        err << "varnelctl: no emulated device named " << name << "\n";
        return 2;
      }
      break;
    case EmuOp::Notify: {
      // EVENT is a required option, so front() has at least one word. For example, "dpi 800" gives
      // the event "dpi" with the arguments {"800"}.
      const std::vector<std::string> args(event.begin() + 1, event.end());
      // An empty string from Trigger means success. Any other text is the reason, printed with
      // exit 2.
      const std::string problem = bus.Trigger(name, event.front(), args);
      if (!problem.empty()) {
        err << "varnelctl: " << problem << "\n";
        return 2;
      }
      break;
    }
  }
  return 0;
}

}  // namespace

// Registers the hid and emu command trees. Every leaf callback stores its exit code in ctx.rc and
// reads ctx by reference, so ctx must outlive parsing and running.
void AddHidCommands(CLI::App& app, CliContext& ctx) {
  // Option values live as long as the callbacks that read them.
  struct Options {
    bool all = false;
    // Shared by plug, unplug and notify. Only the subcommand that runs fills it.
    std::string name;
    // 0 means no limit on the number of events.
    unsigned count = 0;
    // Seconds, fractions allowed; 0 means no time limit.
    double timeout = 0;
    std::vector<std::string> event;
  };
  // Held in a shared_ptr that the callbacks capture by value, so the option targets outlive this
  // function.
  auto o = std::make_shared<Options>();

  auto* hid = app.add_subcommand("hid", "HID interfaces");
  // Exactly one subcommand must follow hid, so "hid" alone is a usage error.
  hid->require_subcommand(1);
  auto* list = hid->add_subcommand("list", "list the HID interfaces of the configured devices as JSON");
  list->add_flag("--all", o->all, "list every HID interface");
  list->callback([&ctx, o] { ctx.rc = CmdHidList(ctx.g, o->all, ctx.out, ctx.err); });

  hid->add_subcommand("probe", "pair the configured New keyboards' interfaces by their probe answer")
      ->callback([&ctx] { ctx.rc = CmdHidProbe(ctx.g, ctx.out, ctx.err); });

  auto* watch = hid->add_subcommand(
      "watch", "print the arrival and removal of hidraw devices as JSON lines");
  watch->add_option("--count", o->count, "stop after this many events (default: no limit)");
  watch->add_option("--timeout", o->timeout, "stop after this many seconds (default: no limit)");
  watch->callback([&ctx, o] { ctx.rc = CmdHidWatch(o->count, o->timeout, ctx.out, ctx.err); });

  auto* emu = app.add_subcommand("emu", "the emulated devices of --emulate");
  emu->require_subcommand(1);
  emu->add_subcommand("state", "print every emulated device's plug state and state as JSON")
      ->callback([&ctx] { ctx.rc = CmdEmu(ctx.g, EmuOp::State, {}, ctx.out, ctx.err); });
  emu->add_subcommand("reset", "return the emulated devices to the description's state")
      ->callback([&ctx] { ctx.rc = CmdEmu(ctx.g, EmuOp::Reset, {}, ctx.out, ctx.err); });
  // plug and unplug are built by one loop. They differ only in their help text and in the
  // operation each callback passes.
  const std::pair<const char*, EmuOp> plugOps[] = {{"plug", EmuOp::Plug}, {"unplug", EmuOp::Unplug}};
  for (const auto& [cmd, op] : plugOps) {
    auto* sub = emu->add_subcommand(cmd, op == EmuOp::Plug ? "plug an emulated device in"
                                                           : "unplug an emulated device");
    sub->add_option("NAME", o->name, "device name of the description")->required();
    // An init-capture copies the loop's structured binding, so each callback keeps its own
    // operation.
    sub->callback([&ctx, o, op = op] { ctx.rc = CmdEmu(ctx.g, op, o->name, ctx.out, ctx.err); });
  }
  auto* notify = emu->add_subcommand(
      "notify", "an event on an emulated device (24G: dpi N, rate N, connection cable|wireless)");
  notify->add_option("NAME", o->name, "device name of the description")->required();
  // A vector option: the first word is the event and the rest are its arguments, split that way by
  // CmdEmu.
  notify->add_option("EVENT", o->event, "the event and its arguments")->required();
  notify->callback([&ctx, o] {
    ctx.rc = CmdEmu(ctx.g, EmuOp::Notify, o->name, ctx.out, ctx.err, o->event);
  });
}

}  // namespace varnel::cli
