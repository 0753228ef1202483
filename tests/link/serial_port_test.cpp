// The serial driver's rules: open parameters, the receive ring, sends on a dead line and paced
// sends in virtual time.
#include <gtest/gtest.h>

#include <vector>

#include "link/serial_port.h"
#include "tests/support/sim_program.h"

namespace trimlex::test {
namespace {

struct SettingsCase {
  int Baud;
  char Parity;
  int DataBits;
  int StopBits;
  uint8_t Settings;
  int Divisor;
};

TEST(SerialPortSettings, OpenParametersMapToTheSettingsByte) {
  const SettingsCase cases[] = {
      {9600, 'N', 8, 1, 0xE3, 12}, {110, 'N', 8, 1, 0x03, 1047}, {150, 'N', 8, 1, 0x23, 768},
      {300, 'N', 8, 1, 0x43, 384}, {600, 'N', 8, 1, 0x63, 192},  {1200, 'N', 8, 1, 0x83, 96},
      {2400, 'N', 8, 1, 0xA3, 48}, {4800, 'N', 8, 1, 0xC3, 24},  {0, 'N', 8, 1, 0x43, 384},
      {-1, 'N', 8, 1, 0x43, 384},  {1000, 'N', 8, 1, 0xE3, 12},  {19200, 'N', 8, 1, 0xE3, 12},
      {9600, 'e', 8, 1, 0xFB, 12}, {9600, 'E', 8, 1, 0xFB, 12},  {9600, 'o', 8, 1, 0xEB, 12},
      {9600, 'O', 8, 1, 0xEB, 12}, {9600, 'x', 8, 1, 0xE3, 12},  {9600, 'N', 5, 1, 0xE0, 12},
      {9600, 'N', 6, 1, 0xE1, 12}, {9600, 'N', 7, 1, 0xE2, 12},  {9600, 'N', 4, 1, 0xE3, 12},
      {9600, 'N', 9, 1, 0xE3, 12}, {9600, 'N', 8, 2, 0xE7, 12},  {9600, 'N', 8, 0, 0xE3, 12},
      {9600, 'N', 8, 3, 0xE3, 12},
  };
  for (const SettingsCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.Baud << " " << c.Parity << " " << c.DataBits << " " << c.StopBits);
    const uint8_t settings = SerialPort::LineSettingsByte(c.Baud, c.Parity, c.DataBits, c.StopBits);
    EXPECT_EQ(settings, c.Settings);
    EXPECT_EQ(SerialPort::Divisor(settings), c.Divisor);
  }
}

TEST(SerialPortOpen, PortTwoIsComTwoAndEveryOtherNumberComOne) {
  SimProgram s({}, false);
  ProgrammerSim com2;
  s.Line.AttachPeer(1, nullptr);
  s.Line.AttachPeer(2, &com2);
  SerialPort& port = s.p().Port;
  for (int n : {0, 1, 3}) {
    EXPECT_FALSE(port.Open(n, 9600, 'N', 8, 1)) << n;
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.PortNumber(), 1);
  }
  ASSERT_TRUE(port.Open(2, 19200, 'e', 9, 3));
  EXPECT_EQ(port.PortNumber(), 2);
  EXPECT_EQ(s.Line.Settings(), 0xFB);
  port.Close();
  port.Close();
  EXPECT_FALSE(port.IsOpen());
  EXPECT_FALSE(s.Line.IsOpen());
}

TEST(SerialPortRing, KeepsAtMost8191UnreadBytes) {
  SimProgram s;
  SerialPort& port = s.p().Port;
  ReceiveRing& ring = s.Line.Ring();
  uint8_t b = 0xAA;
  EXPECT_FALSE(port.ReadByte(b));
  EXPECT_EQ(b, 0);
  EXPECT_EQ(port.FillRatio(), 0.0);
  for (int i = 0; i < 8191; ++i)
    ASSERT_TRUE(ring.Push(static_cast<uint8_t>(i)));
  EXPECT_FALSE(ring.Push(0x55));  // the 8192nd is lost
  EXPECT_DOUBLE_EQ(port.FillRatio(), 8191.0 / 8192.0);
  ASSERT_TRUE(port.ReadByte(b));
  EXPECT_EQ(b, 0);
  EXPECT_TRUE(ring.Push(0x77));  // room again, and the lost byte did not overwrite anything
  for (int i = 1; i < 8191; ++i) {
    ASSERT_TRUE(port.ReadByte(b));
    ASSERT_EQ(b, static_cast<uint8_t>(i));
  }
  ASSERT_TRUE(port.ReadByte(b));
  EXPECT_EQ(b, 0x77);
  EXPECT_FALSE(port.DataWaiting());

  ring.Push(1);
  ring.Push(2);
  port.Flush();
  EXPECT_FALSE(port.DataWaiting());
  EXPECT_EQ(port.FillRatio(), 0.0);
}

TEST(SerialPortSend, DeadLineFailsEveryCharacterWithoutHanging) {
  SimProgram s;
  SerialPort& port = s.p().Port;
  bool ok = true;
  port.SendText("", ok);
  EXPECT_TRUE(ok);
  s.Line.SetDead(true);
  const int64_t start = s.NowUs();
  port.SendText("LEDSTATUS", ok);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(s.Line.Transcript().empty());
  // Each character gives up after the bounded transmitter wait.
  EXPECT_EQ(s.NowUs() - start, 9 * VirtualLine::kSendTimeoutChars * s.Line.CharUs());
  ok = true;
  s.Line.SetDead(false);
  port.SendText("X", ok);
  EXPECT_TRUE(ok);
  port.Close();
  port.SendByte('Y', ok);
  EXPECT_FALSE(ok);
}

TEST(SerialPortSend, LineThatDisappearsFailsSendsAndDoesNotReopen) {
  SimProgram s;
  SerialPort& port = s.p().Port;
  s.Line.SetPeerGone(true);
  bool ok = true;
  port.SendText("TERM READY", ok);
  EXPECT_FALSE(ok);
  EXPECT_FALSE(port.Open(1, 9600, 'N', 8, 1));
  s.Line.SetPeerGone(false);
  EXPECT_TRUE(port.Open(1, 9600, 'N', 8, 1));
}

TEST(SerialPortSend, PacedTextWaitsAfterEachCharacterAndAfterTheText) {
  const std::string text = "ABCDEFGHIJKLMNOPQRST";  // 20 characters
  {
    SimProgram s;
    const int64_t start = s.NowUs();
    bool ok = true;
    s.p().Port.SendTextPaced(text, 1, 30, ok);
    EXPECT_TRUE(ok);
    const int64_t elapsed = s.NowUs() - start;
    // 20 characters of at least 1 ms each (the wire takes 1.042 ms), then 30 ms.
    EXPECT_GE(elapsed, 50000);
    EXPECT_LE(elapsed, 52000 + 20 * s.Line.CharUs() / 2);
    const auto& wire = s.Line.Transcript();
    ASSERT_EQ(wire.size(), 20u);
    for (size_t i = 1; i < wire.size(); ++i)
      EXPECT_GE(wire[i].StartUs - wire[i - 1].StartUs, 1000);
  }
  {
    SimProgram s;
    const int64_t start = s.NowUs();
    bool ok = true;
    s.p().Port.SendTextPaced(text, 0, 30, ok);
    const auto& wire = s.Line.Transcript();
    ASSERT_EQ(wire.size(), 20u);
    for (size_t i = 1; i < wire.size(); ++i)
      EXPECT_EQ(wire[i].StartUs - wire[i - 1].StartUs, s.Line.CharUs());  // back to back
    EXPECT_EQ(s.NowUs() - start, 19 * s.Line.CharUs() + 30000);
  }
}

// The line in front of a VirtualLine, noting at each send how long the line would make the byte
// wait for the one before it.
class WaitNotingLine : public SerialLine {
 public:
  explicit WaitNotingLine(VirtualLine& line) : line_(line) {}
  OpenResult Open(int port, uint8_t settings) override { return line_.Open(port, settings); }
  void Close() override { line_.Close(); }
  bool SendByte(uint8_t b) override {
    Waits.push_back(line_.UsUntilNextByte());
    return line_.SendByte(b);
  }
  int64_t UsUntilNextByte() const override { return line_.UsUntilNextByte(); }
  void LeaveConfigured(int port, uint8_t settings) override {
    line_.LeaveConfigured(port, settings);
  }
  ReceiveRing& Ring() override { return line_.Ring(); }
  std::vector<int64_t> Waits;

 private:
  VirtualLine& line_;
};

// At 1200 baud a character takes 8.3 ms, far longer than the 1 ms pause: the pause before each
// next byte lasts until the line takes it, so no byte waits by itself, and the pause after the
// last byte is its own millisecond before the 30 ms.
TEST(SerialPortSend, APacedTextsPauseLastsUntilTheLineTakesTheNextByte) {
  ProgrammerSim sim;
  VirtualLine line;
  WaitNotingLine noting(line);
  TestProgram t(&noting);
  line.Bind(t.Host.Clock);
  t.Host.Clock.Attach(&t.Host.Keyboard, &line.Ring());
  line.AttachPeer(1, &sim);
  SerialPort& port = t.p().Port;
  ASSERT_TRUE(port.Open(1, 1200, 'N', 8, 1));
  const int64_t charUs = line.CharUs();
  ASSERT_GT(charUs, 8000);
  const int64_t start = t.Host.Clock.NowUs();
  bool ok = true;
  port.SendTextPaced("ABCDE", 1, 30, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(noting.Waits, std::vector<int64_t>(5, 0));
  const auto& wire = line.Transcript();
  ASSERT_EQ(wire.size(), 5u);
  for (size_t i = 1; i < wire.size(); ++i)
    EXPECT_EQ(wire[i].StartUs - wire[i - 1].StartUs, charUs);
  EXPECT_EQ(t.Host.Clock.NowUs() - start, 4 * charUs + 1000 + 30000);
}

}  // namespace
}  // namespace trimlex::test
