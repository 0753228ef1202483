// The programmer link under faults, in virtual time: a programmer that vanishes in the middle of
// a transfer, line noise and floods, silence at every exchange and a programmer reset in the
// middle of an operation. Each ends in the state the user is told about, within bounded time,
// and the next command works.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "host/keys.h"
#include "host/receive_ring.h"
#include "ops/blank_security.h"
#include "ops/chip_status.h"
#include "ops/encryption_array.h"
#include "ops/program_verify.h"
#include "ops/read_device.h"
#include "ops/result.h"
#include "shell/main_loop.h"
#include "tests/faults/faults_support.h"

namespace trimlex::test {
namespace {

// The programmer answers again, and the same operation now completes.
void ExpectRecovered(FaultSim& s, const std::function<void(Program&)>& operation) {
  s.Line.SetPeerGone(false);
  s.Sim.Options().Silent = false;
  TermReadyHandshake(s.p().Ops());
  ASSERT_EQ(s.p().Link.LinkState, Link::Ready);
  s.p().Link.LinkState = Link::Complete;
  s.p().Link.TransferFailed = false;
  operation(s.p());
  EXPECT_EQ(s.p().Link.LinkState, Link::Complete);
  EXPECT_TRUE(s.LampLit(Link::Complete));
}

TEST(VanishingProgrammer, ATransferCutShortEndsInThePcCommsErrorOrAFailedRead) {
  struct Case {
    const char* Name;
    std::function<void(FaultSim&)> Cut;
    std::function<void(Program&)> Operation;
    Link State;
  };
  const Case cases[] = {
      {"programming", [](FaultSim& s) { s.VanishOnReceived(':', 3); }, OnProgram(ProgramDevice),
       Link::PcCommsError},
      {"verifying", [](FaultSim& s) { s.VanishOnReceived(':', 2); }, OnProgram(VerifyDevice),
       Link::PcCommsError},
      {"reading", [](FaultSim& s) { s.VanishOnSent('\n', 4); }, OnProgram(ReadDevice), Link::Fail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    FaultSim s;
    s.Load(0, Bytes(0x400));
    s.LoadChip(0, Bytes(0x400));
    c.Cut(s);
    if (c.State == Link::Fail) s.Tp.keys().Type("N");  // a read cut short offers its copy: kept
    c.Operation(s.p());
    s.Peer.OnReceive = s.Peer.OnTransmit = nullptr;
    EXPECT_EQ(s.p().Link.LinkState, c.State);
    if (c.State == Link::PcCommsError) {
      EXPECT_TRUE(s.PcCommsErrorShown());
      EXPECT_LT(s.Records().size(), 10u) << "the stream stops once a send has failed";
    } else {
      EXPECT_TRUE(s.LampLit(Link::Fail));
      EXPECT_EQ(s.Text(22, 23, 21), " Flush Buffer  (Y/N) ");
      EXPECT_EQ(s.Text(20, 25, 22), "Truncated ROM Contents");
    }
    EXPECT_EQ(s.Tp.keys().TypedLeft(), 0u);
    ExpectRecovered(s, c.Operation);
  }
}

TEST(VanishingProgrammer, TheMainLoopAsksToQuitAndCarriesOnWhenTheProgrammerIsBack) {
  FaultSim s;
  s.Load(0, Bytes(0x200));
  s.LoadChip(0, Bytes(0x200));  // what the verify at the end finds
  s.p().Link.LinkState = Link::Ready;
  s.VanishOnReceived(':', 2);
  s.Tp.keys().TypeExtended(key::kF2);
  s.Tp.keys().WhenAsked([&] {
    EXPECT_TRUE(s.PcCommsErrorShown());
    EXPECT_EQ(s.Text(24, 3, 18), " Exit to DOS Y/N  ");
  });
  s.Tp.keys().Type("N");  // stays; the programmer is still gone: no response
  s.Tp.keys().WhenAsked([&] {
    EXPECT_TRUE(s.NoResponseShown());
    EXPECT_EQ(s.p().Link.LinkState, Link::NoResponse);
    // The cable goes back in and the programmer powers up.
    s.Peer.OnReceive = nullptr;
    s.Line.SetPeerGone(false);
    s.Sim.AnnounceReset(s.NowUs());
    s.Line.Poke();
    // Once the program has seen the reset, the user verifies.
    s.clock().Schedule(s.NowUs() + 5'000'000, [&] {
      s.Tp.keys().TypeExtended(key::kF3);
      s.Tp.keys().WhenAsked([&] {
        EXPECT_EQ(s.p().Link.LinkState, Link::Complete);
        EXPECT_TRUE(s.LampLit(Link::Complete));
        EXPECT_FALSE(s.NoResponseShown());
      });
    });
  });
  EXPECT_THROW(MainLoop(s.p()), ScriptExhausted);
  EXPECT_EQ(s.Tp.keys().TypedLeft(), 0u);
  EXPECT_EQ(s.Count(" VERIFY "), 1);
}

TEST(LineNoise, FloodsWhileIdleAreDiscardedAndTheNextCommandWorks) {
  struct Case {
    const char* Name;
    bool AtLineRate;  // over the wire, or straight into the ring faster than the line runs
  };
  for (const Case c : {Case{"over the line", true}, Case{"in one burst", false}}) {
    SCOPED_TRACE(c.Name);
    FaultSim s;
    s.Load(0, Bytes(0x100));
    s.LoadChip(0, Bytes(0x100));
    s.p().Link.LinkState = Link::Ready;
    const std::string flood = Garbage(100 * 1024);
    s.Tp.keys().WhenAsked([&] {
      if (c.AtLineRate) {
        s.Peer.Inject(flood);
        s.Line.Poke();
      } else {
        size_t stored = 0;
        for (const char b : flood)
          stored += s.Line.Ring().Push(static_cast<uint8_t>(b)) ? 1 : 0;
        EXPECT_EQ(stored, static_cast<size_t>(ReceiveRing::kSize - 1));
        EXPECT_EQ(s.Line.Ring().Count(), ReceiveRing::kSize - 1);
      }
      // The user presses F3 once the line is quiet again.
      const int64_t quietUs = static_cast<int64_t>(flood.size()) * s.Line.CharUs() + 2'000'000;
      s.clock().Schedule(s.NowUs() + quietUs, [&] {
        EXPECT_EQ(s.Peer.InjectedLeft(), 0u);
        s.Tp.keys().TypeExtended(key::kF3);
        s.Tp.keys().WhenAsked([&] {
          EXPECT_EQ(s.p().Link.LinkState, Link::Complete);
          EXPECT_TRUE(s.LampLit(Link::Complete));
        });
      });
    });
    EXPECT_THROW(MainLoop(s.p()), ScriptExhausted);
    EXPECT_EQ(s.Tp.keys().TypedLeft(), 0u);
    EXPECT_EQ(s.Count(" VERIFY "), 1);
    EXPECT_EQ(s.Count("TERM READY"), 0) << "noise is never taken for a reset";
  }
}

// A flood that breaks a programming or verify run leaves the programmer's answer unreadable:
// the run ends in the no-response notice, and its "Press ESCape to Abort" goes with it.
TEST(LineNoise, AFloodThatBreaksARunTakesTheAbortHintAway) {
  struct Case {
    const char* Name;
    std::function<void(Program&)> Operation;
    uint8_t FloodAfter;  // the flood starts when the programmer has received this byte
    int Nth;             // for the nth time
  };
  const Case cases[] = {
      {"programming, in the stream", OnProgram(ProgramDevice), ':', 2},
      {"programming, at the command", OnProgram(ProgramDevice), 'G',
       1},  // the last word: " PROGRAM "
      {"verifying, in the stream", OnProgram(VerifyDevice), ':', 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    FaultSim s;
    s.Load(0, Bytes(0x200));
    s.LoadChip(0, Bytes(0x200));
    s.Peer.OnReceive = [&, seen = 0](uint8_t b) mutable {
      if (b == c.FloodAfter && ++seen == c.Nth) s.Peer.Inject(Garbage(4000, 3));
    };
    c.Operation(s.p());
    s.Peer.OnReceive = nullptr;
    EXPECT_EQ(s.p().Link.LinkState, Link::NoResponse);
    EXPECT_TRUE(s.NoResponseShown());
    EXPECT_EQ(s.Text(1, 22, 78),
              "Attend to TRIMLEX8  OR  Press F9 to change COM Port  OR  ANY other key to Quit");
    EXPECT_EQ(s.Tp.Row(23), std::string(80, ' '));
  }
}

TEST(LineNoise, AFloodInTheMiddleOfAReadFailsItAndKeepsTheRingWithinItsSize) {
  FaultSim s({}, 6);  // 16 KB
  s.LoadChip(0, Bytes(0x4000 - 1));
  int maxCount = 0;
  // The noise cuts into the data of the fifth record.
  s.Peer.OnTransmit = [&, lines = 0, column = 0](uint8_t b) mutable {
    maxCount = std::max(maxCount, s.Line.Ring().Count());
    ++column;
    if (b == '\n') {
      ++lines;
      column = 0;
    }
    if (lines == 4 && column == 20) s.Peer.Inject(Garbage(100 * 1024, 7) + "\n");
  };
  s.Tp.keys().Type("N");
  ReadDevice(s.p().Ops());
  s.Peer.OnTransmit = nullptr;
  EXPECT_EQ(s.p().Link.LinkState, Link::Fail);
  EXPECT_TRUE(s.LampLit(Link::Fail));
  EXPECT_LT(maxCount, ReceiveRing::kSize);
  EXPECT_EQ(s.Text(20, 25, 22), "Truncated ROM Contents");
  for (int a = 0; a < 4 * 64; ++a)
    ASSERT_EQ(s.p().Buf.RomBuffer[static_cast<size_t>(a)],
              s.Sim.Chip().Rom[static_cast<size_t>(a)]);
  s.clock().Advance(200'000'000);  // the rest of the flood drains away unread
  s.Line.Ring().Flush();
  ExpectRecovered(s, OnProgram(ReadDevice));
}

TEST(SilentProgrammer, EveryExchangeEndsAsSpecifiedWithinBoundedTime) {
  struct Case {
    const char* Name;
    int Device;
    std::function<void(Program&)> Operation;
    Link State;
    bool NoResponseNotice;
    bool ChipWritten = true;  // the chip holds the buffer (a blank check wants it blank)
  };
  const Case cases[] = {
      {"handshake", 1, InitialiseProgrammer, Link::NoResponse, true},
      {"status query", 1, [](Program& p) { CollectStatus(p.Ops()), ShowResult(p.Ops()); },
       Link::NoResponse, true},
      {"blank check", 1, OnProgram(BlankOrErase), Link::NoResponse, true, false},
      {"program", 1, OnProgram(ProgramDevice), Link::NoResponse, true},
      {"verify", 1, OnProgram(VerifyDevice), Link::NoResponse, true},
      {"read", 1, OnProgram(ReadDevice), Link::Fail, false},
      {"encryption array", 3, OnProgram(ProgramEncryptionArray), Link::NoResponse, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    FaultSim s({.Silent = true}, c.Device);
    s.Load(0, Bytes(0x80));
    if (c.ChipWritten) s.LoadChip(0, Bytes(0x80));
    const int64_t start = s.NowUs();
    c.Operation(s.p());
    EXPECT_LT(s.NowUs() - start, int64_t{20} * 1000000);
    EXPECT_EQ(s.p().Link.LinkState, c.State);
    EXPECT_EQ(s.NoResponseShown(), c.NoResponseNotice);
    if (c.NoResponseNotice) {
      EXPECT_EQ(s.Text(1, 22, 78),
                "Attend to TRIMLEX8  OR  Press F9 to change COM Port  OR  ANY other key to Quit");
    }
    ExpectRecovered(s, c.Operation);
  }
}

TEST(SilentProgrammer, TheFirmwareQueryGivesUnknownAndTheGuardSkipsTheOperationQuietly) {
  FaultSim s({.Silent = true}, 17);  // a device that needs a firmware revision
  QueryFirmware(s.p().Ops());
  EXPECT_EQ(s.p().Link.FirmwareRevision, " unknown");
  const FirmwareCheck silent = CheckFirmware(s.p());
  EXPECT_FALSE(silent.Fit);
  EXPECT_FALSE(silent.Quit);
  EXPECT_FALSE(s.p().Link.ProgrammerPresent);
  EXPECT_TRUE(s.NoResponseShown());

  s.Sim.Options().Silent = false;
  EXPECT_TRUE(CheckFirmware(s.p()).Fit);
  EXPECT_EQ(s.p().Link.FirmwareRevision, "Rev 6.3");
}

TEST(ProgrammerReset, InTheMiddleOfAnOperationEndsItAndIsSeen) {
  struct Case {
    const char* Name;
    std::function<void(Program&)> Operation;
    Link State;
  };
  const Case cases[] = {
      {"programming", OnProgram(ProgramDevice),
       Link::NoResponse},  // the reply holds only the reset
      {"reading", OnProgram(ReadDevice), Link::Fail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    FaultSim s;
    s.Load(0, Bytes(0x400));
    s.LoadChip(0, Bytes(0x400));
    const auto reset = [&s] {
      s.Sim.AnnounceReset(s.NowUs());
      s.Line.Poke();
    };
    s.Peer.OnReceive = [&, records = 0](uint8_t b) mutable {
      if (b == ':' && ++records == 3) reset();
    };
    s.Peer.OnTransmit = [&, lines = 0](uint8_t b) mutable {
      if (b == '\n' && ++lines == 3) reset();
    };
    s.Tp.keys().Type("N");
    c.Operation(s.p());
    s.Peer.OnReceive = s.Peer.OnTransmit = nullptr;
    EXPECT_EQ(s.p().Link.LinkState, c.State);
    if (c.State == Link::Fail) {
      EXPECT_TRUE(s.p().Link.TransferFailed);
      EXPECT_TRUE(s.LampLit(Link::Fail));
    } else {
      EXPECT_TRUE(s.p().Link.ResetSeen);
      EXPECT_TRUE(s.NoResponseShown());
      EXPECT_LT(s.Records().size(), 10u);
    }
    ExpectRecovered(s, c.Operation);
  }
}

}  // namespace
}  // namespace trimlex::test
