#pragma once
// A macro folder of the loaded configuration (the ordinary macros' or the recoil macros') as the
// macro pages and the command line change it: scanned into its process list and a tree, macros
// found by name, new macros stored at the top level after the checks every new name gets, macros
// deleted with their files. Each change answers what was done or why it was refused; a refused
// change leaves folder and list alone.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "macro/MacroFiles.h"
#include "macro/RecoilMacro.h"
#include "macro/StMacro.h"

namespace varnel {

struct MacroChange {
  enum class Result {
    Done,
    Refused,     // text: the reason, as the macro page tells it
    WriteFailed  // text: the file that could not be written; error: its errno
  };
  Result result = Result::Done;
  std::string text;
  int error = 0;
  // Done: the macro concerned.
  std::string name;
  StMacro macro{};
  std::filesystem::path file;
  bool ok() const { return result == Result::Done; }
};

class MacroFolderView {
 public:
  using Item = MacroTreeModel::Item;

  // Scans the kind's folder into the kind's list (cleared first) and a tree.
  static MacroFolderView Scan(MacroKind kind = MacroKind::Macro);

  MacroKind Kind() const { return m_kind; }
  // The list the scan filled (TheMacroList() or TheBulletList()).
  MacroList& List() const { return ListOf(m_kind); }
  const std::filesystem::path& Folder() const { return m_folder; }
  const MacroTreeModel& Tree() const { return m_tree; }
  // "Group/Sub/Name" of a macro; its group path "Group/Sub" (empty at the top level).
  std::string QualifiedName(Item item) const;
  std::string GroupOf(Item item) const;

  // The macro of a name ("Name" or "Group/Name", without regard to case): a plain name is
  // looked for at the top level first, then anywhere when only one macro has it. Otherwise the
  // reason ("no macro named …", "more than one macro is named …: …").
  std::variant<Item, std::string> Find(const std::string& name) const;

  // New macros are refused in this order: the kind's list is full ("The number of macro is up to
  // the maximum" / "… of bullet …"); the typed name is refused by ValidateMacroName (empty: with
  // an empty text, to be refused silently); a top-level macro has that name (tc_macro_msg8).
  // A new empty macro of a typed name (a recoil macro: the generator's record without shots).
  MacroChange CreateEmpty(const std::string& typed);
  // Recoil folder only: a new recoil macro of a typed name made by the generator from the numbers
  // (within LimitRecoilShots).
  MacroChange Generate(const std::string& typed, const RecoilShots& shots);
  // The macro of a macro file under the given name (the macro takes the name). Refused when the
  // name is no usable file name, a top-level macro has it, the file fails the import checks
  // (ReadMacroForImport) or the list is full, in this order.
  // nameRefused: set when the name itself was refused.
  MacroChange Import(const std::filesystem::path& file, const std::string& name,
                     bool* nameRefused = nullptr);
  // Asked before macros are deleted, with their IDs: the refusal to show, or nullopt.
  using DeleteVeto = std::function<std::optional<std::string>(std::span<const uint32_t> ids)>;
  // Deletes the macro of a name with its file, unless the veto (when given) refuses.
  MacroChange Delete(const std::string& name, const DeleteVeto& veto = {});

 private:
  bool NameTaken(const std::string& name) const;
  // The checks of a new macro's typed name, in their order: the name to use, or the refusal.
  std::variant<std::string, MacroChange> NewName(const std::string& typed) const;
  MacroChange StoreNew(const std::string& name, StMacro m);

  MacroKind m_kind = MacroKind::Macro;
  std::filesystem::path m_folder;
  MacroTreeModel m_tree;
};

}  // namespace varnel
