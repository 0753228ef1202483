/*
 * Builds one JSON object per device from the device table, then prints them as a JSON array or as
 * a text table read back from the same objects, so both outputs draw on one set of values.
 * Registration only stores a function, which reads the flag when it is run after parsing.
 */
#include "batch/devices_command.h"

#include <cstdio>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "batch/exit_codes.h"
#include "devices/device_table.h"
#include "log/json_line.h"

namespace trimlex::batch {

namespace {

using nlohmann::json;

json DeviceJson(int n) {
  const DeviceEntry& d = DeviceTable::Entry(n);
  json packages = json::array({"40PIN"});
  if (!d.AdaptorRequired) packages.push_back("44PIN");
  return {{"name", DeviceKeyword(n)},
          {"romSize", d.RomSize},
          {"packages", packages},
          {"clear", d.IsEeprom ? "erase" : "blank check"},
          {"encryptionTable", d.IsEeprom ? 0 : EncryptionTableSize(n)},
          {"security", d.IsEeprom ? "security key" : "security bit"},
          {"minFirmware", d.MinFirmwareRevision == " unknown" ? "any" : d.MinFirmwareRevision}};
}

int ListDevices(bool asJson) {
  json all = json::array();
  for (int n = 1; n <= kDeviceCount; ++n)
    all.push_back(DeviceJson(n));
  if (asJson) {
    std::cout << prodlog::JsonLine(all);
    return Code(Exit::Pass);
  }
  std::printf("%-8s %6s  %-11s %-11s %4s  %-12s %s\n", "DEVICE", "ROM", "PACKAGES", "CLEAR", "ENC",
              "SECURITY", "FIRMWARE");
  // The keys and value types read here must match those DeviceJson writes, since a get of the
  // wrong type throws.
  for (const json& d : all) {
    std::string packages;
    // Joins the names with commas: 40PIN and 44PIN give "40PIN,44PIN", 11 characters, which just
    // fills the column.
    for (const json& p : d["packages"])
      packages += (packages.empty() ? "" : ",") + p.get<std::string>();
    std::printf("%-8s %6d  %-11s %-11s %4d  %-12s %s\n", d["name"].get<std::string>().c_str(),
                d["romSize"].get<int>(), packages.c_str(), d["clear"].get<std::string>().c_str(),
                d["encryptionTable"].get<int>(), d["security"].get<std::string>().c_str(),
                d["minFirmware"].get<std::string>().c_str());
  }
  return Code(Exit::Pass);
}

}  // namespace

void AddDevicesCommand(CLI::App& app, BatchCommands& commands) {
  // The parser writes the flag after this function has returned, so the stored function shares
  // ownership to keep it alive.
  auto asJson = std::make_shared<bool>(false);
  CLI::App* devices = app.add_subcommand("devices", "list the devices the programmer serves");
  devices->add_flag("-j,--json", *asJson, "one JSON array of the devices");
  commands.push_back({devices, [asJson] { return ListDevices(*asJson); }});
}

}  // namespace trimlex::batch
