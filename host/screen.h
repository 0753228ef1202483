#pragma once
// The 80 x 25 text screen: one CP437 character byte and one attribute byte per cell, the
// single source of truth for what the user sees. Everything draws into it; the terminal
// renderer pushes the cells that changed since its last flush.

#include <array>
#include <cstdint>
#include <string>

namespace trimlex {

inline constexpr int kScreenCols = 80;
inline constexpr int kScreenRows = 25;

struct Cell {
  uint8_t Ch = ' ';
  uint8_t Attr = 0x07;  // bits 0-3 foreground, 4-6 background, 7 blink
  friend bool operator==(const Cell&, const Cell&) = default;
};

class Screen {
 public:
  Screen();

  // Positions are 1-based absolute (column, row); positions off the screen are ignored.
  Cell At(int x, int y) const;
  void Put(int x, int y, Cell cell);
  void Scroll(int x1, int y1, int x2, int y2, uint8_t fillAttr);  // up one line

  // The hardware cursor: where it is and whether it shows.
  int CursorX() const { return cursorX_; }
  int CursorY() const { return cursorY_; }
  bool CursorVisible() const { return cursorVisible_; }
  void SetCursor(int x, int y);
  void SetCursorVisible(bool visible);

  // Change tracking for the renderer: the range of changed columns per row.
  bool Dirty() const { return dirty_; }
  bool RowDirty(int y) const;
  int DirtyFirst(int y) const;  // first changed column of row y (1-based)
  int DirtyLast(int y) const;   // last changed column of row y
  void MarkAllDirty();
  void ClearDirty();

  // Raw character bytes of one row (80 bytes).
  std::string RowBytes(int y) const;

 private:
  void Touch(int x, int y);

  std::array<Cell, kScreenCols * kScreenRows> cells_{};
  std::array<int, kScreenRows> dirtyFirst_{};
  std::array<int, kScreenRows> dirtyLast_{};
  bool dirty_ = true;
  bool cursorDirty_ = true;
  int cursorX_ = 1;
  int cursorY_ = 1;
  bool cursorVisible_ = true;
};

}  // namespace trimlex
