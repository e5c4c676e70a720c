// varnelctl macro … and recoil …: the macros of the data folder's macro and recoil folders, and
// the macro file format.
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "CommandGroups.h"
#include "Commands.h"
#include "Session.h"
#include "StoreRun.h"
#include "config/AppConfig.h"
#include "config/KeyNames.h"
#include "macro/MacroFiles.h"
#include "macro/MacroFolder.h"
#include "macro/MacroList.h"
#include "macro/RecoilMacro.h"
#include "macro/StMacro.h"
#include "platform/NumberText.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "store/ExportTarget.h"
#include "store/MacroKeyUse.h"

namespace varnel::cli {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// The caption of the questions the macro pages ask.
constexpr const char* kMacroPageCaption = "Tips";

// Why a command was refused (the texts the macro page shows in its message boxes).
int Refuse(CliContext& ctx, const std::string& text) {
  // Every refusal is exit 1, with the reason prefixed by the program name.
  ctx.err << "varnelctl: " << text << "\n";
  return 1;
}

// ---- Record as JSON --------------------------------------------------------------------------

json RecordJson(const StMacro& m) {
  // Only the first MacroActionCount actions are emitted, so slots after the end of the list never
  // appear.
  json actions = json::array();
  const size_t n = MacroActionCount(m);
  for (size_t i = 0; i < n; ++i) {
    const MacroAction& a = m.actions[i];
    actions.push_back({{"wCode", a.wCode}, {"wState", a.wState}, {"dwDelay", uint32_t{a.dwDelay}}});  // copied: the field is not aligned
  }
  // The name is read through MacroName, and dwMagic is left out of the JSON.
  return {{"dwID", m.dwID},
          {"dwFlags", m.dwFlags},
          {"dwRecDelay", m.dwRecDelay},
          {"dwLoopMode", m.dwLoopMode},
          {"szName", MacroName(m)},
          {"Macro_Buffer_ID", m.Macro_Buffer_ID},
          {"byMid", m.byMid},
          {"wLoopCount", m.wLoopCount},
          {"actions", std::move(actions)}};
}

// Thrown by the JSON readers for a bad record. The message names the field, and CmdEncode turns it
// into exit 2.
struct RecordJsonError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// An unsigned field: a number or a "0x…" hex string, within the field's range.
template <typename T>
T Unsigned(const std::string& field, const json& v) {
  // Accepts an unsigned integer, a non-negative integer, or a string that starts with 0x or 0X.
  // Floats, booleans and other strings throw. For uint8_t, 255 and "0xff" pass, while 256 and -1
  // throw.
  uint64_t u = 0;
  if (v.is_number_unsigned()) {
    u = v.get<uint64_t>();
  } else if (v.is_number_integer()) {
    if (v.get<int64_t>() < 0) throw RecordJsonError(field + ": must not be negative");
    u = static_cast<uint64_t>(v.get<int64_t>());
  } else if (v.is_string()) {
    const std::string s = v.get<std::string>();
    if (s.size() < 2 || s[0] != '0' || (s[1] != 'x' && s[1] != 'X')) {
      throw RecordJsonError(field + ": expected a number or a \"0x…\" hex string");
    }
    const auto parsed = ParseUnsigned64(s, NumberStyle::PrefixedHex);
    if (!parsed) throw RecordJsonError(field + ": not a hex number");
    u = *parsed;
  } else {
    throw RecordJsonError(field + ": expected a number or a \"0x…\" hex string");
  }
  // The range is checked in 64 bits before narrowing, so nothing wraps: "0x1ffff" for a uint16_t
  // is refused rather than cut to 0xffff.
  if (u > std::numeric_limits<T>::max()) throw RecordJsonError(field + ": out of range");
  return static_cast<T>(u);
}

// The reverse of RecordJson. Fields not given are 0 (dwID: a new ID).
StMacro RecordFromJson(const json& j) {
  if (!j.is_object()) throw RecordJsonError("the macro must be a JSON object");
  StMacro m;
  m.dwMagic = kMacroMagic;
  bool hasId = false;
  // Every key is validated; an unknown key throws instead of being ignored.
  for (const auto& [key, v] : j.items()) {
    if (key == "dwID") {
      m.dwID = Unsigned<uint32_t>(key, v);
      hasId = true;
    } else if (key == "dwFlags") {
      m.dwFlags = Unsigned<uint32_t>(key, v);
    } else if (key == "dwRecDelay") {
      m.dwRecDelay = Unsigned<uint32_t>(key, v);
    } else if (key == "dwLoopMode") {
      m.dwLoopMode = Unsigned<uint32_t>(key, v);
    } else if (key == "Macro_Buffer_ID") {
      m.Macro_Buffer_ID = Unsigned<uint8_t>(key, v);
    } else if (key == "byMid") {
      m.byMid = Unsigned<uint8_t>(key, v);
    } else if (key == "wLoopCount") {
      m.wLoopCount = Unsigned<uint16_t>(key, v);
    } else if (key == "szName") {
      if (!v.is_string()) throw RecordJsonError("szName: expected a string");
      const std::string name = v.get<std::string>();
      if (!IsValidUtf8(name)) throw RecordJsonError("szName: not valid UTF-8");
      // The name is checked for valid UTF-8 before SetMacroName stores it.
      SetMacroName(m, name);
    } else if (key == "dwMagic") {
      // dwMagic may be given, but only with the magic value. The record carries kMacroMagic either
      // way.
      if (Unsigned<uint32_t>(key, v) != kMacroMagic) throw RecordJsonError("dwMagic: must be 0xFAFB88A0");
    } else if (key == "actions") {
      if (!v.is_array()) throw RecordJsonError("actions: expected an array");
      // More actions than the record can hold are refused rather than truncated.
      if (v.size() > kMacroActionNum) {
        throw RecordJsonError("actions: at most " + std::to_string(kMacroActionNum) + " actions");
      }
      for (size_t i = 0; i < v.size(); ++i) {
        const std::string where = "actions[" + std::to_string(i) + "]";
        if (!v[i].is_object()) throw RecordJsonError(where + ": expected an object");
        // Actions are written in place, so an object that omits a field leaves that field at its
        // default.
        MacroAction& a = m.actions[i];
        for (const auto& [akey, av] : v[i].items()) {
          if (akey == "wCode") {
            a.wCode = Unsigned<uint16_t>(where + ".wCode", av);
          } else if (akey == "wState") {
            a.wState = Unsigned<uint16_t>(where + ".wState", av);
          } else if (akey == "dwDelay") {
            a.dwDelay = Unsigned<uint32_t>(where + ".dwDelay", av);
          } else {
            throw RecordJsonError(where + ": unknown field " + akey);
          }
        }
      }
    } else if (key == "name" || key == "group") {
      // What `macro show` adds about the file; not part of the record.
    } else {
      throw RecordJsonError("unknown field " + key);
    }
  }
  // Nothing follows the end of the action list.
  const size_t n = MacroActionCount(m);
  // Positions from MacroActionCount onward are reset, so anything the loop above wrote there is
  // discarded.
  for (size_t i = n; i < kMacroActionNum; ++i) m.actions[i] = MacroAction{};
  // A new ID is drawn against the loaded macro list only when dwID was absent. An explicit dwID of
  // 0 is kept.
  if (!hasId) m.dwID = NewMacroIdFor(TheMacroList());
  return m;
}

// ---- The macro folder ------------------------------------------------------------------------

json CreatedJson(const MacroChange& c) {
  // The JSON printed for a created or imported macro: its folder name, its record ID and the
  // written file.
  return {{"name", c.name}, {"dwID", c.macro.dwID}, {"file", c.file.string()}};
}

// What a change of the macro folder printed: the created macro, the refusal, or the write error.
int Report(CliContext& ctx, const MacroChange& c, bool printCreated) {
  // Done prints the created macro only when asked. delete passes false and prints nothing on
  // success.
  switch (c.result) {
    case MacroChange::Result::Done:
      if (printCreated) ctx.out << JsonText(CreatedJson(c)) << "\n";
      return 0;
    // The macro pages refuse an empty name without a word; the command line says why.
    case MacroChange::Result::Refused:
      // An empty text stands for the empty-name refusal, whose reason MacroNameProblem("")
      // supplies.
      return Refuse(ctx, c.text.empty() ? *MacroNameProblem("") : c.text);
    case MacroChange::Result::WriteFailed:
      ctx.err << "varnelctl: cannot write " << c.text << ": " << std::strerror(c.error) << "\n";
      return 1;
  }
  // Reached only for a result value outside the three cases above.
  return 1;
}

// The macro of a name in the scanned folder; nullopt (with the reason on err) when none.
std::optional<MacroFolderView::Item> FindMacro(const MacroFolderView& v, const std::string& name,
                                               std::ostream& err) {
  // Find returns either the item or a reason string; the reason is printed and no item is
  // returned.
  const auto found = v.Find(name);
  if (const auto* reason = std::get_if<std::string>(&found)) {
    err << "varnelctl: " << *reason << "\n";
    return std::nullopt;
  }
  return std::get<MacroFolderView::Item>(found);
}

// ---- Commands on a macro folder (ordinary or recoil) ------------------------------------------

int CmdList(CliContext& ctx, MacroKind kind) {
  // Lists every macro of the scanned tree. A node whose ID has no record in the list still
  // appears, with an empty szName and 0 actions.
  Session session(ctx.g);
  if (!session.Load(ctx.err)) return 1;
  const MacroFolderView s = MacroFolderView::Scan(kind);
  json macros = json::array();
  for (MacroTreeModel::Item item : s.Tree().Macros()) {
    const auto* node = s.Tree().Get(item);
    const auto m = s.List().Get(node->id);
    macros.push_back({{"name", node->name},
                      {"group", s.GroupOf(item)},
                      {"dwID", node->id},
                      {"szName", m ? MacroName(*m) : std::string()},
                      {"actions", m ? MacroActionCount(*m) : 0}});
  }
  // The scanned folder's path is printed next to the macros, so the reader sees which folder was
  // listed.
  ctx.out << JsonText(json{{"folder", s.Folder().string()}, {"macros", std::move(macros)}}) << "\n";
  return 0;
}

int CmdShow(CliContext& ctx, MacroKind kind, const std::string& name) {
  Session session(ctx.g);
  if (!session.Load(ctx.err)) return 1;
  const MacroFolderView s = MacroFolderView::Scan(kind);
  const auto item = FindMacro(s, name, ctx.err);
  if (!item) return 1;
  // The tree and the list are consulted separately. If the tree's ID has no record, the command
  // ends with exit 1 without printing.
  const auto m = s.List().Get(s.Tree().Get(*item)->id);
  if (!m) return 1;
  json j = RecordJson(*m);
  // name and group are added after the record fields. RecordFromJson skips both, so the output of
  // show can be fed to encode.
  j["name"] = s.Tree().Get(*item)->name;
  j["group"] = s.GroupOf(*item);
  ctx.out << JsonText(j) << "\n";
  return 0;
}

// Creates an empty macro under the typed name and prints it as JSON.
int CmdNew(CliContext& ctx, MacroKind kind, const std::string& typed) {
  Session session(ctx.g);
  if (!session.Load(ctx.err)) return 1;
  // The lock is taken before the scan and kept in a local until return. A failed lock is exit 1,
  // before the folder is read.
  const auto lock = LockDataFolder(ctx);
  if (!lock) return 1;
  MacroFolderView s = MacroFolderView::Scan(kind);
  return Report(ctx, s.CreateEmpty(typed), true);
}

// Creates a recoil macro from the shot numbers and prints it.
int CmdGenerate(CliContext& ctx, const std::string& typed, const RecoilShots& shots) {
  // Without --continuous the limit is kRecoilMaxShots. The parser checked only the larger
  // continuous limit, so 60 shots passes parsing and is refused here with exit 2.
  if (!shots.continuous && shots.shots > kRecoilMaxShots) {
    ctx.err << "varnelctl: --shots: at most " << kRecoilMaxShots << " shots without --continuous\n";
    return 2;
  }
  Session session(ctx.g);
  if (!session.Load(ctx.err)) return 1;
  const auto lock = LockDataFolder(ctx);
  if (!lock) return 1;
  MacroFolderView s = MacroFolderView::Scan(MacroKind::Recoil);
  return Report(ctx, s.Generate(typed, shots), true);
}

int CmdDelete(CliContext& ctx, MacroKind kind, const std::string& name) {
  // The current profile of the store: a macro one of its keys calls is not deleted.
  ProfileStoreRun run(ctx);
  if (!run.OpenForWrite()) return 1;
  MacroFolderView s = MacroFolderView::Scan(kind);
  const ProfileRecord* current = run.list.Current();
  // Delete calls the veto with the IDs it would remove. The current profile and the kind are
  // captured by value.
  return Report(ctx, s.Delete(name, [current, kind](std::span<const uint32_t> ids) {
                  return MacroDeleteVeto(current, kind, ids);
                }),
                false);
}

int CmdImport(CliContext& ctx, MacroKind kind, const fs::path& file,
              const std::string& nameOption) {
  Session session(ctx.g);
  if (!session.Load(ctx.err)) return 1;
  const auto lock = LockDataFolder(ctx);
  if (!lock) return 1;
  // The macro takes the file's title (everything before the last "."), unless --name is given.
  std::string name = nameOption;
  if (name.empty()) {
    name = file.filename().string();
    // Example: "shot.v2.mcf" becomes "shot.v2", and a file name without a dot is used whole.
    if (const size_t dot = name.rfind('.'); dot != std::string::npos) name.resize(dot);
  }
  MacroFolderView s = MacroFolderView::Scan(kind);
  bool nameRefused = false;
  // Import tells through nameRefused whether the refusal concerned the name, so the --name hint is
  // appended only then.
  MacroChange c = s.Import(file, name, &nameRefused);
  if (nameRefused) c.text += " Give the macro another name with --name.";
  return Report(ctx, c, true);
}

// Writes one macro of the folder to a file, under a fresh ID.
int CmdExport(CliContext& ctx, MacroKind kind, const std::string& name, const fs::path& file) {
  Session session(ctx.g);
  if (!session.Load(ctx.err)) return 1;
  const MacroFolderView s = MacroFolderView::Scan(kind);
  const auto item = FindMacro(s, name, ctx.err);
  if (!item) return 1;
  auto m = s.List().Get(s.Tree().Get(*item)->id);
  if (!m) return 1;
  // The written record gets an ID that is new to the scanned list.
  m->dwID = NewMacroIdFor(s.List());
  // A Mid of 0 keeps the record's own byMid. Any other Mid is narrowed to 8 bits.
  if (gVar.nMid != 0) m->byMid = static_cast<uint8_t>(gVar.nMid);
  // Never a missing folder, the data folder's own files or an existing file without a yes.
  if (auto problem = ExportTargetProblem(file, kMacroPageCaption)) return Refuse(ctx, *problem);
  // The message uses whatever errno holds after save_macro_to_file_mcb returns false.
  if (!save_macro_to_file_mcb(file, *m)) {
    ctx.err << "varnelctl: cannot write " << file.string() << ": " << std::strerror(errno) << "\n";
    return 1;
  }
  return 0;
}

// Needs no session: it reads the file and prints its record.
int CmdDecode(CliContext& ctx, const fs::path& file) {
  int error = 0;
  // The read reports an errno-style code through error. That code is used only when no bytes come
  // back.
  const auto bytes = ReadMacroFileBytes(file, &error);
  if (!bytes) {
    ctx.err << "varnelctl: cannot read " << file.string() << ": " << std::strerror(error) << "\n";
    return 1;
  }
  // Decoding itself is not checked. A magic other than kMacroMagic in the decoded record is what
  // marks the file as not a macro.
  const StMacro m = MacroFromFileBytes(*bytes);
  if (m.dwMagic != kMacroMagic) {
    ctx.err << "varnelctl: " << file.string() << ": This is not a valid macro file.\n";
    return 1;
  }
  ctx.out << JsonText(RecordJson(m)) << "\n";
  return 0;
}

// Builds a record from JSON text and writes it as a macro file, without loading any configuration.
int CmdEncode(CliContext& ctx, const std::string& arg, const fs::path& file) {
  // No configuration is loaded: the questions are answered from --yes here.
  ConsoleUiPort ui(ctx.g.yes);
  // The scope keeps this port active for the whole command, including ExportTargetProblem's
  // question about an existing file.
  ScopedUiPort scope(ui);
  std::string text = arg;
  // "@rec.json" reads rec.json whole in binary mode, and an unreadable file is exit 2. Any other
  // text is taken as the JSON itself.
  if (arg.starts_with('@')) {
    std::ifstream in(arg.substr(1), std::ios::binary);
    if (!in) {
      ctx.err << "varnelctl: cannot read " << arg.substr(1) << "\n";
      return 2;
    }
    std::ostringstream buf;
    buf << in.rdbuf();
    text = buf.str();
  }
  StMacro m;
  try {
    // A parse error and a record error are both exit 2. The target is checked only after the
    // record is valid, so nothing is written for a bad record.
    m = RecordFromJson(json::parse(text));
  } catch (const json::parse_error& e) {
    ctx.err << "varnelctl: the macro is not valid JSON: " << e.what() << "\n";
    return 2;
  } catch (const RecordJsonError& e) {
    ctx.err << "varnelctl: bad macro: " << e.what() << "\n";
    return 2;
  }
  // The same target checks as export: a refused target is exit 1, before anything is written.
  if (auto problem = ExportTargetProblem(file, kMacroPageCaption)) return Refuse(ctx, *problem);
  if (!save_macro_to_file_mcb(file, m)) {
    ctx.err << "varnelctl: cannot write " << file.string() << ": " << std::strerror(errno) << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

namespace {

// The commands both macro folders have: list, show, new, delete, import, export.
struct FolderArgs {
  // One struct serves every subcommand of a group. Only the subcommand that runs fills it, and
  // each callback reads only the fields its own options set.
  std::string name;
  std::string newName;
  fs::path file;
  // Read only by recoil generate; the other commands leave it at its defaults.
  RecoilShots shots;
};

struct FolderGroup {
  CLI::App* group;
  // CLI11 keeps pointers to the option targets; they live as long as the parser.
  std::shared_ptr<FolderArgs> args;
};

// Builds list, show, new, delete, import and export under "macro" or "recoil". It returns the
// group and the shared arguments so the caller can add kind-specific commands that write to the
// same targets.
FolderGroup AddFolderCommands(CLI::App& app, CliContext& ctx, MacroKind kind,
                              const std::string& help) {
  // The group's name follows the kind: "macro" for ordinary macros, "recoil" for recoil macros.
  auto* group = app.add_subcommand(kind == MacroKind::Macro ? "macro" : "recoil", help);
  group->require_subcommand(1);
  auto args = std::make_shared<FolderArgs>();
  const bool recoil = kind == MacroKind::Recoil;
  const std::string what = recoil ? "recoil macro" : "macro";
  // The extension is used only in help texts here.
  const std::string ext = MacroExtension(kind);

  auto* list = group->add_subcommand(
      "list", "list the " + what + "s as JSON (name, group, dwID, szName)");
  list->callback([&ctx, kind] { ctx.rc = CmdList(ctx, kind); });

  const std::string nameHelp =
      what + " name (file name without " + ext + "; Group/Name inside groups)";
  auto* show = group->add_subcommand("show", "print one " + what + " record as JSON");
  show->add_option("NAME", args->name, nameHelp)->required();
  show->callback([&ctx, kind, args] { ctx.rc = CmdShow(ctx, kind, args->name); });

  auto* create = group->add_subcommand(
      "new", "create an empty " + what + " in the " + (recoil ? "recoil" : "macro") + " folder");
  create->add_option("NAME", args->name, "name of the new " + what)->required();
  create->callback([&ctx, kind, args] { ctx.rc = CmdNew(ctx, kind, args->name); });

  auto* del = group->add_subcommand("delete", "delete a " + what + " file");
  del->add_option("NAME", args->name, nameHelp)->required();
  del->callback([&ctx, kind, args] { ctx.rc = CmdDelete(ctx, kind, args->name); });

  auto* import = group->add_subcommand(
      "import", "import an " + ext + " file (named after the file, new dwID)");
  import->add_option("FILE", args->file, ext + " file")->required();
  import->add_option("--name", args->newName, "name for the imported " + what);
  import->callback(
      [&ctx, kind, args] { ctx.rc = CmdImport(ctx, kind, args->file, args->newName); });

  auto* exp = group->add_subcommand(
      "export", "write a " + what + " to an " + ext +
                    " file (new dwID, byMid set to Mid when Mid is not 0); the folder must exist, "
                    "the data folder's own files are never written and an existing file is "
                    "replaced only with --yes");
  exp->add_option("NAME", args->name, nameHelp)->required();
  exp->add_option("FILE", args->file, "file to write")->required();
  exp->callback([&ctx, kind, args] { ctx.rc = CmdExport(ctx, kind, args->name, args->file); });
  return {group, args};
}

}  // namespace

// Adds the common macro commands plus decode and encode. decode and encode reuse the group's file
// target.
void AddMacroCommands(CLI::App& app, CliContext& ctx) {
  // Plain variables, not a structured binding: lambdas capture them (clang refuses bindings).
  const FolderGroup folder = AddFolderCommands(
      app, ctx, MacroKind::Macro,
      "macros of the macro folder (Mac, or Mac<Mid>, in the data folder) and .mcf files");
  CLI::App* macro = folder.group;
  const std::shared_ptr<FolderArgs> args = folder.args;

  // The JSON text has its own shared target, kept alive by the encode callback's capture.
  auto jsonText = std::make_shared<std::string>();
  auto* decode = macro->add_subcommand(
      "decode", "print the record of a macro file (encoded, legacy or plain) as JSON");
  decode->add_option("FILE", args->file, "macro file (.mcf or .mcb)")->required();
  decode->callback([&ctx, args] { ctx.rc = CmdDecode(ctx, args->file); });

  auto* encode = macro->add_subcommand(
      "encode",
      "write a macro record given as JSON to an encoded macro file. Fields as `macro decode` "
      "prints them (dwID, dwFlags, dwRecDelay, dwLoopMode, szName, Macro_Buffer_ID, byMid, "
      "wLoopCount, actions [{wCode, wState, dwDelay}]); numbers may be \"0x…\" hex strings, "
      "missing fields are 0, a missing dwID gets a new ID, szName is cut to 39 characters; "
      "bits 31 and 30 of dwFlags are cleared as on every write");
  encode->add_option("JSON", *jsonText, "the record as JSON text, or @FILE to read it from FILE")
      ->required();
  encode->add_option("FILE", args->file, "macro file to write")->required();
  encode->callback([&ctx, args, jsonText] { ctx.rc = CmdEncode(ctx, *jsonText, args->file); });
}

void AddRecoilCommands(CLI::App& app, CliContext& ctx) {
  const FolderGroup folder = AddFolderCommands(
      app, ctx, MacroKind::Recoil,
      "recoil macros of the recoil folder (BMac, or BMac<Mid>, in the data folder) and .mcb files");
  CLI::App* recoil = folder.group;
  const std::shared_ptr<FolderArgs> args = folder.args;

  // Generate exists only under recoil.
  auto* generate = recoil->add_subcommand(
      "generate",
      "create a recoil macro from numbers: per shot the fire button held for --hold ms, then a "
      "move of --step down followed by --interval ms; at most 56 shots (85 with --continuous), "
      "a hold time or interval below 1 and a step below 0 become 10");
  generate->add_option("NAME", args->name, "name of the new recoil macro")->required();
  // A reference into the shared arguments, so these options write straight into the struct that
  // the callback later reads.
  RecoilShots& shots = args->shots;
  // Set before add_option so that capture_default_str shows 10 as the default.
  shots.shots = 10;
  // On the command line a number outside the generator's limits is bad usage, not cut silently.
  generate->add_option("--shots", shots.shots, "number of shots (1 … 56, 85 with --continuous)")
      ->check(CLI::Range(1, kRecoilMaxShotsContinuous))
      ->capture_default_str();
  generate->add_option("--hold", shots.holdMs, "fire-button hold time, ms (1 … 65535)")
      ->check(CLI::Range(1, 65535))
      ->capture_default_str();
  generate->add_option("--interval", shots.intervalMs, "pause after each move, ms (1 … 65535)")
      ->check(CLI::Range(1, 65535))
      ->capture_default_str();
  generate->add_option("--step", shots.step, "pointer move down per shot (0 … 127)")
      ->check(CLI::Range(0, 127))
      ->capture_default_str();
  generate->add_flag("--continuous", shots.continuous,
                     "continuous fire: the button is pressed once, before the first shot");
  // The whole RecoilShots is passed on. The per-mode shot limit is enforced in CmdGenerate, not by
  // the parser.
  generate->callback([&ctx, args] { ctx.rc = CmdGenerate(ctx, args->name, args->shots); });
}

}  // namespace varnel::cli
