#pragma once
// The program object: the host's console, the serial driver, the window manager and the shared
// state of every subsystem, passed by reference to every routine. A test builds a fresh one over
// a headless console, virtual time and a simulated line.

#include "buffers/buffer_state.h"
#include "host/console.h"
#include "link/link_status.h"
#include "link/serial_port.h"
#include "ops/ops_state.h"
#include "shell/shell_state.h"
#include "ui/windows.h"

namespace trimlex {

struct Program {
  Program(Console& console, SerialLine& line) : con(console), port(line, console) {}
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  Console& con;
  SerialPort port;
  WindowStack windows;
  ShellState shell;
  LinkStatus link;
  OpsState ops;
  BufferState buf;
};

}  // namespace trimlex
