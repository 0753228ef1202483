#include "devices/device_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace trimlex {
namespace {

// The selection grid as the table places it: screen row -> devices from left to right.
std::map<int, std::vector<int>> GridRows() {
  std::map<int, std::vector<int>> rows;
  for (int n = 1; n <= kDeviceCount; ++n)
    rows[DeviceTable::Entry(n).MenuRow].push_back(n);
  for (auto& [row, devices] : rows)
    std::sort(devices.begin(), devices.end(), [](int a, int b) {
      return DeviceTable::Entry(a).MenuColumn < DeviceTable::Entry(b).MenuColumn;
    });
  return rows;
}

std::vector<int> ReadingOrder() {
  std::vector<int> order;
  for (const auto& [row, devices] : GridRows())
    order.insert(order.end(), devices.begin(), devices.end());
  return order;
}

int DeviceAt(int column, int row) {
  for (int n = 1; n <= kDeviceCount; ++n)
    if (DeviceTable::Entry(n).MenuColumn == column && DeviceTable::Entry(n).MenuRow == row)
      return n;
  return 0;
}

TEST(DeviceGrid, PlacesEveryDeviceOnceInThreeRowsOfTenColumnSlots) {
  const auto rows = GridRows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows.begin()->first, 22);
  EXPECT_EQ(rows.rbegin()->first, 24);
  std::set<std::pair<int, int>> places;
  for (int n = 1; n <= kDeviceCount; ++n) {
    const DeviceEntry& d = DeviceTable::Entry(n);
    EXPECT_TRUE(places.insert({d.MenuColumn, d.MenuRow}).second) << "device " << n;
    // A blank, the name and a blank fill at most the device's ten-column slot.
    EXPECT_LE(d.DisplayName.size() + 2, 10u) << "device " << n;
    EXPECT_LE(10 * d.MenuColumn + 2 + d.DisplayName.size() + 1, 80u) << "device " << n;
  }
  EXPECT_EQ(ReadingOrder(), (std::vector<int>{1, 15, 11, 17, 12, 2,  18, 19, 20, 8,
                                              3, 4,  13, 7,  14, 16, 5,  6,  9,  10}));
}

TEST(DeviceGrid, NeighboursFollowReadingOrderAndColumns) {
  const std::vector<int> order = ReadingOrder();
  const int lastRow = GridRows().rbegin()->first;
  const int lastOfLastRow = GridRows().rbegin()->second.back();
  for (size_t i = 0; i < order.size(); ++i) {
    const int n = order[i];
    const DeviceEntry& d = DeviceTable::Entry(n);
    SCOPED_TRACE("device " + std::to_string(n));
    EXPECT_EQ(d.RightOf, order[(i + 1) % order.size()]);
    EXPECT_EQ(d.LeftOf, order[(i + order.size() - 1) % order.size()]);
    const int above = DeviceAt(d.MenuColumn, d.MenuRow - 1);
    EXPECT_EQ(d.Above, above != 0 ? above : n);
    const int below = DeviceAt(d.MenuColumn, d.MenuRow + 1);
    const int expectedBelow = below != 0 ? below : (d.MenuRow == lastRow ? n : lastOfLastRow);
    EXPECT_EQ(d.Below, expectedBelow);
  }
}

TEST(DeviceTable, DerivedNamesAndTableSizes) {
  struct Case {
    int device;
    std::string_view firmwareName;
    int tableSize;
  };
  const Case cases[] = {
      {1, "QM310", 32},   {3, "QM3360", 64},   {8, "QM4490", 64},  {9, "QM9X400 ", 1},
      {10, "QM9X490", 1}, {11, "QM4490", 32},  {13, "QM4430", 32}, {15, "QM4430", 32},
      {16, "QM3360", 64}, {19, "QM310TS", 64}, {20, "QM4490", 32},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FirmwareName(c.device), c.firmwareName) << "device " << c.device;
    EXPECT_EQ(EncryptionTableSize(c.device), c.tableSize) << "device " << c.device;
  }
  EXPECT_EQ(DeviceKeyword(9), "QM9X400");
  for (int n = 1; n <= kDeviceCount; ++n) {
    const DeviceEntry& d = DeviceTable::Entry(n);
    // The erasable parts carry no encryption table.
    EXPECT_EQ(d.IsEeprom, d.EncryptionMask == 0) << "device " << n;
  }
}

}  // namespace
}  // namespace trimlex
