#pragma once
// The in-memory macro lists: MacroList (ordinary macros) and BulletList (recoil macros), each
// owning at most 2,000 records, and the macro IDs made from the program clock.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "macro/StMacro.h"

namespace varnel {

constexpr size_t kMaxMacros = 2000;

// A list of macro records. The records are copied in and out whole; every operation locks, so the
// apply threads may read while the UI thread edits.
class MacroList {
 public:
  // False when the list already holds kMaxMacros records.
  bool Add(const StMacro& m);
  // Removes the first record with this ID; false when there is none.
  bool Remove(uint32_t id);
  // The first record whose full 32-bit dwID matches.
  std::optional<StMacro> Get(uint32_t id) const;
  // Replaces the first record with m's ID; false when there is none.
  bool Update(const StMacro& m);
  // Runs fn on the first record with this ID under the list's lock; false when there is none.
  bool Modify(uint32_t id, const std::function<void(StMacro&)>& fn);
  bool Contains(uint32_t id) const;
  std::vector<StMacro> Snapshot() const;
  size_t Size() const;
  bool Full() const { return Size() >= kMaxMacros; }
  void Clear();
  // The lowest hardware slot 1..15 that no record holds in Macro_Buffer_ID, or -1.
  int FreeSlot() const;

 private:
  mutable std::mutex m_mutex;
  std::vector<StMacro> m_items;
};

// The two lists of the program.
MacroList& TheMacroList();
MacroList& TheBulletList();

bool add_macro(const StMacro& m);
bool remove_macro(uint32_t id);
std::optional<StMacro> get_macro_by_id(uint32_t id);
bool add_bullet(const StMacro& m);
bool remove_bullet(uint32_t id);
std::optional<StMacro> get_macro_by_id_mcb(uint32_t id);
int free_macro_slot();

// Waits 20 ms on the program clock, then ((hour mod 16) << 20) | (minute << 14) | (second << 8) |
// (millisecond mod 256) of the local time.
uint32_t new_macro_id();
// A new ID for a record of this list: drawn again while it is 0 or already in the list.
uint32_t NewMacroIdFor(const MacroList& list);

// An empty macro (MakeEmptyMacro) with a new ID that MacroList does not hold yet.
StMacro CreateEmptyMacro(std::string_view name);

// Lets KeyFuncName name macro and recoil-macro functions from the two lists (the other naming
// sources stay as they are).
void InstallMacroNameSources();

}  // namespace varnel
