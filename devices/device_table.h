#pragma once
// The twenty supported microcontrollers and every constant the program needs of them. Devices
// are passed around by number (1..20); names come from the table where they are shown or sent.

#include <array>
#include <cstdint>
#include <string_view>

namespace trimlex {

inline constexpr int kDeviceCount = 20;

struct DeviceEntry {
  std::string_view DisplayName;  // device 9's name keeps its trailing blank
  uint16_t RomSize;
  std::string_view SizeLabel;
  uint8_t FirmwareDevice;
  bool AdaptorRequired;
  bool IsEeprom;
  uint8_t EncryptionMask;  // table size - 1 (0x1F or 0x3F); 0 for the erasable parts
  std::string_view MinFirmwareRevision;
  uint16_t EraseWaitUnits;  // reply wait of blank check and erase, in half seconds
  uint8_t MenuColumn;
  uint8_t MenuRow;
  uint8_t RightOf;
  uint8_t LeftOf;
  uint8_t Above;
  uint8_t Below;
};

namespace device_table_detail {
inline constexpr std::string_view kAny = " unknown";
// clang-format off
inline constexpr std::array<DeviceEntry, kDeviceCount> kRows = {{
  //  name        rom      label  fw  adapt  eeprom mask   min firmware  wait col row  R   L   U   D
  {"QM310",    0x1000, "4k",  1,  false, false, 0x1F, kAny,      6,  0, 22, 15, 10,  1, 20},
  {"QM330",    0x2000, "8k",  2,  false, false, 0x1F, kAny,      10, 5, 22, 18, 12,  2,  7},
  {"QM3360",   0x8000, "32k", 3,  false, false, 0x3F, kAny,      40, 2, 23,  4,  8, 11,  9},
  {"QM3400",   0x1000, "4k",  4,  false, false, 0x1F, kAny,      6,  3, 23, 13,  3, 17, 10},
  {"QM4430",   0x2000, "8k",  5,  false, false, 0x1F, kAny,      10, 0, 24,  6, 16, 20,  5},
  {"QM4490",   0x4000, "16k", 6,  false, false, 0x1F, kAny,      20, 1, 24,  9,  5,  8,  6},
  {"QM3630",   0x2000, "8k",  7,  false, false, 0x1F, kAny,      10, 5, 23, 14, 13,  2, 10},
  {"QM3390",   0x4000, "16k", 6,  false, false, 0x3F, kAny,      20, 1, 23,  3, 20, 15,  6},
  {"QM9X400 ", 0x8000, "32k", 9,  true,  true,  0x00, "Rev 6.2", 40, 2, 24, 10,  6,  3,  9},
  {"QM9X490",  0xC000, "48k", 10, true,  true,  0x00, "Rev 6.2", 60, 3, 24,  1,  9,  4, 10},
  {"QM310TR",  0x4000, "16k", 6,  false, false, 0x1F, kAny,      20, 2, 22, 17, 15, 11,  3},
  {"QM310VR",  0x4000, "16k", 6,  false, false, 0x1F, kAny,      20, 4, 22,  2, 17, 12, 13},
  {"QM3660",   0x2000, "8k",  5,  true,  false, 0x1F, kAny,      10, 4, 23,  7,  4, 12, 10},
  {"QM3690",   0x4000, "16k", 6,  true,  false, 0x1F, kAny,      20, 6, 23, 16,  7, 18, 10},
  {"QM310TP",  0x2000, "8k",  5,  false, false, 0x1F, kAny,      10, 1, 22, 11,  1, 15,  8},
  {"QM3X690",  0x8000, "32k", 3,  true,  false, 0x3F, kAny,      40, 7, 23,  5, 14, 19, 10},
  {"QM310TS",  0x8000, "32k", 17, false, false, 0x3F, "Rev 6.3", 40, 3, 22, 12, 11, 17,  4},
  {"QM340",    0x4000, "16k", 6,  false, false, 0x1F, kAny,      20, 6, 22, 19,  2, 18, 14},
  {"QM380",    0x8000, "32k", 17, false, false, 0x3F, "Rev 6.3", 40, 7, 22, 20, 18, 19, 16},
  {"QM3070",   0x4000, "16k", 6,  false, false, 0x1F, kAny,      20, 0, 23,  8, 19,  1,  5},
}};
// clang-format on
}  // namespace device_table_detail

struct DeviceTable {
  // The row of device n; callers pass only valid device numbers 1..20.
  static constexpr const DeviceEntry& Entry(int n) {
    return device_table_detail::kRows[static_cast<size_t>(n - 1)];
  }
};

// The name that tells the programmer's firmware which algorithm to use.
constexpr std::string_view FirmwareName(int n) {
  return DeviceTable::Entry(DeviceTable::Entry(n).FirmwareDevice).DisplayName;
}

constexpr int EncryptionTableSize(int n) {
  return DeviceTable::Entry(n).EncryptionMask + 1;
}

// The command-line keyword of a device: its name without the trailing blank.
constexpr std::string_view DeviceKeyword(int n) {
  std::string_view name = DeviceTable::Entry(n).DisplayName;
  while (!name.empty() && name.back() == ' ')
    name.remove_suffix(1);
  return name;
}

}  // namespace trimlex
