// The short forms of the noise campaign and of the soak (the long forms are bench/noise_campaign
// and bench/chip_soak): chip operations in virtual time through a noisy line, judged against the
// simulator's chip, and chips through the automatic sequence on one station.
#include "bench/rig/noise_campaign.h"

#include <gtest/gtest.h>

#include "bench/rig/soak.h"

namespace trimlex::rig {
namespace {

TEST(NoiseCampaign, NoOperationPassesABadChipHangsOrCrashes) {
  CampaignConfig config;
  config.Seed = 18;
  config.OpsPerRate = 16;
  const CampaignResult result = RunCampaign(config);
  for (const std::string& finding : result.Findings)
    ADD_FAILURE() << finding;
  for (const RateRow& row : result.Rows) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(row.Silent, 0);
    EXPECT_EQ(row.Hangs, 0);
    EXPECT_EQ(row.Crashes, 0);
  }
  // On a clean line every operation on a sound chip passes; only a blank check of a chip that
  // holds a program fails, and says so.
  const RateRow& clean = result.Rows.front();
  EXPECT_EQ(
      clean.Shown[static_cast<size_t>(Shown::Pass)] + clean.Shown[static_cast<size_t>(Shown::Fail)],
      clean.Ops);
  // The noisiest line fails most operations, each in a way the operator is shown.
  const RateRow& noisiest = result.Rows[5];
  EXPECT_LT(noisiest.Shown[static_cast<size_t>(Shown::Pass)], noisiest.Ops / 2);
}

TEST(NoiseCampaign, ACommandTheProgrammerNeverHeardIsShownAsACommsError) {
  // A blank check whose command is garbled on its way: the programmer never checks the chip,
  // and its status reply names only itself. That is no result: the panel shows COMMS ERROR, not
  // the lamp test and COMPLETE of a programmer greeting the program.
  CampaignOp op;
  op.Kind = OpKind::BlankOrErase;
  op.Setup.Device = 1;
  // Bytes 41 on are the blank check command after the greeting: the sim never hears it whole.
  op.Setup.Noise.ToPeer.BurstAt = 43;
  op.Setup.Noise.ToPeer.BurstBytes = 4;
  op.Image.assign(0x1000, 0xFF);
  op.Chip = op.Image;
  op.Chip[0x100] = 0x12;  // not blank
  CleanTimes times;
  const OpOutcome out = RunOp(CampaignConfig{}, op, times);
  EXPECT_EQ(out.Result, Shown::CommsError);
  EXPECT_FALSE(out.SilentCorruption);
}

// A chip command the programmer never hears, on a clean line, under each verify: the operator
// is never shown a pass on a chip that does not hold the image, except where the gang's
// VERIFY is unheard too and the status still names the blank check's result.
struct UnheardCase {
  const char* Name;
  OpKind Kind;
  bool Gang;
  bool ReadBack;
  std::vector<DeafCommand> Deaf;
  Shown Expected;
  bool Silent;
};

TEST(NoiseCampaign, AnUnheardCommandIsCaughtByTheVerifyTheRigChose) {
  // Each case is an automatic pass, or a program then verify, on a blank chip; in the automatic
  // pass the blank check leaves "Completed" standing for an unheard command's status query.
  const std::vector<UnheardCase> cases = {
      // The read-back finds the chip blank.
      {"read-back, auto, PROGRAM unheard",
       OpKind::Auto,
       false,
       true,
       {{"PROGRAM"}},
       Shown::Fail,
       false},
      // The read-back sends no VERIFY: deafness to it changes nothing.
      {"read-back, VERIFY unheard",
       OpKind::ProgramVerify,
       false,
       true,
       {{"VERIFY"}},
       Shown::Pass,
       false},
      // Greeted before each command, the programmer holds no result for the status to name.
      {"programmer, auto, PROGRAM unheard",
       OpKind::Auto,
       false,
       false,
       {{"PROGRAM"}},
       Shown::CommsError,
       false},
      {"programmer, VERIFY unheard",
       OpKind::ProgramVerify,
       false,
       false,
       {{"VERIFY"}},
       Shown::CommsError,
       false},
      {"programmer, auto, both unheard",
       OpKind::Auto,
       false,
       false,
       {{"PROGRAM"}, {"VERIFY"}},
       Shown::CommsError,
       false},
      // A gang is never greeted and always gets the VERIFY: the blank check's result stands.
      {"gang, auto, both unheard",
       OpKind::Auto,
       true,
       true,
       {{"PROGRAM"}, {"VERIFY"}},
       Shown::Pass,
       true},
  };
  for (const UnheardCase& k : cases) {
    SCOPED_TRACE(k.Name);
    CampaignOp op;
    op.Kind = k.Kind;
    op.Setup.Device = 1;
    op.Setup.Sim.GangMode = k.Gang;
    op.Setup.Sim.Deaf = k.Deaf;
    op.Setup.VerifyByReadBack = k.ReadBack;
    op.Image.assign(0x1000, 0xFF);
    for (size_t a = 0x100; a < 0x140; ++a)
      op.Image[a] = static_cast<uint8_t>(a);
    op.Chip.assign(0x1000, 0xFF);
    CleanTimes times;
    const OpOutcome out = RunOp(CampaignConfig{}, op, times);
    EXPECT_EQ(ShownName(out.Result), std::string(ShownName(k.Expected)));
    EXPECT_EQ(out.SilentCorruption, k.Silent);
    EXPECT_EQ(out.CommandUnheard, k.Silent);
    EXPECT_FALSE(out.Hang);
  }
}

// A few hundred chips, verifying the defined bytes only to keep it short.
void ExpectFlatSoak(bool gang) {
  SoakConfig config;
  config.Chips = 300;
  config.Gang = gang;
  config.SampleEvery = 100;
  config.VerifyAll = false;
  std::vector<SoakSample> samples;
  const SoakResult r = RunSoak(config, [&](const SoakSample& s) { samples.push_back(s); });
  EXPECT_EQ(r.Passed, config.Chips);
  EXPECT_EQ(r.Failed, 0);
  EXPECT_EQ(r.Wrong, 0);
  EXPECT_FALSE(r.Hung);
  ASSERT_EQ(samples.size(), 4u);
  for (const SoakSample& s : samples) {
    EXPECT_LE(s.ClockEvents, 2u) << s.Chips;
    EXPECT_EQ(s.SimQueued, 0u) << s.Chips;
    EXPECT_EQ(s.RingBytes, 0u) << s.Chips;
    EXPECT_EQ(s.Fds, samples.front().Fds) << s.Chips;
  }
}

TEST(Soak, ChipAfterChipPassesWithFlatQueuesOnOneSocket) {
  ExpectFlatSoak(false);
}

TEST(Soak, ChipAfterChipPassesWithFlatQueuesOnAGang) {
  ExpectFlatSoak(true);
}

}  // namespace
}  // namespace trimlex::rig
