#pragma once
// The main screen: frame and titles, the result panel's four lamps, the package panels, the
// encryption indicator, the gang-mode banner and the function-key menu bar. Every routine leaves
// the cursor parked at column 1 of row 24.

namespace trimlex {

struct Program;

void ShowTitleScreen(Program& p);
void DrawMainScreen(Program& p);
void ResetResultPanel(Program& p);
void DrawDipPanel(Program& p, bool lit);
void DrawPlccPanel(Program& p, bool lit);
void HighlightPackage(Program& p, bool lit);
void ShowEncryptionIndicator(Program& p);
void ShowGangBanner(Program& p);
void DrawMenuBar(Program& p);

}  // namespace trimlex
