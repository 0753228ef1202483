#pragma once
// Pop-up windows that save the screen beneath them and restore it when closed, strictly nested,
// at most ten deep; and the small console routines every screen uses.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/screen.h"

namespace trimlex {

struct Program;

struct SavedWindow {
  int X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;  // outer corners, frame included, absolute
  std::vector<Cell> Saved;             // the cells under the window, rows top to bottom
  int CursorX = 1, CursorY = 1;        // relative to the window that was current at the open
  uint8_t Attr = 0x07;
};

struct WindowStack {
  static constexpr int kMaxDepth = 10;
  int ScreenCols = kScreenCols;
  int ScreenRows = kScreenRows;
  int Depth = 0;
  std::array<SavedWindow, kMaxDepth + 1> Entries{};  // entry 0 stands for the whole screen
};

void InitWindowManager(Program& p);

// Opens a framed window; on success the console window is its cleared inner area with the
// cursor at its top-left. A refused window sets `failed`, beeps and changes nothing.
void OpenWindow(Program& p, int x1, int y1, int x2, int y2, int textColour, int textBackground,
                int frameColour, int frameBackground, bool& failed);
void CloseWindow(Program& p);
// The double-line frame, relative to the current console window.
void DrawDoubleFrame(Program& p, int x1, int y1, int x2, int y2, int colour, int background);
std::vector<Cell> SaveScreenRect(const Screen& screen, int x1, int y1, int x2, int y2);
void RestoreScreenRect(Screen& screen, int x1, int y1, int x2, int y2,
                       const std::vector<Cell>& block);
void WindowBeep(Program& p);

void DelayMs(Program& p, int ms);
void CursorOn(Program& p);
void CursorOff(Program& p);
// Clears rows 21 to 23 and parks the cursor at column 1 of row 24, light grey.
void ClearMessageLines(Program& p);
// Clears row `row` of the whole screen from `column` to its end, light grey on black.
void ClearRowFrom(Program& p, int column, int row);
void UpperCaseInPlace(std::string& text);

// Writes `text` at absolute (x, y) of the whole screen in the given foreground (background
// unchanged): the form in which most fixed texts of the screens are written.
void WriteAtColour(Program& p, int x, int y, std::string_view text, int colour);

}  // namespace trimlex
