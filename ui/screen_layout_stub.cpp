// Placeholder until the screen layout lands.
#include "ui/screen_layout.h"

namespace trimlex {
void ShowTitleScreen(Program&) {}
void DrawMainScreen(Program&) {}
void ResetResultPanel(Program&) {}
void DrawDipPanel(Program&, bool) {}
void DrawPlccPanel(Program&, bool) {}
void HighlightPackage(Program&, bool) {}
void ShowEncryptionIndicator(Program&) {}
void ShowGangBanner(Program&) {}
void DrawMenuBar(Program&) {}
}  // namespace trimlex
