#pragma once
// Whether the keys of a profile call a macro: a macro a key of the current profile needs is not
// deleted (the macro pages ask this veto before a delete).
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "macro/MacroFiles.h"
#include "store/ProfileRecord.h"

namespace varnel {

// True when a mouse key of any mode and layer, or a keyboard key, of the profile has the kind's
// function type (5 for macros, 12 for recoil macros) and the macro ID id.
bool ProfileUsesMacro(const ProfileRecord& rec, MacroKind kind, uint32_t id);

// The veto before macros are deleted (one macro, or every macro of a group): tc_macro_msg18 when
// a key of the current profile calls one of them, else nullopt (also without a current profile).
std::optional<std::string> MacroDeleteVeto(const ProfileRecord* current, MacroKind kind,
                                           std::span<const uint32_t> ids);

}  // namespace varnel
