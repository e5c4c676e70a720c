/*
 * Handles a macro record as raw bytes: its name as UTF-16 code units, its action count, and a file
 * encoding that enciphers the whole record in 8-byte TEA blocks under a fixed key. Reading accepts
 * three forms: a record starting with the plain magic, a record starting with kMacroLegacyMagic
 * whose bytes are rotated by two bits, and otherwise the TEA form. The layout helpers map key
 * codes between recorded and shown form, and ReportMacroCut tells the log and the user when a
 * macro was cut short.
 */
#include "macro/StMacro.h"

#include <algorithm>
#include <cstring>

#include "config/KeyNames.h"
#include "platform/ByteOrder.h"
#include "platform/Log.h"
#include "platform/UiPort.h"
#include "platform/TextCodec.h"

namespace varnel {

bool operator==(const StMacro& a, const StMacro& b) {
  // Compares every byte, padding included, so records with equal fields but different padding or
  // bytes after a name's terminator compare unequal.
  return std::memcmp(&a, &b, sizeof(StMacro)) == 0;
}

// ---- Record ----------------------------------------------------------------------------------

std::string MacroName(const StMacro& m) {
  // Reads code units up to the first zero or the array's end, then lays each out little-endian for
  // the UTF-16LE decoder, e.g. unit 0x0041 gives bytes 41 00.
  size_t units = 0;
  while (units < kMacroNameUnits && m.szName[units] != 0) ++units;
  std::string bytes(units * 2, '\0');
  for (size_t i = 0; i < units; ++i) {
    bytes[2 * i] = static_cast<char>(m.szName[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(m.szName[i] >> 8);
  }
  return DecodeWith(bytes, TextEncoding::Utf16Le);
}

void SetMacroName(StMacro& m, std::string_view utf8) {
  const std::string bytes = EncodeWith(utf8, TextEncoding::Utf16Le);
  // The limit counts UTF-16 units, not characters: a character outside the Basic Multilingual
  // Plane takes two.
  size_t units = std::min(bytes.size() / 2, kMacroNameMaxChars);
  auto unitAt = [&](size_t i) {
    return static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                 (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
  };
  // A high surrogate whose partner was cut off goes too.
  if (units > 0 && units < bytes.size() / 2) {
    const char16_t last = unitAt(units - 1);
    if (last >= 0xD800 && last <= 0xDBFF) --units;
  }
  // Zero-filling the whole array keeps bytes of a longer old name from surviving past the new
  // terminator, which matters because operator== compares raw bytes.
  std::fill(std::begin(m.szName), std::end(m.szName), u'\0');
  for (size_t i = 0; i < units; ++i) m.szName[i] = unitAt(i);
}

size_t MacroActionCount(const StMacro& m) {
  size_t n = 0;
  while (n < kMacroActionNum && !m.actions[n].IsEnd()) ++n;
  return n;
}

StMacro MakeEmptyMacro(std::string_view name, uint32_t id) {
  StMacro m;
  m.dwMagic = kMacroMagic;
  m.dwID = id;
  // Recoil records put the fire button in this field; an empty macro stores 1.
  m.dwRecDelay = 1;
  m.dwLoopMode = 0;
  m.wLoopCount = 1;
  SetMacroName(m, name);
  return m;
}

// Bit i of msKeyMask allows code kMacroLeftButton + i. Any action in the mouse-code range whose
// bit is clear makes the macro unsupported; with mask 0b101, the code one above the left button
// fails.
bool MacroHasUnsupportedKey(const StMacro& m, uint32_t msKeyMask) {
  const size_t n = MacroActionCount(m);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t code = m.actions[i].Code();
    if (code >= kMacroLeftButton && code <= kMacroWheelDown &&
        (msKeyMask & (1u << (code - kMacroLeftButton))) == 0) {
      return true;
    }
  }
  return false;
}

// ---- File encoding ---------------------------------------------------------------------------

namespace {

constexpr uint32_t kTeaDelta = 0x9E3779B9;
// The decipher starts its sum at the delta times this cycle count, and every addition wraps modulo
// 2^32.
constexpr int kTeaCycles = 32;
constexpr size_t kBlocks = kMacroRecordSize / 8;
// The record is ciphered as whole 8-byte blocks, and this assertion ensures no tail is left
// unciphered.
static_assert(kMacroRecordSize % 8 == 0);

template <void (*Cipher)(uint32_t[2], const TeaKey&)>
void CipherBlocks(MacroBytes& bytes) {
  for (size_t b = 0; b < kBlocks; ++b) {
    uint8_t* p = bytes.data() + b * 8;
    // Each block is read as two little-endian words, so the file bytes do not depend on the host's
    // byte order.
    uint32_t v[2] = {GetLe32(p), GetLe32(p + 4)};
    Cipher(v, kMacroKey);
    PutLe32(p, v[0]);
    PutLe32(p + 4, v[1]);
  }
}

// Short input is zero-filled and bytes beyond one record are dropped, so any file length yields a
// full record to decode.
MacroBytes Padded(std::span<const uint8_t> bytes) {
  MacroBytes out{};
  std::copy_n(bytes.begin(), std::min(bytes.size(), out.size()), out.begin());
  return out;
}

}  // namespace

const TeaKey kMacroKey = {0x9130B3E0, 0x64B2B38E, 0x86276416, 0x6562199A};

// Each cycle adds the delta to sum, mixes v1 into v0 with key words 0 and 1, then mixes the new v0
// into v1 with words 2 and 3.
void TeaEncipher(uint32_t v[2], const TeaKey& k) {
  uint32_t v0 = v[0], v1 = v[1], sum = 0;
  for (int i = 0; i < kTeaCycles; ++i) {
    sum += kTeaDelta;
    v0 += ((v1 << 4) + k[0]) ^ (v1 + sum) ^ ((v1 >> 5) + k[1]);
    v1 += ((v0 << 4) + k[2]) ^ (v0 + sum) ^ ((v0 >> 5) + k[3]);
  }
  v[0] = v0;
  v[1] = v1;
}

// Runs the cycles in reverse: v1 is unmixed before v0, and sum falls by the delta after each
// cycle.
void TeaDecipher(uint32_t v[2], const TeaKey& k) {
  uint32_t v0 = v[0], v1 = v[1], sum = kTeaDelta * static_cast<uint32_t>(kTeaCycles);
  for (int i = 0; i < kTeaCycles; ++i) {
    v1 -= ((v0 << 4) + k[2]) ^ (v0 + sum) ^ ((v0 >> 5) + k[3]);
    v0 -= ((v1 << 4) + k[0]) ^ (v1 + sum) ^ ((v1 >> 5) + k[1]);
    sum -= kTeaDelta;
  }
  v[0] = v0;
  v[1] = v1;
}

MacroBytes RecordBytes(const StMacro& m) {
  MacroBytes bytes;
  // Copies the in-memory layout unchanged, so file bytes follow the struct's layout and the host's
  // byte order for multi-byte fields.
  std::memcpy(bytes.data(), &m, sizeof m);
  return bytes;
}

StMacro RecordFromBytes(std::span<const uint8_t, kMacroRecordSize> bytes) {
  StMacro m;
  std::memcpy(&m, bytes.data(), sizeof m);
  return m;
}

MacroBytes encode_stmacro(const StMacro& m) {
  MacroBytes bytes = RecordBytes(m);
  CipherBlocks<&TeaEncipher>(bytes);
  return bytes;
}

StMacro decode_stmacro(std::span<const uint8_t, kMacroRecordSize> raw) {
  // The rotation decode turns each byte left by two bits, e.g. 0xC1 becomes 0x07. Its result is
  // kept only with kMacroMagic and a non-zero ID; otherwise the same bytes are TEA-deciphered, so
  // a TEA record that happens to begin with that word still decodes.
  if (GetLe32(raw.data()) == kMacroLegacyMagic) {
    MacroBytes rotated;
    for (size_t i = 0; i < rotated.size(); ++i) {
      rotated[i] = static_cast<uint8_t>((raw[i] << 2) | (raw[i] >> 6));
    }
    const StMacro m = RecordFromBytes(rotated);
    if (m.dwMagic == kMacroMagic && m.dwID != 0) return m;
  }
  MacroBytes bytes;
  std::copy(raw.begin(), raw.end(), bytes.begin());
  CipherBlocks<&TeaDecipher>(bytes);
  return RecordFromBytes(bytes);
}

StMacro MacroFromFileBytes(std::span<const uint8_t> bytes) {
  const MacroBytes padded = Padded(bytes);
  // A plain magic at the start means the record is taken unciphered; anything else goes through
  // decode_stmacro.
  if (GetLe32(padded.data()) == kMacroMagic) return RecordFromBytes(padded);
  return decode_stmacro(padded);
}

// Unlike MacroFromFileBytes, always decodes, even when the bytes already start with the plain
// magic.
StMacro DecodeFileBytes(std::span<const uint8_t> bytes) { return decode_stmacro(Padded(bytes)); }

// ---- Layout normalisation --------------------------------------------------------------------

uint16_t MacroCodeToStored(uint16_t recorded, LayoutLanguage language) {
  // Capture direction on the way in and Display on the way out; LayoutKeyFix's result is narrowed
  // to 16 bits.
  return static_cast<uint16_t>(LayoutKeyFix(recorded, LayoutFixDirection::Capture, language));
}

uint16_t MacroCodeToShown(uint16_t stored, LayoutLanguage language) {
  return static_cast<uint16_t>(LayoutKeyFix(stored, LayoutFixDirection::Display, language));
}

size_t ReportMacroCut(const StMacro& m, bool recoil, size_t left, std::string_view device) {
  // Zero means nothing was cut: no log line and no message. Otherwise, for a macro "Fire" on
  // device "mouse" with 3 left out, the text reads "The macro "Fire" is longer than the mouse can
  // hold: its last 3 actions were left out." and left is returned for the caller to pass on.
  if (left == 0) return 0;
  const std::string name = MacroName(m);
  LogPrint("Macro %s is too long: %d actions left out", name.c_str(), static_cast<int>(left));
  std::string text = recoil ? "The recoil macro \"" : "The macro \"";
  text.append(name).append("\" is longer than the ").append(device).append(" can hold: its last ");
  text.append(std::to_string(left)).append(left == 1 ? " action was" : " actions were");
  text.append(" left out.");
  Ui().ShowMessage(text, "Tips", UiIcon::Warning, UiOwner::MainWindow);
  return left;
}

}  // namespace varnel
