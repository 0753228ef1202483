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
  uint8_t MenuColumn;       // ten-column slot of the device grid, from 0
  uint8_t MenuRow;          // screen row of the device grid
};

namespace device_table_detail {
inline constexpr std::string_view kAny = " unknown";
// clang-format off
inline constexpr std::array<DeviceEntry, kDeviceCount> kRows = {{
  //  name        rom      label  fw  adapt  eeprom mask   min firmware  wait col row
  {"QM310",    0x1000, "4k",  1,  false, false, 0x1F, kAny,      6,  0, 22},
  {"QM330",    0x2000, "8k",  2,  false, false, 0x1F, kAny,      10, 5, 22},
  {"QM3360",   0x8000, "32k", 3,  false, false, 0x3F, kAny,      40, 2, 23},
  {"QM3400",   0x1000, "4k",  4,  false, false, 0x1F, kAny,      6,  3, 23},
  {"QM4430",   0x2000, "8k",  5,  false, false, 0x1F, kAny,      10, 0, 24},
  {"QM4490",   0x4000, "16k", 6,  false, false, 0x1F, kAny,      20, 1, 24},
  {"QM3630",   0x2000, "8k",  7,  false, false, 0x1F, kAny,      10, 5, 23},
  {"QM3390",   0x4000, "16k", 6,  false, false, 0x3F, kAny,      20, 1, 23},
  {"QM9X400 ", 0x8000, "32k", 9,  true,  true,  0x00, "Rev 6.2", 40, 2, 24},
  {"QM9X490",  0xC000, "48k", 10, true,  true,  0x00, "Rev 6.2", 60, 3, 24},
  {"QM310TR",  0x4000, "16k", 6,  false, false, 0x1F, kAny,      20, 2, 22},
  {"QM310VR",  0x4000, "16k", 6,  false, false, 0x1F, kAny,      20, 4, 22},
  {"QM3660",   0x2000, "8k",  5,  true,  false, 0x1F, kAny,      10, 4, 23},
  {"QM3690",   0x4000, "16k", 6,  true,  false, 0x1F, kAny,      20, 6, 23},
  {"QM310TP",  0x2000, "8k",  5,  false, false, 0x1F, kAny,      10, 1, 22},
  {"QM3X690",  0x8000, "32k", 3,  true,  false, 0x3F, kAny,      40, 7, 23},
  {"QM310TS",  0x8000, "32k", 17, false, false, 0x3F, "Rev 6.3", 40, 3, 22},
  {"QM340",    0x4000, "16k", 6,  false, false, 0x1F, kAny,      20, 6, 22},
  {"QM380",    0x8000, "32k", 17, false, false, 0x3F, "Rev 6.3", 40, 7, 22},
  {"QM3070",   0x4000, "16k", 6,  false, false, 0x1F, kAny,      20, 0, 23},
}};
// clang-format on
}  // namespace device_table_detail

struct DeviceTable {
  // The row of device n; callers pass only valid device numbers 1..20.
  static constexpr const DeviceEntry& Entry(int n) {
    return device_table_detail::kRows[static_cast<size_t>(n - 1)];
  }
};

enum class Neighbour { RightOf, LeftOf, Above, Below };

namespace device_table_detail {
// Grid places in reading order: row by row, left to right.
constexpr int PlaceOf(const DeviceEntry& d) {
  return d.MenuRow * 100 + d.MenuColumn;
}

// The device after (step 1) or before (step -1) device n in reading order, round from the last
// to the first.
constexpr int NextInReadingOrder(int n, int step) {
  const int here = PlaceOf(kRows[static_cast<size_t>(n - 1)]) * step;
  int best = 0, first = 0;
  for (int m = 1; m <= kDeviceCount; ++m) {
    const int place = PlaceOf(kRows[static_cast<size_t>(m - 1)]) * step;
    if (place > here && (best == 0 || place < PlaceOf(kRows[static_cast<size_t>(best - 1)]) * step))
      best = m;
    if (first == 0 || place < PlaceOf(kRows[static_cast<size_t>(first - 1)]) * step) first = m;
  }
  return best != 0 ? best : first;
}

// The device in `row` at `column`, or at the last column of a shorter row; 0 when the grid has
// no such row.
constexpr int InRow(int row, int column) {
  int found = 0;
  for (int m = 1; m <= kDeviceCount; ++m) {
    const DeviceEntry& d = kRows[static_cast<size_t>(m - 1)];
    if (d.MenuRow != row || d.MenuColumn > column) continue;
    if (found == 0 || d.MenuColumn > kRows[static_cast<size_t>(found - 1)].MenuColumn) found = m;
  }
  return found;
}
}  // namespace device_table_detail

// Where the cursor of the device grid goes from device n: right and left through the grid in
// reading order, round from the last device to the first; up and down in the same column (to
// the last device of a shorter row), staying put at the top and the bottom row.
constexpr int NeighbourOf(int n, Neighbour direction) {
  using namespace device_table_detail;
  const DeviceEntry& d = kRows[static_cast<size_t>(n - 1)];
  int found = 0;
  switch (direction) {
    case Neighbour::RightOf:
      return NextInReadingOrder(n, 1);
    case Neighbour::LeftOf:
      return NextInReadingOrder(n, -1);
    case Neighbour::Above:
      found = InRow(d.MenuRow - 1, d.MenuColumn);
      break;
    case Neighbour::Below:
      found = InRow(d.MenuRow + 1, d.MenuColumn);
      break;
  }
  return found != 0 ? found : n;
}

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

// The device whose command-line keyword is `keyword` (as written, upper case); 0 for none.
constexpr int DeviceNumberOf(std::string_view keyword) {
  for (int n = 1; n <= kDeviceCount; ++n)
    if (keyword == DeviceKeyword(n)) return n;
  return 0;
}

}  // namespace trimlex
