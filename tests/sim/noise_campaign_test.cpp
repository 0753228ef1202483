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
