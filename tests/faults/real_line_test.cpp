// A programmer that vanishes in the middle of a transfer over the real device line: the program
// on a pseudo-terminal through termios, in real time, with the simulated programmer on the far
// end and the far end closed after a few records. Sends fail, the receive side goes silent and
// the operation ends as the user is told, without hanging.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "devices/device_table.h"
#include "host/console.h"
#include "host/display.h"
#include "host/keyboard.h"
#include "host/posix_serial_line.h"
#include "host/pty_server.h"
#include "host/real_clock.h"
#include "host/receive_ring.h"
#include "host/speaker.h"
#include "host/testing/headless.h"
#include "ops/program_verify.h"
#include "ops/read_device.h"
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
    if (b == ':') ++RecordsIn;
    inner_.Receive(b, nowUs);
  }
  bool Transmit(int64_t nowUs, uint8_t& b) override {
    const bool sent = inner_.Transmit(nowUs, b);
    if (sent && b == '\n') ++LinesOut;
    return sent;
  }
  int64_t NextTransmitUs() const override { return inner_.NextTransmitUs(); }
  std::atomic<int> RecordsIn{0};
  std::atomic<int> LinesOut{0};

 private:
  LinePeer& inner_;
};

struct RealLineProgram {
  RealLineProgram() {
    Ring.SetOnPush([this] { Clock.Notify(); });
    Clock.Attach(nullptr, &Ring);
    const std::vector<uint8_t> code = Bytes(0x1000);
    std::copy(code.begin(), code.end(), Sim.Chip().Rom.begin());  // before the server runs
    if (Server) Server->Start();
    P.Buf.RomBuffer.assign(kRomBufferSize, 0xFF);
    P.Buf.EncryptionBuffer.fill(0xFF);
    P.Shell.CurrentDevice = 1;
    P.Link.LinkState = Link::Complete;
    P.Shell.Config.ConfirmProgram = 0;
    P.Shell.Config.VerifyAll = 0;
  }
  // Closes the far end once `reached` holds, from a thread of its own.
  void StopWhen(std::function<bool()> reached) {
    Stopper = std::thread([this, reached = std::move(reached)] {
      while (!reached())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      Server->Stop();
    });
  }
  ~RealLineProgram() {
    if (Stopper.joinable()) Stopper.join();
  }

  ProgrammerSim Sim;
  CountingPeer Peer{Sim};
  std::unique_ptr<PtyServer> Server = PtyServer::Create(Peer);
  // The clock outlives the line: the line's receive thread wakes it until the line is closed.
  RealClock Clock;
  ReceiveRing Ring;
  PosixSerialLine Line{Ring, Server ? Server->SlavePath() : "", "/nonexistent/com2"};
  trimlex::Screen Screen;
  NullDisplay Display;
  FlushAnswerKeyboard Keyboard{Screen};
  RecordingSpeaker Speaker{Clock};
  trimlex::Console Console{Screen, Display, Keyboard, Clock, Speaker};
  Program P{Console, Line};
  std::thread Stopper;
};

TEST(RealLineVanishing, ProgrammingAndVerifyingEndInThePcCommsError) {
  for (const bool verifying : {false, true}) {
    SCOPED_TRACE(verifying ? "verifying" : "programming");
    RealLineProgram r;
    ASSERT_TRUE(r.Server);
    ASSERT_TRUE(r.P.Port.Open(1, 9600, 'N', 8, 1));
    std::copy_n(Bytes(0x200).begin(), 0x200, r.P.Buf.RomBuffer.begin());
    ComputeBufferStatistics(r.P.Buf, DeviceTable::Entry(r.P.Shell.CurrentDevice).RomSize);
    r.StopWhen([&r] { return r.Peer.RecordsIn >= 2; });
    if (verifying) {
      VerifyDevice(r.P.Ops());
    } else {
      ProgramDevice(r.P.Ops());
    }
    EXPECT_EQ(r.P.Link.LinkState, Link::PcCommsError);
    EXPECT_EQ(TextAt(r.Screen, 22, 11, 17), " PC Comms Error. ");
    bool ok = true;
    r.P.Port.SendByte('X', ok);
    EXPECT_FALSE(ok) << "the line stays gone";
    EXPECT_FALSE(r.P.Port.DataWaiting());
  }
}

TEST(RealLineVanishing, AReadCutShortFailsAndKeepsWhatArrived) {
  RealLineProgram r;
  ASSERT_TRUE(r.Server);
  r.P.Shell.CurrentDevice = 3;  // its stream starts after 200 ms
  ASSERT_TRUE(r.P.Port.Open(1, 9600, 'N', 8, 1));
  r.StopWhen([&r] { return r.Peer.LinesOut >= 3; });
  ReadDevice(r.P.Ops());
  EXPECT_EQ(r.P.Link.LinkState, Link::Fail);
  EXPECT_TRUE(r.P.Link.TransferFailed);
  EXPECT_EQ(TextAt(r.Screen, 20, 25, 22), "Truncated ROM Contents");
  EXPECT_EQ(TextAt(r.Screen, 49, 15, 3), "\u2588\u2588\u2588");  // the FAIL lamp
}

}  // namespace
}  // namespace trimlex::test
