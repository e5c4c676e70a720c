#pragma once
// Hardware codes of the mouse families (24G, 8948, Four): a key assignment as the 32-bit code of
// the on-device key matrix, and a stored macro as the image of a hardware macro buffer.
#include <cstddef>
#include <cstdint>
#include <span>

#include "device/VkHidUsage.h"  // VkToHidUsage, the key-to-usage lookup of the key codes

namespace varnel {

struct KeyItem;
struct StMacro;

// Code of a disabled key; also the default of every matrix position.
inline constexpr uint32_t kHwKeyDisabled = 0x150;
// A function without a hardware code, or a macro that cannot be found.
inline constexpr uint32_t kHwCodeNone = 0xFFFFFFFF;
// Size of one prepared macro image; kHdMacroSendLen of it go to the device.
inline constexpr size_t kHdMacroImageLen = 512;
inline constexpr size_t kHdMacroSendLen = 510;
// Layout of an image: record count (2 bytes, big-endian), then 3-byte records; the records end
// at byte kHdMacroMaxLen at the latest.
inline constexpr size_t kHdMacroHeaderLen = 2;
inline constexpr size_t kHdMacroRecordLen = 3;
inline constexpr size_t kHdMacroMaxRecords = 168;
inline constexpr size_t kHdMacroMaxLen = kHdMacroHeaderLen + kHdMacroRecordLen * kHdMacroMaxRecords;
static_assert(kHdMacroMaxLen == 506);
static_assert(kHdMacroMaxLen <= kHdMacroSendLen && kHdMacroSendLen <= kHdMacroImageLen);
// The last byte at which a record (503) or a press/release pair (500) of a recoil image may start.
inline constexpr size_t kHdBulletLastRecordStart = kHdMacroMaxLen - kHdMacroRecordLen;
inline constexpr size_t kHdBulletLastPairStart = kHdMacroMaxLen - 2 * kHdMacroRecordLen;
static_assert(kHdBulletLastRecordStart == 503 && kHdBulletLastPairStart == 500);

// The hardware code of a key item, or kHwCodeNone. Macros are looked up in the program's macro
// lists (get_macro_by_id, get_macro_by_id_mcb); the DPI-lock function uses the current sensor's
// step table (gVar.pSensorCfg / gVar.dwCurSensor).
uint32_t keyinfo_to_hardware_code(const KeyItem& item);
// The same with the DPI locks taken from the step table of sensor (the connected mouse's).
uint32_t keyinfo_to_hardware_code(const KeyItem& item, uint32_t sensor);

// How a wheel or movement action with amount 0 is encoded: the 24G family sends it as a
// keyboard key with usage 0, the 8948 and Four families with its own kind and value 0.
enum class HdMacroVariant { k24G, k8948Four };

// The image of an ordinary macro in out (header + 3-byte records); returns its length in bytes,
// 0 when macro is null or out is too small for the header. out is zeroed first; the image stops
// at the end marker, after the last action, or when the next record would pass kHdMacroMaxLen
// or the end of out. Delays above 4095 ms are sent as 4095 ms. leftOut (when given) receives the
// number of actions that did not fit.
int StMacro_To_HdMacro(const StMacro* macro, std::span<uint8_t> out, HdMacroVariant variant,
                       size_t* leftOut = nullptr);

// The image of a recoil macro (function type 12); returns its length, 0 as above. The same
// limits; a press/release pair goes in whole or not at all. leftOut as above (an action only
// partly written counts as left out).
int StMacro_To_HdBullet(const StMacro* macro, std::span<uint8_t> out, size_t* leftOut = nullptr);

// When a macro does not fit into a device image whole, says so (log and UI port): which macro and
// how many of its actions were left out. Returns that number.
size_t ReportMacroLeftOut(const StMacro& m, bool recoil, HdMacroVariant variant);

}  // namespace varnel
