#pragma once
// What the mouse families (24G, 8948, Four) share: the device object members, the feature-report
// transport of the command and data channels with its retries, pauses and locking, the
// notification reader, and the walk that picks the command, data and notification interfaces
// out of the interface table.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>

#include "hid/HidBackend.h"
#include "device/HidDev.h"
#include "hid/HidIfTable.h"
#include "device/mouse/NotifyReader.h"

namespace varnel {

struct MsModel;

inline constexpr uint8_t kCmdReportId = 5;
inline constexpr size_t kCmdReportLen24G = 8;
inline constexpr size_t kCmdReportLenShort = 6;  // 8948, Four
inline constexpr size_t kDataReportLen = 520;
inline constexpr size_t kDataRecordLen = 519;   // record built by the callers of SendData
inline constexpr size_t kDataAnswerOffset = 8;  // GetData returns report bytes 8..507
inline constexpr size_t kDataAnswerLen = 500;
inline constexpr uint16_t kVendorUsagePage = 0xFF00;
inline constexpr size_t kProfileReadLen = 519;     // what callers ask GetProfile for
inline constexpr size_t kProfileBufferLen = 1024;  // zeroed buffer the block is read into
inline constexpr size_t kLodAnswerLen = 10;

// The report layout of a family: the length of its command report (with the id) and the id of its
// data report.
struct MouseReportLayout {
  size_t cmdLen = kCmdReportLen24G;
  uint8_t dataReportId = 8;
};

// Code and arguments a1-a4 of a command, or the five answer bytes (report bytes 1-5).
using CmdBytes = std::array<uint8_t, 5>;

// Handles found by WalkMouseInterfaces; the caller owns them.
struct MouseInterfaces {
  HidHandle hCmd = kNullHidHandle;
  HidHandle hData = kNullHidHandle;
  HidHandle hNotify = kNullHidHandle;
  int dataEntry = -1;     // table index of the data interface
  int cmdEntry = -1;      // table index of the command interface
  uint16_t dataPid = 0;   // product id of the data interface
  int32_t cmdVersion = 0; // version number of the command interface
  bool HasCmdAndData() const { return hCmd != kNullHidHandle && hData != kNullHidHandle; }
  void Close(HidBackend& backend = GetHidBackend());
};

// The interface table of the mouse families: enumerated with the model's vendor id and every
// configured PID and PID2 value as filter, so that other devices' interfaces cannot crowd the
// mouse out of the 50 entries.
HidIfTable EnumMouseInterfaces(const MsModel& model, HidBackend& backend = GetHidBackend());

// Walks the table in order. Only vendor interfaces (usage page 0xFF00, usage 1) with vendor id
// vid and a product id among the non-zero pids are considered: feature length 520 is the data
// interface, the family's command report length cmdLen the command interface (both opened without
// access rights; a failed open ends the walk), any other with input length 8 the notification
// interface (opened read+write; optional). The first interface of each role is kept.
MouseInterfaces WalkMouseInterfaces(const HidIfTable& table, size_t cmdLen, uint16_t vid,
                                    std::span<const uint16_t> pids,
                                    HidBackend& backend = GetHidBackend());

class CMouseDevBase : public CHidDev {
 public:
  // layout: the reports of the object's family; msFw: the configured family code.
  // backend null: the process backend at the time of each transfer.
  CMouseDevBase(MouseReportLayout layout, int32_t msFw, DeviceEventSink* owner,
                HidBackend* backend = nullptr);
  ~CMouseDevBase() override;

  void ClearHandle() override;
  HidHandle GetHandle() const override { return m_hCmd; }
  int InitialDriver(DeviceEventSink* window) override;
  int StopNotify() override;
  uint16_t GetPid() const override { return m_wPid; }
  int IsWireless() const override { return m_bWireless; }
  int GetFamilyConstant() const override { return 10; }

  const MouseReportLayout& Layout() const { return m_layout; }

  // Where the connected mouse stands: kept by the object, read as one snapshot from any thread.
  struct Position {
    // 24G: 1 cable, 2 receiver (single-mode models: always 1); mode families: the on-board mode
    // 1-3 (0xFF: none); 0 before any connect.
    int mode = 0;
    // 24G: index 1 the cable connection, 2 the receiver; mode families: index 1-3 the on-board
    // mode. Index 0 unused. 0-based levels.
    std::array<int, 4> curDpiLevel{};
    std::array<int, 4> curLodLevel{};
    uint32_t sensor = 0;  // the sensor the mouse reported (0 before)
  };
  Position Snapshot() const;
  // The connection's current DPI level (what the device shows and the next apply sends).
  void SetCurDpiLevel(int connection, int level);
  bool SetCurrentDpiLevel(int level) override {
    SetCurDpiLevel(LevelConnection(), level);
    return true;
  }
  // The connection whose levels the apply and the pages use: 1 for cable and single-mode models,
  // 2 for the receiver; the mode families override it with their current mode.
  virtual int LevelConnection() const;

  // Transport. A null handle argument means the command handle. Every transfer is tried 3
  // times with a 200 ms pause after each failed attempt.
  bool SendCmd(const CmdBytes& cmd, HidHandle handle = kNullHidHandle);
  bool GetCmd(CmdBytes& answer, HidHandle handle = kNullHidHandle);
  // Sends the first 518 bytes of record (shorter records are padded with zeros) on the data
  // channel.
  bool SendData(std::span<const uint8_t> record);
  // Receives report bytes 8..507 into out (as many as fit); fails at once without data handle.
  bool GetData(std::span<uint8_t> out);

  // Locked transactions: the lock is held from the first report to the last.
  bool QueryCmd(uint8_t code, CmdBytes& answer, HidHandle handle = kNullHidHandle);
  // The identification code: answer bytes 1-4 of query 0x01.
  bool GetPsd(std::array<uint8_t, 4>& psd);
  // Command {selector, 0, 0, 0, 0}, the command delay, then GetData.
  bool ReadData(uint8_t selector, std::span<uint8_t> out);
  bool WriteData(std::span<const uint8_t> record);
  bool SendCmdLocked(const CmdBytes& cmd);

  // The reports of the mouse families (locked transactions unless said otherwise).
  // Profile 1-3: the answer's first length bytes into out (only the first 500 come from the
  // device, the rest are zeroed); other numbers fail at once.
  bool GetProfile(int number, std::span<uint8_t> out);
  // Profile 1-2: the 10-byte lift-off answer; other numbers fail at once.
  bool GetLOD(int number, std::span<uint8_t> out);
  // Profile 1-3: the block (at most blockLen bytes of it) with the family's type byte.
  bool SetProfileBlock(int number, uint8_t type, size_t blockLen, std::span<const uint8_t> block);
  // Profile 1-3: the 80-byte key matrix.
  bool SetMatrix(int number, std::span<const uint8_t> matrix);
  // Buffer id (1-based): the first 510 bytes of image.
  bool SetMacro(int bufferId, std::span<const uint8_t> image);
  // Single unlocked commands.
  bool SetLOD2(uint8_t value);
  bool SetDebounce(uint8_t value);
  // Command 0x02: makes on-board profile (mode) index + 1 current.
  bool SetCurProfile(int index) override;
  // The identification step of a look-up, on the new command handle (the old connection is
  // still in place): after the command delay query 0x01 into psd (a failure logs failLog with
  // the error number and shows "GetPsd Err"; the code is then 0) and compare it with the
  // configured PSD when that is non-zero. A mismatch logs and shows it, closes found and
  // answers false.
  bool Identify(MouseInterfaces& found, const char* failLog, std::array<uint8_t, 4>& psd);
  // Sensor id read from the profile block at connection time (0 before).
  uint32_t SensorId() const { return Snapshot().sensor; }
  // The sensor the codes are made for: the mouse's once found, else the configured one.
  uint32_t ActiveSensor() const;

  std::unique_lock<std::mutex> LockDevice() { return std::unique_lock<std::mutex>(m_lock); }
  // The error number of the last transfer that failed all its attempts (0: none yet).
  int LastError() const { return m_nLastErr.load(); }
  int LastTransferError() const override { return LastError(); }

  int32_t m_nFw;                    // family code (MsFw)
  CHidDrv* m_pDriver = nullptr;     // always null in mouse objects
  int32_t m_bReset = 0;             // set before a reset apply, cleared by every ApplySetting
  int32_t m_nFwVersion = 0;         // version number of the command interface
  int32_t m_nMode = -1;             // 1: found under PID, 2: under PID2
  int32_t m_nCmdDelay = 30;         // ms between a command and its answer

 protected:
  HidBackend& Backend() const { return m_backend ? *m_backend : GetHidBackend(); }
  // After ClearHandle: takes over the handles of a walk.
  void AdoptInterfaces(const MouseInterfaces& found);

  void SetPosition(const Position& p);

  MouseReportLayout m_layout;
  HidBackend* m_backend;
  DeviceEventSink* m_hOwner;
  NotifyReader m_reader;
  HidHandle m_hCmd = kNullHidHandle;
  HidHandle m_hData = kNullHidHandle;
  std::atomic<HidHandle> m_hNotify{kNullHidHandle};
  uint16_t m_wPid = 0;
  int32_t m_bWireless = 0;
  std::mutex m_lock;
  std::atomic<int> m_nLastErr{0};
  mutable std::mutex m_positionLock;
  Position m_position;
};

}  // namespace varnel
