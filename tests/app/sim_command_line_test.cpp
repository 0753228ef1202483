/*
 * Feeds argument lists to ParseSimCommandLine and checks the SimCommandLine that comes back. One
 * table pairs understood arguments with a predicate over the parsed result, and a second lists
 * arguments that must come back in Error exactly as typed. The escaping of control bytes is
 * checked apart from parsing, on the two functions that build the messages. No simulator is
 * started, so a condition counts as set once its field holds the value.
 */
#include "app/sim_command_line.h"

#include <gtest/gtest.h>

#include <functional>

namespace trimlex {
namespace {

TEST(SimCommandLine, EachOptionSetsItsCondition) {
  struct Case {
    std::vector<std::string_view> Args;
    std::function<bool(const SimCommandLine&)> Holds;
  };
  // --fail-at reads hexadecimal without a prefix, so 0123 gives 0x123, and bfff is the last
  // address below the 0xC000 bytes of SimChip::Rom. A bare --gang gives four sockets, the default
  // of SimOptions.
  const Case cases[] = {
      {{}, [](auto& l) { return !l.Help && l.LinkPath.empty() && !l.Sim.GangMode; }},
      {{"--help"}, [](auto& l) { return l.Help; }},
      {{"--link=/tmp/ttyT8"}, [](auto& l) { return l.LinkPath == "/tmp/ttyT8"; }},
      {{"--revision=Rev 5.1"}, [](auto& l) { return l.Sim.FirmwareRevision == "Rev 5.1"; }},
      {{"--gang"}, [](auto& l) { return l.Sim.GangMode && l.Sim.GangSockets == 4; }},
      {{"--gang=8"}, [](auto& l) { return l.Sim.GangMode && l.Sim.GangSockets == 8; }},
      {{"--empty-socket"}, [](auto& l) { return l.Sim.EmptySocket; }},
      {{"--faulty-chip"}, [](auto& l) { return l.Sim.FaultyChip; }},
      {{"--foreign-part"}, [](auto& l) { return l.Sim.ForeignPart; }},
      {{"--secured"}, [](auto& l) { return l.Sim.SecuredChip; }},
      {{"--fail-at=0123"}, [](auto& l) { return l.Sim.FailAtAddress == 0x123; }},
      {{"--fail-at=bfff"}, [](auto& l) { return l.Sim.FailAtAddress == 0xBFFF; }},
      {{"--silent"}, [](auto& l) { return l.Sim.Silent; }},
      {{"--reset", "--secured"}, [](auto& l) { return l.Sim.ResetAtPowerUp && l.Sim.SecuredChip; }},
      {{"--chip=CHIP.TXT"}, [](auto& l) { return l.Sim.ChipFile == "CHIP.TXT"; }},
      {{"--slow=2.5"}, [](auto& l) { return l.Sim.WorkFactor == 2.5; }},
      {{"--deaf=PROGRAM:1,VERIFY"},
       [](auto& l) {
         const std::vector<DeafCommand>& d = l.Sim.Deaf;
         // The size is tested first so that a short list fails the case instead of being indexed
         // past its end.
         return d.size() == 2 && d[0].Verb == "PROGRAM" && d[0].Times == 1 &&
                d[1].Verb == "VERIFY" && d[1].Times == 0;
       }},
      {{"--seed=42"}, [](auto& l) { return l.Noise.Seed == 42u && !l.Noise.Any(); }},
      {{"--noise=flip=1e-5"},
       [](auto& l) {
         return l.Noise.ToPeer.FlipRate == 1e-5 && l.Noise.FromPeer.FlipRate == 1e-5;
       }},
      {{"--noise-in=loss=0.01,double=0.5"},
       [](auto& l) {
         // --noise-in reaches only the bytes going to the programmer, so the other direction must
         // stay without noise.
         return l.Noise.ToPeer.LossRate == 0.01 && l.Noise.ToPeer.DoubleRate == 0.5 &&
                !l.Noise.FromPeer.Any();
       }},
      {{"--noise-out=stall=1e-3:300,burst=120:8"},
       [](auto& l) {
         const NoiseDirection& d = l.Noise.FromPeer;
         return d.StallRate == 1e-3 && d.StallMs == 300 && d.BurstAt == 120 && d.BurstBytes == 8 &&
                !l.Noise.ToPeer.Any();
       }},
  };
  for (const Case& c : cases) {
    const SimCommandLine line = ParseSimCommandLine(c.Args);
    // The row without arguments has no first element to name.
    SCOPED_TRACE(c.Args.empty() ? "(none)" : std::string(c.Args[0]));
    EXPECT_EQ(line.Error, "");
    EXPECT_TRUE(c.Holds(line));
  }
}

TEST(SimCommandLine, NamesTheFirstArgumentItDoesNotUnderstand) {
  // Limits are probed from just outside: C000 is one past the last ROM address. PROGRAM:0 is
  // refused although a Times of 0 means no limit inside DeafCommand.
  const std::vector<std::string_view> bad[] = {
      {"--gnag"},
      {"--gang=0"},
      {"--gang=many"},
      {"--fail-at=C000"},
      {"--fail-at=12G"},
      {"--fail-at="},
      {"--link="},
      {"--chip="},
      {"--secured=yes"},
      {"--silent", "-x"},
      {"COM1"},
      {"--noise="},
      {"--noise=flip=2"},
      {"--noise=flip=-1e-3"},
      {"--noise=flop=1e-3"},
      {"--noise-in=stall=1e-3"},
      {"--noise-out=burst=10:0"},
      {"--noise=flip=1e-3,"},
      {"--slow=0.5"},
      {"--slow=fast"},
      {"--deaf="},
      {"--deaf=PROGRAM:0"},
      {"--deaf"},
      {"--seed="},
      {"--seed=-1"},
  };
  // The expected text is the last argument, so a new row must end with its bad one; --silent
  // before -x shows that a good argument is passed over.
  for (const auto& args : bad)
    EXPECT_EQ(ParseSimCommandLine(args).Error, args.back()) << args.back();
}

TEST(SimCommandLine, MessagesShowTheArgumentWithItsControlBytesEscaped) {
  EXPECT_EQ(SimOptionMessage("--gnag"), "trimlex8-sim: unknown or malformed option: --gnag\n");
  EXPECT_EQ(SimOptionMessage("--\x1b]0;x\a"),
            "trimlex8-sim: unknown or malformed option: --\\x1B]0;x\\x07\n");
  EXPECT_EQ(SimLinkMessage("/tmp/\x1b[2Jx"),
            "trimlex8-sim: cannot link /tmp/\\x1B[2Jx (an existing file that is not a link?)\n");
}

}  // namespace
}  // namespace trimlex
