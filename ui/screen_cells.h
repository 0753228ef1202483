#pragma once
// The cells of the main screen that several parts of the program write: the five rows under the
// frame and the notes beside the result panel. Rows and columns are 1-based on the 80 x 25 screen.

namespace trimlex {

// The menu bar takes the upper and lower rows with the message row between them. A command
// clears the three (ClearMessageLines) and writes its questions and messages there; the device,
// port and package menus use them too.
inline constexpr int kUpperBarRow = 21;  // the menu bar's F1 to F5
inline constexpr int kMessageRow = 22;   // notices, instructions, the setup menu's keys
inline constexpr int kLowerBarRow = 23;  // the menu bar's F6 to F10
inline constexpr int kParkRow = 24;      // the cursor waits at its column 1; progress labels
inline constexpr int kStatusRow = 25;    // the start-up banner, then the buffer status

// The notes beside the result panel run from kNoteColumn to the end of their rows: a short note
// (the failing address, an empty socket, a faulty chip) on kNoteRow, a note of more lines on the
// rows above and below it, and kCommsNoteRow beside the comms-error lamp.
inline constexpr int kNoteColumn = 67;
inline constexpr int kCommsNoteRow = 11;
inline constexpr int kNoteAboveRow = 14;
inline constexpr int kNoteRow = 15;
inline constexpr int kNoteBelowRow = 16;

}  // namespace trimlex
