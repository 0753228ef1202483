/*
 * Shows the device's ROM bytes as pages of hexadecimal and characters, and saves, flushes or
 * encrypts the buffer on request. BufferViewer holds the page address: each round it reads a key,
 * lets HandleViewerKey act on it, clamps the address and redraws from the buffer, so changed bytes
 * show at once. The console's window and colours are shared state: commands switch to the full
 * screen for their own drawing and return through BackToPage, because DrawPage writes relative to
 * the inner area.
 */
#include "buffers/buffer_viewer.h"

#include <string>

#include "buffers/buffer_context.h"
#include "buffers/encryption_menu.h"
#include "buffers/hex_writer.h"
#include "buffers/rom_buffer.h"
#include "devices/device_table.h"
#include "host/hex_text.h"
#include "ui/colours.h"
#include "ui/help.h"
#include "ui/whole_key.h"
#include "ui/windows.h"

namespace trimlex {

namespace {

constexpr int kPageLines = 18;
constexpr int kLineBytes = 16;
// The inner area is rows 2 to 19, exactly these 18 lines; a change to the page height must change
// the pop-up's rows too.
constexpr int kPageBytes = kPageLines * kLineBytes;  // 288

// The pop-up and its inner area, where the page is written.
constexpr int kViewX1 = 1, kViewY1 = 1, kViewX2 = 80, kViewY2 = 20;

struct LegendItem {
  int Column;
  std::string_view Text;
};
constexpr LegendItem kLegend[] = {
    {16, " \x18 "}, {22, " \x19 "}, {28, " PgUp "}, {38, " PgDn "}, {48, " Home "}, {57, " End "},
};

void UseInnerArea(Console& con) {
  con.Window(kViewX1 + 1, kViewY1 + 1, kViewX2 - 1, kViewY2 - 1);
  con.TextColor(Colour::White);
}

// One line of the page: the address, the 16 bytes in hexadecimal (".." for unprogrammed) and
// the bytes as characters ("." for anything not printable).
std::string PageLine(const BufferState& buf, int32_t address) {
  std::string hex;
  std::string chars;
  for (int i = 0; i < kLineBytes; ++i) {
    const uint8_t b = buf.RomBuffer[static_cast<size_t>(address + i)];
    hex += b == 0xFF ? std::string("..") : HexText(b, 2);
    hex += ' ';
    chars += (b < 32 || b > 126) ? '.' : static_cast<char>(b);
  }
  return "  " + HexText(static_cast<uint16_t>(address), 4) + "   " + hex + "  " + chars;
}

// The menu again after a command, and the page area to draw in.
void BackToPage(Console& con, const BufferState& buf, bool encrypting) {
  DrawViewerMenu(con, buf, encrypting);
  UseInnerArea(con);
}

void FlushBuffers(const BufferContext& c, bool encrypting) {
  Console& con = c.Ui.Con;
  con.FullScreen();
  FlushRomBuffer(c.Buf);
  ComputeBufferStatistics(c.Buf, c.Entry.RomSize);
  // Flushing drops the encryption table along with the ROM image, even when the viewer was opened
  // without encryption.
  ClearEncryptionBuffer(c.Buf);
  c.Buf.EncBufferEmpty = true;
  MarkBufferEmpty(c.Buf);
  ShowBufferStatus(con, c.Buf);
  BackToPage(con, c.Buf, encrypting);
}

void CryptWholeBuffer(const BufferContext& c) {
  Console& con = c.Ui.Con;
  con.FullScreen();
  CryptBuffer(con, c.Buf, c.Entry);
  // The transform rewrites the bytes in place, so the statistics must be recomputed before
  // BufferHasData is tested.
  ComputeBufferStatistics(c.Buf, c.Entry.RomSize);
  if (c.Buf.BufferHasData) {
    RefreshChecksumText(c.Buf);
  } else {
    // The transform left nothing defined: the old checksum no longer describes the buffer.
    MarkBufferEmpty(c.Buf);
  }
  ShowBufferStatus(con, c.Buf);
  BackToPage(con, c.Buf, true);
}

void SaveWholeBuffer(const BufferContext& c, bool encrypting) {
  c.Ui.Con.FullScreen();
  SaveBufferToFile(c);
  BackToPage(c.Ui.Con, c.Buf, encrypting);
}

// Acts on one key, moving the page's address `at`; false when the key leaves the viewer.
bool HandleViewerKey(const BufferContext& c, bool encrypting, const WholeKey& k, int32_t& at) {
  if (k.Leaves()) return false;
  if (k.Is('?')) {
    ShowHelpAndDropKey(c.Ui, HelpTopic::BufferViewer, Colour::White);
    return true;
  }
  // Function and cursor keys arrive as extended codes; a plain character whose code equals one of
  // them must not reach the switch.
  if (!k.Extended) return true;
  switch (k.Code) {
    case key::kF1:
      SaveWholeBuffer(c, encrypting);
      break;
    case key::kF2:
      FlushBuffers(c, encrypting);
      at = 0;
      break;
    case key::kF3:
      if (encrypting) CryptWholeBuffer(c);
      break;
    case key::kHome:
      at = 0;
      break;
    case key::kEnd:
      // One past the last byte on purpose: the caller's clamp turns it into the last full page, so
      // 4096 becomes 4096 - 288 = 3808.
      at = c.Entry.RomSize;
      break;
    case key::kUp:
      at -= kLineBytes;
      break;
    case key::kDown:
      at += kLineBytes;
      break;
    case key::kPgUp:
      at -= kPageBytes;
      break;
    case key::kPgDn:
      at += kPageBytes;
      break;
    case key::kAltF1:
      ShowHelpAndDropKey(c.Ui, HelpTopic::SaveToFile, Colour::White);
      break;
    // The Alt codes of F1 to F3 are consecutive, and each gives help on the command of the same
    // plain key.
    case key::kAltF1 + 1:
      ShowHelpAndDropKey(c.Ui, HelpTopic::FlushBuffer, Colour::White);
      break;
    case key::kAltF1 + 2:
      if (encrypting) ShowHelpAndDropKey(c.Ui, HelpTopic::EncryptBuffer, Colour::White);
      break;
    case key::kAltF10:
      ShowHelpAndDropKey(c.Ui, HelpTopic::ReturnToMenu, Colour::White);
      break;
    default:
      break;
  }
  return true;
}

}  // namespace

void DrawViewerMenu(Console& con, const BufferState& buf, bool encrypting) {
  ClearMessageLines(con);
  con.TextBackground(Colour::Black);
  WriteAtColour(con, 75, 25, "Full", Colour::Yellow);
  // Blanks all four columns first, since "5%" written over "100%" would leave old characters
  // behind.
  WriteAtColour(con, 71, 25, "    ", Colour::LightGrey);
  con.WriteAt(71, 25, std::to_string(buf.FillPercent) + "%");
  con.TextBackground(Colour::LightGrey);
  for (const LegendItem& item : kLegend)
    WriteAtColour(con, item.Column, 21, item.Text, Colour::Black);
  con.TextBackground(Colour::Black);
  WriteAtColour(con, 1, 23,
                encrypting ? "    Save To File         Flush Buffer           (De)Encrypt Buffer  "
                             "       Quit "
                           : "    Save To File         Flush Buffer                              "
                             "        Quit ",
                Colour::LightGrey);
  // The key names go over the leading blanks of the labels just written, so they must come second
  // and their columns must match the gaps in that text.
  WriteAtColour(con, 1, 23, "F1.", Colour::LightCyan);
  WriteAtColour(con, 22, 23, "F2.", Colour::LightCyan);
  WriteAtColour(con, 71, 23, "F10.", Colour::LightCyan);
  if (encrypting) WriteAtColour(con, 45, 23, "F3.", Colour::LightCyan);
}

void DrawPage(Console& con, const BufferState& buf, int32_t romSize, int32_t address) {
  int32_t start = address - address % kLineBytes;
  // Steps back by whole lines until the page ends within the ROM: with 4096 bytes, address 3900
  // rounds down to 3888 and then falls to 3808. The ROM must hold at least one page, or the start
  // would go below zero.
  while (romSize < start + kPageBytes)
    start -= kLineBytes;
  con.GotoXY(1, 1);
  for (int line = 0; line < kPageLines; ++line) {
    // The line break comes before each line but the first, so none follows the last row, where it
    // could scroll the page.
    if (line > 0) con.NewLine();
    con.Write(PageLine(buf, start + line * kLineBytes));
  }
}

void BufferViewer(const BufferContext& c, bool encrypting) {
  Console& con = c.Ui.Con;
  const int32_t romSize = c.Entry.RomSize;
  DrawViewerMenu(con, c.Buf, encrypting);
  bool failed = true;
  OpenWindow(c.Ui, kViewX1, kViewY1, kViewX2, kViewY2, Colour::Yellow, Colour::Black,
             Colour::Yellow, Colour::Black, failed);
  if (!failed) {
    int32_t at = 0;
    // The title sits on the frame's top row, outside the inner area, so it needs full-screen
    // coordinates.
    con.FullScreen();
    WriteAtColour(con, 32, 1, " Type ? for Help ", Colour::Yellow);
    UseInnerArea(con);
    DrawPage(con, c.Buf, romSize, at);
    for (;;) {
      const bool stay = HandleViewerKey(c, encrypting, ReadWholeKey(con), at);
      if (at < 0) at = 0;
      if (at > romSize - kPageBytes) at = romSize - kPageBytes;
      if (!stay) break;
      DrawPage(con, c.Buf, romSize, at);
    }
    CloseWindow(c.Ui);
  }
  // Also reached when the pop-up did not open, because the menu was drawn before it; this removes
  // the fill percentage and the Quit label.
  con.TextColor(Colour::LightGrey);
  con.TextBackground(Colour::Black);
  con.GotoXY(71, 25);
  con.ClrEol();
  con.GotoXY(70, 23);
  con.ClrEol();
}

}  // namespace trimlex
