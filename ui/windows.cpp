#include "ui/windows.h"

#include "ui/colours.h"
#include "ui/screen_cells.h"

namespace trimlex {

ConsoleView CurrentView(const Console& con) {
  return {con.CurrentWindow(), con.WhereX(), con.WhereY()};
}

// The window comes first, because the cursor position was read while that window was current.
void RestoreView(Console& con, const ConsoleView& view) {
  con.Window(view.Window.X1, view.Window.Y1, view.Window.X2, view.Window.Y2);
  con.GotoXY(view.X, view.Y);
}

// Forgets any open windows without repainting what they covered.
void InitWindowManager(WindowStack& windows) {
  windows.Depth = 0;
}

void OpenWindow(const Ui& ui, int x1, int y1, int x2, int y2, Colour textColour,
                Colour textBackground, Colour frameColour, Colour frameBackground, bool& failed) {
  WindowStack& w = ui.Windows;
  Console& con = ui.Con;
  // The current window is taken as the full screen, so the first window must be opened with that
  // in force. Its entry lies one cell outside: 80 x 25 is stored as 0, 0, 81, 26, and the inward
  // step in CloseWindow gives 1, 1, 80, 25.
  if (w.Depth == 0) {
    const WindowRect full = con.CurrentWindow();
    w.ScreenCols = full.Width();
    w.ScreenRows = full.Height();
    w.Entries[0].X1 = 0;
    w.Entries[0].Y1 = 0;
    w.Entries[0].X2 = w.ScreenCols + 1;
    w.Entries[0].Y2 = w.ScreenRows + 1;
  }
  // A window needs at least 3 x 3 cells, frame included, so that one cell is left inside.
  const bool refused = w.Depth >= WindowStack::kMaxDepth || x1 < 1 || x1 > w.ScreenCols - 2 ||
                       x2 < 3 || x2 > w.ScreenCols || x2 - x1 < 2 || y1 < 1 ||
                       y1 > w.ScreenRows - 2 || y2 < 3 || y2 > w.ScreenRows || y2 - y1 < 2;
  // Nothing has been pushed here. A caller that sees `failed` must not call CloseWindow, which
  // would close the window underneath.
  if (refused) {
    failed = true;
    WindowBeep(con);
    return;
  }
  failed = false;
  SavedWindow& entry = w.Entries[static_cast<size_t>(++w.Depth)];
  entry.X1 = x1;
  entry.Y1 = y1;
  entry.X2 = x2;
  entry.Y2 = y2;
  // Everything is saved before the console's window changes or the frame is drawn.
  entry.Saved = SaveScreenRect(con.screen(), x1, y1, x2, y2);
  entry.CursorX = con.WhereX();
  entry.CursorY = con.WhereY();
  entry.Attr = con.TextAttr();
  // The frame is placed in screen coordinates, so the full screen is made current first. Then the
  // window shrinks to the inside: a frame from 10, 5 to 30, 15 leaves 11, 6 to 29, 14.
  con.Window(1, 1, w.ScreenCols, w.ScreenRows);
  DrawDoubleFrame(con, x1, y1, x2, y2, frameColour, frameBackground);
  con.Window(x1 + 1, y1 + 1, x2 - 1, y2 - 1);
  con.TextColor(textColour);
  con.TextBackground(textBackground);
  con.ClrScr();
}

void CloseWindow(const Ui& ui) {
  WindowStack& w = ui.Windows;
  Console& con = ui.Con;
  if (w.Depth <= 0) return;
  SavedWindow& entry = w.Entries[static_cast<size_t>(w.Depth)];
  RestoreScreenRect(con.screen(), entry.X1, entry.Y1, entry.X2, entry.Y2, entry.Saved);
  entry.Saved = {};
  con.SetTextAttr(entry.Attr);
  --w.Depth;
  const SavedWindow& outer = w.Entries[static_cast<size_t>(w.Depth)];
  con.Window(outer.X1 + 1, outer.Y1 + 1, outer.X2 - 1, outer.Y2 - 1);
  // `entry` is still the closed window's slot; its cursor position belongs to the outer window
  // just made current.
  con.GotoXY(entry.CursorX, entry.CursorY);
}

void DrawDoubleFrame(Console& con, int x1, int y1, int x2, int y2, Colour colour,
                     Colour background) {
  const uint8_t saved = con.TextAttr();
  // The background takes the upper four bits: background 1 with text colour 14 gives 30, or 0x1E.
  con.SetTextAttr(static_cast<uint8_t>(ColourNumber(background) * 16 + ColourNumber(colour)));
  const std::string across(static_cast<size_t>(x2 - x1 - 1), '\xCD');
  con.GotoXY(x1, y1);
  con.Write("\xC9" + across + "\xBB");
  for (int y = y1 + 1; y < y2; ++y) {
    con.WriteAt(x1, y, "\xBA");
    con.WriteAt(x2, y, "\xBA");
  }
  con.GotoXY(x1, y2);
  con.Write("\xC8" + across + "\xBC");
  con.SetTextAttr(saved);
}

std::vector<Cell> SaveScreenRect(const Screen& screen, int x1, int y1, int x2, int y2) {
  std::vector<Cell> block;
  // Both edges count, so columns 10 to 30 and rows 5 to 15 make 21 * 11 = 231 cells.
  block.reserve(static_cast<size_t>((x2 - x1 + 1) * (y2 - y1 + 1)));
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x)
      block.push_back(screen.At(x, y));
  return block;
}

// Reads the block row by row, as SaveScreenRect filled it, so the rectangle must be the same. A
// short block leaves the remaining cells unchanged.
void RestoreScreenRect(Screen& screen, int x1, int y1, int x2, int y2,
                       const std::vector<Cell>& block) {
  size_t i = 0;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2 && i < block.size(); ++x)
      screen.Put(x, y, block[i++]);
}

void WindowBeep(Console& con) {
  con.Sound(200);
  con.DelayMs(100);
  con.Sound(350);
  con.DelayMs(100);
  con.Sound(100);
  con.DelayMs(100);
  con.NoSound();
}

void CursorOn(Console& con) {
  con.SetCursorVisible(true);
}
void CursorOff(Console& con) {
  con.SetCursorVisible(false);
}

void ClearMessageLines(Console& con) {
  con.TextColor(Colour::LightGrey);
  for (int row = kUpperBarRow; row <= kLowerBarRow; ++row) {
    con.GotoXY(1, row);
    con.ClrEol();
  }
  con.GotoXY(1, kParkRow);
}

void ClearRowFrom(Console& con, int column, int row) {
  con.TextColor(Colour::LightGrey);
  con.TextBackground(Colour::Black);
  con.GotoXY(column, row);
  con.ClrEol();
}

// The colour stays current afterwards, and callers rely on it for the plain writes that follow.
void WriteAtColour(Console& con, int x, int y, std::string_view text, Colour colour) {
  con.TextColor(colour);
  con.WriteAt(x, y, text);
}

// Ends in light grey on black, whatever colours were current before.
void WriteInColours(Console& con, int x, int y, std::string_view text, Colour fg, Colour bg) {
  con.TextColor(fg);
  con.TextBackground(bg);
  con.WriteAt(x, y, text);
  con.TextColor(Colour::LightGrey);
  con.TextBackground(Colour::Black);
}

void WriteHighlighted(Console& con, int x, int y, std::string_view text) {
  WriteInColours(con, x, y, text, Colour::Black, Colour::LightGrey);
}

// `count` must not be negative, as it is converted to an unsigned size.
void WriteBlanks(Console& con, int x, int y, int count) {
  WriteInColours(con, x, y, std::string(static_cast<size_t>(count), ' '), Colour::LightGrey,
                 Colour::Black);
}

}  // namespace trimlex
