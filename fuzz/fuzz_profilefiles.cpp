// Imports arbitrary bytes as a profile file (.bkm) or a key-configuration file (.kyg). The first
// byte chooses the file kind, whether the rest is taken as given (size checks) or repeated to a
// whole image (record and slot checks), and how the overwrite questions are answered. Whatever
// the bytes hold: the store keeps at most 12 profiles with distinct non-zero IDs, an imported
// profile is current, every file written stays inside the data folder, and the macro lists hold
// no ID 0. The bytes go to the import as they are: only an input that passes the file checks
// writes to the data folder, which is then checked and emptied.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzImage.h"
#include "config/AppConfig.h"
#include "macro/MacroList.h"
#include "platform/Clock.h"
#include "platform/UiPort.h"
#include "store/ProfileFiles.h"

namespace {

namespace fs = std::filesystem;
using namespace varnel;

struct Env {
  Env() : clockScope(clock), uiScope(ui) {
    // A memory file system where there is one: the store is synced on each save.
    std::error_code ec;
    const fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm")
                                                          : fs::temp_directory_path();
    std::string tmpl = (base / "fuzz_profilefiles.XXXXXX").string();
    const char* made = ::mkdtemp(tmpl.data());
    if (made == nullptr) std::abort();
    root = made;
    writable = root / "data";
    fs::create_directories(writable);
    // Below a plain file no folder or file can be made: every write fails at once.
    std::ofstream(root / "blocked").put('x');
    blocked = root / "blocked" / "data";
  }
  ~Env() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  fs::path root;
  fs::path writable;  // a data folder
  fs::path blocked;   // a data folder that cannot be written
  VirtualClock clock;
  ScopedClock clockScope;
  RecordingUiPort ui{true};
  ScopedUiPort uiScope;
};

Env& TheEnv() {
  static Env env;
  return env;
}

void CheckStore(const CProList& list) {
  if (list.Count() > kMaxProfiles) std::abort();
  std::set<uint32_t> ids;
  for (const ProfilePtr& rec : list.Records())
    if (rec->dwID == 0 || !ids.insert(rec->dwID).second) std::abort();
  for (MacroList* macros : {&TheMacroList(), &TheBulletList()})
    for (const StMacro& m : macros->Snapshot())
      if (m.dwID == 0) std::abort();
}

// Nothing but the data folder (and the plain file that blocks the other one) may appear in the
// root.
void CheckRoot(const fs::path& root) {
  for (const auto& e : fs::directory_iterator(root))
    if (e.path().filename() != "data" && e.path().filename() != "blocked") std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  Env& env = TheEnv();
  const uint8_t mode = data[0];
  const bool keyCfg = (mode & 1) != 0;
  const bool whole = (mode & 2) != 0;
  env.ui.Clear();
  for (int i = 0; i < 8; ++i) env.ui.QueueAnswer(((mode >> 2) & (1 << (i % 6))) != 0);

  std::span<const uint8_t> bytes(data + 1, size - 1);
  if (whole && !bytes.empty()) {
    static std::vector<uint8_t> image(std::max(kKeyCfgFileSize, kBkmFileSize));
    const auto full = std::span(image).first(keyCfg ? kKeyCfgFileSize : kBkmFileSize);
    fuzz::RepeatInto(bytes, full);
    bytes = full;
  }

  // The title names the profile; a few bytes of the input choose among awkward names.
  static const char* const kTitles[] = {"Game", "game", "..", "a\\b", "Profile 1", "x\x01y",
                                        "a/b",  ""};
  const std::string_view title = kTitles[(mode >> 4) % 8];

  // Taken files write the store (654 KB, synced) and macro files. An input whose last byte is not
  // a multiple of 8 is imported into a data folder that cannot be written: every check and
  // decision runs, every write fails at once (so the failure paths are fuzzed as well). The others
  // go to one that can, which is then checked and emptied.
  const bool writable = (data[size - 1] & 7) == 0;
  gVar.dataDir = writable ? env.writable : env.blocked;
  TheMacroList().Clear();
  TheBulletList().Clear();
  CProList list(gVar.dataDir);
  ProfilePtr first = MakeZeroProfile();
  first->dwMagic = kProfileMagic;
  first->dwID = 0x123;
  SetProfileName(*first, "GAME");
  list.AddProfile(*first);
  list.SetAsCurProfile(0x123);

  // Whether the import may have written: a profile file is only written from once it is taken, a
  // key-configuration file once its magic matches.
  bool wrote = false;
  if (keyCfg) {
    const KeyCfgImportResult r = ImportKeyCfgBytes(list, bytes);
    uint32_t magic = 0;
    if (bytes.size() >= kKeyCfgFileSize) std::memcpy(&magic, bytes.data(), sizeof magic);
    if (r.ok && magic != kKeyCfgMagic) std::abort();
    if (!writable && (r.ok || r.macrosSaved != 0)) std::abort();
    wrote = magic == kKeyCfgMagic;
  } else {
    const ProfileImportResult r = ImportProfileBytes(list, bytes, title);
    if (r.profile != nullptr && list.Current() != r.profile) std::abort();
    if (r.profile == nullptr && list.Count() != 1) std::abort();
    if ((r.profile == nullptr || !writable) && r.macrosSaved != 0) std::abort();
    wrote = r.profile != nullptr;
  }
  CheckStore(list);
  if (wrote && writable) {
    CheckRoot(env.root);
    std::error_code ec;
    fs::remove_all(env.writable, ec);
    fs::create_directories(env.writable);
  }
  return 0;
}
