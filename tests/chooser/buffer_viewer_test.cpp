/*
 * Drives the buffer viewer through scripted keys and checks the screens it draws and the state it
 * leaves behind. The keys must be queued before BufferViewer is called, because the call returns
 * only after a leaving key, so each script ends with one. KeySteps takes a picture of the screen
 * as the script runs, which lets a test look at pages that are gone once the viewer has closed.
 * Contents, statistics, texts and the current address live in the program's buf, which the tests
 * prepare beforehand and inspect afterwards.
 */
#include "buffers/buffer_viewer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "buffers/rom_buffer.h"
#include "devices/device_table.h"
#include "host/keys.h"
#include "tests/chooser/chooser_support.h"
#include "ui/colours.h"

namespace trimlex {
namespace {

using test::KeySteps;
using test::TestProgram;

// The page fills rows 2 to 19 inside the frame, 18 lines of 16 bytes or 288 (0x120) in all. This
// reads the address of its first line, PageEnd that of its last, both with two leading blanks.
std::string PageStart(const Screen& s) {
  return TextAt(s, 2, 2, 6);
}
std::string PageEnd(const Screen& s) {
  return TextAt(s, 2, 19, 6);
}

// Writes every third byte and leaves those between as they are. The range comes from the current
// device, so the device must be chosen before the call.
void Fill(Program& p, uint8_t seed) {
  const int n = DeviceTable::Entry(p.shell.CurrentDevice).RomSize;
  for (int a = 0; a < n; a += 3)
    p.buf.RomBuffer[static_cast<size_t>(a)] = static_cast<uint8_t>(a * seed + 1);
}

TEST(BufferViewer, PositionKeysStayWithinTheDevice) {
  struct Device {
    int number;
    std::string lastPage, lastLine;
  };
  // The last page starts 288 bytes before the ROM's end: 4096 - 288 = 0x0EE0 and 49152 - 288 =
  // 0xBEE0. Its last line starts 16 bytes before the end.
  for (const Device& d : {Device{1, "  0EE0", "  0FF0"}, Device{10, "  BEE0", "  BFF0"}}) {
    SCOPED_TRACE(d.number);
    TestProgram t;
    t.p().shell.CurrentDevice = static_cast<int16_t>(d.number);
    struct Step {
      uint8_t scan;
      std::string first;
    };
    // Each entry gives the first address after its key. Up and PgUp stop at 0, PgDn goes from
    // 0x0010 to 0x0130, and Down and PgDn do nothing on the last page, from which Up goes back one
    // line, to 0x0ED0 or 0xBED0.
    const std::vector<Step> script = {
        {key::kUp, "  0000"},     {key::kPgUp, "  0000"},
        {key::kDown, "  0010"},   {key::kPgDn, "  0130"},
        {key::kEnd, d.lastPage},  {key::kDown, d.lastPage},
        {key::kPgDn, d.lastPage}, {key::kUp, "  " + d.lastPage.substr(2, 2) + "D0"},
        {key::kHome, "  0000"},
    };
    KeySteps steps(t);
    // Takes shot 0 before any key, so the picture after script[i] is shot i + 1, and shot 5 below
    // shows the page reached with End.
    steps.Look();
    for (const Step& s : script)
      steps.Extended(s.scan);
    // Goes to the last page once more, so that the address left behind after quitting is not
    // simply the starting value.
    steps.Extended(key::kEnd);
    steps.Plain('q');
    BufferViewer(t.p());

    EXPECT_EQ(PageStart(steps.Shot(0)), "  0000");
    for (size_t i = 0; i < script.size(); ++i)
      EXPECT_EQ(PageStart(steps.Shot(i + 1)), script[i].first) << "step " << i;
    EXPECT_EQ(PageEnd(steps.Shot(5)), d.lastLine);
    EXPECT_EQ(t.p().buf.CurrentAddress, DeviceTable::Entry(d.number).RomSize - 288);
  }
}

TEST(BufferViewer, PageShowsBytesInHexAndAsCharacters) {
  TestProgram t;
  // Values at the borders of what is printable: 0x20 and 0x7E appear as characters, 0x1F, 0x7F and
  // 0x80 as dots. 0x2E is a real dot, told apart from the unprogrammed 0xFF by its hex column,
  // which reads 2E and not "..".
  const uint8_t bytes[] = {0x2E, 0x41, 0x00, 0x7F, 0x7E, 0x20, 0xFF, 0x80, 0x1F};
  std::copy(std::begin(bytes), std::end(bytes), t.p().buf.RomBuffer.begin());
  KeySteps steps(t);
  steps.Look();
  steps.Plain(key::kEsc);
  BufferViewer(t.p());
  const Screen& s = steps.Shot(0);
  EXPECT_EQ(TextAt(s, 2, 2, 75),
            "  0000   2E 41 00 7F 7E 20 .. 80 1F .. .. .. .. .. .. ..   .A..~ ..........");
  std::string unprogrammed = "  0010   ";
  for (int i = 0; i < 16; ++i)
    unprogrammed += ".. ";
  EXPECT_EQ(TextAt(s, 2, 3, 75), unprogrammed + "  " + std::string(16, '.'));
  EXPECT_EQ(s.At(2, 2).attr, Attr(White, Black));
  EXPECT_EQ(TextAt(s, 32, 1, 17), " Type ? for Help ");
  EXPECT_EQ(s.At(32, 1).attr, Attr(Yellow, Black));
  EXPECT_EQ(TextAt(s, 1, 1, 2), "╔═");
  EXPECT_EQ(TextAt(s, 1, 20, 1), "╚");
  // A line takes columns 2 to 76, so three blanks must remain before the frame in column 80; a
  // wrapped line would disturb them.
  EXPECT_EQ(TextAt(s, 77, 19, 4), "   ║");  // 75 characters, no wrap
}

TEST(BufferViewer, MenuFollowsTheEncryptionSettingAndIsClearedOnLeaving) {
  struct Case {
    uint8_t encryption;
    std::string row23;
  };
  const Case cases[] = {
      {1, "F1. Save To File     F2. Flush Buffer       F3. (De)Encrypt Buffer    F10. Quit "},
      {0, "F1. Save To File     F2. Flush Buffer                                 F10. Quit "},
  };
  for (const Case& c : cases) {
    TestProgram t;
    t.p().shell.Config.EncryptionEnabled = c.encryption;
    // Set by hand and expected on the screen as it is: opening the viewer shows the stored
    // percentage and does not count the buffer again.
    t.p().buf.FillPercent = 51;
    KeySteps steps(t);
    steps.Look();
    steps.Extended(key::kF10);
    BufferViewer(t.p());
    const Screen& s = steps.Shot(0);
    EXPECT_EQ(TextAt(s, 1, 23, 80), c.row23);
    EXPECT_EQ(s.At(1, 23).attr, Attr(LightCyan, Black));
    EXPECT_EQ(s.At(5, 23).attr, Attr(LightGrey, Black));
    // Column 45 is where the F3 entry starts. With encryption off the cell must be an ordinary
    // grey blank, not a highlighted one.
    EXPECT_EQ(s.At(45, 23).attr, c.encryption ? Attr(LightCyan, Black) : Attr(LightGrey, Black));
    EXPECT_EQ(TextAt(s, 16, 21, 46), " ↑     ↓     PgUp      PgDn      Home     End ");
    for (int x : {16, 22, 28, 38, 48, 57, 61})
      EXPECT_EQ(s.At(x, 21).attr, Attr(Black, LightGrey)) << x;
    EXPECT_EQ(s.At(19, 21).attr, Attr(LightGrey, Black));
    EXPECT_EQ(TextAt(s, 71, 25, 8), "51% Full");
    EXPECT_EQ(s.At(75, 25).attr, Attr(Yellow, Black));

    // Leaving blanks the Quit entry and the percentage, while the rest of the menu row stays for
    // the screen the user returns to.
    EXPECT_EQ(t.Text(70, 23, 11), std::string(11, ' '));
    EXPECT_EQ(t.Text(71, 25, 10), std::string(10, ' '));
    EXPECT_EQ(t.Text(1, 23, 4), "F1. ");
    EXPECT_EQ(t.Text(1, 1, 2), "  ");  // the pop-up is gone
    EXPECT_EQ(t.p().windows.Depth, 0);
  }
}

TEST(BufferViewer, FlushEmptiesBothBuffers) {
  TestProgram t;
  Program& p = t.p();
  Fill(p, 7);
  p.buf.EncryptionBuffer.fill(0x11);
  p.buf.EncBufferEmpty = false;
  p.buf.ContentsText = "PROG.HEX";
  p.buf.ChecksumText = "$1234";
  p.buf.FillPercent = 33;
  KeySteps steps(t);
  // Moves off the first page, so that the current address of 0 after the flush proves a reset.
  steps.Extended(key::kPgDn);
  steps.Extended(key::kF2);
  steps.Plain(key::kEsc);
  BufferViewer(p);
  EXPECT_TRUE(std::all_of(p.buf.RomBuffer.begin(), p.buf.RomBuffer.end(),
                          [](uint8_t b) { return b == 0xFF; }));
  EXPECT_TRUE(std::all_of(p.buf.EncryptionBuffer.begin(), p.buf.EncryptionBuffer.end(),
                          [](uint8_t b) { return b == 0xFF; }));
  EXPECT_TRUE(p.buf.EncBufferEmpty);
  EXPECT_EQ(p.buf.ContentsText, " ***** EMPTY ***** ");
  EXPECT_EQ(p.buf.ChecksumText, "----");
  EXPECT_EQ(p.buf.CurrentAddress, 0);
  // Shot 0 follows PgDn and shot 1 follows F2, so this is the screen right after the flush, before
  // Esc.
  const Screen& s = steps.Shot(1);
  EXPECT_EQ(PageStart(s), "  0000");
  EXPECT_EQ(TextAt(s, 20, 25, 19), " ***** EMPTY ***** ");
  EXPECT_EQ(TextAt(s, 56, 25, 4), "----");
  // The extra blank keeps "Full" at column 75, as with a two-digit figure such as 51.
  EXPECT_EQ(TextAt(s, 71, 25, 8), "0%  Full");
}

TEST(BufferViewer, F3IsIgnoredWithoutEncryption) {
  TestProgram t;
  Program& p = t.p();
  Fill(p, 5);
  const std::vector<uint8_t> before = p.buf.RomBuffer;
  p.buf.EncryptionBuffer.fill(0x00);
  t.keys().TypeExtended(key::kF3);
  // Alt+F3, two codes after Alt+F1, asks for help on F3 and must be ignored as well.
  t.keys().TypeExtended(key::kAltF1 + 2);  // its help neither
  t.keys().TypeKey(key::kEsc);
  BufferViewer(p);
  EXPECT_EQ(p.buf.RomBuffer, before);
  // An empty queue shows that both ignored keys were read and dropped and that Esc, not one of
  // them, ended the viewer.
  EXPECT_EQ(t.keys().TypedLeft(), 0u);
}

TEST(BufferViewer, F3TwiceRestoresTheBufferAndItsChecksum) {
  TestProgram t;
  Program& p = t.p();
  p.shell.Config.EncryptionEnabled = 1;
  Fill(p, 5);
  for (size_t i = 0; i < p.buf.EncryptionBuffer.size(); ++i)
    p.buf.EncryptionBuffer[i] = static_cast<uint8_t>(i * 29 + 3);
  // The statistics come first because the checksum text is made from them. Both calls are needed
  // before the text is saved, or there would be no valid checksum to compare with after the second
  // F3.
  ComputeBufferStatistics(p);
  RefreshChecksumText(p);
  const std::vector<uint8_t> before = p.buf.RomBuffer;
  const std::string checksum = p.buf.ChecksumText;

  KeySteps steps(t);
  steps.Extended(key::kPgDn);
  steps.Extended(key::kF3);
  steps.Extended(key::kF3);
  steps.Plain('x');
  BufferViewer(p);

  const Screen& once = steps.Shot(1);
  EXPECT_EQ(PageStart(once), "  0120");  // the position survives
  // Works out what the status line must show after one F3: a second program gets the original
  // bytes and the same table, then goes through CryptBuffer and the statistics without the viewer.
  TestProgram reference;
  reference.p().buf.RomBuffer = before;
  reference.p().buf.EncryptionBuffer = p.buf.EncryptionBuffer;
  CryptBuffer(reference.p());
  ComputeBufferStatistics(reference.p());
  RefreshChecksumText(reference.p());
  // Guards the next check: if one pass left the checksum unchanged, a status line that was never
  // refreshed would go unnoticed.
  EXPECT_NE(reference.p().buf.ChecksumText, checksum);
  EXPECT_EQ(TextAt(once, 56, 25, 5), reference.p().buf.ChecksumText);
  const std::string fill = std::to_string(reference.p().buf.FillPercent) + "%";
  EXPECT_EQ(TextAt(once, 71, 25, static_cast<int>(fill.size())), fill);
  // Applying the same table twice gives the original bytes back, so contents and checksum must
  // both match the copies taken before the run.
  EXPECT_EQ(p.buf.RomBuffer, before);
  EXPECT_EQ(p.buf.ChecksumText, checksum);
  EXPECT_EQ(TextAt(steps.Shot(2), 56, 25, 5), checksum);
}

// A buffer that equals the table repeated becomes all unprogrammed: the status line must say so
// rather than keep the checksum of the former contents.
TEST(BufferViewer, F3ThatEmptiesTheBufferShowsItEmpty) {
  TestProgram t;
  Program& p = t.p();
  p.shell.Config.EncryptionEnabled = 1;
  for (size_t i = 0; i < p.buf.EncryptionBuffer.size(); ++i)
    p.buf.EncryptionBuffer[i] = static_cast<uint8_t>(i);
  for (int a = 0; a < 4096; ++a)
    p.buf.RomBuffer[static_cast<size_t>(a)] = static_cast<uint8_t>(a & 0x1F);
  p.buf.ContentsText = "TABLE.HEX";
  p.buf.ChecksumText = "$1234";
  t.keys().TypeExtended(key::kF3);
  t.keys().TypeKey(key::kEsc);
  BufferViewer(p);
  EXPECT_FALSE(p.buf.BufferHasData);
  EXPECT_EQ(p.buf.ContentsText, " ***** EMPTY ***** ");
  EXPECT_EQ(p.buf.ChecksumText, "----");
}

}  // namespace
}  // namespace trimlex
