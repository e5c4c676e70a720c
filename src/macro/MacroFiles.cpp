/*
 * Places macro files under the data folder per model, checks names, reads and writes single macro
 * records, and keeps the macro tree of groups and macros together with its mapping to file paths.
 * Writes go through save_macro_to_file_mcb, which strips the dirty bits; Flush_Dirty_Macro and
 * MyCopyFile both end there. The scans (load_macro_folder → TakeScannedMacro → AcceptScannedMacro)
 * fill the two shared lists that ListOf picks, and optionally a tree. They read the configuration
 * in gVar (data folder, model id, MacroDir, mouse-key mask) at each call. LoadMacrosAtStartup
 * clears both lists first, then loads OrgMac, then the macro and recoil folders, and only then
 * installs the name sources.
 */
#include "macro/MacroFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "config/AppConfig.h"
#include "platform/FileUtil.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"

namespace varnel {

namespace fs = std::filesystem;

// Only MacroKind::Macro gets ".mcf"; every other kind gets ".mcb".
const char* MacroExtension(MacroKind kind) { return kind == MacroKind::Macro ? ".mcf" : ".mcb"; }

// The same two shared lists are used by the flush, the scans and the start-up load, so a change
// through one of them is seen by the others.
MacroList& ListOf(MacroKind kind) {
  return kind == MacroKind::Macro ? TheMacroList() : TheBulletList();
}

namespace {

// Windows paths of this design are limited to 259 characters; folders this long are not scanned.
constexpr size_t kMaxPathChars = 259;
// load_macro_folder returns 0 without listing a folder whose path counts more than 256 characters;
// each entry inside is then held to 259 on its own.
constexpr size_t kMaxScanFolderChars = 256;
// TreeItem_To_FilePath gives up beyond this many ancestor groups, which also ends the walk if
// parent links ever form a cycle.
constexpr size_t kMaxGroupLevels = 20;

// Counts the bytes whose top two bits are not 10, so each UTF-8 sequence counts once: "é" (0xC3
// 0xA9) counts as 1 character.
size_t CharCount(const fs::path& p) {
  const std::string s = p.string();
  return static_cast<size_t>(
      std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<uint8_t>(c) & 0xC0) != 0x80; }));
}

// Only A–Z are folded; bytes of multi-byte characters pass through unchanged, so non-ASCII letters
// still compare by case.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// When neither name is less after folding, they are equal ignoring case, and plain byte order
// breaks the tie. "ABC" sorts before "abc" because 0x41 < 0x61, which keeps the sort a strict
// order with a fixed result.
bool LessNoCase(const std::string& a, const std::string& b) {
  const auto r = std::lexicographical_compare(
      a.begin(), a.end(), b.begin(), b.end(),
      [](char x, char y) { return LowerAscii(x) < LowerAscii(y); });
  if (r) return true;
  const bool equalNoCase = !std::lexicographical_compare(
      b.begin(), b.end(), a.begin(), a.end(),
      [](char x, char y) { return LowerAscii(x) < LowerAscii(y); });
  return equalNoCase && a < b;
}

// The name's extension (after its last '.') begins with ext ("mcf" / "mcb"), in lower case.
bool HasMacroExtension(const std::string& name, std::string_view ext) {
  // starts_with lets "x.mcfold" match "mcf", while "X.MCF" does not match. A name without a dot
  // never matches.
  const size_t dot = name.rfind('.');
  return dot != std::string::npos && std::string_view(name).substr(dot + 1).starts_with(ext);
}

// Cuts at the last dot only: "a.b.mcf" gives "a.b", and a name without a dot stays whole.
std::string Title(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// isFile is set only for non-folders, so both flags stay false for other entries or when the
// status query fails; such entries are skipped by the scans.
struct DirEntry {
  std::string name;
  fs::path path;
  bool isDir = false;
  bool isFile = false;
};

// The entries of a folder sorted by name, without regard to case.
std::vector<DirEntry> ListFolder(const fs::path& folder) {
  std::vector<DirEntry> entries;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  // An unreadable folder gives an empty list, and an error during iteration keeps the entries
  // found so far.
  if (ec) return entries;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    DirEntry e;
    e.path = it->path();
    e.name = e.path.filename().string();
    std::error_code sec;
    e.isDir = it->is_directory(sec);
    e.isFile = !e.isDir && it->is_regular_file(sec);
    entries.push_back(std::move(e));
  }
  // Sorting makes the scan order, and so the order of list entries and tree items, independent of
  // the order the file system lists entries.
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return LessNoCase(a.name, b.name); });
  return entries;
}

}  // namespace

// ---- Folders ---------------------------------------------------------------------------------

fs::path MacroFolder(const fs::path& dataDir, int32_t mid, MacroKind kind) {
  // Model 3 gives "Mac3" or "BMac3"; a model id of 0 or below gives plain "Mac" or "BMac".
  std::string name = kind == MacroKind::Macro ? "Mac" : "BMac";
  if (mid > 0) name += std::to_string(mid);
  return ResolvePath(dataDir, name);
}

fs::path OrgMacFolder(const fs::path& dataDir) { return ResolvePath(dataDir, "OrgMac"); }

// Reads gVar at each call, so the folder follows whichever configuration is loaded at that time.
fs::path MacroFolder(MacroKind kind) { return MacroFolder(gVar.dataDir, gVar.nMid, kind); }

// ---- Names -----------------------------------------------------------------------------------

namespace {

// Bytes of the control character at name[i] (C0 and DEL: 1; C1, U+0080 … U+009F in UTF-8: 2),
// 0 when there is none.
size_t ControlAt(std::string_view name, size_t i) {
  // The caller keeps i below name.size(). 0xC2 followed by 0x80–0x9F is a C1 control in UTF-8,
  // while 0xC2 as the last byte is not treated as one here.
  const auto c = static_cast<uint8_t>(name[i]);
  if (c < 0x20 || c == 0x7F) return 1;
  if (c == 0xC2 && i + 1 < name.size()) {
    const auto next = static_cast<uint8_t>(name[i + 1]);
    if (next >= 0x80 && next <= 0x9F) return 2;
  }
  return 0;
}

// The name with each control character (of one or two bytes) as one mark; *control tells
// whether there was one.
std::string ReplaceControls(std::string_view name, char mark, bool* control) {
  std::string out;
  *control = false;
  // Advancing by n turns a two-byte C1 control into a single mark: "a\xC2\x85b" becomes "a?b".
  for (size_t i = 0; i < name.size();) {
    if (const size_t n = ControlAt(name, i)) {
      *control = true;
      out += mark;
      i += n;
    } else {
      out += name[i++];
    }
  }
  return out;
}

}  // namespace

std::string NameForMessage(std::string_view name) {
  bool control = false;
  return ReplaceControls(name, '?', &control);
}

std::optional<std::string> FolderEntryNameProblem(std::string_view name, std::string_view what) {
  // The checks run in order and the first one found is reported. The message shows the name with
  // its controls as '?', so no raw control character reaches the text.
  if (name.empty()) return "A " + std::string(what) + " name must not be empty.";
  bool control = false;
  const std::string message = "The name \"" + ReplaceControls(name, '?', &control) +
                              "\" cannot be used for a " + std::string(what) + ": ";
  if (name == "." || name == "..") return message + "it names a folder, not an entry of its own.";
  if (name.find_first_of("/\\") != std::string_view::npos)
    return message + "it holds a path separator ('/' or '\\').";
  if (control) return message + "it holds a control character.";
  if (!IsValidUtf8(name)) return message + "it is not valid UTF-8 text.";
  return std::nullopt;
}

std::optional<std::string> MacroNameProblem(std::string_view name) {
  return FolderEntryNameProblem(name, "macro");
}

std::string NeutraliseMacroName(std::string_view name) {
  // Unlike FolderEntryNameProblem, UTF-8 validity is not checked here, and "..." is kept as it is.
  // "a/b" becomes "a_b".
  if (name.empty() || name == "." || name == "..") return "_";
  bool control = false;
  std::string out = ReplaceControls(name, '_', &control);
  std::replace(out.begin(), out.end(), '/', '_');
  std::replace(out.begin(), out.end(), '\\', '_');
  return out;
}

MacroNameCheck ValidateMacroName(std::string_view typed) {
  MacroNameCheck r;
  if (typed.empty()) return r;
  // The character check runs on the typed text before the extension is cut, so "a-b.txt" is
  // refused even though "-" sits in the part being kept.
  if (typed.find_first_of("/\\?+=-*&%!#") != std::string_view::npos) {
    r.message = "Invalid name";
    return r;
  }
  std::string name(typed);
  // "my.macro.mcf" keeps "my.macro". ".mcf" leaves nothing and is refused silently. "..." leaves
  // "..", which MacroNameProblem refuses as a folder name.
  if (const size_t dot = name.rfind('.'); dot != std::string::npos) name.resize(dot);
  if (name.empty()) return r;
  if (auto problem = MacroNameProblem(name)) {
    r.message = std::move(*problem);
    return r;
  }
  r.name = std::move(name);
  return r;
}

// ---- Files -----------------------------------------------------------------------------------

bool MakeSureFolderExist(const fs::path& path) {
  // Only the parent folders are created; the returned folder is the one that failed, logged with
  // errno as the attempt left it.
  if (const auto failed = CreateMissingFolders(path.parent_path())) {
    LogPrint("MakeSureFolderExist: create dir %s, err=0x%x", failed->c_str(),
             static_cast<unsigned>(errno));
    return false;
  }
  return true;
}

int MyCreateFile(const fs::path& path) {
  int fd = OpenFileForWrite(path);
  // The retry happens only for ENOENT, the error a missing folder gives; any other open failure is
  // returned at once.
  if (fd < 0 && errno == ENOENT && MakeSureFolderExist(path)) fd = OpenFileForWrite(path);
  if (fd < 0) {
    // errno is saved around LogPrint so the caller sees the open's error and not one the logging
    // may leave.
    const int err = errno;
    LogPrint("MyCreateFile: %s, error=0x%x", path.c_str(), static_cast<unsigned>(err));
    errno = err;
  }
  return fd;
}

bool save_macro_to_file_mcb(const fs::path& path, const StMacro& m) {
  // Works on a copy, so the caller's record keeps its dirty bits while the file never stores them.
  StMacro copy = m;
  copy.dwFlags &= ~kMacroDirtyBits;
  const MacroBytes bytes = encode_stmacro(copy);
  // The file is replaced as a whole (temporary file + rename), so a failed or interrupted write
  // keeps the old macro; missing folders are made first, as MyCreateFile does.
  if (!MakeSureFolderExist(path)) {
    LogPrint("save_macro_to_file_mcb: CreateFile err=0x%x, %s", static_cast<unsigned>(errno),
             path.c_str());
    return false;
  }
  const WriteResult r = WriteFileAtomicEx(path, bytes);
  if (r.ok()) return true;
  // A failure at the create step is logged with the path; all later steps are logged as WriteFile
  // with the error only.
  if (r.step == WriteStep::Create) {
    LogPrint("save_macro_to_file_mcb: CreateFile err=0x%x, %s", static_cast<unsigned>(r.error),
             path.c_str());
  } else {
    LogPrint("save_macro_to_file_mcb: WriteFile err=0x%x", static_cast<unsigned>(r.error));
  }
  return false;
}

std::optional<std::vector<uint8_t>> ReadMacroFileBytes(const fs::path& path, int* error) {
  // The buffer holds one record, so a longer file is read only up to that size. The bytes are then
  // trimmed to what was actually read, and a read step with error 0 counts as success.
  std::vector<uint8_t> bytes(kMacroRecordSize);
  const ReadResult r = ReadFileStart(path, bytes);
  if (r.step == ReadStep::Open || r.step == ReadStep::NotRegular ||
      (r.step == ReadStep::Read && r.error != 0)) {
    // A folder, FIFO or device has no system error of its own, so it is reported as EINVAL.
    if (error) *error = r.step == ReadStep::NotRegular ? EINVAL : r.error;
    return std::nullopt;
  }
  bytes.resize(r.done);
  if (error) *error = 0;
  return bytes;
}

bool MyCopyFile(const fs::path& target, const fs::path& source, bool setModel) {
  int err = 0;
  const auto bytes = ReadMacroFileBytes(source, &err);
  // A short file that read cleanly is refused here with err still 0, so its log line shows 0x0.
  if (!bytes || bytes->size() < kMacroRecordSize) {
    LogPrint("MyCopyFile: %s, error=0x%x", source.c_str(), static_cast<unsigned>(err));
    return false;
  }
  StMacro m = MacroFromFileBytes(*bytes);
  if (m.dwMagic != kMacroMagic) {
    // Re-encoding something that is no macro would only destroy it.
    LogPrint("MyCopyFile: %s, error=0x%x", source.c_str(), static_cast<unsigned>(EINVAL));
    return false;
  }
  // With nMid 5: a byMid 7 record is skipped when setModel is false, and written with byMid 5 when
  // it is true. A byMid 0 record is copied unchanged. With nMid 0, any nonzero byMid is skipped. A
  // skip returns true so a batch copy carries on.
  if (setModel && gVar.nMid != 0) {
    m.byMid = static_cast<uint8_t>(gVar.nMid);
  } else if (m.byMid != 0 && m.byMid != gVar.nMid) {
    return true;  // a macro of another model is left out
  }
  if (!save_macro_to_file_mcb(target, m)) {
    LogPrint("MyCopyFile: %s, error=0x%x", target.c_str(), static_cast<unsigned>(errno));
    return false;
  }
  return true;
}

// ---- Macro tree ------------------------------------------------------------------------------

MacroTreeModel::Item MacroTreeModel::AddGroup(Item parent, std::string name, fs::path picture) {
  // Items are indexes into m_nodes and nodes are never removed, so an Item stays valid. The parent
  // is not checked.
  Node n;
  n.parent = parent;
  n.name = std::move(name);
  n.isGroup = true;
  n.picture = std::move(picture);
  m_nodes.push_back(std::move(n));
  return static_cast<Item>(m_nodes.size() - 1);
}

MacroTreeModel::Item MacroTreeModel::AddMacro(Item parent, std::string name, uint32_t id) {
  Node n;
  n.parent = parent;
  n.name = std::move(name);
  n.id = id;
  m_nodes.push_back(std::move(n));
  return static_cast<Item>(m_nodes.size() - 1);
}

const MacroTreeModel::Node* MacroTreeModel::Get(Item item) const {
  // kRoot (−1) and any index past the end give nullptr.
  if (item < 0 || static_cast<size_t>(item) >= m_nodes.size()) return nullptr;
  return &m_nodes[static_cast<size_t>(item)];
}

// A linear scan that returns children in insertion order; Children(kRoot) gives the top level.
std::vector<MacroTreeModel::Item> MacroTreeModel::Children(Item parent) const {
  std::vector<Item> items;
  for (size_t i = 0; i < m_nodes.size(); ++i) {
    if (m_nodes[i].parent == parent) items.push_back(static_cast<Item>(i));
  }
  return items;
}

std::vector<MacroTreeModel::Item> MacroTreeModel::Macros() const {
  std::vector<Item> items;
  for (size_t i = 0; i < m_nodes.size(); ++i) {
    if (!m_nodes[i].isGroup) items.push_back(static_cast<Item>(i));
  }
  return items;
}

std::string MacroTreeModel::GroupPath(Item item, char separator) const {
  std::vector<const Node*> groups;
  const Node* n = Get(item);
  // A macro under "Sub" under "Game" gives "Game\\Sub\\". The node-count bound stops a parent
  // cycle, and a missing parent or unknown item ends the path early.
  for (Item p = n ? n->parent : kRoot; p != kRoot && groups.size() <= m_nodes.size();) {
    const Node* g = Get(p);
    if (g == nullptr) break;
    groups.push_back(g);
    p = g->parent;
  }
  std::string path;
  for (auto it = groups.rbegin(); it != groups.rend(); ++it) path += (*it)->name + separator;
  return path;
}

std::optional<fs::path> TreeItem_To_FilePath(const MacroTreeModel& tree, MacroTreeModel::Item item,
                                             const fs::path& folder, MacroKind kind) {
  const MacroTreeModel::Node* node = tree.Get(item);
  if (node == nullptr) return std::nullopt;
  std::vector<const MacroTreeModel::Node*> groups;
  // Unlike GroupPath, a missing parent or too deep a chain gives nullopt, not a partial path.
  // Example: folder/Game/Sub/Fire.mcf.
  for (MacroTreeModel::Item p = node->parent; p != MacroTreeModel::kRoot;) {
    const MacroTreeModel::Node* g = tree.Get(p);
    if (g == nullptr || groups.size() >= kMaxGroupLevels) return std::nullopt;
    groups.push_back(g);
    p = g->parent;
  }
  fs::path path = folder;
  for (auto it = groups.rbegin(); it != groups.rend(); ++it) path /= (*it)->name;
  path /= node->isGroup ? node->name : node->name + MacroExtension(kind);
  return path;
}

bool Flush_Dirty_Macro(const MacroTreeModel& tree, MacroTreeModel::Item item,
                       const fs::path& folder, MacroKind kind) {
  const MacroTreeModel::Node* node = tree.Get(item);
  if (node == nullptr) {
    LogPrint("Flush_Dirty_Macro: pItem=0x%0x(%s) error", static_cast<unsigned>(item), "");
    return false;
  }
  if (node->isGroup) return true;
  const auto path = TreeItem_To_FilePath(tree, item, folder, kind);
  if (!path) {
    LogPrint("Flush_Dirty_Macro: TreeItem_To_FilePath failed");
    return false;
  }
  MacroList& list = ListOf(kind);
  std::optional<StMacro> dirty;
  // The list's record is marked clean and copied in one step. A failed Modify is taken as a
  // missing record.
  if (!list.Modify(node->id, [&](StMacro& m) {
        if ((m.dwFlags & kMacroDirtyBits) == 0) return;
        m.dwFlags &= ~kMacroDirtyBits;
        dirty = m;
      })) {
    LogPrint("Flush_Dirty_Macro: pItem=0x%0x(%s) error", static_cast<unsigned>(item),
             node->name.c_str());
    return false;
  }
  // A record without dirty bits is not written and counts as success.
  if (!dirty) return true;
  if (!save_macro_to_file_mcb(*path, *dirty)) {
    LogPrint("Flush_Dirty_Macro: WriteFile err=0x%x, %s", static_cast<unsigned>(errno),
             path->c_str());
    // The record stays marked as changed, so the next save tries again.
    list.Modify(node->id, [](StMacro& m) { m.dwFlags |= kMacroDirtyBits; });
    return false;
  }
  return true;
}

// ---- Scans -----------------------------------------------------------------------------------

std::optional<StMacro> AcceptScannedMacro(std::span<const uint8_t> bytes, MacroKind kind,
                                          uint32_t msKeyMask) {
  const StMacro m = MacroFromFileBytes(bytes);
  if (m.dwMagic != kMacroMagic) return std::nullopt;
  // The mouse-key rule applies only to ordinary macros; recoil records need only the magic.
  if (kind == MacroKind::Macro && MacroHasUnsupportedKey(m, msKeyMask)) return std::nullopt;
  return m;
}

bool IsScannedGroupFolder(std::string_view name) {
  // A sub-folder failing this test is skipped entirely by load_macro_folder, contents included,
  // not merely left ungrouped.
  return gVar.nMacroDir == 1 && !name.empty() && !name.starts_with('.') && !name.starts_with('$');
}

int load_macro_folder(const fs::path& folder, MacroTreeModel* tree, MacroTreeModel::Item parent,
                      bool recurse, bool addToList, bool newIds, MacroKind kind) {
  if (CharCount(folder) > kMaxScanFolderChars) return 0;
  const std::string_view ext = kind == MacroKind::Macro ? "mcf" : "mcb";
  int count = 0;
  for (const DirEntry& e : ListFolder(folder)) {
    if (CharCount(e.path) > kMaxPathChars) continue;
    if (e.isDir) {
      if (!IsScannedGroupFolder(e.name)) continue;
      MacroTreeModel::Item group = parent;
      // Without a tree, a group's contents go under the same parent. The picture is the folder's
      // own name plus ".png" inside it, e.g. Game/Game.png.
      if (tree) group = tree->AddGroup(parent, e.name, ResolvePath(e.path, e.name + ".png"));
      // Without recurse, the group item is still made but its files are not read.
      if (recurse) count += load_macro_folder(e.path, tree, group, recurse, addToList, newIds, kind);
      continue;
    }
    if (!e.isFile || !HasMacroExtension(e.name, ext)) continue;
    const auto bytes = ReadMacroFileBytes(e.path);
    if (!bytes) continue;
    // Only records that TakeScannedMacro took are counted; a refused or unreadable file adds
    // nothing.
    if (TakeScannedMacro(*bytes, Title(e.name), tree, parent, addToList, newIds, kind)) ++count;
  }
  return count;
}

bool TakeScannedMacro(std::span<const uint8_t> bytes, std::string title, MacroTreeModel* tree,
                      MacroTreeModel::Item parent, bool addToList, bool newIds, MacroKind kind) {
  MacroList& list = ListOf(kind);
  auto m = AcceptScannedMacro(bytes, kind, static_cast<uint32_t>(gVar.nMacroHasMsKey));
  if (!m) return false;
  // The new ID is drawn from the target list before Add, and the record is flagged as changed so
  // its new ID gets saved.
  if (newIds) {
    m->dwID = NewMacroIdFor(list);
    m->dwFlags |= kMacroSettingsChanged;
  }
  // A failed Add leaves no tree item. When addToList is false, the tree item carries the file's
  // own ID.
  if (addToList && !list.Add(*m)) return false;
  if (tree) tree->AddMacro(parent, std::move(title), m->dwID);
  return true;
}

int LoadMacrosAtStartup() {
  // Clearing first keeps a repeated call from adding every record twice.
  TheMacroList().Clear();
  TheBulletList().Clear();
  int count = 0;
  // OrgMac is read flat, without groups, and both kinds are decoded there. Only .mcf records that
  // Add accepted are counted.
  for (const DirEntry& e : ListFolder(OrgMacFolder(gVar.dataDir))) {
    if (!e.isFile) continue;
    const bool mcf = HasMacroExtension(e.name, "mcf");
    if (!mcf && !HasMacroExtension(e.name, "mcb")) continue;
    const auto bytes = ReadMacroFileBytes(e.path);
    if (!bytes) continue;
    const StMacro m = DecodeFileBytes(*bytes);
    if (m.dwMagic != kMacroMagic) continue;
    if ((mcf ? TheMacroList() : TheBulletList()).Add(m) && mcf) ++count;
  }
  // Both folders are scanned with no tree, recursing, adding to the lists and keeping the files'
  // IDs; only ordinary macros add to the count.
  for (const MacroKind kind : {MacroKind::Macro, MacroKind::Recoil}) {
    const int n =
        load_macro_folder(MacroFolder(kind), nullptr, MacroTreeModel::kRoot, true, true, false, kind);
    if (kind == MacroKind::Macro) count += n;
  }
  // Runs after both lists are filled, so the names cover every loaded macro.
  InstallMacroNameSources();
  return count;
}

// ---- Import ----------------------------------------------------------------------------------

namespace {

std::string WithError(const char* format, int err) {
  // snprintf cuts anything longer than 95 characters; the formats used here are shorter.
  char buf[96];
  std::snprintf(buf, sizeof buf, format, static_cast<unsigned>(err));
  return buf;
}

}  // namespace

std::variant<StMacro, std::string> CheckMacroForImport(std::span<const uint8_t> bytes,
                                                       MacroKind kind) {
  // Ordinary files are decoded, while recoil files are taken through MacroFromFileBytes.
  const StMacro m = kind == MacroKind::Macro ? DecodeFileBytes(bytes) : MacroFromFileBytes(bytes);
  if (m.dwMagic != kMacroMagic) return std::string("This is not a valid macro file.");
  if (kind == MacroKind::Macro &&
      MacroHasUnsupportedKey(m, static_cast<uint32_t>(gVar.nMacroHasMsKey))) {
    return std::string("This macro contains unsupported key.");
  }
  // The same model rule as MyCopyFile, but here a foreign model is refused rather than skipped.
  if (m.byMid != 0 && m.byMid != gVar.nMid) return std::string("This macro is unsupported.");
  return m;
}

std::variant<StMacro, std::string> ReadMacroForImport(const fs::path& file, MacroKind kind) {
  std::vector<uint8_t> bytes(kMacroRecordSize);
  const ReadResult r = ReadFileStart(file, bytes);
  if (r.step == ReadStep::Open) return WithError("Open macro file failed. error=0x%x", r.error);
  if (r.step == ReadStep::NotRegular) {
    std::string text = file.string();
    return text.append(" is not a file (a folder, FIFO or device); it was not read.");
  }
  // Anything but a clean read is refused, and the check gets the buffer at its full record size,
  // not trimmed as ReadMacroFileBytes trims it.
  if (!r.ok()) return WithError("Read macro file failed. error=0x%x", r.error);
  return CheckMacroForImport(bytes, kind);
}

}  // namespace varnel
