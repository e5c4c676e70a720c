/*
 * Implements the locked macro list, its two process-wide instances and free-function wrappers that
 * work by ID. Every member takes the mutex for the whole operation and hands out copies, so no
 * caller holds a reference into the vector. IDs come from the program clock and are drawn again
 * until unique for a given list, and InstallMacroNameSources lets key-function naming look names
 * up in both lists at call time.
 */
#include "macro/MacroList.h"

#include <algorithm>
#include <array>

#include "config/KeyFuncName.h"
#include "platform/Clock.h"

namespace varnel {

bool MacroList::Add(const StMacro& m) {
  std::lock_guard lock(m_mutex);
  // Check and push run under one lock, so two adders cannot both pass the check at 1,999 records.
  if (m_items.size() >= kMaxMacros) return false;
  m_items.push_back(m);
  return true;
}

bool MacroList::Remove(uint32_t id) {
  std::lock_guard lock(m_mutex);
  const auto it = std::find_if(m_items.begin(), m_items.end(),
                               [id](const StMacro& m) { return m.dwID == id; });
  // Only the first match is erased; a second record with the same ID would stay.
  if (it == m_items.end()) return false;
  m_items.erase(it);
  return true;
}

std::optional<StMacro> MacroList::Get(uint32_t id) const {
  std::lock_guard lock(m_mutex);
  for (const StMacro& m : m_items) {
    if (m.dwID == id) return m;
  }
  return std::nullopt;
}

bool MacroList::Update(const StMacro& m) {
  // Goes through Modify, so the replacement happens under the lock and keeps the record's
  // position.
  return Modify(m.dwID, [&m](StMacro& stored) { stored = m; });
}

// fn runs while the mutex is held, so it must not call back into this list; std::mutex is not
// recursive.
bool MacroList::Modify(uint32_t id, const std::function<void(StMacro&)>& fn) {
  std::lock_guard lock(m_mutex);
  for (StMacro& m : m_items) {
    if (m.dwID == id) {
      fn(m);
      return true;
    }
  }
  return false;
}

// Copies the record just to test for it; the lock is taken inside Get.
bool MacroList::Contains(uint32_t id) const { return Get(id).has_value(); }

std::vector<StMacro> MacroList::Snapshot() const {
  std::lock_guard lock(m_mutex);
  return m_items;
}

size_t MacroList::Size() const {
  std::lock_guard lock(m_mutex);
  return m_items.size();
}

void MacroList::Clear() {
  std::lock_guard lock(m_mutex);
  m_items.clear();
}

// Slot numbers index the array directly, leaving index 0 unused and ignoring values outside 1..15;
// the search runs after the lock is released. Records holding 1, 2 and 4 give 3.
int MacroList::FreeSlot() const {
  std::array<bool, 16> used{};
  {
    std::lock_guard lock(m_mutex);
    for (const StMacro& m : m_items) {
      if (m.Macro_Buffer_ID >= 1 && m.Macro_Buffer_ID <= 15) used[m.Macro_Buffer_ID] = true;
    }
  }
  for (int slot = 1; slot <= 15; ++slot) {
    if (!used[static_cast<size_t>(slot)]) return slot;
  }
  return -1;
}

MacroList& TheMacroList() {
  // A function-local static is built once on first use, even when first reached from several
  // threads, and lives until exit.
  static MacroList list;
  return list;
}

MacroList& TheBulletList() {
  static MacroList list;
  return list;
}

bool add_macro(const StMacro& m) { return TheMacroList().Add(m); }
bool remove_macro(uint32_t id) { return TheMacroList().Remove(id); }
std::optional<StMacro> get_macro_by_id(uint32_t id) { return TheMacroList().Get(id); }
bool add_bullet(const StMacro& m) { return TheBulletList().Add(m); }
bool remove_bullet(uint32_t id) { return TheBulletList().Remove(id); }
std::optional<StMacro> get_macro_by_id_mcb(uint32_t id) { return TheBulletList().Get(id); }
int free_macro_slot() { return TheMacroList().FreeSlot(); }

uint32_t new_macro_id() { return MakeTimeId(GetClock()); }

uint32_t NewMacroIdFor(const MacroList& list) {
  // Each probe calls Contains, which locks the list, so the caller must not hold that list's lock
  // here.
  return MakeUniqueTimeId(GetClock(), [&list](uint32_t id) { return list.Contains(id); });
}

StMacro CreateEmptyMacro(std::string_view name) {
  // The ID is unique only against the ordinary-macro list, not the bullet list.
  return MakeEmptyMacro(name, NewMacroIdFor(TheMacroList()));
}

void InstallMacroNameSources() {
  KeyFuncNameSources sources = GetKeyFuncNameSources();
  // The lambdas look the ID up at call time, so names follow later edits to the lists; an unknown
  // ID gives nullopt.
  sources.macroName = [](uint32_t id) -> std::optional<std::string> {
    if (const auto m = get_macro_by_id(id)) return MacroName(*m);
    return std::nullopt;
  };
  sources.recoilMacroName = [](uint32_t id) -> std::optional<std::string> {
    if (const auto m = get_macro_by_id_mcb(id)) return MacroName(*m);
    return std::nullopt;
  };
  SetKeyFuncNameSources(std::move(sources));
}

}  // namespace varnel
