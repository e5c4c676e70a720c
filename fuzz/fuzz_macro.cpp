// Arbitrary bytes as a macro file: decoded (encoded, legacy rotated or plain form), checked the
// way the scans and the import check them, named, re-encoded, and loaded from a macro folder.
// A record must survive encoding and decoding unchanged.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>

#include "config/AppConfig.h"
#include "macro/MacroFiles.h"
#include "macro/StMacro.h"
#include "platform/Clock.h"

namespace {

namespace fs = std::filesystem;

// The macro folder of this process, made once.
const fs::path& Folder() {
  static const fs::path folder = [] {
    fs::path p = fs::temp_directory_path() / ("varnel-fuzz-macro-" + std::to_string(::getpid()));
    fs::create_directories(p / "Group");
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(Folder(), ec);
    });
    return p;
  }();
  return folder;
}

void CheckRecord(const varnel::StMacro& m) {
  // Encoding is a bijection on 1,480-byte records.
  const varnel::MacroBytes enc = varnel::encode_stmacro(m);
  if (!(varnel::decode_stmacro(enc) == m)) std::abort();
  // Names always read as UTF-8 that stores back within the field.
  varnel::StMacro named = m;
  varnel::SetMacroName(named, varnel::MacroName(m));
  if (named.szName[varnel::kMacroNameUnits - 1] != 0) std::abort();
  if (varnel::MacroActionCount(m) > varnel::kMacroActionNum) std::abort();
  (void)varnel::MacroHasUnsupportedKey(m, m.dwFlags & 0x7F);
  // A name taken from the data, once made usable, must name one entry of the folder.
  const std::string safe = varnel::NeutraliseMacroName(varnel::MacroName(m));
  if (varnel::MacroNameProblem(safe)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static varnel::VirtualClock clock;
  static varnel::ScopedClock clockScope(clock);  // new IDs without real pauses
  const std::span<const uint8_t> bytes(data, size);
  const uint8_t mode = size ? data[0] : 0;
  varnel::gVar.nMacroDir = 1;
  varnel::gVar.nMacroHasMsKey = mode & 0x7F;
  varnel::gVar.nMid = mode >> 5;

  const varnel::StMacro plainOrDecoded = varnel::MacroFromFileBytes(bytes);
  CheckRecord(plainOrDecoded);
  CheckRecord(varnel::DecodeFileBytes(bytes));
  if (size >= varnel::kMacroRecordSize) {
    const auto record = bytes.first<varnel::kMacroRecordSize>();
    CheckRecord(varnel::decode_stmacro(record));
    CheckRecord(varnel::RecordFromBytes(record));
    (void)varnel::CheckMacroForImport(record, varnel::MacroKind::Macro);
    (void)varnel::CheckMacroForImport(record, varnel::MacroKind::Recoil);
  }
  (void)varnel::AcceptScannedMacro(bytes, varnel::MacroKind::Macro, mode);

  // The same bytes as files of a macro folder with a group.
  for (const char* name : {"m.mcf", "Group/g.mcf", "r.mcb"}) {
    std::ofstream(Folder() / name, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  varnel::MacroTreeModel tree;
  const int n = varnel::load_macro_folder(Folder(), &tree, varnel::MacroTreeModel::kRoot, true,
                                          true, (mode & 0x80) != 0, varnel::MacroKind::Macro);
  if (n < 0 || n > 2 || tree.Macros().size() != static_cast<size_t>(n)) std::abort();
  varnel::load_macro_folder(Folder(), nullptr, varnel::MacroTreeModel::kRoot, false, true, false,
                            varnel::MacroKind::Recoil);
  varnel::TheMacroList().Clear();
  varnel::TheBulletList().Clear();
  return 0;
}
