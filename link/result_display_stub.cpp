// Placeholder until the result display lands.
#include "link/result_display.h"

namespace trimlex {
void ShowResult(Program&) {}
void LightLamp(Program&) {}
void DimLamp(Program&) {}
void ReadyLampTest(Program&) {}
void NoResponseBanner(Program&) {}
void PcCommsErrorBanner(Program&) {}
}  // namespace trimlex
