#pragma once
// The words the settings rules take from the user, shared by the mouse and keyboard rules:
// numbers, RRGGBB colours, key combinations ("Ctrl+Shift+A") and the names of key functions
// ("play-pause", "calculator", …).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "config/KeyItem.h"
#include "config/KeyMenu.h"
#include "config/ValueFormats.h"
#include "platform/TextCodec.h"  // StartsWithNoCase

namespace varnel {

std::string LowerWord(std::string_view text);
// The user's word in double quotes, for messages.
std::string Quoted(std::string_view text);

// A decimal number; nullopt for anything else.
std::optional<uint32_t> DecimalWord(std::string_view text);

// "ff8000" or "#ff8000" as a colour; nullopt for anything else.
std::optional<COLORREF> ParseRgbWord(std::string_view text);
// A colour as "ff8000".
std::string RgbWord(COLORREF colour);

// "Ctrl+Shift+A", "F5", "Ctrl+A+B": modifiers (ctrl, shift, alt, win, rctrl, rshift, ralt, rwin),
// then one or two keys of the key-name vocabulary. Empty when key was filled, else the problem.
std::string ParseKeyCombination(const std::string& text, KeyCaptureAnswer& key);

struct NamedFunction {
  const char* name;
  KeyFunc code;
};
// The names of the functions a button or key can be given by name.
std::span<const NamedFunction> FunctionNames();
// The name of a function code. The application and media functions exist as type 3 and type 4
// with the same data and go by the same name. nullopt for a function without a name.
std::optional<std::string_view> FunctionNameOf(KeyFunc code);

}  // namespace varnel
