#pragma once
// The result panel's lamps and the two notices that take the panel's place: the lamp lit or
// dimmed with its label, the lamp test, and the no-response and PC comms notices. What is shown
// when is for the caller to decide.

#include <cstdint>

namespace trimlex {

class Console;

// The lamps of the panel, top to bottom.
enum class Lamp : uint8_t { Working, CommsError, Complete, Fail };

// A lamp lit, with its label in white; `alert` sounds the tone of a comms error or a failure.
void LightPanelLamp(Console& con, Lamp lamp, bool alert);
void DimPanelLamp(Console& con, Lamp lamp);
// All four lamps lit for a second.
void LampTest(Console& con);
void NoResponseBanner(Console& con, bool quiet);
void PcCommsErrorBanner(Console& con);

}  // namespace trimlex
