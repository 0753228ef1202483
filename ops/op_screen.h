#pragma once
// Screen pieces and small rules shared by the device operations.

#include <cstdint>
#include <string_view>

namespace trimlex {

struct Program;
struct DeviceEntry;

const DeviceEntry& CurrentEntry(const Program& p);
bool Encrypting(const Program& p);
// The programmer can be sent a command: it has answered and the link works.
bool LinkUsable(const Program& p);
// LinkState Working, its lamp lit.
void StartWorking(Program& p);
// A new operation: the notes beside the result panel may go.
void ClearKeepMessages(Program& p);
// Runs the result display, silenced for its duration when `quiet`.
void ShowResultQuietly(Program& p, bool quiet);

// `count` blanks at (column, row) in the normal colour.
void WriteBlanks(Program& p, int column, int row, int count);
// Black on light grey at (column, row); the normal colour afterwards.
void WriteHighlighted(Program& p, int column, int row, std::string_view text);
// A text in a foreground and background; the normal colour afterwards.
void WriteInColours(Program& p, int column, int row, std::string_view text, int fg, int bg);

// "Press ESCape to Abort" on row 23 with its key name in white.
void ShowAbortHint(Program& p);
// "  No File in Buffer   " on row 23, and the blanks that take it away.
void ShowNoFileInBuffer(Program& p);
void HideNoFileInBuffer(Program& p);
// "   USER" / "TERMINATED" beside the result panel.
void ShowUserTerminated(Program& p);

// The first 11 characters of a record at column 56, row 24.
void ShowRecordStart(Program& p, std::string_view record);
// A blank and the percentage rounded to the nearest whole number, right-aligned in 3
// characters, at column 56, row 25.
void ShowPercent(Program& p, double percent);

// Shows a help topic and returns the key that closed it.
uint8_t HelpThenKey(Program& p, int topic);

}  // namespace trimlex
