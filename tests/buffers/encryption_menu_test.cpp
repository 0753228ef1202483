/*
 * Checks the routine that combines the ROM buffer with the encryption table, and the menu that
 * picks a hex or encryption file. CryptBuffer inverts the exclusive-or of each byte and its table
 * entry, and the table repeats over the device's ROM. The menu tests work on files in a temporary
 * directory with keys set up beforehand, because ReadFileMenu returns only after a choice or a
 * leaving key.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "buffers/encryption_menu.h"
#include "devices/device_table.h"
#include "host/keys.h"
#include "tests/buffers/chooser_support.h"
#include "ui/colours.h"

namespace trimlex {
namespace {

using test::KeySteps;
using test::TempCurrentDir;
using test::TestProgram;

std::vector<uint8_t> Rom(const Program& p) {
  const auto n = DeviceTable::Entry(p.Shell.CurrentDevice).RomSize;
  return {p.Buf.RomBuffer.begin(), p.Buf.RomBuffer.begin() + n};
}

TEST(CryptBuffer, CombinesEveryByteWithItsTableEntry) {
  struct Case {
    std::string_view Title;
    int Device;
    bool EmptyBuffer;
    // These are plain function pointers, so the lambdas below may capture nothing and must return
    // exactly uint8_t; a bare 0xFF would make the return type int.
    uint8_t (*Table)(size_t i);
    uint8_t (*Expected)(uint8_t before, int32_t address);
  };
  // An unprogrammed 0xFF takes the value of its entry, since ~(0xFF ^ k) is k. The last two cases
  // use this to show the repeat length: address 0x20 becomes entry 0x00, which is 0x01, with 32
  // bytes, but entry 0x20, which is 0xE1, with 64.
  const Case cases[] = {
      {"an all-0xFF table changes nothing", 1, false, [](size_t) -> uint8_t { return 0xFF; },
       [](uint8_t b, int32_t) { return b; }},
      {"an all-0x00 table inverts", 1, false, [](size_t) -> uint8_t { return 0x00; },
       [](uint8_t b, int32_t) { return static_cast<uint8_t>(~b); }},
      {"an empty buffer gets zeros from an all-0x00 table", 2, true,
       [](size_t) -> uint8_t { return 0x00; }, [](uint8_t, int32_t) -> uint8_t { return 0x00; }},
      {"an empty buffer becomes the 32-byte table repeated", 1, true,
       [](size_t i) { return static_cast<uint8_t>(i * 7 + 1); },
       [](uint8_t, int32_t a) { return static_cast<uint8_t>((a & 0x1F) * 7 + 1); }},
      {"an empty buffer becomes the 64-byte table repeated", 3, true,
       [](size_t i) { return static_cast<uint8_t>(i * 7 + 1); },
       [](uint8_t, int32_t a) { return static_cast<uint8_t>((a & 0x3F) * 7 + 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Title));
    TestProgram t;
    Program& p = t.p();
    p.Shell.CurrentDevice = static_cast<int16_t>(c.Device);
    const int n = DeviceTable::Entry(c.Device).RomSize;
    // a * 13 alone repeats every 256 addresses; adding a / 256 makes address 0x100 hold 0x01 where
    // address 0 holds 0x00, so mixed-up pages show.
    if (!c.EmptyBuffer)
      for (int a = 0; a < n; ++a)
        p.Buf.RomBuffer[static_cast<size_t>(a)] = static_cast<uint8_t>(a * 13 + a / 256);
    for (size_t i = 0; i < p.Buf.EncryptionBuffer.size(); ++i)
      p.Buf.EncryptionBuffer[i] = c.Table(i);
    const std::vector<uint8_t> before = Rom(p);
    CryptBuffer(p.Con, p.Buf, DeviceTable::Entry(p.Shell.CurrentDevice));
    const std::vector<uint8_t> after = Rom(p);
    for (int a = 0; a < n; ++a)
      ASSERT_EQ(after[static_cast<size_t>(a)], c.Expected(before[static_cast<size_t>(a)], a))
          << "address " << a;
    EXPECT_TRUE(std::all_of(p.Buf.RomBuffer.begin() + n, p.Buf.RomBuffer.end(),
                            [](uint8_t b) { return b == 0xFF; }));
  }
}

TEST(CryptBuffer, Address25UsesEntry05OfA32ByteTableAndEntry25OfA64ByteTable) {
  for (const auto& [device, entry] : {std::pair{1, 0x05}, std::pair{3, 0x25}}) {
    TestProgram t;
    Program& p = t.p();
    p.Shell.CurrentDevice = static_cast<int16_t>(device);
    for (size_t i = 0; i < p.Buf.EncryptionBuffer.size(); ++i)
      p.Buf.EncryptionBuffer[i] = static_cast<uint8_t>(0x80 + i);
    p.Buf.RomBuffer[0x25] = 0x0F;
    CryptBuffer(p.Con, p.Buf, DeviceTable::Entry(p.Shell.CurrentDevice));
    // 0x25 & 0x1F is 0x05, whose entry 0x85 gives ~(0x0F ^ 0x85) = 0x75; 0x25 & 0x3F stays 0x25,
    // whose entry 0xA5 gives ~(0x0F ^ 0xA5) = 0x55.
    EXPECT_EQ(p.Buf.RomBuffer[0x25], static_cast<uint8_t>(~(0x0F ^ (0x80 + entry))));
  }
}

TEST(CryptBuffer, ProgressRunsFromZeroToOneHundred) {
  struct Case {
    int32_t Address, RomSize;
    std::string Text;
  };
  // The percentage is rounded to the nearest whole number, halves up: 512 of 4096 is 12.5 and
  // shows 13, 48896 of 49152 is 99.48 and shows 99. The text is padded to five columns.
  const Case cases[] = {
      {0, 4096, "   0%"},    {512, 4096, "  13%"},    {2048, 4096, "  50%"},
      {4080, 4096, " 100%"}, {49136, 49152, " 100%"}, {48896, 49152, "  99%"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CryptProgressText(c.Address, c.RomSize), c.Text) << c.Address << "/" << c.RomSize;

  TestProgram t;
  // The x marks show which columns are written: 72 to 80 end up blank, 60 to 71 are untouched.
  t.p().Con.WriteAt(60, 21, std::string(21, 'x'));
  CryptBuffer(t.p().Con, t.p().Buf, DeviceTable::Entry(t.p().Shell.CurrentDevice));
  EXPECT_EQ(t.Text(60, 21, 21), std::string(12, 'x') + std::string(9, ' '));
  // The fill field reads as unknown until the statistics are worked out again, which CryptBuffer
  // leaves to its caller.
  EXPECT_EQ(t.Text(71, 25, 3), "???");
}

// The order of the members matters: the directory is there before the program starts and outlives
// it, and P can only bind to T after it. The last byte of each record makes its sum 0 modulo 256:
// 0x01 + 0x55 + 0xAA = 0x100.
struct ReadFileMenuTest : ::testing::Test {
  TempCurrentDir Dir;
  TestProgram T;
  Program& P = T.p();
  ReadFileMenuTest() {
    Dir.WriteFile("PROG.HEX", ":0100000055AA\r\n:00000001FF\r\n");
    Dir.WriteFile("KEY.ENC", ":0100000042BD\r\n:00000001FF\r\n");
    P.Shell.HexFileName = "OLD.HEX";
    P.Shell.EncFileName = "OLD.ENC";
  }
};

TEST_F(ReadFileMenuTest, ShowsItsChoices) {
  KeySteps steps(T);
  steps.Look();
  steps.Plain(key::kEsc);
  ReadFileMenu(P.Buffers());
  const Screen& s = steps.Shot(0);
  EXPECT_EQ(TextAt(s, 1, 23, 63),
            " F1.Read Hex File      F2.Read Encryption File         F10.Quit");
  // Columns 2, 24 and 56 start the key names; 59 is the full stop after F10, which has the key
  // colour too.
  for (int x : {2, 24, 56, 59})
    EXPECT_EQ(s.At(x, 23).Attr, Attr(Colour::LightCyan, Colour::Black)) << x;
  EXPECT_EQ(s.At(5, 23).Attr, Attr(Colour::LightGrey, Colour::Black));
  EXPECT_EQ(s.CursorX(), 1);
  EXPECT_EQ(s.CursorY(), 25);
}

TEST_F(ReadFileMenuTest, F1AndF2ChooseTheirFiles) {
  T.keys().TypeExtended(key::kF1);
  T.keys().Type("PROG.HEX\r");
  ReadFileMenu(P.Buffers());
  EXPECT_EQ(P.Shell.HexFileName, "PROG.HEX");
  EXPECT_EQ(P.Shell.EncFileName, "OLD.ENC");
  T.keys().TypeExtended(key::kF2);
  T.keys().Type("KEY.ENC\r");
  ReadFileMenu(P.Buffers());
  EXPECT_EQ(P.Shell.EncFileName, "KEY.ENC");
  EXPECT_EQ(T.keys().TypedLeft(), 0u);
}

TEST_F(ReadFileMenuTest, EscInTheEncChooserLeavesBothBuffersAlone) {
  P.Buf.RomBuffer[0] = 0x12;
  P.Buf.EncryptionBuffer[0] = 0x34;
  P.Buf.EncBufferEmpty = false;
  T.keys().TypeExtended(key::kF2);
  T.keys().TypeKey(key::kEsc);
  ReadFileMenu(P.Buffers());
  EXPECT_EQ(P.Buf.RomBuffer[0], 0x12);
  EXPECT_EQ(P.Buf.EncryptionBuffer[0], 0x34);
  EXPECT_FALSE(P.Buf.EncBufferEmpty);
  EXPECT_EQ(P.Shell.HexFileName, "OLD.HEX");
  EXPECT_EQ(T.keys().TypedLeft(), 0u);
}

TEST_F(ReadFileMenuTest, LeavingKeysAndHelpChooseNothing) {
  // "?" and Alt+F1 show help and take the key that closes it, so the F1 after each is dropped.
  for (const uint8_t leave :
       {uint8_t{key::kEsc}, uint8_t{'Q'}, uint8_t{'q'}, uint8_t{'X'}, uint8_t{'x'}, uint8_t{0}}) {
    TestProgram fresh;
    fresh.p().Shell.HexFileName = "OLD.HEX";
    fresh.keys().TypeKey('?');
    fresh.keys().TypeExtended(key::kF1);
    fresh.keys().TypeExtended(key::kAltF1);
    fresh.keys().TypeExtended(key::kF1);
    // The 0 in the list stands for F10, which comes as a scan code and not as a character.
    leave ? fresh.keys().TypeKey(leave) : fresh.keys().TypeExtended(key::kF10);
    ReadFileMenu(fresh.p().Buffers());
    EXPECT_EQ(fresh.p().Shell.HexFileName, "OLD.HEX") << int{leave};
    EXPECT_EQ(fresh.keys().TypedLeft(), 0u) << int{leave};
  }
}

}  // namespace
}  // namespace trimlex
