/*
 * Keeps a grid of character cells and notes which part of it changed. Drawing passes through Put,
 * which drops positions off the grid and writes that change nothing, then Touch widens the row's
 * changed range. ClearDirty starts a new round of tracking.
 */
#include "host/screen.h"

namespace trimlex {

namespace {
bool OnScreen(int x, int y) {
  return x >= 1 && x <= kScreenCols && y >= 1 && y <= kScreenRows;
}
size_t Index(int x, int y) {
  // Row by row from zero: (1, 1) gives 0 and (80, 25) gives 24 * 80 + 79 = 1999.
  return static_cast<size_t>((y - 1) * kScreenCols + (x - 1));
}
}  // namespace

Screen::Screen() {
  MarkAllDirty();
}

Cell Screen::At(int x, int y) const {
  return OnScreen(x, y) ? cells_[Index(x, y)] : Cell{};
}

void Screen::Put(int x, int y, Cell cell) {
  if (!OnScreen(x, y)) return;
  Cell& target = cells_[Index(x, y)];
  if (target == cell) return;
  target = cell;
  Touch(x, y);
}

void Screen::Scroll(int x1, int y1, int x2, int y2, uint8_t fillAttr) {
  // Top row first, so each row is read before it is overwritten.
  for (int y = y1; y < y2; ++y)
    for (int x = x1; x <= x2; ++x)
      Put(x, y, At(x, y + 1));
  for (int x = x1; x <= x2; ++x)
    Put(x, y2, Cell{' ', fillAttr});
}

void Screen::SetCursor(int x, int y) {
  if (x == cursorX_ && y == cursorY_) return;
  cursorX_ = x;
  cursorY_ = y;
  // No row is marked, so Dirty can be true while RowDirty is false for every row.
  cursorDirty_ = dirty_ = true;
}

void Screen::SetCursorVisible(bool visible) {
  if (visible == cursorVisible_) return;
  cursorVisible_ = visible;
  cursorDirty_ = dirty_ = true;
}

bool Screen::RowDirty(int y) const {
  return y >= 1 && y <= kScreenRows && dirtyFirst_[static_cast<size_t>(y - 1)] != 0;
}
// Unlike RowDirty, this does not check y, which must be 1 to 25.
int Screen::DirtyFirst(int y) const {
  return dirtyFirst_[static_cast<size_t>(y - 1)];
}
int Screen::DirtyLast(int y) const {
  return dirtyLast_[static_cast<size_t>(y - 1)];
}

void Screen::MarkAllDirty() {
  dirtyFirst_.fill(1);
  dirtyLast_.fill(kScreenCols);
  dirty_ = cursorDirty_ = true;
}

void Screen::ClearDirty() {
  dirtyFirst_.fill(0);
  dirtyLast_.fill(0);
  dirty_ = cursorDirty_ = false;
}

std::string Screen::RowBytes(int y) const {
  std::string row;
  for (int x = 1; x <= kScreenCols; ++x)
    row.push_back(static_cast<char>(At(x, y).Ch));
  return row;
}

void Screen::Touch(int x, int y) {
  int& first = dirtyFirst_[static_cast<size_t>(y - 1)];
  int& last = dirtyLast_[static_cast<size_t>(y - 1)];
  // Zero means a clean row. Changes at columns 10 and 5 give the range 5 to 10, unchanged columns
  // between them included.
  if (first == 0 || x < first) first = x;
  if (x > last) last = x;
  dirty_ = true;
}

}  // namespace trimlex
