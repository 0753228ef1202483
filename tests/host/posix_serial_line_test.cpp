#include "host/posix_serial_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/pty_line.h"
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
  uint8_t Settings;
  speed_t Speed;
  tcflag_t Size;
  bool Parity;
  bool Odd;
  bool TwoStop;
  int64_t CharTimeUs;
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
    SCOPED_TRACE(testing::Message() << "settings 0x" << std::hex << int{c.Settings});
    termios t{};
    t.c_cflag = CS8 | PARENB | PARODD | CSTOPB | CREAD;  // every format bit must be rewritten
    ApplyLineFormat(t, c.Settings);
    EXPECT_EQ(cfgetospeed(&t), c.Speed);
    EXPECT_EQ(cfgetispeed(&t), c.Speed);
    EXPECT_EQ(t.c_cflag & CSIZE, c.Size);
    EXPECT_EQ((t.c_cflag & PARENB) != 0, c.Parity);
    EXPECT_EQ((t.c_cflag & PARODD) != 0, c.Odd);
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.TwoStop);
    EXPECT_NE(t.c_cflag & CREAD, 0u) << "bits outside the format stay";
    EXPECT_EQ(CharacterTimeUs(c.Settings), c.CharTimeUs);
  }
}

TEST(PosixSerialLine, OpensOnlyATerminalThatNobodyElseHoldsAndSaysWhyOtherwise) {
  PtyLine a;
  ASSERT_TRUE(a.Server);
  const std::string pty = a.Server->SlavePath();
  test::TempCurrentDir dir;
  dir.WriteFile("plain", "not a terminal");
  ASSERT_EQ(::mkdir((dir.path() + "/folder").c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo((dir.path() + "/fifo").c_str(), 0644), 0);
  ReceiveRing ring;
  PosixSerialLine held(ring, pty, "");
  ASSERT_TRUE(held.Open(1, k9600N81));

  struct Case {
    std::string Path;
    OpenFault Fault;
  };
  const Case cases[] = {
      {"", OpenFault::kNoDevice},
      {"/nonexistent/com2", OpenFault::kMissing},
      {dir.path() + "/plain/below", OpenFault::kMissing},  // a file where a folder should be
      {dir.path() + "/plain", OpenFault::kNotSerial},
      {dir.path() + "/folder", OpenFault::kNotSerial},
      {dir.path() + "/fifo", OpenFault::kNotSerial},
      {"/dev/null", OpenFault::kNotSerial},
      {pty, OpenFault::kInUse},  // the line is held by the first opener
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Path);
    PosixSerialLine other(ring, "/nonexistent/com1", c.Path);
    const OpenResult opened = other.Open(2, k9600N81);
    EXPECT_FALSE(opened);
    EXPECT_EQ(opened.Fault, c.Fault);
    EXPECT_EQ(opened.Device, c.Path);
  }

  held.Close();
  PosixSerialLine other(ring, pty, "");
  const OpenResult opened = other.Open(1, k9600N81);
  EXPECT_TRUE(opened) << "Close released the lock";
  EXPECT_EQ(opened.Fault, OpenFault::kNone);
  EXPECT_EQ(opened.Device, pty);
  other.Close();
  other.Close();  // a second Close does nothing
}

TEST(PosixSerialLine, ADeviceTheUserMayNotUseIsNamedSo) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may open any device";
  PtyLine a;
  ASSERT_TRUE(a.Server);
  ASSERT_EQ(::chmod(a.Server->SlavePath().c_str(), 0), 0);
  EXPECT_EQ(a.Line.Open(1, k9600N81).Fault, OpenFault::kNoAccess);
}

// A pseudo-terminal with nothing serving it (no thread: the test below forks).
struct BarePty {
  BarePty() : Master(::posix_openpt(O_RDWR | O_NOCTTY)) {
    if (Master >= 0 && ::grantpt(Master) == 0 && ::unlockpt(Master) == 0) Slave = ::ptsname(Master);
  }
  ~BarePty() {
    if (Master >= 0) ::close(Master);
  }
  BarePty(const BarePty&) = delete;
  BarePty& operator=(const BarePty&) = delete;
  int Master;
  std::string Slave;
};

// The results of opening `paths` in a child that runs in a terminal of its own: `session` is
// its controlling terminal and `input` is on its standard input. One letter per path: 'o' it
// opened, 't' it was refused as the program's own terminal, '?' anything else.
std::string OpenInOwnTerminal(const std::string& session, const std::string& input,
                              const std::vector<std::string>& paths) {
  int results[2];
  if (::pipe(results) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::alarm(10);  // a child that hangs ends instead of stopping the test run
    ::close(results[0]);
    ::setsid();
    const int ctty = ::open(session.c_str(), O_RDWR);  // the first terminal a leader opens
    const int in = ::open(input.c_str(), O_RDWR | O_NOCTTY);
    if (ctty < 0 || in < 0 || ::dup2(in, STDIN_FILENO) < 0) ::_exit(1);
    ReceiveRing ring;
    std::string got;
    for (const std::string& path : paths) {
      PosixSerialLine line(ring, path, "");
      const OpenResult opened = line.Open(1, k9600N81);
      got += opened ? 'o' : opened.Fault == OpenFault::kOwnTerminal ? 't' : '?';
    }
    [[maybe_unused]] const ssize_t n = ::write(results[1], got.data(), got.size());
    ::_exit(0);
  }
  ::close(results[1]);
  std::string got(paths.size() + 1, '\0');
  const ssize_t n = child < 0 ? -1 : ::read(results[0], got.data(), got.size());
  ::close(results[0]);
  int status = 0;
  if (child > 0) ::waitpid(child, &status, 0);
  got.resize(n < 0 ? 0 : static_cast<size_t>(n));
  return got;
}

// Protocol bytes written to the program's own terminal would land on its screen, and the
// terminal would be switched to the programmer's 9600 baud.
TEST(PosixSerialLine, TheTerminalTheProgramRunsInIsNoSerialLine) {
  BarePty session, input, elsewhere;
  const std::string s = session.Slave, i = input.Slave, e = elsewhere.Slave;
  ASSERT_FALSE(s.empty() || i.empty() || e.empty());
  EXPECT_EQ(OpenInOwnTerminal(s, i, {"/dev/tty", s, i, e}), "ttto")
      << "/dev/tty, the controlling terminal, the terminal on standard input, another one";
  for (const std::string& own : {s, i}) {
    const termios t = AttributesOf(own);
    EXPECT_NE(cfgetospeed(&t), B9600) << own << " kept its speed";
  }
}

TEST(PosixSerialLine, OpenPutsTheLineInRawModeAndTheFormatSurvivesClose) {
  PtyLine a;
  ASSERT_TRUE(a.Server);
  ASSERT_TRUE(a.Line.Open(1, 0x47));  // 300 baud, 8 data bits, two stop bits
  a.Line.Close();
  termios t = AttributesOf(a.Server->SlavePath());
  EXPECT_EQ(cfgetospeed(&t), B300);
  EXPECT_NE(t.c_cflag & CSTOPB, 0u);
  EXPECT_NE(t.c_cflag & CLOCAL, 0u);
  EXPECT_EQ(t.c_lflag & (ECHO | ICANON | ISIG), 0u);
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY | ICRNL), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);

  // The exit parameters are left on the closed line.
  a.Line.LeaveConfigured(1, 0x83);  // 1200 baud, one stop bit
  t = AttributesOf(a.Server->SlavePath());
  EXPECT_EQ(cfgetospeed(&t), B1200);
  EXPECT_EQ(t.c_cflag & CSTOPB, 0u);
  a.Line.LeaveConfigured(2, 0x83);  // a missing path: nothing happens
}

TEST(PosixSerialLine, EveryByteValueCrossesUnchangedBothWays) {
  PtyLine a(1);
  ASSERT_TRUE(a.Server);
  ASSERT_TRUE(a.Line.Open(1, k9600N81));
  std::string all;
  for (int b = 0; b < 256; ++b)
    all.push_back(static_cast<char>(b));

  for (char c : all + "\x11")  // the XON last lets the peer, stopped by the XOFF, send again
    ASSERT_TRUE(a.Line.SendByte(static_cast<uint8_t>(c)));
  ASSERT_TRUE(WaitFor([&] { return a.Peer.Received().size() > all.size(); }));
  EXPECT_EQ(a.Peer.Received(), all + "\x11") << "no echo, no CR/LF mapping, XON/XOFF passed on";

  // A received XOFF is data: it must not stop the line's own output.
  a.Peer.Queue(all + all);
  a.Server->Poke();
  ASSERT_TRUE(WaitFor([&] { return a.Ring.Count() >= 512; }));
  EXPECT_EQ(Drain(a.Ring), all + all);
  EXPECT_TRUE(a.Line.SendByte('!'));
  a.Line.Close();
}

// A pseudo-terminal takes kilobytes at once and reports nothing queued. A line that sent as fast
// as the device took bytes would run far ahead of the wire: a reply asked for after a long
// unpaced stream would still be waiting behind it when its time-out ends.
TEST(PosixSerialLine, SendingKeepsToTheSpeedOfTheLine) {
  PtyLine a;
  ASSERT_TRUE(a.Server);
  ASSERT_TRUE(a.Line.Open(1, k9600N81));
  constexpr int kBytes = 200;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kBytes; ++i)
    ASSERT_TRUE(a.Line.SendByte('U'));
  const auto taken = std::chrono::steady_clock::now() - start;
  // The first byte goes at once and the second waits in the holding register.
  EXPECT_GE(taken, std::chrono::microseconds((kBytes - 2) * CharacterTimeUs(k9600N81)));
  ASSERT_TRUE(WaitFor([&] { return a.Peer.Received().size() == kBytes; }));
  a.Line.Close();
}

// The line tells how long its next byte would wait: not at all while the holding register is
// free, at most a character time once a byte waits in it, and not at all again once that long
// has passed.
TEST(PosixSerialLine, SaysHowLongItsNextByteWouldWait) {
  PtyLine a;
  ASSERT_TRUE(a.Server);
  ASSERT_TRUE(a.Line.Open(1, k9600N81));
  EXPECT_EQ(a.Line.UsUntilNextByte(), 0);
  ASSERT_TRUE(a.Line.SendByte('A'));
  ASSERT_TRUE(a.Line.SendByte('B'));
  const int64_t wait = a.Line.UsUntilNextByte();
  EXPECT_GT(wait, 0);
  EXPECT_LE(wait, CharacterTimeUs(k9600N81));
  std::this_thread::sleep_for(std::chrono::microseconds(wait));
  EXPECT_EQ(a.Line.UsUntilNextByte(), 0);
  ASSERT_TRUE(WaitFor([&] { return a.Peer.Received() == "AB"; }));
  a.Line.Close();
}

TEST(PosixSerialLine, ALineWhoseFarEndGoesAwayFailsSendsStaysSilentAndCanBeOpenedAgain) {
  PtyLine a;
  ASSERT_TRUE(a.Server);
  ASSERT_TRUE(a.Line.Open(1, k9600N81));
  ASSERT_TRUE(a.Line.SendByte('A'));
  a.Server.reset();  // the far end closes the line

  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(WaitFor([&] { return !a.Line.SendByte('B'); }, Ms(1000)));
  EXPECT_FALSE(a.Line.SendByte('C'));
  EXPECT_LT(std::chrono::steady_clock::now() - start, Ms(1000));
  EXPECT_FALSE(a.Ring.DataWaiting());
  a.Line.Close();

  ScriptPeer peer;
  auto server = PtyServer::Create(peer);
  ASSERT_TRUE(server);
  server->Start();
  PosixSerialLine again(a.Ring, server->SlavePath(), "");
  ASSERT_TRUE(again.Open(1, k9600N81));
  EXPECT_TRUE(again.SendByte('D'));
  peer.Queue("E");
  server->Poke();
  EXPECT_TRUE(WaitFor([&] { return a.Ring.DataWaiting(); }));
  EXPECT_TRUE(WaitFor([&] { return peer.Received() == "D"; }));
}

TEST(PosixSerialLine, AFloodNobodyReadsKeeps8191BytesAndLosesTheRest) {
  PtyLine a(0);  // no character time: the flood comes as fast as the kernel carries it
  ASSERT_TRUE(a.Server);
  ASSERT_TRUE(a.Line.Open(1, k9600N81));
  std::string flood;
  for (int i = 0; i < 10240; ++i)
    flood.push_back(static_cast<char>(i * 7 + i / 256));
  a.Peer.Queue(flood);
  a.Server->Poke();
  ASSERT_TRUE(WaitFor([&] { return a.Peer.Unsent() == 0; }, Ms(5000)));
  // Nothing may still be on its way: the count must settle at the ring's limit.
  ASSERT_TRUE(WaitFor([&] { return a.Ring.Count() == ReceiveRing::kSize - 1; }));
  std::this_thread::sleep_for(Ms(50));
  EXPECT_EQ(a.Ring.Count(), ReceiveRing::kSize - 1);
  EXPECT_EQ(Drain(a.Ring), flood.substr(0, ReceiveRing::kSize - 1));
  a.Line.Close();
}

}  // namespace
}  // namespace trimlex
