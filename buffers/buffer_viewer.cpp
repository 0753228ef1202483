#include "buffers/buffer_viewer.h"

#include <string>

#include "buffers/hex_files.h"
#include "buffers/hex_records.h"
#include "buffers/rom_buffer.h"
#include "buffers/whole_key.h"
#include "devices/device_table.h"
#include "shell/program.h"
#include "ui/colours.h"
#include "ui/help.h"
#include "ui/windows.h"

namespace trimlex {

namespace {

constexpr int kPageLines = 18;
constexpr int kLineBytes = 16;
constexpr int kPageBytes = kPageLines * kLineBytes;  // 288

// The pop-up and its inner area, where the page is written.
constexpr int kViewX1 = 1, kViewY1 = 1, kViewX2 = 80, kViewY2 = 20;

struct LegendItem {
  int column;
  std::string_view text;
};
constexpr LegendItem kLegend[] = {
    {16, " \x18 "}, {22, " \x19 "}, {28, " PgUp "}, {38, " PgDn "}, {48, " Home "}, {57, " End "},
};

void UseInnerArea(Program& p) {
  p.con.Window(kViewX1 + 1, kViewY1 + 1, kViewX2 - 1, kViewY2 - 1);
  p.con.TextColor(White);
}

int RomSize(const Program& p) {
  return DeviceTable::Entry(p.shell.CurrentDevice).RomSize;
}

// One line of the page: the address, the 16 bytes in hexadecimal (".." for unprogrammed) and
// the bytes as characters ("." for anything not printable).
std::string PageLine(const Program& p, int32_t address) {
  std::string hex;
  std::string chars;
  for (int i = 0; i < kLineBytes; ++i) {
    const uint8_t b = p.buf.RomBuffer[static_cast<size_t>(address + i)];
    hex += b == 0xFF ? std::string("..") : HexText(b, 2);
    hex += ' ';
    chars += (b < 32 || b > 126) ? '.' : static_cast<char>(b);
  }
  return "  " + HexText(static_cast<uint16_t>(address), 4) + "   " + hex + "  " + chars;
}

void FlushBuffers(Program& p) {
  p.con.FullScreen();
  FlushRomBuffer(p);
  ComputeBufferStatistics(p);
  ClearEncryptionBuffer(p);
  p.buf.EncBufferEmpty = true;
  p.buf.CurrentAddress = 0;
  p.buf.ContentsText = kEmptyContents;
  p.buf.ChecksumText = kNoChecksum;
  ShowBufferStatus(p);
  DrawViewerMenu(p);
  UseInnerArea(p);
}

void CryptWholeBuffer(Program& p) {
  const int32_t position = p.buf.CurrentAddress;
  p.con.FullScreen();
  CryptBuffer(p);
  ComputeBufferStatistics(p);
  if (p.buf.BufferHasData) {
    RefreshChecksumText(p);
  } else {
    // The transform left nothing defined: the old checksum no longer describes the buffer.
    p.buf.ContentsText = kEmptyContents;
    p.buf.ChecksumText = kNoChecksum;
  }
  ShowBufferStatus(p);
  DrawViewerMenu(p);
  p.buf.CurrentAddress = position;
  UseInnerArea(p);
}

void SaveWholeBuffer(Program& p) {
  const int32_t position = p.buf.CurrentAddress;
  p.con.FullScreen();
  SaveBufferToFile(p);
  DrawViewerMenu(p);
  UseInnerArea(p);
  p.buf.CurrentAddress = position;
}

// Acts on one key; false when the key leaves the viewer.
bool HandleViewerKey(Program& p, const WholeKey& k) {
  const bool encryption = p.shell.Config.EncryptionEnabled != 0;
  int32_t& at = p.buf.CurrentAddress;
  if (k.Leaves()) return false;
  if (k.Is('?')) {
    ShowHelpAndDropKey(p, 36, White);
    return true;
  }
  if (!k.extended) return true;
  switch (k.code) {
    case key::kF1:
      SaveWholeBuffer(p);
      break;
    case key::kF2:
      FlushBuffers(p);
      break;
    case key::kF3:
      if (encryption) CryptWholeBuffer(p);
      break;
    case key::kHome:
      at = 0;
      break;
    case key::kEnd:
      at = RomSize(p);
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
      ShowHelpAndDropKey(p, 13, White);
      break;
    case key::kAltF1 + 1:
      ShowHelpAndDropKey(p, 14, White);
      break;
    case key::kAltF1 + 2:
      if (encryption) ShowHelpAndDropKey(p, 66, White);
      break;
    case key::kAltF10:
      ShowHelpAndDropKey(p, 15, White);
      break;
    default:
      break;
  }
  return true;
}

}  // namespace

void DrawViewerMenu(Program& p) {
  Console& con = p.con;
  const bool encryption = p.shell.Config.EncryptionEnabled != 0;
  ClearMessageLines(p);
  con.TextBackground(Black);
  WriteAtColour(p, 75, 25, "Full", Yellow);
  WriteAtColour(p, 71, 25, "    ", LightGrey);
  con.WriteAt(71, 25, std::to_string(p.buf.FillPercent) + "%");
  con.TextBackground(LightGrey);
  for (const LegendItem& item : kLegend)
    WriteAtColour(p, item.column, 21, item.text, Black);
  con.TextBackground(Black);
  WriteAtColour(p, 1, 23,
                encryption ? "    Save To File         Flush Buffer           (De)Encrypt Buffer  "
                             "       Quit "
                           : "    Save To File         Flush Buffer                              "
                             "        Quit ",
                LightGrey);
  WriteAtColour(p, 1, 23, "F1.", LightCyan);
  WriteAtColour(p, 22, 23, "F2.", LightCyan);
  WriteAtColour(p, 71, 23, "F10.", LightCyan);
  if (encryption) WriteAtColour(p, 45, 23, "F3.", LightCyan);
}

void DrawPage(Program& p, int32_t address) {
  int32_t start = address - address % kLineBytes;
  while (RomSize(p) < start + kPageBytes)
    start -= kLineBytes;
  p.con.GotoXY(1, 1);
  for (int line = 0; line < kPageLines; ++line) {
    if (line > 0) p.con.NewLine();
    p.con.Write(PageLine(p, start + line * kLineBytes));
  }
}

void BufferViewer(Program& p) {
  Console& con = p.con;
  DrawViewerMenu(p);
  bool failed = true;
  OpenWindow(p, kViewX1, kViewY1, kViewX2, kViewY2, Yellow, Black, Yellow, Black, failed);
  if (!failed) {
    p.buf.CurrentAddress = 0;
    con.FullScreen();
    WriteAtColour(p, 32, 1, " Type ? for Help ", Yellow);
    UseInnerArea(p);
    DrawPage(p, p.buf.CurrentAddress);
    for (;;) {
      const bool stay = HandleViewerKey(p, ReadWholeKey(p));
      int32_t& at = p.buf.CurrentAddress;
      if (at < 0) at = 0;
      if (at > RomSize(p) - kPageBytes) at = RomSize(p) - kPageBytes;
      if (!stay) break;
      DrawPage(p, at);
    }
    CloseWindow(p);
  }
  con.TextColor(LightGrey);
  con.TextBackground(Black);
  con.GotoXY(71, 25);
  con.ClrEol();
  con.GotoXY(70, 23);
  con.ClrEol();
}

}  // namespace trimlex
