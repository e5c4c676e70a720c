#pragma once
// The exchange files: a profile file (.bkm) carries one ProfileRecord with the macros its keys
// use; a key-configuration file (.kyg, and keycfg.kyg of the data folder) carries the mouse's
// button functions of the three modes with their macros. The front end picks the file; these
// functions do everything after that, with their messages through the UI port.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/SensorKeys.h"
#include "macro/StMacro.h"
#include "store/ProList.h"
#include "store/ProfileRecord.h"

namespace varnel {

// ---- Layouts ---------------------------------------------------------------------------------

constexpr size_t kBkmMacroSlots = 20;
constexpr size_t kBkmFileSize = 83996;

// Kind byte of a macro slot (kept in Macro_Buffer_ID of the copy): the function type of the keys
// that use it.
constexpr uint8_t kSlotKindMacro = 5;
constexpr uint8_t kSlotKindRecoil = 12;

struct BkmFile {
  ProfileRecord rec;
  std::array<MacroSlot, kBkmMacroSlots> macroSlots;
};
static_assert(sizeof(BkmFile) == kBkmFileSize);
static_assert(std::is_trivially_copyable_v<BkmFile>);
static_assert(offsetof(BkmFile, rec) == 0);
static_assert(offsetof(BkmFile, macroSlots) == kProfileRecordSize);
static_assert(sizeof(BkmFile::macroSlots) == 20 * 1480);
static_assert(kMacroSlotSize == kMacroRecordSize);

// A slot whose first 4 bytes are zero holds no macro.
bool MacroSlotEmpty(const MacroSlot& slot);

// Texts of the exchange files.
constexpr const char* kProfileFileCaption = "Tips";
constexpr const char* kCreateProfileFailed = "Create profile failed.";
constexpr const char* kOpenProfileFailed = "Open profile failed";
constexpr const char* kCheckProfileFailed = "Check profile failed.";
constexpr const char* kReadProfileFailed = "Open profile failed.";
constexpr const char* kInvalidProfile = "This is not a valid profile";
constexpr const char* kUnsupportedProfile = "This profile is unsupported.";
constexpr const char* kCreateKeyCfgFailed = "Create keycfg failed.";
constexpr const char* kOpenKeyCfgFailed = "Open keycfg failed";
constexpr const char* kReadKeyCfgFailed = "Read keycfg failed.";
constexpr const char* kInvalidKeyCfg = "This is not a valid keycfg";

// ---- Profile files ---------------------------------------------------------------------------

// The save dialog's default file name: "<profile name>.bkm".
std::string DefaultProfileFileName(const ProfileRecord& rec);

// The image of a profile: the record, then the distinct macros its keys refer to (mouse modes,
// layers and buttons first — type 5 from the macro list, type 12 from the recoil list — then the
// keyboard's type-5 keys), at most 20, each with its dirty bits cleared and the kind byte set,
// encoded as in macro files. *slotIds (when given) receives the exported macros' IDs in slot
// order.
std::unique_ptr<BkmFile> BuildProfileExport(const ProfileRecord& rec,
                                            std::vector<uint32_t>* slotIds = nullptr);

// Writes the image where ExportTargetProblem allows it (its reason is shown otherwise);
// "Create profile failed." when the file cannot be written (an old file stays).
bool ExportProfile(const ProfileRecord& rec, const std::filesystem::path& file);

// A profile name taken from a file name becomes a folder name of the macro folders: the reason it
// cannot (empty, "." or "..", a path separator or a control character), or nullopt.
std::optional<std::string> ProfileFileNameProblem(std::string_view name);

struct ProfileImportResult {
  ProfileRecord* profile = nullptr;  // the new current profile; null when nothing was imported
  bool keysChanged = false;          // a key reference was changed (the macro page refreshes)
  int macrosSaved = 0;               // macros written to the macro folders
};

// Imports a .bkm as a new profile named after the file's title, makes it current and saves the
// store; the macros of its slots go to "<macro folder>/<profile name>/<macro name>.mcf|.mcb"
// (asking before a file is replaced) under new IDs, and the keys are re-pointed to them (keys of
// a declined macro get their default function). Writing to the device is the caller's.
ProfileImportResult ImportProfile(CProList& list, const std::filesystem::path& file);
// The same on the bytes of a file, title being its name without folder and extension: only an
// image of exactly kBkmFileSize bytes is read ("Check profile failed." otherwise).
ProfileImportResult ImportProfileBytes(CProList& list, std::span<const uint8_t> bytes,
                                       std::string_view title);

// ---- Key-configuration files ------------------------------------------------------------------

constexpr const char* kDefaultKeyCfgFileName = kKeyCfgFileName;

// The image of the current profile's mouse key layers (layer 1 of modes 1 … 3) with a copy of
// each macro a key uses, under a new ID per key (at most 15; the same macro used twice is stored
// twice), the key in the table pointing at it.
std::unique_ptr<KeyCfgFile> BuildKeyCfgExport(const ProfileRecord& rec);

// Writes the image where ExportTargetProblem allows it (its reason is shown otherwise);
// "Create keycfg failed." when the file cannot be written.
bool ExportKeyCfg(const ProfileRecord& rec, const std::filesystem::path& file);

struct KeyCfgImportResult {
  bool ok = false;
  int macrosSaved = 0;  // macros written to OrgMac
};

// Imports a .kyg: its macros are saved to OrgMac and added to the lists, the image becomes
// keycfg.kyg of the data folder, its tables the default mouse key tables, and the current
// profile's mouse part is refilled with the defaults (pro.dct written). Needs a current profile.
KeyCfgImportResult ImportKeyCfg(CProList& list, const std::filesystem::path& file);
// The same on the bytes of a file: its first kKeyCfgFileSize bytes are read ("Read keycfg
// failed." for fewer).
KeyCfgImportResult ImportKeyCfgBytes(CProList& list, std::span<const uint8_t> bytes);

// Copies the functions of a key-configuration file's tables into g_defMsKEY; the button
// rectangles and matrix indexes (the sensor's) stay.
void SetDefMsKeysFrom(const KeyCfgFile& keyCfg);

}  // namespace varnel
