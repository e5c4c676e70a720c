// varnelctl profiles …: the profile store of the data folder, without a device.
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "CommandGroups.h"
#include "Commands.h"
#include "DeviceRun.h"
#include "ModelJson.h"
#include "Session.h"
#include "StoreRun.h"
#include "config/AppConfig.h"
#include "macro/MacroFiles.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "store/ProList.h"
#include "store/ProfileFiles.h"

namespace varnel::cli {

using nlohmann::json;

namespace {

// Packs a COLORREF as a three-element array built from RedOf, GreenOf and BlueOf, so every colour
// in the printed record has the same [red, green, blue] shape.
json Colour(COLORREF c) { return json::array({RedOf(c), GreenOf(c), BlueOf(c)}); }

// Copies every element of a fixed-size array into a JSON array in the same order. An array of
// length zero gives an empty JSON array, not null.
template <typename T, size_t N>
json Numbers(const std::array<T, N>& a) {
  json out = json::array();
  for (const T& v : a) out.push_back(v);
  return out;
}

// Turns a fixed array of COLORREF into an array of three-element colour arrays, one for each
// entry. Zero entries are kept, so positions still line up with the record's slots.
template <size_t N>
json Colours(const std::array<COLORREF, N>& a) {
  json out = json::array();
  for (COLORREF c : a) out.push_back(Colour(c));
  return out;
}

// Mirrors one mouse mode field by field, using the struct's member names as keys so the output can
// be compared with the stored record. Only the report rate goes through NumberHex; the other
// values stay plain numbers.
json ModeJson(const ModeRec& m) {
  json layers = json::array();
  // Each key layer goes through KeyTableJson, so Keys has one entry per layer of m.Keys, in layer
  // order.
  for (const auto& layer : m.Keys) layers.push_back(KeyTableJson(layer));
  json dpi = json::array();
  // Every DPI slot in m.Dpi is printed, not just the first nDpiLevels; the level count is printed
  // on its own under nDpiLevels.
  for (const MsDpiLevel& d : m.Dpi)
    dpi.push_back({{"dwX", d.dwX}, {"dwY", d.dwY}, {"clr", Colour(d.clr)}, {"dwOff", d.dwOff}});
  json led = json::array();
  for (const MsLedRec& e : m.Led)
    led.push_back({{"dwSpeed", e.dwSpeed},
                   {"dwBrightness", e.dwBrightness},
                   {"dwDirection", e.dwDirection},
                   {"dwZero", e.dwZero},
                   {"clr", Colours(e.clr)},
                   {"dwColorMask", e.dwColorMask},
                   {"dwParam", e.dwParam},
                   {"dwColorNum", e.dwColorNum}});
  json ind = json::array();
  for (const DpiIndicator& d : m.DpiInd)
    ind.push_back({{"dwParam", d.dwParam}, {"dwValue2", d.dwValue2}, {"clr", Colour(d.clr)}});
  return {
      {"dwReportRate", NumberHex(m.dwReportRate)},
      {"nCurLayer", m.nCurLayer},
      {"Keys", std::move(layers)},
      {"Win",
       {{"dwWheelLines", m.Win.dwWheelLines},
        {"dwDoubleClickTime", m.Win.dwDoubleClickTime},
        {"dwSpeed", m.Win.dwSpeed},
        {"dwEnhancePrecision", m.Win.dwEnhancePrecision},
        {"dwTrails", m.Win.dwTrails}}},
      {"Dpi", std::move(dpi)},
      {"bXYSeparate", m.bXYSeparate},
      {"nDpiLevels", m.nDpiLevels},
      {"dwCurEffect", m.dwCurEffect},
      {"Led", std::move(led)},
      {"nDpiIndicatorMode", m.nDpiIndicatorMode},
      {"DpiInd", std::move(ind)},
      {"wMotionSync", m.wMotionSync},
      {"byLodCount", m.byLodCount},
      {"byLodIndex", m.byLodIndex},
      {"byLodDisabled", m.byLodDisabled},
      {"byLodLevels", m.byLodLevels},
      {"byLodVal", Numbers(m.byLodVal)},
      {"byLodSwitch", m.byLodSwitch},
  };
}

// Mirrors the keyboard part of a profile: key table, LED effects, timing values and game-group
// state, with the struct's member names as keys.
json KbJsonOf(const KbPart& kb) {
  json led = json::array();
  for (const KbLedRec& e : kb.Led)
    led.push_back({{"dwParam", Numbers(e.dwParam)},
                   {"clr", Colours(e.clr)},
                   {"dwExtra", Numbers(e.dwExtra)}});
  // Game-group colours: per group, the keys that have one, by key index.
  json colours = json::array();
  // Each game group becomes a sparse object rather than a full array. For example, a group where
  // only entry 3 is non-zero prints as {"3": [r, g, b]}, and a group with no coloured key prints
  // as {}.
  for (const auto& group : kb.GameColors) {
    json keys = json::object();
    for (size_t i = 0; i < group.size(); ++i)
      if (group[i] != 0) keys[std::to_string(i)] = Colour(group[i]);
    colours.push_back(std::move(keys));
  }
  return {
      {"nCurLayer", kb.nCurLayer},
      {"Keys", KeyTableJson(kb.Keys)},
      {"dwCurEffect", kb.dwCurEffect},
      {"Led", std::move(led)},
      {"wSleepTime", kb.wSleepTime},
      {"wDebounce", kb.wDebounce},
      {"wCurGameGroup", kb.wCurGameGroup},
      {"byGameGroupEnable", Numbers(kb.byGameGroupEnable)},
      {"GameColors", std::move(colours)},
  };
}

// Mirrors the pad part of a profile: the current effect and every entry of Eft with its
// parameters, colours and colour mask.
json PadJsonOf(const PadPart& pad) {
  json eft = json::array();
  for (const PadLedRec& e : pad.Eft)
    eft.push_back({{"dwParam", Numbers(e.dwParam)},
                   {"clr", Colours(e.clr)},
                   {"dwColorMask", e.dwColorMask}});
  return {{"dwCurEffect", pad.dwCurEffect}, {"Eft", std::move(eft)}};
}

// Builds the full record printed by show. The name and sound come through ProfileName and
// ProfileSound rather than the raw fields. Of the mouse data only the Pro8948 layout is read, and
// it is nested as Ms.Pro8948 with one ModeJson entry per mode.
json ProfileJson(const ProfileRecord& rec) {
  const Pro8948Rec& ms = rec.Ms.Pro8948;
  json modes = json::array();
  for (const ModeRec& m : ms.Mode) modes.push_back(ModeJson(m));
  return {
      {"dwMagic", NumberHex(rec.dwMagic)},
      {"dwID", NumberHex(rec.dwID)},
      {"szName", ProfileName(rec)},
      {"szSound", ProfileSound(rec)},
      {"Kb", KbJsonOf(rec.Kb)},
      {"Ms",
       {{"Pro8948",
         {{"nMode", ms.nMode},
          {"dwSensor", NumberHex(ms.dwSensor)},
          {"wNoSleep", ms.wNoSleep},
          {"wDebounce", ms.wDebounce},
          {"dwLedOffMoving", ms.dwLedOffMoving},
          {"Mode", std::move(modes)}}}}},
      {"Pad", PadJsonOf(rec.Pad)},
  };
}

// The short form used by list and by Done: the id in NumberHex form and the profile name.
json Brief(const ProfileRecord& rec) {
  return {{"id", NumberHex(rec.dwID)}, {"name", ProfileName(rec)}};
}

// One run of a profiles command.
struct StoreRun : ProfileStoreRun {
  using ProfileStoreRun::ProfileStoreRun;

  // Looks the profile up through CProList::FindByName. On a miss it prints the error and sets exit
  // code 2, which differs from the 1 that Done gives a refused operation. The caller only has to
  // return on nullptr.
  ProfileRecord* Named(const std::string& name) {
    ProfileRecord* rec = list.FindByName(name);
    if (rec == nullptr) {
      ctx.err << "varnelctl: no profile named \"" << name << "\"\n";
      ctx.rc = 2;
    }
    return rec;
  }

  // The result: the profile concerned, the current one, and the messages shown (a refused
  // operation ends with exit code 1).
  void Done(bool ok, const ProfileRecord* rec, json extra = json::object()) {
    // The id and name appear only when the operation succeeded and a record was given, so a
    // failure prints neither. extra is merged next and overrides any Brief key with the same name.
    json j = rec != nullptr && ok ? Brief(*rec) : json::object();
    j.update(extra);
    // ok, current and messages are written last, so they win over any key of the same name in
    // extra.
    j["ok"] = ok;
    // current is read after the operation ran, so it shows the store's state afterwards. It is
    // null when the list has no current profile.
    j["current"] = list.Current() != nullptr ? json(NumberHex(list.Current()->dwID)) : json(nullptr);
    // The messages the console UI port collected during this run, including any question answered
    // by --yes.
    j["messages"] = MessagesJson(session.ui().Messages());
    ctx.out << JsonText(j) << "\n";
    ctx.rc = ok ? 0 : 1;
  }
};

// A single shared instance holds the options of every profiles and keycfg subcommand. Each
// subcommand fills only the fields it declares; the others keep their default empty value.
struct ProfileArgs {
  std::string name;
  std::string newName;
  std::string part;
  std::string file;
};

// Opens the store without the write lock and prints the records in the order Records() gives, with
// the current id or null. It does not go through Done, so there are no ok or messages keys.
void CmdList(CliContext& ctx) {
  StoreRun run(ctx);
  if (!run.Open()) return;
  json profiles = json::array();
  for (const ProfilePtr& rec : run.list.Records()) profiles.push_back(Brief(*rec));
  const ProfileRecord* cur = run.list.Current();
  json j = {{"current", cur != nullptr ? json(NumberHex(cur->dwID)) : json(nullptr)},
            {"profiles", std::move(profiles)}};
  ctx.out << JsonText(j) << "\n";
  ctx.rc = 0;
}

// Read-only: prints the full record of the named profile and sets exit code 0. An unknown name has
// already set exit code 2 in Named.
void CmdShow(CliContext& ctx, const ProfileArgs& args) {
  StoreRun run(ctx);
  if (!run.Open()) return;
  const ProfileRecord* rec = run.Named(args.name);
  if (rec == nullptr) return;
  ctx.out << JsonText(ProfileJson(*rec)) << "\n";
  ctx.rc = 0;
}

void CmdNew(CliContext& ctx, const ProfileArgs& args) {
  StoreRun run(ctx);
  if (!run.OpenForWrite()) return;
  // CreateProfile returns nullptr when it refuses, which Done turns into ok false and exit code 1.
  const ProfileRecord* rec = run.list.CreateProfile(args.name);
  run.Done(rec != nullptr, rec);
}

void CmdDelete(CliContext& ctx, const ProfileArgs& args) {
  StoreRun run(ctx);
  if (!run.OpenForWrite()) return;
  ProfileRecord* rec = run.Named(args.name);
  if (rec == nullptr) return;
  // rec is not passed on because the record may no longer exist after DeleteProfile. The result
  // therefore carries no id or name, only ok and the new current profile.
  run.Done(run.list.DeleteProfile(rec->dwID), nullptr);
}

void CmdUse(CliContext& ctx, const ProfileArgs& args) {
  StoreRun run(ctx);
  if (!run.OpenForWrite()) return;
  ProfileRecord* rec = run.Named(args.name);
  if (rec == nullptr) return;
  // The store calls work by id; rec is used only to find the id and to fill the printed id and
  // name.
  run.Done(run.list.MakeCurrent(rec->dwID), rec);
}

void CmdRename(CliContext& ctx, const ProfileArgs& args) {
  StoreRun run(ctx);
  if (!run.OpenForWrite()) return;
  ProfileRecord* rec = run.Named(args.name);
  if (rec == nullptr) return;
  run.Done(run.list.RenameProfile(rec->dwID, args.newName), rec);
}

void CmdReset(CliContext& ctx, const ProfileArgs& args) {
  StoreRun run(ctx);
  if (!run.OpenForWrite()) return;
  ProfileRecord* rec = run.Named(args.name);
  if (rec == nullptr) return;
  // When --part is not given, only stays nullopt and ResetProfileParts is asked to reset all
  // parts. IsMember rejects every other value at parse time, so these three comparisons cover all
  // accepted input.
  std::optional<ProfilePart> only;
  if (args.part == "mouse") only = ProfilePart::Mouse;
  if (args.part == "keyboard") only = ProfilePart::Keyboard;
  if (args.part == "pad") only = ProfilePart::Pad;
  const bool ok = run.list.ResetProfileParts(rec->dwID, only);
  // The reason goes to err in addition to the JSON result, which reports ok false with exit code
  // 1.
  if (!ok) ctx.err << "varnelctl: no configured device part to reset\n";
  run.Done(ok, rec);
}

void CmdExport(CliContext& ctx, const ProfileArgs& args) {
  StoreRun run(ctx);
  // Export only reads the store, so it opens without the store lock.
  if (!run.Open()) return;
  const ProfileRecord* rec = run.Named(args.name);
  if (rec == nullptr) return;
  // Macros are loaded before the export so the macros the profile refers to can be found.
  LoadMacrosAtStartup();
  std::vector<uint32_t> ids;
  // BuildProfileExport is used here only to collect the referenced macro ids for the result;
  // ExportProfile writes the file separately. The ids are reported even when writing fails.
  BuildProfileExport(*rec, &ids);
  json macros = json::array();
  for (uint32_t id : ids) macros.push_back(NumberHex(id));
  const bool ok = ExportProfile(*rec, args.file);
  run.Done(ok, rec, {{"file", args.file}, {"macros", std::move(macros)}});
}

void CmdImport(CliContext& ctx, const ProfileArgs& args) {
  StoreRun run(ctx);
  // Import adds a profile to the store, so it takes the write lock before the store is read.
  if (!run.OpenForWrite()) return;
  LoadMacrosAtStartup();
  const ProfileImportResult r = ImportProfile(run.list, args.file);
  json extra = {{"macrosSaved", r.macrosSaved}};
  // A failed import still reports macrosSaved, alongside ok false and exit code 1.
  if (r.profile == nullptr) return run.Done(false, nullptr, extra);
  // The imported profile goes into the device at once: the mouse's when a mouse is configured,
  // else the keyboard's. Without a connected device it waits for the next apply.
  const DeviceSlot slot = SlotSelector(DeviceSlot::Mouse) != 0 ? DeviceSlot::Mouse
                                                                : DeviceSlot::Keyboard;
  // applied starts true, so the import counts as successful when no device slot is configured or
  // the device is not connected. Only a failed write to a connected device makes the result fail.
  bool applied = true;
  if (SlotSelector(slot) != 0) {
    SlotDevice device(ctx, slot);
    LogPrint("Import apply");
    if (device.Connect(run.list, run.devices) && device.found.Connected()) {
      applied = device.Apply(*r.profile, FullApplyFlags(slot));
      if (!applied) ctx.err << "varnelctl: the imported profile was not written to the " << SlotName(slot) << "\n";
      // The store is saved whether or not the write to the device succeeded.
      run.list.Save();  // the mode follows the connection
    } else {
      ctx.err << "varnelctl: the imported profile is written to the " << SlotName(slot)
              << " at the next apply\n";
    }
    // The device fields are merged before Brief, so on any clashing key the profile's id and name
    // win.
    device.AddTo(extra);
  }
  extra.update(Brief(*r.profile));  // imported, even when the device did not take it
  run.Done(applied, r.profile, extra);
}

void CmdKeyCfgExport(CliContext& ctx, const ProfileArgs& args) {
  StoreRun run(ctx);
  if (!run.Open()) return;
  // keycfg export always works on the current profile; no name is taken.
  const ProfileRecord* rec = run.list.Current();
  if (rec == nullptr) {
    ctx.err << "varnelctl: no current profile\n";
    // Without a current profile nothing is printed on out, only the error on err with exit code 1.
    ctx.rc = 1;
    return;
  }
  LoadMacrosAtStartup();
  const bool ok = ExportKeyCfg(*rec, args.file);
  run.Done(ok, rec, {{"file", args.file}});
}

void CmdKeyCfgImport(CliContext& ctx, const ProfileArgs& args) {
  StoreRun run(ctx);
  if (!run.OpenForWrite()) return;
  // Both conditions are checked after the store lock is taken and the store is initialised, so
  // they see the store as this run will change it.
  if (!run.list.Devices().HasMouse() || run.list.Current() == nullptr) {
    ctx.err << "varnelctl: a key configuration needs a mouse and a current profile\n";
    ctx.rc = 1;
    return;
  }
  LoadMacrosAtStartup();
  const KeyCfgImportResult r = ImportKeyCfg(run.list, args.file);
  // Current() is read again after the import, so the result reflects the store as the import left
  // it.
  run.Done(r.ok, run.list.Current(), {{"macrosSaved", r.macrosSaved}});
}

}  // namespace

// Registers the profiles and keycfg command groups. CLI11 writes the parsed option values into the
// shared args before the chosen subcommand's callback runs. The shared_ptr is captured by value in
// each callback, so args lives as long as the callbacks do.
void AddProfileCommands(CLI::App& app, CliContext& ctx) {
  // The parsed arguments live as long as the callbacks that read them.
  auto args = std::make_shared<ProfileArgs>();
  auto* profiles = app.add_subcommand("profiles", "list and change the profiles of the data folder");
  // A bare "profiles" with no subcommand is rejected by the parser.
  profiles->require_subcommand(1);

  profiles->add_subcommand("list", "print the profiles in store order and the current one")
      ->callback([&ctx] { CmdList(ctx); });

  auto* show = profiles->add_subcommand("show", "print one profile's record as JSON");
  show->add_option("NAME", args->name, "profile name (case-insensitive)")->required();
  show->callback([&ctx, args] { CmdShow(ctx, *args); });

  auto* add = profiles->add_subcommand("new", "create a profile with defaults and make it current");
  add->add_option("NAME", args->name, "name of the new profile (at most 19 characters kept)")
      ->required();
  add->callback([&ctx, args] { CmdNew(ctx, *args); });

  auto* del = profiles->add_subcommand("delete", "delete a profile (asks; answer with --yes)");
  del->add_option("NAME", args->name, "profile name")->required();
  del->callback([&ctx, args] { CmdDelete(ctx, *args); });

  auto* use = profiles->add_subcommand("use", "make a profile current");
  use->add_option("NAME", args->name, "profile name")->required();
  use->callback([&ctx, args] { CmdUse(ctx, *args); });

  auto* rename = profiles->add_subcommand("rename", "give a profile a new name");
  rename->add_option("OLD", args->name, "current name")->required();
  rename->add_option("NEW", args->newName, "new name")->required();
  rename->callback([&ctx, args] { CmdRename(ctx, *args); });

  auto* reset = profiles->add_subcommand("reset", "refill a profile's device parts with defaults");
  reset->add_option("NAME", args->name, "profile name")->required();
  // --part is optional, and IsMember limits it to the three values CmdReset compares against.
  reset->add_option("--part", args->part, "only this part")
      ->check(CLI::IsMember({"mouse", "keyboard", "pad"}));
  reset->callback([&ctx, args] { CmdReset(ctx, *args); });

  auto* exp = profiles->add_subcommand("export", "save a profile with its macros as a .bkm file");
  exp->add_option("NAME", args->name, "profile name")->required();
  exp->add_option("FILE", args->file, "the .bkm file to write")->required();
  exp->callback([&ctx, args] { CmdExport(ctx, *args); });

  auto* imp = profiles->add_subcommand(
      "import", "add the profile of a .bkm file (named after the file) and make it current");
  imp->add_option("FILE", args->file, "the .bkm file to read")->required();
  imp->callback([&ctx, args] { CmdImport(ctx, *args); });

  // keycfg is a separate top-level group but fills the same args instance; its subcommands use
  // only file.
  auto* keycfg = app.add_subcommand("keycfg", "export and import the mouse key configuration");
  keycfg->require_subcommand(1);
  auto* kexp = keycfg->add_subcommand(
      "export", "save the current profile's mouse key layers with their macros as a .kyg file");
  kexp->add_option("FILE", args->file, "the .kyg file to write")->required();
  kexp->callback([&ctx, args] { CmdKeyCfgExport(ctx, *args); });
  auto* kimp = keycfg->add_subcommand(
      "import", "make a .kyg file the default mouse keys and refill the current profile's mouse part");
  kimp->add_option("FILE", args->file, "the .kyg file to read")->required();
  kimp->callback([&ctx, args] { CmdKeyCfgImport(ctx, *args); });
}

}  // namespace varnel::cli
