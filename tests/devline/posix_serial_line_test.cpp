#include "host/posix_serial_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "tests/devline/pty_line.h"
#include "tests/support/test_program.h"

namespace trimlex {
namespace {

using test::Drain;
using test::PtyLine;
using test::ScriptPeer;
using test::WaitFor;
using Ms = std::chrono::milliseconds;

constexpr uint8_t k9600N81 = 0xE3;

termios AttributesOf(const std::string& path) {
  termios t{};
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  EXPECT_GE(fd, 0) << path;
  EXPECT_EQ(::tcgetattr(fd, &t), 0);
  ::close(fd);
  return t;
}

struct FormatCase {
  uint8_t settings;
  speed_t speed;
  tcflag_t size;
  bool parity;
  bool odd;
  bool twoStop;
  int64_t charTimeUs;
};

TEST(LineFormat, SettingsByteGivesRateWordLengthParityAndStopBits) {
  const FormatCase cases[] = {
      {0x00, B110, CS5, false, false, false, 63636},  // 7 bits at 110
      {0x20, B150, CS5, false, false, false, 46666},
      {0x47, B300, CS8, false, false, true, 36666},  // 11 bits at 300
      {0x62, B600, CS7, false, false, false, 15000},
      {0x8B, B1200, CS8, true, true, false, 9166},    // odd parity
      {0xBA, B2400, CS7, true, false, false, 4166},   // even parity
      {0xDD, B4800, CS6, true, false, true, 2083},    // even, two stop bits
      {0xE3, B9600, CS8, false, false, false, 1041},  // the programmer's format
      {0xF3, B9600, CS8, false, false, false,
       1041},  // 0x10 without 0x08: no parity, as a UART reads it
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "settings 0x" << std::hex << int{c.settings});
    termios t{};
    t.c_cflag = CS8 | PARENB | PARODD | CSTOPB | CREAD;  // every format bit must be rewritten
    ApplyLineFormat(t, c.settings);
    EXPECT_EQ(cfgetospeed(&t), c.speed);
    EXPECT_EQ(cfgetispeed(&t), c.speed);
    EXPECT_EQ(t.c_cflag & CSIZE, c.size);
    EXPECT_EQ((t.c_cflag & PARENB) != 0, c.parity);
    EXPECT_EQ((t.c_cflag & PARODD) != 0, c.odd);
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStop);
    EXPECT_NE(t.c_cflag & CREAD, 0u) << "bits outside the format stay";
    EXPECT_EQ(CharacterTimeUs(c.settings), c.charTimeUs);
  }
}

TEST(PosixSerialLine, OpensOnlyATerminalThatNobodyElseHolds) {
  PtyLine a;
  ASSERT_TRUE(a.server);
  ReceiveRing ring;
  test::TempCurrentDir dir;
  dir.WriteFile("plain", "not a terminal");
  PosixSerialLine other(ring, a.server->SlavePath(), dir.path() + "/plain");

  EXPECT_FALSE(a.line.Open(2, k9600N81)) << "COM2 is a path that does not exist";
  EXPECT_FALSE(other.Open(2, k9600N81)) << "a plain file is no serial line";
  ASSERT_TRUE(a.line.Open(1, k9600N81));
  EXPECT_FALSE(other.Open(1, k9600N81)) << "the line is held by the first opener";
  a.line.Close();
  EXPECT_TRUE(other.Open(1, k9600N81)) << "Close released the lock";
  other.Close();
  other.Close();  // a second Close does nothing
}

TEST(PosixSerialLine, OpenPutsTheLineInRawModeAndTheFormatSurvivesClose) {
  PtyLine a;
  ASSERT_TRUE(a.server);
  ASSERT_TRUE(a.line.Open(1, 0x47));  // 300 baud, 8 data bits, two stop bits
  a.line.Close();
  termios t = AttributesOf(a.server->SlavePath());
  EXPECT_EQ(cfgetospeed(&t), B300);
  EXPECT_NE(t.c_cflag & CSTOPB, 0u);
  EXPECT_NE(t.c_cflag & CLOCAL, 0u);
  EXPECT_EQ(t.c_lflag & (ECHO | ICANON | ISIG), 0u);
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY | ICRNL), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);

  // The exit parameters are left on the closed line.
  a.line.LeaveConfigured(1, 0x83);  // 1200 baud, one stop bit
  t = AttributesOf(a.server->SlavePath());
  EXPECT_EQ(cfgetospeed(&t), B1200);
  EXPECT_EQ(t.c_cflag & CSTOPB, 0u);
  a.line.LeaveConfigured(2, 0x83);  // a missing path: nothing happens
}

TEST(PosixSerialLine, EveryByteValueCrossesUnchangedBothWays) {
  PtyLine a(1);
  ASSERT_TRUE(a.server);
  ASSERT_TRUE(a.line.Open(1, k9600N81));
  std::string all;
  for (int b = 0; b < 256; ++b)
    all.push_back(static_cast<char>(b));

  for (char c : all + "\x11")  // the XON last lets the peer, stopped by the XOFF, send again
    ASSERT_TRUE(a.line.SendByte(static_cast<uint8_t>(c)));
  ASSERT_TRUE(WaitFor([&] { return a.peer.Received().size() > all.size(); }));
  EXPECT_EQ(a.peer.Received(), all + "\x11") << "no echo, no CR/LF mapping, XON/XOFF passed on";

  // A received XOFF is data: it must not stop the line's own output.
  a.peer.Queue(all + all);
  a.server->Poke();
  ASSERT_TRUE(WaitFor([&] { return a.ring.Count() >= 512; }));
  EXPECT_EQ(Drain(a.ring), all + all);
  EXPECT_TRUE(a.line.SendByte('!'));
  a.line.Close();
}

// A pseudo-terminal takes kilobytes at once and reports nothing queued. A line that sent as fast
// as the device took bytes would run far ahead of the wire: a reply asked for after a long
// unpaced stream would still be waiting behind it when its time-out ends.
TEST(PosixSerialLine, SendingKeepsToTheSpeedOfTheLine) {
  PtyLine a;
  ASSERT_TRUE(a.server);
  ASSERT_TRUE(a.line.Open(1, k9600N81));
  constexpr int kBytes = 200;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kBytes; ++i)
    ASSERT_TRUE(a.line.SendByte('U'));
  const auto taken = std::chrono::steady_clock::now() - start;
  // The first byte goes at once and the second waits in the holding register.
  EXPECT_GE(taken, std::chrono::microseconds((kBytes - 2) * CharacterTimeUs(k9600N81)));
  ASSERT_TRUE(WaitFor([&] { return a.peer.Received().size() == kBytes; }));
  a.line.Close();
}

TEST(PosixSerialLine, ALineWhoseFarEndGoesAwayFailsSendsStaysSilentAndCanBeOpenedAgain) {
  PtyLine a;
  ASSERT_TRUE(a.server);
  ASSERT_TRUE(a.line.Open(1, k9600N81));
  ASSERT_TRUE(a.line.SendByte('A'));
  a.server.reset();  // the far end closes the line

  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(WaitFor([&] { return !a.line.SendByte('B'); }, Ms(1000)));
  EXPECT_FALSE(a.line.SendByte('C'));
  EXPECT_LT(std::chrono::steady_clock::now() - start, Ms(1000));
  EXPECT_FALSE(a.ring.DataWaiting());
  a.line.Close();

  ScriptPeer peer;
  auto server = PtyServer::Create(peer);
  ASSERT_TRUE(server);
  server->Start();
  PosixSerialLine again(a.ring, server->SlavePath(), "");
  ASSERT_TRUE(again.Open(1, k9600N81));
  EXPECT_TRUE(again.SendByte('D'));
  peer.Queue("E");
  server->Poke();
  EXPECT_TRUE(WaitFor([&] { return a.ring.DataWaiting(); }));
  EXPECT_TRUE(WaitFor([&] { return peer.Received() == "D"; }));
}

TEST(PosixSerialLine, AFloodNobodyReadsKeeps8191BytesAndLosesTheRest) {
  PtyLine a(0);  // no character time: the flood comes as fast as the kernel carries it
  ASSERT_TRUE(a.server);
  ASSERT_TRUE(a.line.Open(1, k9600N81));
  std::string flood;
  for (int i = 0; i < 10240; ++i)
    flood.push_back(static_cast<char>(i * 7 + i / 256));
  a.peer.Queue(flood);
  a.server->Poke();
  ASSERT_TRUE(WaitFor([&] { return a.peer.Unsent() == 0; }, Ms(5000)));
  // Nothing may still be on its way: the count must settle at the ring's limit.
  ASSERT_TRUE(WaitFor([&] { return a.ring.Count() == ReceiveRing::kSize - 1; }));
  std::this_thread::sleep_for(Ms(50));
  EXPECT_EQ(a.ring.Count(), ReceiveRing::kSize - 1);
  EXPECT_EQ(Drain(a.ring), flood.substr(0, ReceiveRing::kSize - 1));
  a.line.Close();
}

}  // namespace
}  // namespace trimlex
