#pragma once
// Pieces of the on-board profile blocks that every mouse family encodes alike: colour slots in the
// model's byte order, hardware DPI codes, the report-rate code, the level byte, level-table
// values and the DPI-indicator bytes; and how many on-board modes an apply writes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "config/ValueFormats.h"

namespace varnel {

struct MsModel;
struct ModeRec;
struct SensorSteps;
struct SensorCfg;

// A colour into the 3-byte slot at `at`: red, green and blue go to at + order[0], [1], [2] (an
// index above 2 is taken as 2, so the slot is never left). Nothing is written when the slot does
// not fit into the block.
void PutColour(std::span<uint8_t> block, size_t at, COLORREF c, const std::array<uint8_t, 3>& order);
COLORREF GetColour(std::span<const uint8_t> block, size_t at, const std::array<uint8_t, 3>& order);

// A level table entry ([MS] LightHW, SpeedHW), 0 (logged) for an index the table does not have.
uint8_t HwTableValue(std::span<const uint8_t> table, uint32_t index, const char* what);

// Hardware DPI code of a DPI value in the step table; 0 when the value is not a step.
uint16_t HardwareDpiCode(const SensorSteps* steps, uint32_t dpi);
// DPI value of a hardware DPI code in the step table; nullopt when no step has the code.
std::optional<uint16_t> DpiOfHardwareCode(const SensorSteps* steps, uint32_t code);
// Report-rate code: 1 for 0x125, 2 for 0x250, 3 for 0x500, 4 for 0x1000, else 3.
uint8_t RateCode(uint32_t rate);
// Position (1-based) of the current level among the enabled ones of the first `levels` levels:
// walk up from level 0 and stop at curLevel when it is enabled, so a disabled or out-of-range
// current level gives the count of enabled levels.
int LevelPosition(const ModeRec& mode, int curLevel, size_t levels);
// Enabled levels among the first `levels`.
int EnabledLevels(const ModeRec& mode, size_t levels);
// Level byte of the blocks with 8 levels: enabled levels among 1-8 | position << 4.
uint8_t LevelByte(const ModeRec& mode, int curLevel);

// DPI indicator at `at`: mode, parameter (0, or the low byte of option entry [mode] for a
// non-zero mode), colour slot of that entry (0 for a mode without an entry).
void PutDpiIndicator(std::span<uint8_t> block, size_t at, const ModeRec& mode,
                     const std::array<uint8_t, 3>& order);

// Sensor id of a profile-block sensor code (byte 1, bits 0-5); 0 for codes without a sensor.
uint32_t SensorIdOfCode(uint8_t code);

// An identification code (the first 4 bytes) as one little-endian value.
uint32_t PsdValue(std::span<const uint8_t> bytes);

// On-board modes an apply of the mode families (8948, Four) writes: 2 when MsFw has a bit of 0xF0
// set, [MS] PopByte1 is 3 or the MsFw low nibble is 5; otherwise the sensor's mode count, or 3
// without a sensor configuration.
int ModesToWrite(int32_t msFw, const MsModel& ms, const SensorCfg* sensor);

}  // namespace varnel
