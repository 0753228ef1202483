#pragma once
// One programming station: the serial driver on its line and the programmer behind it, the link
// status, the operations' flags and notes, the buffers, the chosen device and package, and the
// settings the operations follow. Its owner (the full screen's program object, a batch command,
// the bench rig) gives it the protocol's pauses and, for each operation, the front end.

#include <string>

#include "buffers/buffer_state.h"
#include "devices/device_table.h"
#include "link/link_status.h"
#include "link/programmer.h"
#include "link/serial_port.h"
#include "ops/op_context.h"
#include "ops/ops_state.h"
#include "ops/outcome.h"

namespace trimlex {

class Pauses;
class SerialLine;

struct Station {
  Station(SerialLine& line, Pauses& pauses) : Port(line, pauses), Programmer(Port, pauses) {}
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  // The view of one operation, told to `front`.
  OpContext Ops(OpObserver& front) {
    return OpContext{Programmer,    Link,     Flags, Buf,  Device, DeviceTable::Entry(Device),
                     PackageSuffix, Settings, front, Notes};
  }

  SerialPort Port;
  trimlex::Programmer Programmer;
  LinkStatus Link;
  OpsState Flags;
  BufferState Buf;
  OperationNotes Notes;
  int Device = 1;  // the chosen device's number in the device table
  std::string PackageSuffix = "/40";
  OpSettings Settings;
};

}  // namespace trimlex
