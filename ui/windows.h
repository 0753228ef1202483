#pragma once
// Pop-up windows that save the screen beneath them and restore it when closed, strictly nested,
// at most ten deep; and the small console routines every screen uses.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/console.h"
#include "host/screen.h"

namespace trimlex {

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

// The console's current window and the cursor within it, for a routine that draws elsewhere
// on the screen and must give them back to its caller.
struct ConsoleView {
  WindowRect Window;
  int X = 1, Y = 1;
};
ConsoleView CurrentView(const Console& con);
void RestoreView(Console& con, const ConsoleView& view);

// What a pop-up screen needs: the console, the window stack and the error pause's length (its
// steps, 0 for a wait for a key).
struct Ui {
  Console& Con;
  WindowStack& Windows;
  const int16_t& ErrorDisplayTime;
};

void InitWindowManager(WindowStack& windows);

// Opens a framed window; on success the console window is its cleared inner area with the
// cursor at its top-left. A refused window sets `failed`, beeps and changes nothing.
void OpenWindow(const Ui& ui, int x1, int y1, int x2, int y2, Colour textColour,
                Colour textBackground, Colour frameColour, Colour frameBackground, bool& failed);
void CloseWindow(const Ui& ui);
// The double-line frame, relative to the current console window.
void DrawDoubleFrame(Console& con, int x1, int y1, int x2, int y2, Colour colour,
                     Colour background);
std::vector<Cell> SaveScreenRect(const Screen& screen, int x1, int y1, int x2, int y2);
void RestoreScreenRect(Screen& screen, int x1, int y1, int x2, int y2,
                       const std::vector<Cell>& block);
void WindowBeep(Console& con);

void CursorOn(Console& con);
void CursorOff(Console& con);
// Clears the menu bar's rows and the message row between them and parks the cursor at column 1
// of the park row, light grey.
void ClearMessageLines(Console& con);
// Clears row `row` of the whole screen from `column` to its end, light grey on black.
void ClearRowFrom(Console& con, int column, int row);

// Writes `text` at absolute (x, y) of the whole screen in the given foreground (background
// unchanged): the form in which most fixed texts of the screens are written.
void WriteAtColour(Console& con, int x, int y, std::string_view text, Colour colour);
// A text in a foreground and background at absolute (x, y); light grey on black afterwards.
void WriteInColours(Console& con, int x, int y, std::string_view text, Colour fg, Colour bg);
// Black on light grey, and `count` blanks in light grey on black.
void WriteHighlighted(Console& con, int x, int y, std::string_view text);
void WriteBlanks(Console& con, int x, int y, int count);

}  // namespace trimlex
