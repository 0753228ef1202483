// A programmer that vanishes in the middle of a transfer over the real device line: the program
// on a pseudo-terminal through termios, in real time, with the simulated programmer on the far
// end and the far end closed after a few records. Sends fail, the receive side goes silent and
// the operation ends as the user is told, without hanging.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "host/console.h"
#include "host/display.h"
#include "host/headless.h"
#include "host/keyboard.h"
#include "host/posix_serial_line.h"
#include "host/pty_server.h"
#include "host/real_clock.h"
#include "host/receive_ring.h"
#include "host/speaker.h"
#include "ops/operations.h"
#include "shell/program.h"
#include "sim/programmer_sim.h"
#include "tests/faults/faults_support.h"
#include "tests/support/test_program.h"

namespace trimlex::test {
namespace {

// Answers the read's flush question ("N": keep the copy) and presses nothing else.
class FlushAnswerKeyboard : public Keyboard {
 public:
  explicit FlushAnswerKeyboard(const Screen& screen) : screen_(screen) {}
  bool KeyPressed() override {
    return !answered_ && TextAt(screen_, 22, 23, 21) == " Flush Buffer  (Y/N) ";
  }
  uint8_t TakeKey() override {
    answered_ = true;
    return 'N';
  }

 private:
  const Screen& screen_;
  bool answered_ = false;
};

// Counts the bytes the programmer receives and sends; the server thread calls it.
class CountingPeer : public LinePeer {
 public:
  explicit CountingPeer(LinePeer& inner) : inner_(inner) {}
  void Receive(uint8_t b, int64_t nowUs) override {
    if (b == ':') ++recordsIn;
    inner_.Receive(b, nowUs);
  }
  bool Transmit(int64_t nowUs, uint8_t& b) override {
    const bool sent = inner_.Transmit(nowUs, b);
    if (sent && b == '\n') ++linesOut;
    return sent;
  }
  int64_t NextTransmitUs() const override { return inner_.NextTransmitUs(); }
  std::atomic<int> recordsIn{0};
  std::atomic<int> linesOut{0};

 private:
  LinePeer& inner_;
};

struct RealLineProgram {
  RealLineProgram() {
    ring.SetOnPush([this] { clock.Notify(); });
    clock.Attach(nullptr, &ring);
    const std::vector<uint8_t> code = Bytes(0x1000);
    std::copy(code.begin(), code.end(), sim.Chip().Rom.begin());  // before the server runs
    if (server) server->Start();
    p.buf.RomBuffer.assign(kRomBufferSize, 0xFF);
    p.buf.EncryptionBuffer.fill(0xFF);
    p.shell.CurrentDevice = 1;
    p.link.LinkState = Complete;
    p.shell.Config.ConfirmProgram = 0;
    p.shell.Config.VerifyAll = 0;
  }
  // Closes the far end once `reached` holds, from a thread of its own.
  void StopWhen(std::function<bool()> reached) {
    stopper = std::thread([this, reached = std::move(reached)] {
      while (!reached())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      server->Stop();
    });
  }
  ~RealLineProgram() {
    if (stopper.joinable()) stopper.join();
  }

  ProgrammerSim sim;
  CountingPeer peer{sim};
  std::unique_ptr<PtyServer> server = PtyServer::Create(peer);
  ReceiveRing ring;
  PosixSerialLine line{ring, server ? server->SlavePath() : "", "/nonexistent/com2"};
  RealClock clock;
  Screen screen;
  NullDisplay display;
  FlushAnswerKeyboard keyboard{screen};
  RecordingSpeaker speaker{clock};
  Console console{screen, display, keyboard, clock, speaker};
  Program p{console, line};
  std::thread stopper;
};

TEST(RealLineVanishing, ProgrammingAndVerifyingEndInThePcCommsError) {
  for (const bool verifying : {false, true}) {
    SCOPED_TRACE(verifying ? "verifying" : "programming");
    RealLineProgram r;
    ASSERT_TRUE(r.server);
    ASSERT_TRUE(r.p.port.Open(1, 9600, 'N', 8, 1));
    std::copy_n(Bytes(0x200).begin(), 0x200, r.p.buf.RomBuffer.begin());
    ComputeBufferStatistics(r.p);
    r.StopWhen([&r] { return r.peer.recordsIn >= 2; });
    if (verifying) {
      VerifyDevice(r.p);
    } else {
      ProgramDevice(r.p);
    }
    EXPECT_EQ(r.p.link.LinkState, PcCommsError);
    EXPECT_EQ(TextAt(r.screen, 22, 11, 17), " PC Comms Error. ");
    bool ok = true;
    r.p.port.SendByte('X', ok);
    EXPECT_FALSE(ok) << "the line stays gone";
    EXPECT_FALSE(r.p.port.DataWaiting());
  }
}

TEST(RealLineVanishing, AReadCutShortFailsAndKeepsWhatArrived) {
  RealLineProgram r;
  ASSERT_TRUE(r.server);
  r.p.shell.CurrentDevice = 3;  // its stream starts after 200 ms
  ASSERT_TRUE(r.p.port.Open(1, 9600, 'N', 8, 1));
  r.StopWhen([&r] { return r.peer.linesOut >= 3; });
  ReadDevice(r.p);
  EXPECT_EQ(r.p.link.LinkState, Fail);
  EXPECT_TRUE(r.p.link.TransferFailed);
  EXPECT_EQ(TextAt(r.screen, 20, 25, 22), "Truncated ROM Contents");
  EXPECT_EQ(TextAt(r.screen, 49, 15, 3), "\u2588\u2588\u2588");  // the FAIL lamp
}

}  // namespace
}  // namespace trimlex::test
