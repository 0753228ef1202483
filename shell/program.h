#pragma once
// The program object, the one owner at the top: the host's console, the serial driver and the
// programmer behind it, the window manager, the state of every subsystem and the full-screen
// front end. The shell's routines take it whole; ui/, buffers/, link/ and ops/ take the views it
// builds (the screen services, the view of the buffer screens, the view of one chip operation)
// and never name it.
// A test builds a fresh one over a headless console, virtual time and a simulated line.

#include "buffers/buffer_context.h"
#include "host/console.h"
#include "log/production_log.h"
#include "ops/op_context.h"
#include "ops/station.h"
#include "shell/screen_front.h"
#include "shell/shell_state.h"
#include "ui/windows.h"

namespace trimlex {

struct Program {
  Program(Console& console, SerialLine& line) : Con(console), Station(line, console) {}
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  Console& Con;
  trimlex::Station Station;  // its pauses are the console's
  // The station's parts, by the names the shell's routines use.
  SerialPort& Port = Station.Port;
  trimlex::Programmer& Programmer = Station.Programmer;
  LinkStatus& Link = Station.Link;
  OpsState& ops = Station.Flags;
  BufferState& Buf = Station.Buf;
  WindowStack Windows;
  ShellState Shell;
  trimlex::Ui Ui{Con, Windows, Shell.Config.ErrorDisplayTime};
  ScreenFront Front{Ui, Link, Buf};
  prodlog::ProductionLog* Log = nullptr;  // none: nothing is recorded

  // The view of the buffer screens: the chosen device and the buffers' files as they are now.
  BufferContext Buffers() {
    return BufferContext{Ui,
                         Buf,
                         Shell.CurrentDevice,
                         DeviceTable::Entry(Shell.CurrentDevice),
                         Shell.HexFileName,
                         Shell.EncFileName,
                         Link.TransferFailed};
  }

  // The view of one chip operation: the chosen device and the settings as they are now, told
  // to the full-screen front end.
  OpContext Ops() {
    const ConfigRecord& config = Shell.Config;
    Station.Device = Shell.CurrentDevice;
    Station.PackageSuffix = Shell.PackageSuffix;
    Station.Settings = {config.ConfirmProgram != 0, config.ConfirmSecurity != 0,
                        config.VerifyAll != 0, config.EncryptionEnabled != 0};
    return Station.Ops(Front);
  }
};

}  // namespace trimlex
