#pragma once
// The result panel as the programmer status shows on it: the lamp of LinkState, the lamp test
// of a programmer that has just announced itself, and the no-response and PC comms notices.

namespace trimlex {

struct Program;

void ShowResult(Program& p);
void LightLamp(Program& p);
void DimLamp(Program& p);
void ReadyLampTest(Program& p);
void NoResponseBanner(Program& p);
void PcCommsErrorBanner(Program& p);

}  // namespace trimlex
