#pragma once
// The device object interface the main window, the apply threads and the event handling call
// (CHidDev, one object per device slot), and the protocol driver interface of the keyboards and
// the pad (CHidDrv). The virtual operations are declared in their fixed slot order; the base
// classes answer every operation neutrally and the families override what they implement.
#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "device/DeviceEvents.h"
#include "hid/HidAccess.h"
#include "hid/HidBackend.h"

namespace varnel {

struct ProfileRecord;
struct ModeRec;
struct KeyItem;
struct StMacro;

// Error numbers logged for failed transfers ("err=%d"), the numbers the logs of this design
// have always carried.
inline constexpr int kErrInvalidHandle = 6;
inline constexpr int kErrAccessDenied = 5;
inline constexpr int kErrGenFailure = 31;
inline constexpr int kErrOperationAborted = 995;
inline constexpr int kErrTimeout = 1460;
inline constexpr int kErrDeviceNotConnected = 1167;

// The error number of a failed transfer; 0 for Ok.
int HidErrorCode(HidStatus status);
// As above, kErrInvalidHandle when the transfer was asked on the null handle.
int HidErrorCode(HidHandle handle, HidStatus status);

// Mode and layer counts of the mouse part of a profile record.
inline constexpr int kModeCount = 3;
inline constexpr int kLayerCount = 5;

struct ModeLayer {
  int mode = 0;
  int layer = 0;
};

// The argument rule of GetModeRec: mode 0-2, or -1 for the record's current mode; layer 0-4, or
// -1 for that mode's current layer (curLayers[mode]). Anything else, and a current mode or
// layer that is itself out of range, gives nothing.
std::optional<ModeLayer> ResolveModeLayer(int mode, int layer, int curMode,
                                          std::span<const int, kModeCount> curLayers);

// What a front end shows of a found device, the same for every family; a family adds what only it
// has in `extra` (field name -> value).
struct DeviceInfo {
  std::optional<uint16_t> pid;
  std::optional<bool> wireless;
  std::optional<int32_t> fwVersion;
  std::optional<uint32_t> sensor;
  std::optional<int> curDpiLevel;  // 0-based current DPI level of the connection, when known
  std::optional<int> mode;         // the on-board mode (1-3) a mouse with a mode button runs
  nlohmann::json extra = nlohmann::json::object();
};

struct PowerState {
  int level = 0;
  bool cable = false;
  int raw = 0;
};

// One consistent reading of a connected device: what it is, where it stands (connection mode,
// current DPI and lift-off levels), its power, and the family's own part (`detail`, e.g. the
// decoded on-board profile block).
struct DeviceState {
  DeviceInfo info;
  std::optional<int> mode;           // 1 cable, 2 receiver
  std::optional<int> curDpiLevel;    // 0-based
  std::optional<int> liftOffLevel;   // 0-based, for models that show it
  std::optional<PowerState> power;
  std::optional<bool> online;
  std::optional<int> profile;        // the on-board profile that was read
  nlohmann::json detail = nlohmann::json::object();
};

// A state read: the state, or why it could not be read.
struct StateRead {
  std::optional<DeviceState> state;
  std::string error;
};

// What the model of a device offers the user: the values a setting may take.
struct DeviceCaps {
  uint32_t sensor = 0;                  // the sensor the DPI steps and rates belong to
  std::vector<uint32_t> dpiSteps;       // DPI values in order
  std::vector<uint32_t> rateCodes;      // report rates as kept in records (500 Hz = 0x500)
  size_t dpiLevels = 0;                 // levels of a mode
  size_t buttons = 0;                   // buttons of the button list
  size_t liftOffLevels = 0;             // 0: no lift-off setting
  std::vector<uint32_t> debounceMs;     // empty: no debounce setting
  std::vector<uint32_t> effects;        // 1-based numbers of the configured lighting effects
  size_t modes = 1;                     // on-board modes the user switches between
  bool modeSwitch = false;              // the program can make another mode current
};

class CHidDev {
 public:
  CHidDev() = default;
  CHidDev(const CHidDev&) = delete;
  CHidDev& operator=(const CHidDev&) = delete;

  /* 0 */ virtual ~CHidDev() = default;
  // 1 found and accepted, 0 not found or failed, -1 found but rejected.
  /* 1 */ virtual int FindHIDDevice() { return 0; }
  /* 2 */ virtual void ClearHandle() {}
  // The command handle; null means not connected.
  /* 3 */ virtual HidHandle GetHandle() const { return kNullHidHandle; }
  /* 4 */ virtual int InitialDriver(DeviceEventSink* window) {
    (void)window;
    return 1;
  }
  /* 5 */ virtual int StopNotify() { return 1; }
  /* 6 */ virtual uint16_t GetPid() const { return 0; }
  /* 7 */ virtual bool GetPower(int& level, int& cable, int& raw) {
    (void)level, (void)cable, (void)raw;
    return true;
  }
  /* 8 */ virtual bool GetOnline(int& online) {
    (void)online;
    return true;
  }
  /* 9 */ virtual int IsWireless() const { return 0; }
  /* 10 */ virtual bool SetCurProfile(int index) {
    (void)index;
    return true;
  }
  // 10 in the mouse families, 130 in the 816 and 916RGB keyboards, 1 in the others.
  /* 11 */ virtual int GetFamilyConstant() const { return 1; }
  /* 12 */ virtual void LoadDefault(ProfileRecord& record) { (void)record; }
  /* 13 */ virtual uint32_t keyinfo_to_hardware_code(const KeyItem& item) {
    (void)item;
    return 1;
  }
  // Builds the device image of a macro into out; the families answer the image length.
  /* 14 */ virtual int StMacro_To_HdMacro(const StMacro* macro, std::span<uint8_t> out) {
    (void)macro, (void)out;
    return 1;
  }
  /* 15 */ virtual bool ApplySetting(ProfileRecord& record, DeviceEventSink* window,
                                     uint32_t message, uint32_t flags) {
    (void)record, (void)window, (void)message, (void)flags;
    return true;
  }
  // Mode masks: bit i for mode i (0-2).
  /* 16 */ virtual void SetSensorDefault(ProfileRecord& record, uint32_t sensorId,
                                         uint32_t modeMask) {
    (void)record, (void)sensorId, (void)modeMask;
  }
  /* 17 */ virtual void SetLedDefault(ProfileRecord& record, uint32_t modeMask) {
    (void)record, (void)modeMask;
  }
  /* 18 */ virtual void SetLodDefault(ProfileRecord& record, uint32_t modeMask) {
    (void)record, (void)modeMask;
  }
  /* 19 */ virtual void SetPerfDefault(ProfileRecord& record, uint32_t modeMask) {
    (void)record, (void)modeMask;
  }
  /* 20 */ virtual void SetKbKeyDefault(ProfileRecord& record, uint32_t modeMask) {
    (void)record, (void)modeMask;
  }
  // The first of the key items of one layer (the mouse families: 21 items of a mode record's
  // layer; keyboards: their key table), or null. Families resolve mode and layer with
  // ResolveModeLayer.
  /* 21 */ virtual KeyItem* GetModeRec(ProfileRecord& record, int mode, int layer) {
    (void)record, (void)mode, (void)layer;
    return nullptr;
  }
  // Keyboard extras.
  /* 22 */ virtual int KbExtraFlag() { return 0; }
  /* 23 */ virtual int SendMusic(std::span<const uint8_t> data) {
    (void)data;
    return 0;
  }
  /* 24 */ virtual int ReadEffect(std::span<uint8_t> out) {
    (void)out;
    return 0;
  }
  /* 25 */ virtual int SetKbEffect(int effect) {
    (void)effect;
    return 0;
  }

  // What every front end needs without knowing the family.
  // Connected: FindHIDDevice accepted a device and its handle is open.
  virtual bool IsConnected() const { return GetHandle() != kNullHidHandle; }
  // What the last FindHIDDevice found (nothing before it, or when nothing was accepted).
  virtual DeviceInfo Info() const { return {}; }
  // Reads the device's state; profile: an on-board profile other than the connection's own.
  virtual StateRead ReadState(std::optional<int> profile) {
    (void)profile;
    return {std::nullopt, "this device has no state to read"};
  }
  // The values the settings of the model may take (for the device's own sensor once found).
  virtual DeviceCaps Capabilities() const { return {}; }
  // A notification of the device (bytes 1..4, byte 1 lowest) decoded into what the device
  // changed by itself; the device keeps the change in its own state (mode, current level).
  // nullopt when the family does not act on it.
  virtual std::optional<DeviceChanged> OnNotification(uint32_t raw) {
    (void)raw;
    return std::nullopt;
  }
  // The error number of the last transfer that failed all its attempts (0: none).
  virtual int LastTransferError() const { return 0; }
  // Makes a DPI level (0-based) the current one of the device's connection: what the next apply
  // sends as current. False when the device has no DPI levels.
  virtual bool SetCurrentDpiLevel(int level) {
    (void)level;
    return false;
  }
};

// Protocol driver of a keyboard or the pad. The device object forwards its transport needs to
// it; the driver owns the interface handles.
class CHidDrv {
 public:
  explicit CHidDrv(HidBackend* backend = nullptr) : m_access(backend) {}
  CHidDrv(const CHidDrv&) = delete;
  CHidDrv& operator=(const CHidDrv&) = delete;

  /* 0 */ virtual ~CHidDrv() = default;
  /* 1 */ virtual int FindHIDDevice() { return 0; }
  // A fresh handle to the data interface, not kept by the driver (the caller closes it).
  /* 2 */ virtual HidHandle FindDataInterface() { return kNullHidHandle; }
  /* 3 */ virtual int SetOwnerWindow(DeviceEventSink* window) {
    m_pOwner = window;
    return 1;
  }
  /* 4 */ virtual int Reserved4() { return 1; }
  /* 5 */ virtual HidHandle GetDeviceHandle() const { return m_hDevice; }
  /* 6 */ virtual void ClearHandle() {}
  /* 7 */ virtual int Reserved7() { return 0; }
  /* 8 */ virtual int Reserved8() { return 0; }
  /* 9 */ virtual int Reserved9() { return 1; }
  /* 10 */ virtual int Reserved10() { return 1; }
  /* 11 */ virtual int Reserved11() { return 1; }
  /* 12 */ virtual int Reserved12() { return 1; }

  DeviceEventSink* OwnerWindow() const { return m_pOwner; }
  HidAccess& Access() { return m_access; }

 protected:
  HidAccess m_access;
  DeviceEventSink* m_pOwner = nullptr;
  HidHandle m_hDevice = kNullHidHandle;
};

}  // namespace varnel
