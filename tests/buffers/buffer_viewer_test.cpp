/*
 * Scripts keys for the buffer viewer, lets it run to its leaving key and then checks buffers,
 * texts and screen. The viewer keeps control until it is left, so keys and screen copies are set
 * up before it starts. KeySteps numbers its copies in order: with Look() copy 0 is the screen
 * before any key, without it copy 0 follows the first key. Copies show the states in between, the
 * program's own fields the final one.
 */
#include "buffers/buffer_viewer.h"
#include "buffers/encryption_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "buffers/rom_buffer.h"
#include "devices/device_table.h"
#include "host/keys.h"
#include "tests/buffers/chooser_support.h"
#include "ui/colours.h"

namespace trimlex {
namespace {

using test::KeySteps;
using test::TestProgram;

std::string PageStart(const Screen& s) {
  return TextAt(s, 2, 2, 6);
}
// Row 19 is the last of the 18 lines that start at row 2; at 16 bytes a line a page holds 288
// bytes, 0x120.
std::string PageEnd(const Screen& s) {
  return TextAt(s, 2, 19, 6);
}

void Fill(Program& p, uint8_t seed) {
  const int n = DeviceTable::Entry(p.Shell.CurrentDevice).RomSize;
  // Only every third byte is written and the others keep what they had. The cast keeps the low
  // eight bits: with seed 7 address 39 gets 274 - 256 = 18.
  for (int a = 0; a < n; a += 3)
    p.Buf.RomBuffer[static_cast<size_t>(a)] = static_cast<uint8_t>(a * seed + 1);
}

TEST(BufferViewer, PositionKeysStayWithinTheDevice) {
  struct Device {
    int Number;
    std::string LastPage, LastLine;
  };
  // The last page starts 0x120 below the end of the ROM: 0x1000 - 0x120 = 0x0EE0 for device 1 and
  // 0xC000 - 0x120 = 0xBEE0 for device 10.
  for (const Device& d : {Device{1, "  0EE0", "  0FF0"}, Device{10, "  BEE0", "  BFF0"}}) {
    SCOPED_TRACE(d.Number);
    TestProgram t;
    t.p().Shell.CurrentDevice = static_cast<int16_t>(d.Number);
    struct Step {
      uint8_t Scan;
      std::string First;
    };
    // Each step starts where the one before it left the page, so their order counts: Down adds
    // 0x10, PgDn then adds 0x120 to give 0x0130, and keys that would pass either end leave the
    // page where it is. Up from the last page gives 0x0ED0 or 0xBED0.
    const std::vector<Step> script = {
        {key::kUp, "  0000"},     {key::kPgUp, "  0000"},
        {key::kDown, "  0010"},   {key::kPgDn, "  0130"},
        {key::kEnd, d.LastPage},  {key::kDown, d.LastPage},
        {key::kPgDn, d.LastPage}, {key::kUp, "  " + d.LastPage.substr(2, 2) + "D0"},
        {key::kHome, "  0000"},
    };
    KeySteps steps(t);
    steps.Look();
    for (const Step& s : script)
      steps.Extended(s.Scan);
    steps.Extended(key::kEnd);
    steps.Plain('q');
    BufferViewer(t.p().Buffers(), t.p().Shell.Config.EncryptionEnabled != 0);

    EXPECT_EQ(PageStart(steps.Shot(0)), "  0000");
    // Look() took copy 0, so the screen after script[i] is copy i + 1; copy 5 therefore belongs to
    // script[4], the End key.
    for (size_t i = 0; i < script.size(); ++i)
      EXPECT_EQ(PageStart(steps.Shot(i + 1)), script[i].First) << "step " << i;
    EXPECT_EQ(PageEnd(steps.Shot(5)), d.LastLine);
    EXPECT_EQ(PageStart(steps.Shot(script.size() + 1)), d.LastPage);
  }
}

// A page of bytes in hexadecimal and as characters (printable, control, unprogrammed and above
// 0x7F), in its frame, with the key row and the fill percentage, is a golden screen
// (buffer_viewer).

TEST(BufferViewer, MenuFollowsTheEncryptionSettingAndIsClearedOnLeaving) {
  struct Case {
    uint8_t Encryption;
    std::string Row23;
  };
  const Case cases[] = {
      {1, "F1. Save To File     F2. Flush Buffer       F3. (De)Encrypt Buffer    F10. Quit "},
      {0, "F1. Save To File     F2. Flush Buffer                                 F10. Quit "},
  };
  for (const Case& c : cases) {
    TestProgram t;
    t.p().Shell.Config.EncryptionEnabled = c.Encryption;
    t.p().Buf.FillPercent = 51;
    KeySteps steps(t);
    steps.Look();
    steps.Extended(key::kF10);
    BufferViewer(t.p().Buffers(), t.p().Shell.Config.EncryptionEnabled != 0);
    const Screen& s = steps.Shot(0);
    EXPECT_EQ(TextAt(s, 1, 23, 80), c.Row23);
    EXPECT_EQ(s.At(1, 23).Attr, Attr(Colour::LightCyan, Colour::Black));
    EXPECT_EQ(s.At(5, 23).Attr, Attr(Colour::LightGrey, Colour::Black));
    EXPECT_EQ(s.At(45, 23).Attr, c.Encryption ? Attr(Colour::LightCyan, Colour::Black)
                                              : Attr(Colour::LightGrey, Colour::Black));
    EXPECT_EQ(TextAt(s, 71, 25, 8), "51% Full");
    EXPECT_EQ(s.At(75, 25).Attr, Attr(Colour::Yellow, Colour::Black));

    // Leaving blanks the right end of rows 23 and 25, where F10 and the fill text stood, while the
    // start of row 23 keeps its F1.
    EXPECT_EQ(t.Text(70, 23, 11), std::string(11, ' '));
    EXPECT_EQ(t.Text(71, 25, 10), std::string(10, ' '));
    EXPECT_EQ(t.Text(1, 23, 4), "F1. ");
    EXPECT_EQ(t.Text(1, 1, 2), "  ");  // the pop-up is gone
    EXPECT_EQ(t.p().Windows.Depth, 0);
  }
}

TEST(BufferViewer, FlushEmptiesBothBuffers) {
  TestProgram t;
  Program& p = t.p();
  Fill(p, 7);
  p.Buf.EncryptionBuffer.fill(0x11);
  p.Buf.EncBufferEmpty = false;
  p.Buf.ContentsText = "PROG.HEX";
  p.Buf.ChecksumText = "$1234";
  p.Buf.FillPercent = 33;
  KeySteps steps(t);
  steps.Extended(key::kPgDn);
  steps.Extended(key::kF2);
  steps.Plain(key::kEsc);
  BufferViewer(p.Buffers(), p.Shell.Config.EncryptionEnabled != 0);
  EXPECT_TRUE(std::all_of(p.Buf.RomBuffer.begin(), p.Buf.RomBuffer.end(),
                          [](uint8_t b) { return b == 0xFF; }));
  EXPECT_TRUE(std::all_of(p.Buf.EncryptionBuffer.begin(), p.Buf.EncryptionBuffer.end(),
                          [](uint8_t b) { return b == 0xFF; }));
  EXPECT_TRUE(p.Buf.EncBufferEmpty);
  EXPECT_EQ(p.Buf.ContentsText, " ***** EMPTY ***** ");
  EXPECT_EQ(p.Buf.ChecksumText, "----");
  const Screen& s = steps.Shot(1);
  EXPECT_EQ(PageStart(s), "  0000");
  EXPECT_EQ(TextAt(s, 20, 25, 19), " ***** EMPTY ***** ");
  EXPECT_EQ(TextAt(s, 56, 25, 4), "----");
  EXPECT_EQ(TextAt(s, 71, 25, 8), "0%  Full");
}

TEST(BufferViewer, F3IsIgnoredWithoutEncryption) {
  TestProgram t;
  Program& p = t.p();
  Fill(p, 5);
  const std::vector<uint8_t> before = p.Buf.RomBuffer;
  p.Buf.EncryptionBuffer.fill(0x00);
  t.keys().TypeExtended(key::kF3);
  t.keys().TypeExtended(key::kAltF1 + 2);  // its help neither
  // Esc has to be the key that ends the viewer: had Alt+F3 opened help, help would have taken it
  // and the viewer would still be waiting.
  t.keys().TypeKey(key::kEsc);
  BufferViewer(p.Buffers(), p.Shell.Config.EncryptionEnabled != 0);
  EXPECT_EQ(p.Buf.RomBuffer, before);
  EXPECT_EQ(t.keys().TypedLeft(), 0u);
}

// Combining twice with the same table gives the byte back: 0x0F with entry 0x85 becomes 0x75, and
// 0x75 with 0x85 becomes 0x0F again.
TEST(BufferViewer, F3TwiceRestoresTheBufferAndItsChecksum) {
  TestProgram t;
  Program& p = t.p();
  p.Shell.Config.EncryptionEnabled = 1;
  Fill(p, 5);
  for (size_t i = 0; i < p.Buf.EncryptionBuffer.size(); ++i)
    p.Buf.EncryptionBuffer[i] = static_cast<uint8_t>(i * 29 + 3);
  ComputeBufferStatistics(p.Buf, DeviceTable::Entry(p.Shell.CurrentDevice).RomSize);
  RefreshChecksumText(p.Buf);
  const std::vector<uint8_t> before = p.Buf.RomBuffer;
  const std::string checksum = p.Buf.ChecksumText;

  KeySteps steps(t);
  steps.Extended(key::kPgDn);
  steps.Extended(key::kF3);
  steps.Extended(key::kF3);
  steps.Plain('x');
  BufferViewer(p.Buffers(), p.Shell.Config.EncryptionEnabled != 0);

  const Screen& once = steps.Shot(1);
  EXPECT_EQ(PageStart(once), "  0120");  // the position survives
  // A second program does one encryption without the viewer, from the saved bytes and the same
  // table, to give the checksum and percentage expected after the first F3.
  TestProgram reference;
  reference.p().Buf.RomBuffer = before;
  reference.p().Buf.EncryptionBuffer = p.Buf.EncryptionBuffer;
  CryptBuffer(reference.p().Con, reference.p().Buf,
              DeviceTable::Entry(reference.p().Shell.CurrentDevice));
  ComputeBufferStatistics(reference.p().Buf,
                          DeviceTable::Entry(reference.p().Shell.CurrentDevice).RomSize);
  RefreshChecksumText(reference.p().Buf);
  // Were both checksums equal, the screen comparison below could not tell whether the status line
  // had changed.
  EXPECT_NE(reference.p().Buf.ChecksumText, checksum);
  EXPECT_EQ(TextAt(once, 56, 25, 5), reference.p().Buf.ChecksumText);
  const std::string fill = std::to_string(reference.p().Buf.FillPercent) + "%";
  EXPECT_EQ(TextAt(once, 71, 25, static_cast<int>(fill.size())), fill);
  EXPECT_EQ(p.Buf.RomBuffer, before);
  EXPECT_EQ(p.Buf.ChecksumText, checksum);
  EXPECT_EQ(TextAt(steps.Shot(2), 56, 25, 5), checksum);
}

// A buffer that equals the table repeated becomes all unprogrammed: the status line must say so
// rather than keep the checksum of the former contents.
TEST(BufferViewer, F3ThatEmptiesTheBufferShowsItEmpty) {
  TestProgram t;
  Program& p = t.p();
  p.Shell.Config.EncryptionEnabled = 1;
  for (size_t i = 0; i < p.Buf.EncryptionBuffer.size(); ++i)
    p.Buf.EncryptionBuffer[i] = static_cast<uint8_t>(i);
  // Each byte equals its entry of a 32-byte table: address 0x25 holds 0x05 and meets entry 0x05,
  // which gives 0xFF. The loop covers 4096 bytes, so the test needs a starting device with that
  // ROM size and table length.
  for (int a = 0; a < 4096; ++a)
    p.Buf.RomBuffer[static_cast<size_t>(a)] = static_cast<uint8_t>(a & 0x1F);
  p.Buf.ContentsText = "TABLE.HEX";
  p.Buf.ChecksumText = "$1234";
  t.keys().TypeExtended(key::kF3);
  t.keys().TypeKey(key::kEsc);
  BufferViewer(p.Buffers(), p.Shell.Config.EncryptionEnabled != 0);
  EXPECT_FALSE(p.Buf.BufferHasData);
  EXPECT_EQ(p.Buf.ContentsText, " ***** EMPTY ***** ");
  EXPECT_EQ(p.Buf.ChecksumText, "----");
}

}  // namespace
}  // namespace trimlex
