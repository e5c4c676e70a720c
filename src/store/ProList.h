#pragma once
// The profile store: up to 12 profiles in memory (CProList), the current one (pFile), and their
// files in the data folder: pro.dct (12 record slots), curid.dct (the current profile's ID) —
// plus the profile operations of the main window (new, delete, rename, reset) with their
// messages.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileUtil.h"
#include "store/ProfileDefaults.h"
#include "store/ProfileRecord.h"

namespace varnel {

class Clock;

constexpr const char* kProFileName = "pro.dct";
constexpr const char* kCurIdFileName = "curid.dct";
constexpr const char* kDrvSoundFileName = "DrvSound.wav";
// Caption of the profile operations' message boxes.
constexpr const char* kProfileMsgCaption = "Tips";

// ---- Text fields -----------------------------------------------------------------------------

// A zero-terminated UTF-16 field as UTF-8 (up to the first zero or the field's end; unpaired
// surrogates become U+FFFD).
std::string Utf16FieldToUtf8(std::span<const char16_t> field);
// Stores UTF-8 text into a field: at most size - 1 units (a surrogate pair is never split), the
// rest zero. Invalid UTF-8 bytes become U+FFFD.
void Utf8ToUtf16Field(std::span<char16_t> field, std::string_view utf8);

std::string ProfileName(const ProfileRecord& rec);
void SetProfileName(ProfileRecord& rec, std::string_view utf8);  // cut to 19 characters
std::string ProfileSound(const ProfileRecord& rec);
void SetProfileSound(ProfileRecord& rec, std::string_view utf8);

// Profile names compare case-insensitively (ASCII letters).
bool ProfileNamesEqual(std::string_view a, std::string_view b);

// ---- IDs -------------------------------------------------------------------------------------

// One ID from the clock: pause 20 ms, then (hour mod 16) << 20 | minute << 14 | second << 8 |
// (millisecond mod 256).
uint32_t MakeProfileId(Clock& clock);

// ---- Store images ----------------------------------------------------------------------------

using ProfilePtr = std::unique_ptr<ProfileRecord>;

// The valid slots of a pro.dct image in slot order (ID not 0 and the magic present); none when the
// image is not exactly kProStoreSize bytes. Each record is made safe to use (see
// SanitizeLoadedProfile), and a slot repeating an earlier slot's ID gets the next unused ID, so
// that every profile stays reachable by its ID.
std::vector<ProfilePtr> ParseProStore(std::span<const uint8_t> image);
// The image of a list: records with ID 0 skipped, at most 12, unused slots zero. nullopt when no
// record qualifies.
std::optional<std::vector<uint8_t>> BuildProStore(std::span<const ProfilePtr> list);
// What makes a pro.dct image unusable ("it has N bytes instead of M", "it holds no valid
// profile"), or nullopt.
std::optional<std::string> ProStoreProblem(std::span<const uint8_t> image);
// The ID in a curid.dct image: its first 4 bytes, 0 when shorter.
uint32_t ParseCurId(std::span<const uint8_t> image);

// Makes a record read from a file safe for the code that indexes with its fields: both text
// fields zero-terminated, the mouse mode within 0 … 2, each mode's key layer within 0 … 4, the
// keyboard layer 0 and the pad effect within 0 … 10 (out-of-range values become 0). Other bytes
// stay as they are.
void SanitizeLoadedProfile(ProfileRecord& rec);

// Number of key-table entries of the keyboard part with a function.
int CountKbKeysWithFunc(const ProfileRecord& rec);

// ---- The store -------------------------------------------------------------------------------

enum class ProfilePart { Mouse, Keyboard, Pad };

class CProList {
 public:
  // dataDir empty: gVar.dataDir at the time of each file operation. devices null: the defaults of
  // ProfileDevices.
  explicit CProList(std::filesystem::path dataDir = {}, ProfileDevices* devices = nullptr);
  ~CProList();
  CProList(const CProList&) = delete;
  CProList& operator=(const CProList&) = delete;

  void SetDevices(ProfileDevices* devices);
  ProfileDevices& Devices() const;
  std::filesystem::path DataDir() const;
  std::filesystem::path ProPath() const { return DataDir() / kProFileName; }
  std::filesystem::path CurIdPath() const { return DataDir() / kCurIdFileName; }

  // The list in store order.
  size_t Count() const { return m_list.size(); }
  ProfileRecord* At(size_t index) const;
  std::span<const ProfilePtr> Records() const { return m_list; }
  ProfileRecord* Find(uint32_t id) const;
  ProfileRecord* FindByName(std::string_view name) const;
  // pFile: the current profile, null before InitProfiles (or with an empty list).
  ProfileRecord* Current() const { return m_pFile; }

  // pro.dct into the list; the number of profiles read (0 when the file is missing or has the
  // wrong size). Temporary files of writers killed during a save are removed first. A file that
  // cannot be used is reported through the UI port (and kept aside by the next save).
  int LoadProfiles();
  // The list into pro.dct (nothing is written when no record qualifies). A pro.dct that could not
  // be used is moved aside first (PrepareReplace). False when nothing could be written: the
  // reason is shown, and the old file stays.
  bool SaveProfiles() const;
  // The current ID from curid.dct, 0 when the file is missing or unusable.
  uint32_t LoadCurId() const;
  // The current profile's ID into curid.dct (nothing without a current profile).
  bool SaveCurId() const;
  // Both, as after every profile operation; false when either could not be written.
  bool Save() const;

  // Whether pro.dct or curid.dct changed on disk since this list last read or wrote them (another
  // writer saved). A writer that keeps the list in memory takes the store lock, reloads when this
  // is so, and only then changes and saves.
  bool ChangedOnDisk() const;
  // Reloads the store when it changed on disk; the current profile stays current when it still
  // exists (else the stored current one). True when it reloaded.
  bool ReloadIfChanged();

  // A new ID, never 0 and not used by any profile of the list.
  uint32_t NewProfileId() const;
  // A record filled with defaults: magic, new ID, device parts of the configured slots in the
  // order mouse, keyboard, pad, the name cut to 19 characters, and DrvSound.wav of the
  // application folder as sound file when it exists.
  ProfilePtr NewProfile(std::string_view name) const;
  // A copy appended to the list; null when 12 profiles exist. A copy whose ID is 0 or already in
  // the list gets a new one.
  ProfileRecord* AddProfile(const ProfileRecord& rec);
  // Makes the profile with that ID current; false (logged, nothing changed) when there is none.
  bool SetAsCurProfile(uint32_t id);
  // The same, saved; when the save fails the list is put back as it was and false is returned.
  bool MakeCurrent(uint32_t id);
  // AddProfile and MakeCurrent as one change: the added profile, or null when the list is full
  // or the save failed (the list then is as it was).
  ProfileRecord* AddAsCurrent(const ProfileRecord& rec);
  // First showing of the main window: load, check the keyboard layout, create defaults when
  // nothing usable was stored, choose the current profile. Returns it.
  ProfileRecord* InitProfiles();
  void Clear();

  // Profile operations of the main window; each one that changes the store saves both files. When
  // the save fails, the list is put back as it was and the operation fails.
  // New: refused at 12 profiles (tc_tips3), for an empty name or one with control characters
  // (invalid-name text) and for a name in use (tc_msg20); else created, added and made current.
  ProfileRecord* CreateProfile(std::string_view name);
  // Delete: refused for the last profile (tc_msg8); asks tc_msg6. Deleting the current profile
  // makes the first one current.
  bool DeleteProfile(uint32_t id);
  // Rename: the name rules of the main window's rename (invalid-name text, cut at the last full
  // stop, tc_msg20 for a name another profile uses, first 19 characters).
  bool RenameProfile(uint32_t id, std::string_view name);
  // Reset: one device part refilled with defaults; name, ID and sound file stay.
  bool ResetProfilePart(uint32_t id, ProfilePart part);
  // Refills every part the devices have (or only the part given, when the devices have it);
  // false when no part was reset.
  bool ResetProfileParts(uint32_t id, std::optional<ProfilePart> only = std::nullopt);

 private:
  struct Snapshot {
    std::vector<ProfilePtr> list;
    uint32_t current = 0;
  };
  Snapshot Keep() const;
  // Saves; on failure puts the list back as the snapshot holds it.
  bool SaveOrRestore(Snapshot& before);

  std::filesystem::path m_dataDir;
  ProfileDevices* m_devices;
  std::unique_ptr<ProfileDevices> m_ownDevices;
  std::vector<ProfilePtr> m_list;
  ProfileRecord* m_pFile = nullptr;
  // The files as this list last read or wrote them.
  mutable FileStamp m_proStamp;
  mutable FileStamp m_curStamp;
  // A pro.dct whose profiles were set aside (made for another keyboard layout): moved aside
  // before the first save replaces it, while it is still that file.
  mutable std::optional<FileStamp> m_discarded;
};

}  // namespace varnel
