#pragma once
// The port, device and package choices on the bottom rows of the main screen.

#include "devices/device_table.h"

namespace trimlex {

struct Program;

void SelectPort(Program& p);
void SelectDevice(Program& p);
void MoveDeviceCursor(Program& p, Neighbour direction);
void ShowAdaptorHint(Program& p);
void ChoosePackageForDevice(Program& p);
void TogglePackage(Program& p);
void SelectPackage(Program& p);

}  // namespace trimlex
