// The programmer link under faults, in virtual time: a programmer that vanishes in the middle of
// a transfer, line noise and floods, silence at every exchange and a programmer reset in the
// middle of an operation. Each ends in the state the user is told about, within bounded time,
// and the next command works.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "host/keys.h"
#include "host/receive_ring.h"
#include "link/result_display.h"
#include "link/status.h"
#include "ops/operations.h"
#include "shell/main_loop.h"
#include "tests/faults/faults_support.h"

namespace trimlex::test {
namespace {

// The programmer answers again, and the same operation now completes.
void ExpectRecovered(FaultSim& s, const std::function<void(Program&)>& operation) {
  s.line.SetPeerGone(false);
  s.sim.Options().Silent = false;
  TermReadyHandshake(s.p());
  ASSERT_EQ(s.p().link.LinkState, Ready);
  s.p().link.LinkState = Complete;
  s.p().link.TransferFailed = false;
  operation(s.p());
  EXPECT_EQ(s.p().link.LinkState, Complete);
  EXPECT_TRUE(s.LampLit(Complete));
}

TEST(VanishingProgrammer, ATransferCutShortEndsInThePcCommsErrorOrAFailedRead) {
  struct Case {
    const char* name;
    std::function<void(FaultSim&)> cut;
    std::function<void(Program&)> operation;
    uint8_t state;
  };
  const Case cases[] = {
      {"programming", [](FaultSim& s) { s.VanishOnReceived(':', 3); }, ProgramDevice, PcCommsError},
      {"verifying", [](FaultSim& s) { s.VanishOnReceived(':', 2); }, VerifyDevice, PcCommsError},
      {"reading", [](FaultSim& s) { s.VanishOnSent('\n', 4); }, ReadDevice, Fail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaultSim s;
    s.Load(0, Bytes(0x400));
    s.LoadChip(0, Bytes(0x400));
    c.cut(s);
    if (c.state == Fail) s.tp.keys().Type("N");  // a read cut short offers its copy: kept
    c.operation(s.p());
    s.peer.onReceive = s.peer.onTransmit = nullptr;
    EXPECT_EQ(s.p().link.LinkState, c.state);
    if (c.state == PcCommsError) {
      EXPECT_TRUE(s.PcCommsErrorShown());
      EXPECT_LT(s.Records().size(), 10u) << "the stream stops once a send has failed";
    } else {
      EXPECT_TRUE(s.LampLit(Fail));
      EXPECT_EQ(s.Text(22, 23, 21), " Flush Buffer  (Y/N) ");
      EXPECT_EQ(s.Text(20, 25, 22), "Truncated ROM Contents");
    }
    EXPECT_EQ(s.tp.keys().TypedLeft(), 0u);
    ExpectRecovered(s, c.operation);
  }
}

TEST(VanishingProgrammer, TheMainLoopAsksToQuitAndCarriesOnWhenTheProgrammerIsBack) {
  FaultSim s;
  s.Load(0, Bytes(0x200));
  s.LoadChip(0, Bytes(0x200));  // what the verify at the end finds
  s.p().link.LinkState = Ready;
  s.VanishOnReceived(':', 2);
  s.tp.keys().TypeExtended(key::kF2);
  s.tp.keys().WhenAsked([&] {
    EXPECT_TRUE(s.PcCommsErrorShown());
    EXPECT_EQ(s.Text(24, 3, 18), " Exit to DOS Y/N  ");
  });
  s.tp.keys().Type("N");  // stays; the programmer is still gone: no response
  s.tp.keys().WhenAsked([&] {
    EXPECT_TRUE(s.NoResponseShown());
    EXPECT_EQ(s.p().link.LinkState, NoResponse);
    // The cable goes back in and the programmer powers up.
    s.peer.onReceive = nullptr;
    s.line.SetPeerGone(false);
    s.sim.AnnounceReset(s.NowUs());
    s.line.Poke();
    // Once the program has seen the reset, the user verifies.
    s.clock().Schedule(s.NowUs() + 5'000'000, [&] {
      s.tp.keys().TypeExtended(key::kF3);
      s.tp.keys().WhenAsked([&] {
        EXPECT_EQ(s.p().link.LinkState, Complete);
        EXPECT_TRUE(s.LampLit(Complete));
        EXPECT_FALSE(s.NoResponseShown());
      });
    });
  });
  EXPECT_THROW(MainLoop(s.p()), ScriptExhausted);
  EXPECT_EQ(s.tp.keys().TypedLeft(), 0u);
  EXPECT_EQ(s.Count(" VERIFY "), 1);
}

TEST(LineNoise, FloodsWhileIdleAreDiscardedAndTheNextCommandWorks) {
  struct Case {
    const char* name;
    bool atLineRate;  // over the wire, or straight into the ring faster than the line runs
  };
  for (const Case c : {Case{"over the line", true}, Case{"in one burst", false}}) {
    SCOPED_TRACE(c.name);
    FaultSim s;
    s.Load(0, Bytes(0x100));
    s.LoadChip(0, Bytes(0x100));
    s.p().link.LinkState = Ready;
    const std::string flood = Garbage(100 * 1024);
    s.tp.keys().WhenAsked([&] {
      if (c.atLineRate) {
        s.peer.Inject(flood);
        s.line.Poke();
      } else {
        size_t stored = 0;
        for (const char b : flood)
          stored += s.line.Ring().Push(static_cast<uint8_t>(b)) ? 1 : 0;
        EXPECT_EQ(stored, static_cast<size_t>(ReceiveRing::kSize - 1));
        EXPECT_EQ(s.line.Ring().Count(), ReceiveRing::kSize - 1);
      }
      // The user presses F3 once the line is quiet again.
      const int64_t quietUs = static_cast<int64_t>(flood.size()) * s.line.CharUs() + 2'000'000;
      s.clock().Schedule(s.NowUs() + quietUs, [&] {
        EXPECT_EQ(s.peer.InjectedLeft(), 0u);
        s.tp.keys().TypeExtended(key::kF3);
        s.tp.keys().WhenAsked([&] {
          EXPECT_EQ(s.p().link.LinkState, Complete);
          EXPECT_TRUE(s.LampLit(Complete));
        });
      });
    });
    EXPECT_THROW(MainLoop(s.p()), ScriptExhausted);
    EXPECT_EQ(s.tp.keys().TypedLeft(), 0u);
    EXPECT_EQ(s.Count(" VERIFY "), 1);
    EXPECT_EQ(s.Count("TERM READY"), 0) << "noise is never taken for a reset";
  }
}

TEST(LineNoise, AFloodInTheMiddleOfAReadFailsItAndKeepsTheRingWithinItsSize) {
  FaultSim s({}, 6);  // 16 KB
  s.LoadChip(0, Bytes(0x4000 - 1));
  int maxCount = 0;
  // The noise cuts into the data of the fifth record.
  s.peer.onTransmit = [&, lines = 0, column = 0](uint8_t b) mutable {
    maxCount = std::max(maxCount, s.line.Ring().Count());
    ++column;
    if (b == '\n') {
      ++lines;
      column = 0;
    }
    if (lines == 4 && column == 20) s.peer.Inject(Garbage(100 * 1024, 7) + "\n");
  };
  s.tp.keys().Type("N");
  ReadDevice(s.p());
  s.peer.onTransmit = nullptr;
  EXPECT_EQ(s.p().link.LinkState, Fail);
  EXPECT_TRUE(s.LampLit(Fail));
  EXPECT_LT(maxCount, ReceiveRing::kSize);
  EXPECT_EQ(s.Text(20, 25, 22), "Truncated ROM Contents");
  for (int a = 0; a < 4 * 64; ++a)
    ASSERT_EQ(s.p().buf.RomBuffer[static_cast<size_t>(a)],
              s.sim.Chip().Rom[static_cast<size_t>(a)]);
  s.clock().Advance(200'000'000);  // the rest of the flood drains away unread
  s.line.Ring().Flush();
  ExpectRecovered(s, ReadDevice);
}

TEST(SilentProgrammer, EveryExchangeEndsAsSpecifiedWithinBoundedTime) {
  struct Case {
    const char* name;
    int device;
    std::function<void(Program&)> operation;
    uint8_t state;
    bool noResponseNotice;
    bool chipWritten = true;  // the chip holds the buffer (a blank check wants it blank)
  };
  const Case cases[] = {
      {"handshake", 1, InitialiseProgrammer, NoResponse, true},
      {"status query", 1, [](Program& p) { CollectStatus(p), ShowResult(p); }, NoResponse, true},
      {"blank check", 1, BlankOrErase, NoResponse, true, false},
      {"program", 1, ProgramDevice, NoResponse, true},
      {"verify", 1, VerifyDevice, NoResponse, true},
      {"read", 1, ReadDevice, Fail, false},
      {"encryption array", 3, ProgramEncryptionArray, NoResponse, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaultSim s({.Silent = true}, c.device);
    s.Load(0, Bytes(0x80));
    if (c.chipWritten) s.LoadChip(0, Bytes(0x80));
    const int64_t start = s.NowUs();
    c.operation(s.p());
    EXPECT_LT(s.NowUs() - start, int64_t{20} * 1000000);
    EXPECT_EQ(s.p().link.LinkState, c.state);
    EXPECT_EQ(s.NoResponseShown(), c.noResponseNotice);
    if (c.noResponseNotice) {
      EXPECT_EQ(s.Text(1, 22, 78),
                "Attend to TRIMLEX8  OR  Press F9 to change COM Port  OR  ANY other key to Quit");
    }
    ExpectRecovered(s, c.operation);
  }
}

TEST(SilentProgrammer, TheFirmwareQueryGivesUnknownAndTheGuardSkipsTheOperationQuietly) {
  FaultSim s({.Silent = true}, 17);  // a device that needs a firmware revision
  QueryFirmware(s.p());
  EXPECT_EQ(s.p().link.FirmwareRevision, " unknown");
  bool quit = false;
  bool firmwareOk = true;
  CheckFirmware(s.p(), quit, firmwareOk);
  EXPECT_FALSE(firmwareOk);
  EXPECT_FALSE(quit);
  EXPECT_FALSE(s.p().link.ProgrammerPresent);
  EXPECT_TRUE(s.NoResponseShown());

  s.sim.Options().Silent = false;
  CheckFirmware(s.p(), quit, firmwareOk);
  EXPECT_TRUE(firmwareOk);
  EXPECT_EQ(s.p().link.FirmwareRevision, "Rev 6.3");
}

TEST(ProgrammerReset, InTheMiddleOfAnOperationEndsItAndIsSeen) {
  struct Case {
    const char* name;
    std::function<void(Program&)> operation;
    uint8_t state;
  };
  const Case cases[] = {
      {"programming", ProgramDevice, NoResponse},  // the reply holds only the reset
      {"reading", ReadDevice, Fail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaultSim s;
    s.Load(0, Bytes(0x400));
    s.LoadChip(0, Bytes(0x400));
    const auto reset = [&s] {
      s.sim.AnnounceReset(s.NowUs());
      s.line.Poke();
    };
    s.peer.onReceive = [&, records = 0](uint8_t b) mutable {
      if (b == ':' && ++records == 3) reset();
    };
    s.peer.onTransmit = [&, lines = 0](uint8_t b) mutable {
      if (b == '\n' && ++lines == 3) reset();
    };
    s.tp.keys().Type("N");
    c.operation(s.p());
    s.peer.onReceive = s.peer.onTransmit = nullptr;
    EXPECT_EQ(s.p().link.LinkState, c.state);
    if (c.state == Fail) {
      EXPECT_TRUE(s.p().link.TransferFailed);
      EXPECT_TRUE(s.LampLit(Fail));
    } else {
      EXPECT_TRUE(s.p().link.ResetSeen);
      EXPECT_TRUE(s.NoResponseShown());
      EXPECT_LT(s.Records().size(), 10u);
    }
    ExpectRecovered(s, c.operation);
  }
}

}  // namespace
}  // namespace trimlex::test
