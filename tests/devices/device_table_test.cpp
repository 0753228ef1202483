/*
 * Checks the device table against values written out here: where each device sits in the selection
 * grid, where the arrow keys lead from it, and which firmware names and encryption table sizes
 * belong to devices. The grid is rebuilt from MenuRow and MenuColumn, so the order compared is the
 * one on the screen and not that of the device numbers, which run from 1 to kDeviceCount.
 */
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

// Joins the rows from top to bottom; the map keeps its keys in ascending order.
std::vector<int> ReadingOrder() {
  std::vector<int> order;
  for (const auto& [row, devices] : GridRows())
    order.insert(order.end(), devices.begin(), devices.end());
  return order;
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
    // The entry starts at column 10 * MenuColumn + 2. With MenuColumn 7 that is 72, so a name of 7
    // characters and its closing blank end exactly at column 80.
    EXPECT_LE(10 * d.MenuColumn + 2 + d.DisplayName.size() + 1, 80u) << "device " << n;
  }
  EXPECT_EQ(ReadingOrder(), (std::vector<int>{1, 15, 11, 17, 12, 2,  18, 19, 20, 8,
                                              3, 4,  13, 7,  14, 16, 5,  6,  9,  10}));
}

// Where each arrow key takes the cursor of the device grid, as the device menu has always moved.
TEST(DeviceGrid, ArrowsMoveToTheNeighboursOfTheGrid) {
  struct Case {
    int Device, Right, Left, Up, Down;
  };
  // Right and Left follow the reading order as a ring: 18 leads to 19, and 10 back to 1. Up in the
  // top row and Down in the bottom row stay put. Devices 13, 7, 14 and 16 have nothing below them,
  // so Down takes them to 10, the last device.
  constexpr Case kCases[] = {
      {1, 15, 10, 1, 20},  {2, 18, 12, 2, 7},   {3, 4, 8, 11, 9},     {4, 13, 3, 17, 10},
      {5, 6, 16, 20, 5},   {6, 9, 5, 8, 6},     {7, 14, 13, 2, 10},   {8, 3, 20, 15, 6},
      {9, 10, 6, 3, 9},    {10, 1, 9, 4, 10},   {11, 17, 15, 11, 3},  {12, 2, 17, 12, 13},
      {13, 7, 4, 12, 10},  {14, 16, 7, 18, 10}, {15, 11, 1, 15, 8},   {16, 5, 14, 19, 10},
      {17, 12, 11, 17, 4}, {18, 19, 2, 18, 14}, {19, 20, 18, 19, 16}, {20, 8, 19, 1, 5},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE("device " + std::to_string(c.Device));
    EXPECT_EQ(NeighbourOf(c.Device, Neighbour::RightOf), c.Right);
    EXPECT_EQ(NeighbourOf(c.Device, Neighbour::LeftOf), c.Left);
    EXPECT_EQ(NeighbourOf(c.Device, Neighbour::Above), c.Up);
    EXPECT_EQ(NeighbourOf(c.Device, Neighbour::Below), c.Down);
  }
}

TEST(DeviceTable, DerivedNamesAndTableSizes) {
  struct Case {
    int Device;
    std::string_view FirmwareName;
    int TableSize;
  };
  // A firmware name does not settle the table size: devices 8, 11 and 20 share one name but have
  // sizes 64, 32 and 32. The trailing blank of device 9 belongs to its firmware name, while its
  // keyword has none.
  const Case cases[] = {
      {1, "QM310", 32},   {3, "QM3360", 64},   {8, "QM4490", 64},  {9, "QM9X400 ", 1},
      {10, "QM9X490", 1}, {11, "QM4490", 32},  {13, "QM4430", 32}, {15, "QM4430", 32},
      {16, "QM3360", 64}, {19, "QM310TS", 64}, {20, "QM4490", 32},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FirmwareName(c.Device), c.FirmwareName) << "device " << c.Device;
    EXPECT_EQ(EncryptionTableSize(c.Device), c.TableSize) << "device " << c.Device;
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
