#pragma once
// Macro folders and files: where .mcf / .mcb files live, how they are written (whole, through a
// temporary file), copied and scanned into the lists and the macro tree, and the start-up scan.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "macro/MacroList.h"
#include "macro/StMacro.h"

namespace varnel {

enum class MacroKind {
  Macro,   // ordinary macro: .mcf, MacroList
  Recoil,  // recoil macro: .mcb, BulletList
};

const char* MacroExtension(MacroKind kind);  // ".mcf" / ".mcb"
MacroList& ListOf(MacroKind kind);

// ---- Folders ---------------------------------------------------------------------------------

// "Mac" (or "BMac") below the data folder, followed by the decimal model id when mid > 0. An
// existing folder whose name differs only in case is used.
std::filesystem::path MacroFolder(const std::filesystem::path& dataDir, int32_t mid,
                                  MacroKind kind = MacroKind::Macro);
std::filesystem::path OrgMacFolder(const std::filesystem::path& dataDir);
// The same for the loaded configuration (gVar.dataDir, gVar.nMid).
std::filesystem::path MacroFolder(MacroKind kind = MacroKind::Macro);

// ---- Names -----------------------------------------------------------------------------------

// A name taken from the user or from a file that becomes one file or folder name of a folder. A
// name that is empty, "." or "..", or holds a path separator ('/' or '\\') or a control character
// (C0, DEL or C1) would not name one entry of that folder, and one that is not valid UTF-8 could
// not be shown: the reason, naming the thing as `what` ("macro", "profile"), or nullopt for a
// usable name.
std::optional<std::string> FolderEntryNameProblem(std::string_view name, std::string_view what);
// The name as a message shows it: each control character as '?'.
std::string NameForMessage(std::string_view name);
// A macro or group name in a macro folder: FolderEntryNameProblem(name, "macro").
std::optional<std::string> MacroNameProblem(std::string_view name);
// The name made usable: separators and control characters become '_', "." and ".." become "_",
// an empty name "_".
std::string NeutraliseMacroName(std::string_view name);

// The editor's rules for a name the user types: empty is refused silently (nullopt, empty
// message); any of / \ ? + = - * & % ! # gives "Invalid name"; otherwise everything from the
// last "." on is cut off. The result also passes MacroNameProblem.
struct MacroNameCheck {
  std::optional<std::string> name;  // the name to use
  std::string message;              // why it was refused (empty: silently)
};
MacroNameCheck ValidateMacroName(std::string_view typed);

// ---- Files -----------------------------------------------------------------------------------

// Creates every missing folder of the path's directory part, level by level. Logs
// "MakeSureFolderExist: create dir %s, err=0x%x" and fails at the first that cannot be created.
bool MakeSureFolderExist(const std::filesystem::path& path);

// Opens a file for reading and writing, emptied or created (create-always). When its folder is
// missing the folder chain is created and the open retried once. -1 (and the log line
// "MyCreateFile: %s, error=0x%x") on failure; the caller closes the descriptor.
int MyCreateFile(const std::filesystem::path& path);

// Writes the record encoded, with the dirty bits 31 and 30 of dwFlags cleared. The bytes go to a
// temporary file in the same folder that then replaces the target, so a failed write keeps the
// old file. Logs "save_macro_to_file_mcb: CreateFile err=0x%x, %s" or
// "save_macro_to_file_mcb: WriteFile err=0x%x".
bool save_macro_to_file_mcb(const std::filesystem::path& path, const StMacro& m);

// Copies one macro file: reads and decodes 1,480 bytes of source; with setModel and a nonzero
// model id the record gets byMid = mid, otherwise a macro of another model is skipped (true).
// A source that is no macro record is not copied (false). Logs "MyCopyFile: %s, error=0x%x".
bool MyCopyFile(const std::filesystem::path& target, const std::filesystem::path& source,
                bool setModel);

// Reads at most 1,480 bytes of a file; nullopt (errno in *error) when it cannot be opened or read.
std::optional<std::vector<uint8_t>> ReadMacroFileBytes(const std::filesystem::path& path,
                                                       int* error = nullptr);

// ---- Macro tree ------------------------------------------------------------------------------

// The macro tree as the editor and the macro picker show it: groups (folders) and macros (files),
// each under a parent item. The widgets mirror this model.
class MacroTreeModel {
 public:
  using Item = int;
  static constexpr Item kRoot = -1;

  struct Node {
    Item parent = kRoot;
    std::string name;  // file name without extension, or the group's folder name
    bool isGroup = false;
    uint32_t id = 0;                  // macros: the record's ID
    std::filesystem::path picture;    // groups: the group's PNG
  };

  Item AddGroup(Item parent, std::string name, std::filesystem::path picture);
  Item AddMacro(Item parent, std::string name, uint32_t id);
  const Node* Get(Item item) const;
  std::vector<Item> Children(Item parent) const;
  std::vector<Item> Macros() const;  // every macro item, in insertion order
  // "Group\\Sub\\" for an item, from its ancestors (empty at the root level).
  std::string GroupPath(Item item, char separator = '\\') const;
  size_t Size() const { return m_nodes.size(); }

 private:
  std::vector<Node> m_nodes;
};

// The path of a tree item: the macro folder, each ancestor group's name (outermost first, at
// most 20 levels), then "name.mcf" (or ".mcb") for a macro, or the name for a group.
std::optional<std::filesystem::path> TreeItem_To_FilePath(const MacroTreeModel& tree,
                                                          MacroTreeModel::Item item,
                                                          const std::filesystem::path& folder,
                                                          MacroKind kind = MacroKind::Macro);

// Writes the macro behind a tree item when bit 31 or 30 of its dwFlags is set (both cleared in
// the list's record first). Groups are not written. False when the item, its path or its record
// is missing or the write failed.
bool Flush_Dirty_Macro(const MacroTreeModel& tree, MacroTreeModel::Item item,
                       const std::filesystem::path& folder, MacroKind kind = MacroKind::Macro);

// ---- Scans -----------------------------------------------------------------------------------

// Whether the scans read sub-folders as macro groups: [OPT] MacroDir = 1, and a folder name that
// does not start with "." or "$". A writer that puts macros into a sub-folder asks this first, so
// that they are found again at the next start.
bool IsScannedGroupFolder(std::string_view name);

// Scans a macro folder: sub-folders not starting with "." or "$" are groups (with MacroDir = 1:
// a tree item, and scanned when recurse is set); files whose extension begins with "mcf" (or
// "mcb") are read, taken plain or decoded, and accepted when the magic matches and (ordinary
// macros) no mouse-button code outside MacroHasMsKey is used. Accepted records get a fresh ID
// with bit 30 set when newIds is set, go into the kind's list when addToList is set, and into the
// tree (named after the file) when a tree is given. Returns the number of accepted records.
int load_macro_folder(const std::filesystem::path& folder, MacroTreeModel* tree,
                      MacroTreeModel::Item parent, bool recurse, bool addToList, bool newIds,
                      MacroKind kind = MacroKind::Macro);

// The per-file rule of the scan on bytes already read: the record, or nullopt when it is refused.
std::optional<StMacro> AcceptScannedMacro(std::span<const uint8_t> bytes, MacroKind kind,
                                          uint32_t msKeyMask);
// The per-file step of the scan on the bytes read from a file of that title (its name without the
// extension): a record AcceptScannedMacro accepts is handled as load_macro_folder describes
// (fresh ID, list, tree item under parent). Whether it was taken.
bool TakeScannedMacro(std::span<const uint8_t> bytes, std::string title, MacroTreeModel* tree,
                      MacroTreeModel::Item parent, bool addToList, bool newIds, MacroKind kind);

// Start-up: the preset folder "OrgMac" (.mcf into MacroList, .mcb into BulletList, each decoded
// and kept when the magic matches), then the macro folder into MacroList and the recoil folder
// into BulletList (load_macro_folder with its groups). Installs the macro names for the
// key-function texts. Returns the number of ordinary macros loaded.
int LoadMacrosAtStartup();

// ---- Import ----------------------------------------------------------------------------------

// A macro file the user imports: read exactly 1,480 bytes, decode (recoil files may also be
// plain), then the magic, the mouse-key rule (ordinary macros) and the model byte are checked.
// Either the record (its name and ID still those of the file) or the message to show:
// "Open macro file failed. error=0x%x", "Read macro file failed. error=0x%x",
// "This is not a valid macro file.", "This macro contains unsupported key.",
// "This macro is unsupported.".
std::variant<StMacro, std::string> ReadMacroForImport(const std::filesystem::path& file,
                                                      MacroKind kind);
std::variant<StMacro, std::string> CheckMacroForImport(std::span<const uint8_t> bytes,
                                                       MacroKind kind);

}  // namespace varnel
