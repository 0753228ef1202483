#pragma once
// What the buffer screens work with: the screens they draw on, the buffers, the chosen device,
// the names of the files the buffers came from and the flag of a failed transfer that they share
// with the link status. The owner at the top builds one for each screen.

#include <string>

#include "buffers/buffer_state.h"
#include "devices/device_table.h"
#include "ui/windows.h"

namespace trimlex {

struct BufferContext {
  const trimlex::Ui& Ui;
  BufferState& Buf;
  int Device;  // the chosen device's number in the device table, named in a saved file's header
  const DeviceEntry& Entry;
  std::string& HexFileName;  // the ".HEX" file of the ROM buffer
  std::string& EncFileName;  // the ".ENC" file of the encryption table
  // Set by a faulty file, which its reader then clears; while it is set, reading a file keeps
  // the failure and a save leaves the checksum text as it was.
  bool& TransferFailed;
};

}  // namespace trimlex
