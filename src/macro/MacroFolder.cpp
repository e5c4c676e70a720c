/*
 * Keeps a macro folder, its kind's process-wide list and a tree in step. Scan clears the list and
 * loads the folder into list and tree, and name lookups then go through the tree. New macros from
 * CreateEmpty, Generate and Import pass name checks and then go through StoreNew, which writes the
 * file first and adds to list and tree only when the write succeeds. Delete resolves a name with
 * Find, asks the optional veto, then removes the list record and the file, and each operation
 * answers with a MacroChange.
 */
#include "macro/MacroFolder.h"

#include <cerrno>
#include <optional>
#include <system_error>
#include <vector>

#include "config/KeyNames.h"
#include "macro/MacroList.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"

namespace varnel {

namespace fs = std::filesystem;

namespace {

// Builds the refusal every check returns; name, macro and file keep their defaults, so a refused
// change carries only its reason.
MacroChange Refused(std::string text) {
  MacroChange c;
  c.result = MacroChange::Result::Refused;
  c.text = std::move(text);
  return c;
}

// The clash message comes from the key-name texts; when that lookup gives an empty string, the
// built-in English text is used instead.
std::string SiblingClashText() {
  std::string text = KeyText("tc_macro_msg8");
  return text.empty() ? "This name already exists" : text;
}

// The refusal of a new macro when the kind's list holds kMaxMacros records.
const char* ListFullText(MacroKind kind) {
  return kind == MacroKind::Macro ? "The number of macro is up to the maximum"
                                  : "The number of bullet is up to the maximum";
}

}  // namespace

// Clearing first matters because the list is shared by every view of the same kind, so a rescan
// without it would keep the old records next to the loaded ones.
MacroFolderView MacroFolderView::Scan(MacroKind kind) {
  MacroFolderView v;
  v.m_kind = kind;
  v.m_folder = MacroFolder(kind);
  v.List().Clear();
  load_macro_folder(v.m_folder, &v.m_tree, MacroTreeModel::kRoot, true, true, false, kind);
  return v;
}

// GroupOf's pop_back relies on a nested group path ending in '/', so appending the bare name gives
// e.g. "Guns/Rifle" from "Guns/"; at the top level the path is empty and the result is the name
// alone.
std::string MacroFolderView::QualifiedName(Item item) const {
  std::string name = m_tree.GroupPath(item, '/');
  return name.append(m_tree.Get(item)->name);
}

// Drops the trailing separator, so "Guns/Sub/" becomes "Guns/Sub"; an empty top-level path stays
// empty.
std::string MacroFolderView::GroupOf(Item item) const {
  std::string group = m_tree.GroupPath(item, '/');
  if (!group.empty()) group.pop_back();
  return group;
}

// One pass over every macro: a case-insensitive match of the qualified name returns at once, while
// bare-name matches are collected for the fallback. With "Rifle" at the top level and
// "Guns/Rifle", asking "rifle" returns the top-level one, whose qualified name is "Rifle".
std::variant<MacroFolderView::Item, std::string> MacroFolderView::Find(
    const std::string& name) const {
  std::vector<Item> byName;
  for (Item item : m_tree.Macros()) {
    if (EqualsNoCase(QualifiedName(item), name)) return item;
    if (EqualsNoCase(m_tree.Get(item)->name, name)) byName.push_back(item);
  }
  if (byName.size() == 1) return byName.front();
  // With no candidate the text is e.g. "no macro named Pistol"; with several, each qualified name
  // follows after a space, e.g. "more than one macro is named Pistol: A/Pistol B/Pistol".
  const char* what = m_kind == MacroKind::Macro ? "macro" : "recoil macro";
  std::string text(byName.empty() ? "no " : "more than one ");
  text.append(what).append(byName.empty() ? " named " : " is named ");
  text.append(name);
  if (byName.empty()) return text;
  text.push_back(':');
  for (Item item : byName) text.append(1, ' ').append(QualifiedName(item));
  return text;
}

// Only top-level entries are compared because StoreNew always stores at the root; the file test
// also covers a file on disk with no top-level tree entry. A filesystem error makes exists report
// false through ec.
bool MacroFolderView::NameTaken(const std::string& name) const {
  for (Item item : m_tree.Children(MacroTreeModel::kRoot))
    if (EqualsNoCase(m_tree.Get(item)->name, name)) return true;
  std::error_code ec;
  return fs::exists(ResolvePath(m_folder, name + MacroExtension(m_kind)), ec);
}

// Takes an ID the list does not hold, then writes the file before touching list or tree, so a
// failed write leaves both unchanged; errno is captured right after the save, before building the
// path text.
MacroChange MacroFolderView::StoreNew(const std::string& name, StMacro m) {
  m.dwID = NewMacroIdFor(List());
  const fs::path file = m_folder / (name + MacroExtension(m_kind));
  if (!save_macro_to_file_mcb(file, m)) {
    MacroChange c;
    c.result = MacroChange::Result::WriteFailed;
    c.error = errno;
    c.text = file.string();
    return c;
  }
  // Callers test Full() before reaching this point, through NewName or Import's own check.
  List().Add(m);
  m_tree.AddMacro(MacroTreeModel::kRoot, name, m.dwID);
  MacroChange c;
  c.name = name;
  c.macro = m;
  c.file = file;
  return c;
}

// A refusal comes back already wrapped as a MacroChange, so callers can return it unchanged.
std::variant<std::string, MacroChange> MacroFolderView::NewName(const std::string& typed) const {
  if (List().Full()) return Refused(ListFullText(m_kind));
  const MacroNameCheck check = ValidateMacroName(typed);
  // From here on the checked name is used, not the typed text.
  if (!check.name) return Refused(check.message);
  if (NameTaken(*check.name)) return Refused(SiblingClashText());
  return *check.name;
}

MacroChange MacroFolderView::CreateEmpty(const std::string& typed) {
  auto name = NewName(typed);
  if (auto* refused = std::get_if<MacroChange>(&name)) return *refused;
  const std::string& n = std::get<std::string>(name);
  // A recoil record built with zero shots holds only header fields and no actions; the ID 0 given
  // here is replaced by StoreNew.
  return StoreNew(n, m_kind == MacroKind::Macro ? MakeEmptyMacro(n, 0)
                                                : BuildRecoilMacro(n, 0, RecoilShots{}));
}

MacroChange MacroFolderView::Generate(const std::string& typed, const RecoilShots& shots) {
  // Checked before the name, so an ordinary-macro view refuses without validating anything.
  if (m_kind != MacroKind::Recoil) return Refused("Only recoil macros are generated.");
  auto name = NewName(typed);
  if (auto* refused = std::get_if<MacroChange>(&name)) return *refused;
  const std::string& n = std::get<std::string>(name);
  // The numbers are limited before building, e.g. 100 shots become 56, or 85 with continuous fire.
  return StoreNew(n, BuildRecoilMacro(n, 0, LimitRecoilShots(shots)));
}

MacroChange MacroFolderView::Import(const fs::path& file, const std::string& name,
                                    bool* nameRefused) {
  // Reset on entry, so a caller reusing the flag sees only this call's outcome.
  if (nameRefused) *nameRefused = false;
  if (auto problem = MacroNameProblem(name)) {
    if (nameRefused) *nameRefused = true;
    return Refused(*problem);
  }
  if (NameTaken(name)) return Refused(SiblingClashText());
  // The file is read only after the name checks, and room in the list is tested after the read, so
  // a bad file is reported even when the list is full.
  auto read = ReadMacroForImport(file, m_kind);
  if (auto* message = std::get_if<std::string>(&read)) return Refused(*message);
  if (List().Full()) return Refused(ListFullText(m_kind));
  StMacro m = std::get<StMacro>(read);
  // The chosen name replaces the one stored in the file; StoreNew then gives the record a fresh
  // ID.
  SetMacroName(m, name);
  return StoreNew(name, m);
}

MacroChange MacroFolderView::Delete(const std::string& name, const DeleteVeto& veto) {
  const auto found = Find(name);
  if (const auto* reason = std::get_if<std::string>(&found)) return Refused(*reason);
  const Item item = std::get<Item>(found);
  if (veto) {
    // The veto gets a one-element span holding the found macro's ID and can stop the deletion
    // before anything changes.
    const uint32_t ids[] = {m_tree.Get(item)->id};
    if (auto refusal = veto(ids)) return Refused(std::move(*refusal));
  }
  const auto path = TreeItem_To_FilePath(m_tree, item, m_folder, m_kind);
  if (!path) return Refused("Get file path failed.");
  const uint32_t id = m_tree.Get(item)->id;
  List().Remove(id);
  std::error_code ec;
  // A file that is already gone is not treated as a failure, so a macro whose file vanished still
  // counts as deleted.
  if (!fs::remove(*path, ec) && ec && ec != std::errc::no_such_file_or_directory) {
    return Refused(std::string("Delete File failed, err = ")
                       .append(std::to_string(ec.value()))
                       .append("."));
  }
  MacroChange c;
  // The reported name is the tree's bare name, not the qualified one.
  c.name = m_tree.Get(item)->name;
  c.file = *path;
  return c;
}

}  // namespace varnel
