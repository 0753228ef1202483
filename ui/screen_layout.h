#pragma once
// The main screen: frame and titles, the result panel's four lamps, the package panels, the
// encryption indicator, the gang-mode banner and the function-key menu bar. Every routine leaves
// the cursor parked at column 1 of the park row (ui/screen_cells.h).

namespace trimlex {

class Console;

void ShowTitleScreen(Console& con, bool gang, bool keepSocketNote, bool keepPartNote);
void DrawMainScreen(Console& con, bool gang);
// The four lamps dimmed with their labels, and the notes beside the panel cleared but for the
// ones to keep (the empty-socket note, the foreign-part note of three rows).
void ResetResultPanel(Console& con, bool keepSocketNote, bool keepPartNote);
void DrawDipPanel(Console& con, bool lit);
void DrawPlccPanel(Console& con, bool lit);
// The panel of the chosen package, the 44-pin PLCC or the 40-pin DIP.
void HighlightPackage(Console& con, bool plcc, bool lit);
void ShowEncryptionIndicator(Console& con, bool encrypting, bool encBufferEmpty);
void ShowGangBanner(Console& con, bool gang);
// The function keys of the main menu; F1 names the erase of an erasable device.
void DrawMenuBar(Console& con, bool eeprom, bool encrypting, bool encBufferEmpty);

}  // namespace trimlex
