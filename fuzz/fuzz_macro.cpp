// Arbitrary bytes as a macro file: decoded (encoded, legacy rotated or plain form), checked the
// way the import checks them, named, re-encoded, and taken the way a scan of a macro folder takes
// its files (in memory: a scan reads each file and hands its bytes on). A macro must survive
// encoding and decoding unchanged. Deciphering a record is most of the work of an input, so each
// form is deciphered once here and the library's own readings are compared with it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <variant>

#include "config/AppConfig.h"
#include "macro/MacroFiles.h"
#include "macro/StMacro.h"
#include "platform/Clock.h"

namespace {

using namespace varnel;

void CheckRecord(const StMacro& m) {
  // Names always read as UTF-8 that stores back within the field.
  StMacro named = m;
  SetMacroName(named, MacroName(m));
  if (named.szName[kMacroNameUnits - 1] != 0) std::abort();
  if (MacroActionCount(m) > kMacroActionNum) std::abort();
  (void)MacroHasUnsupportedKey(m, m.dwFlags & 0x7F);
  // A name taken from the data, once made usable, must name one entry of the folder.
  const std::string safe = NeutraliseMacroName(MacroName(m));
  if (MacroNameProblem(safe)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static VirtualClock clock;
  static ScopedClock clockScope(clock);  // new IDs without real pauses
  const std::span<const uint8_t> bytes(data, size);
  const uint8_t mode = size ? data[0] : 0;
  const MacroKind kind = size > 1 && (data[size - 1] & 1) ? MacroKind::Recoil : MacroKind::Macro;
  const bool newIds = (mode & 0x80) != 0;
  gVar.nMacroDir = 1;
  gVar.nMacroHasMsKey = mode & 0x7F;
  gVar.nMid = mode >> 5;

  // A scan reads at most one record of a file and pads a shorter one with zeros; the bytes hold
  // a macro in one of two forms, plain or encoded.
  const auto fileBytes = bytes.first(std::min(size, kMacroRecordSize));
  MacroBytes padded{};
  std::copy(fileBytes.begin(), fileBytes.end(), padded.begin());
  const StMacro plain = RecordFromBytes(padded);
  const StMacro decoded = DecodeFileBytes(bytes);
  const bool plainMagic = plain.dwMagic == kMacroMagic;
  const StMacro& scanned = plainMagic ? plain : decoded;  // what a folder scan reads
  // Every record with the magic (only those are ever taken, shown or saved again) is checked,
  // and survives encoding and decoding: an encoded one encodes back to its bytes (one in the
  // legacy rotated form to another encoding of the same record).
  if (decoded.dwMagic == kMacroMagic) {
    CheckRecord(decoded);
    const MacroBytes reencoded = encode_stmacro(decoded);
    if (reencoded != padded && !(decode_stmacro(reencoded) == decoded)) std::abort();
  }
  if (plainMagic) {
    CheckRecord(plain);
    if (!(decode_stmacro(encode_stmacro(plain)) == plain)) std::abort();
  }

  // The import reads whole records only; ordinary macros in the encoded form.
  if (size >= kMacroRecordSize) {
    const auto imported = CheckMacroForImport(fileBytes, kind);
    const StMacro& read = kind == MacroKind::Macro ? decoded : scanned;
    if (const auto* m = std::get_if<StMacro>(&imported); m && !(*m == read)) std::abort();
  }

  // The same bytes as a file of a macro folder's group ("Group/g.mcf" or ".mcb"), and with new
  // IDs once more at the top level ("m"), scanned into the tree and the lists as the macro page
  // scans them; with new IDs the two copies must not share one.
  MacroTreeModel tree;
  const auto group = tree.AddGroup(MacroTreeModel::kRoot, "Group", "Group/Group.png");
  size_t n = TakeScannedMacro(fileBytes, "g", &tree, group, true, newIds, kind) ? 1 : 0;
  if (n == 1 && newIds) {
    if (!TakeScannedMacro(fileBytes, "m", &tree, MacroTreeModel::kRoot, true, true, kind))
      std::abort();
    n = 2;
  }
  const auto list = ListOf(kind).Snapshot();
  if (tree.Macros().size() != n || list.size() != n) std::abort();
  if (n == 2 && tree.Get(1)->id == tree.Get(2)->id) std::abort();
  if (n != 0 && !newIds && !(list[0] == scanned)) std::abort();
  TheMacroList().Clear();
  TheBulletList().Clear();
  return 0;
}
