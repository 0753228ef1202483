// Placeholders until the selection screens, the command line and the menus land.
#include "devices/selection.h"
#include "shell/menus.h"
#include "shell/program.h"

namespace trimlex {
void SelectPort(Program& p) {
  p.port.ResetCounters();
  p.shell.PortPreset = p.port.Open(p.shell.ComPort, 9600, 'N', 8, 1);
}
void SelectDevice(Program& p) {
  p.shell.DevicePreset = true;
}
void MoveDeviceCursor(Program&, Neighbour) {}
void ShowAdaptorHint(Program&) {}
void ChoosePackageForDevice(Program&) {}
void TogglePackage(Program&) {}
void SelectPackage(Program&) {}
void ParseCommandLine(Program&) {}
void DrawSetupBar(Program&) {}
void SetupMenu(Program&) {}
void ConfigurationMenu(Program&) {}
}  // namespace trimlex
