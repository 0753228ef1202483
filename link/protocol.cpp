#include "link/protocol.h"

#include "devices/device_table.h"
#include "shell/program.h"
#include "ui/windows.h"

namespace trimlex {

std::string DeviceCommand(const Program& p, std::string_view verb) {
  return DeviceCommandFor(p, FirmwareName(p.shell.CurrentDevice), verb);
}

std::string DeviceCommandFor(const Program& p, std::string_view deviceName, std::string_view verb) {
  std::string text = " NORVANE ";
  text += deviceName;
  text += p.shell.PackageSuffix;
  text += verb;
  return text;
}

void SendCommand(Program& p, std::string_view text) {
  bool ok = true;
  p.port.SendText(text, ok);
}

void WaitForReply(Program& p) {
  const int limit = 10 * DeviceTable::Entry(p.shell.CurrentDevice).EraseWaitUnits;
  int counter = 0;
  while (!p.port.DataWaiting()) {
    DelayMs(p, 50);
    if (++counter > limit) break;
  }
}

void HoldFail(Program& p) {
  bool ok = true;
  p.port.SendText(" HOLDFAIL ", ok);
}

void ReleaseFail(Program& p) {
  bool ok = true;
  p.port.SendText(" RELEASEFAIL ", ok);
}

void SayGoodbye(Program& p) {
  p.port.SendText("GOODBYE", p.link.ProgrammerPresent);
  DelayMs(p, 100);
}

}  // namespace trimlex
